#!/usr/bin/env node
// The whole match of seeded routes over the dense fixture road network, with a
// zero-latency in-memory transport: ms per route-km per stage (fetch and parse
// beside the matching work from the corridor merge to the partition, medians of
// several runs), the collector's share of the matching time, the longest
// synchronous block of the live resolver (which runs in slices), the
// resolver's nodes, states and extensions, the per-km cost at 400 km ÷ at
// 50 km, the resolver alone on seeded node lists (pruned against plain), and the
// share of route length right, wrong, unresolved and unmatched against the truth
// on both seeded networks (the fixture network and the hard-case network), with
// the goals met or not.
//
//   node tools/bench/route-attribution.mjs [--seeds 1,2,3] [--repeat 5]
import { PerformanceObserver } from 'node:perf_hooks';
import { createNetworkIndex, generateRoadNetwork } from '../fixture-services/road-network/generator.mjs';
import { generateHardNetwork } from '../fixture-services/road-network/hard-network.mjs';
import { scoreAgainstTruth } from '../fixture-services/road-network/truth-score.mjs';
import { memoryRoadNetworkTransport, timedSegmentSource, withSourceModules } from './lib/load-source.mjs';

const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? process.argv[index + 1] : fallback;
};
const seeds = option('seeds', '1,2,3').split(',').map(Number);
const repeat = Number(option('repeat', '5'));
const HARD_KM = 300;
const LENGTHS = [50, 100, 200, 400];
const PUBLISHED_MS_PER_KM = [2, 4]; // the best published hidden-Markov matchers
const GOAL_MS_PER_KM = 0.5;
const GOAL_LONGEST_BLOCK_MS = 50;
const GOAL_RIGHT = 0.975;
const GOAL_WRONG = 0.01;

/** Share of the route per outcome against the truth, and how far the predicted boundaries sit from the true ones. */
function accuracy(truth, attributions, total) {
  const at = (list, meters) => list.find((item) => item.routeStartMeters <= meters && item.routeEndMeters > meters) ?? list[list.length - 1];
  const boundaries = truth.slice(1).map((stretch) => stretch.routeStartMeters);
  const nearBoundary = (meters) => boundaries.some((boundary) => Math.abs(boundary - meters) <= 300);
  const tally = { right: 0, wrong: 0, unresolved: 0, unresolvedAtBoundary: 0, unmatchedOnRoad: 0, matchedOffRoad: 0, unmatchedOffRoad: 0 };
  const step = 10;
  for (let meters = step / 2; meters < total; meters += step) {
    const want = at(truth, meters);
    const got = at(attributions, meters);
    if (want.roadNumber === null) {
      if (got.classification === 'matched') tally.matchedOffRoad += step;
      else tally.unmatchedOffRoad += step;
    } else if (got.classification === 'matched') {
      if (got.roadNumber === want.roadNumber && got.roadSection === want.roadSection) tally.right += step;
      else tally.wrong += step;
    } else if (got.classification === 'unresolved') {
      tally.unresolved += step;
      if (nearBoundary(meters)) tally.unresolvedAtBoundary += step;
    } else tally.unmatchedOnRoad += step;
  }
  const predicted = attributions.slice(1).map((item) => item.routeStartMeters);
  const offsets = boundaries.map((boundary) => Math.min(...predicted.map((value) => Math.abs(value - boundary)), Number.POSITIVE_INFINITY)).sort((a, b) => a - b);
  const pick = (p) => (offsets.length === 0 ? 0 : offsets[Math.min(offsets.length - 1, Math.floor((p / 100) * (offsets.length - 1)))]);
  return { ...tally, p50: pick(50), p95: pick(95) };
}

await withSourceModules(
  [
    '/web/src/route-matching/network-source/road-network-source.ts',
    '/web/src/route-matching/corridor/candidate-corridor.ts',
    '/web/src/route-matching/measurement/geometry-measurement.ts',
    '/web/src/route-matching/scoring/candidate-scoring.ts',
    '/web/src/route-matching/sequence/sequence-resolver.ts',
    '/web/src/route-matching/partition/partition-normalizer.ts',
    '/web/src/route-matching/attribution/attribution-resolver.ts',
    '/web/src/route-matching/attribution/attribution-config.ts',
  ],
  async (sourceModule, corridorModule, measurementModule, scoringModule, resolverModule, normalizerModule, attributionModule, configModule) => {
    const config = configModule.defaultLiveAttributionConfig;
    console.info = () => undefined; // the stages' diagnostics are not part of the measurement

    // The collector's pauses, to tell its share of each timed stretch.
    const pauses = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) pauses.push([entry.startTime, entry.startTime + entry.duration]);
    }).observe({ entryTypes: ['gc'] });
    const pausedWithin = (from, to) => pauses.reduce((sum, [start, end]) => sum + Math.max(0, Math.min(end, to) - Math.max(start, from)), 0);
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

    const match = async (seed, km, hard = false) => {
      const network = hard ? generateHardNetwork({ seed, lengthKm: km }) : generateRoadNetwork({ seed, lengthKm: km });
      const transport = memoryRoadNetworkTransport(createNetworkIndex(network));
      const points = network.route.points;
      const run = async () => {
        const timed = timedSegmentSource(new sourceModule.ArcGisRoadSegmentSource(transport));
        const t0 = performance.now();
        const corridor = await new corridorModule.CandidateCorridorBuilder({ source: timed, config: config.corridor, concurrency: 1 }).computeCorridor(points);
        const t1 = performance.now();
        const measurement = new measurementModule.CandidateGeometryMeasurer(config.measurement).measure(points, corridor);
        const t2 = performance.now();
        const scoring = new scoringModule.CandidateScorer(config.scoring).score(measurement);
        const t3 = performance.now();
        const sequence = new resolverModule.SequenceResolver(config.sequenceResolver).resolve({
          routeDistanceMeters: corridor.routeDistanceMeters,
          scoring,
          domainIdentityLookup: attributionModule.buildDomainIdentityLookup(corridor.candidates),
        });
        const t4 = performance.now();
        const partition = new normalizerModule.RoutePartitionNormalizer(config.normalization).normalize({ routeDistanceMeters: corridor.routeDistanceMeters, sequenceResolverResult: sequence });
        const t5 = performance.now();
        const fetchMs = timed.elapsedMs;
        // Entries arrive after their pause; fetch and parse are not matching, but their
        // pauses cannot be told apart from the merge's, so they count.
        await new Promise((resolve) => setTimeout(resolve, 0));
        const matching = t5 - t0 - fetchMs;
        return {
          times: { fetch: fetchMs, merge: t1 - t0 - fetchMs, measure: t2 - t1, score: t3 - t2, resolve: t4 - t3, normalize: t5 - t4, matching, gc: pausedWithin(t0, t5) },
          corridor,
          scoring,
          sequence,
          partition,
        };
      };
      // The live resolver as the page runs it, in slices: the longest stretch between two
      // turns of the event loop, watched by a message bounced on every turn.
      const live = async () => {
        let longest = 0;
        let last = performance.now();
        let watching = true;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const now = performance.now();
          longest = Math.max(longest, now - last);
          last = now;
          if (watching) channel.port2.postMessage(null);
        };
        channel.port2.postMessage(null);
        // Each page answers on a later turn of the event loop, as a real response does.
        const arriving = { getJson: (parameters) => new Promise((resolve) => setImmediate(resolve)).then(() => transport.getJson(parameters)) };
        const geometrySource = new sourceModule.ArcGisRoadSegmentSource(arriving);
        await new attributionModule.LiveRoadSectionAttributionResolver({ geometrySource, config }).resolve({
          id: `bench-${seed}-${km}`,
          geometry: { points },
          totalDistanceMeters: network.route.routeDistanceMeters,
        });
        watching = false;
        longest = Math.max(longest, performance.now() - last);
        channel.port1.close();
        return longest;
      };
      await run(); // warm-up: fills the page bodies
      return { network, km, run, live, results: [] };
    };
    // The timed runs go in rounds over every route, so a slow spell of the machine falls
    // on all of them alike; a short route runs more often in a round, its runs being short.
    const measureAll = async (cells) => {
      for (let round = 0; round < repeat; round += 1) {
        for (const cell of cells) {
          for (let pass = 0; pass < Math.max(1, Math.round(200 / cell.km)); pass += 1) {
            // Only the last run's answers are kept: the heap stays that of one match per route.
            const { times, ...answers } = await cell.run();
            cell.results.push(times);
            cell.answers = answers;
          }
        }
      }
      for (const cell of cells) {
        const runs = cell.results;
        cell.times = Object.fromEntries(Object.keys(runs[0]).map((key) => [key, median(runs.map((times) => times[key]))]));
        // The share over all the runs, so one long pause does not decide it.
        cell.gcShare = runs.reduce((sum, times) => sum + times.gc, 0) / runs.reduce((sum, times) => sum + times.matching + times.fetch, 0);
        Object.assign(cell, cell.answers);
        cell.longestBlock = await cell.live();
        cell.results = [];
      }
    };

    await measureAll([await match(1, 50)]); // engine warm-up, not shown
    console.log(`Route matching, whole match: ms per route-km (medians of ${repeat} rounds, short routes several times a round), zero-latency in-memory transport; gc is the collector's share of the run`);
    console.log('  seed   km   fetch+parse   merge  measure   score  resolve  normalize   matching    gc   longest block ms   nodes  kept  pruned  extensions');
    const perSeed = new Map();
    const accuracyRows = [];
    let longestAt400 = 0;
    const runs = [];
    for (const seed of seeds) for (const km of LENGTHS) runs.push({ seed, km, hard: false });
    for (const seed of seeds) runs.push({ seed, km: HARD_KM, hard: true });
    const cells = [];
    for (const { seed, km, hard } of runs) cells.push(Object.assign(await match(seed, km, hard), { seed, hard }));
    await measureAll(cells);
    for (const { seed, km, hard, network, times, gcShare, scoring, sequence, partition, longestBlock } of cells) {
      {
        if (!hard && km === 400) longestAt400 = Math.max(longestAt400, longestBlock);
        const perKm = (ms) => ms / km;
        const matching = times.matching;
        const d = sequence.diagnostics;
        console.log(
          `  ${(hard ? `h${seed}` : String(seed)).padStart(4)} ${String(km).padStart(4)}   ${perKm(times.fetch).toFixed(4).padStart(11)} ${perKm(times.merge).toFixed(4).padStart(7)} ${perKm(times.measure).toFixed(4).padStart(8)} ${perKm(times.score).toFixed(4).padStart(7)} ${perKm(times.resolve).toFixed(4).padStart(8)} ${perKm(times.normalize).toFixed(4).padStart(10)}   ${perKm(matching).toFixed(4).padStart(8)}  ${`${(gcShare * 100).toFixed(0)}%`.padStart(4)}   ${longestBlock.toFixed(0).padStart(15)}   ${String(d.deduplicatedNodeCount).padStart(5)} ${String(d.searchStateCount).padStart(5)} ${String(d.prunedStateCount).padStart(7)} ${String(d.extensionCount).padStart(11)}`,
        );
        if (!hard) {
          const rows = perSeed.get(seed) ?? [];
          rows.push({ km, matching: perKm(matching), gcShare });
          perSeed.set(seed, rows);
        }
        const attributions = attributionModule.partitionToAttributions(partition);
        const total = partition.routeDistanceMeters;
        const spur = network.spur ? scoreAgainstTruth(network.truth, attributions, total, { start: network.spur.routeStartMeters, end: network.spur.routeEndMeters }) : null;
        accuracyRows.push({
          network: hard ? 'hard' : 'fixture',
          seed,
          km,
          total,
          strong: scoring.diagnostics.strongCount,
          windows: scoring.diagnostics.scoredWindowCount,
          shares: scoreAgainstTruth(network.truth, attributions, total),
          spur,
          ...accuracy(network.truth, attributions, total),
        });
      }
    }
    const goals = [];
    const all = [...perSeed.values()];
    const byLength = LENGTHS.map((km, index) => ({ km, matching: median(all.map((rows) => rows[index].matching)), gcShare: median(all.map((rows) => rows[index].gcShare)) }));
    console.log(
      `  median over the seeds: matching ms/km ${byLength.map((row) => `${row.km} km ${row.matching.toFixed(3)}`).join(', ')}; ` +
        `400 km ÷ 50 km ${(byLength[byLength.length - 1].matching / byLength[0].matching).toFixed(2)}; gc ${byLength.map((row) => `${(row.gcShare * 100).toFixed(0)}%`).join(' / ')}; longest block at 400 km ${longestAt400.toFixed(0)} ms`,
    );
    for (const [seed, rows] of perSeed) {
      const first = rows[0];
      const last = rows[rows.length - 1];
      console.log(
        `  seed ${seed}: matching per-km cost at 400 km ÷ at 50 km ${(last.matching / first.matching).toFixed(2)} (flat is 1); at 400 km ${last.matching.toFixed(3)} ms/km = ` +
          `${(last.matching / PUBLISHED_MS_PER_KM[1]).toFixed(2)}–${(last.matching / PUBLISHED_MS_PER_KM[0]).toFixed(2)} × the published 2–4 ms/km; goal ≤ ${GOAL_MS_PER_KM} ms/km`,
      );
      goals.push([`seed ${seed}: matching ≤ ${GOAL_MS_PER_KM} ms per route-km at 400 km (${last.matching.toFixed(3)})`, last.matching <= GOAL_MS_PER_KM]);
      goals.push([`seed ${seed}: per-km cost at 400 km ÷ 50 km ≤ 1.0 (${(last.matching / first.matching).toFixed(2)})`, last.matching / first.matching <= 1]);
    }
    goals.push([`longest synchronous block at 400 km ≤ ${GOAL_LONGEST_BLOCK_MS} ms in node (${longestAt400.toFixed(0)} ms)`, longestAt400 <= GOAL_LONGEST_BLOCK_MS]);

    console.log('\nSequence resolver alone on seeded node lists (pruned; plain where it finishes in reasonable time)');
    console.log('  nodes   pruned ms   extensions     plain ms   plain extensions   same answer');
    const scoringFor = (count) => {
      let state = count;
      const random = () => ((state = (state * 48271) % 2147483647) / 2147483647);
      const distance = count * 150;
      const outcomes = [];
      for (let index = 0; index < count; index += 1) {
        const start = Math.floor((index / count) * distance * 0.97 + (random() - 0.5) * 2000);
        const begin = Math.max(0, start);
        const end = Math.min(distance, begin + 500 + Math.floor(random() * 4000));
        const sourceId = `objectid:${index}`;
        const score = Math.round(random() * 1000) / 1000;
        const window = { sourceId, routeWindowStartMeters: begin, routeWindowEndMeters: end, totalScore: score, classification: 'possible', components: {} };
        outcomes.push({ sourceId, status: 'complete', issues: [], windows: [{ sourceId, routeWindowStartMeters: begin, routeWindowEndMeters: end, status: 'scored', issues: [], score: window }] });
      }
      const lookup = (id) => ({ roadNumber: String(1 + (Number(id.split(':')[1]) % 3)), roadSection: String(Math.floor(Number(id.split(':')[1]) / 7)) });
      return { routeDistanceMeters: distance, scoring: { status: 'complete', candidateOutcomes: outcomes, diagnostics: {} }, domainIdentityLookup: lookup };
    };
    for (const count of [100, 300, 1000, 3000]) {
      const input = scoringFor(count);
      let started = performance.now();
      const pruned = new resolverModule.SequenceResolver(config.sequenceResolver).resolve(input);
      const prunedMs = performance.now() - started;
      let plainText = '           —                  —             —';
      if (count <= 300) {
        started = performance.now();
        const plain = new resolverModule.SequenceResolver(config.sequenceResolver, { prune: false }).resolve(input);
        const plainMs = performance.now() - started;
        const same = JSON.stringify({ ...plain, diagnostics: { ...plain.diagnostics, extensionCount: 0 } }) === JSON.stringify({ ...pruned, diagnostics: { ...pruned.diagnostics, extensionCount: 0 } });
        plainText = `${plainMs.toFixed(1).padStart(12)} ${String(plain.diagnostics.extensionCount).padStart(18)} ${String(same).padStart(13)}`;
      }
      console.log(`  ${String(count).padStart(5)} ${prunedMs.toFixed(1).padStart(11)} ${String(pruned.diagnostics.extensionCount).padStart(12)} ${plainText}`);
    }

    console.log('\nAccuracy against the truth, share of route length (fixture network at every length, hard-case network at 300 km)');
    console.log('  network  seed   km    right    wrong   unresolved   unmatched   spur right   strong/scored windows   boundary p50   p95 m');
    const pct = (value) => `${(value * 100).toFixed(2)}%`;
    for (const row of accuracyRows) {
      const { right, wrong, unresolved, unmatched } = row.shares;
      console.log(
        `  ${row.network.padEnd(7)} ${String(row.seed).padStart(5)} ${String(row.km).padStart(4)}  ${pct(right).padStart(7)}  ${pct(wrong).padStart(7)}  ${pct(unresolved).padStart(11)}  ${pct(unmatched).padStart(10)}  ${(row.spur ? pct(row.spur.right) : '—').padStart(11)}  ${`${row.strong}/${row.windows}`.padStart(22)}   ${row.p50.toFixed(0).padStart(12)}   ${row.p95.toFixed(0).padStart(5)}`,
      );
      goals.push([`${row.network} seed ${row.seed} ${row.km} km: right ≥ 97.5 % (${pct(right)}) and wrong ≤ 1.0 % (${pct(wrong)})`, right >= GOAL_RIGHT && wrong <= GOAL_WRONG]);
      if (row.spur) goals.push([`${row.network} seed ${row.seed}: the out-and-back spur its own stretch (${pct(row.spur.right)} of it right)`, row.spur.right >= 0.9]);
    }
    console.log('\nGoals');
    for (const [text, met] of goals) console.log(`  ${met ? 'met    ' : 'NOT MET'}  ${text}`);
  },
);
