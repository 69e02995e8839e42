#!/usr/bin/env node
// Route matching where journeys really start and end, on the seeded journey
// network (tools/bench/lib/journey-network.mjs): trips between random points of
// the network (so they start and end inside features), each shape's own stretch,
// and one route of 1 300 km. For each: the share of route length right, wrong,
// unresolved and unmatched against the truth, the route ends with 500 m or more
// of driven road left unmatched, whether the route-quality and road-class
// verdicts match those of the true sections, and the boundary error; then
// whether a section matched on a 600 km route is matched on the 1 300 km route
// over the same road, the cost per route-km at 50, 400 and 1 300 km (and of the
// 1 300 km route against 50 km routes cut from it, for the growth) and the
// longest block between two turns of the event loop at 1 300 km. Figures of
// time are ratios within one run; the machine may be busy.
//
//   node tools/bench/route-matching-journeys.mjs [--seed 1] [--trips 100] [--quick] [--cost] [--rounds 12] [--processes 8]
//
// --cost measures the cost figures alone (the growth among them), for runs in a row;
// --rounds sets how many interleaved rounds of 50 km pieces and the whole route the growth
// takes in each of --processes fresh processes (--growth-child is one of them).
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';
import { createNetworkIndex } from '../fixture-services/road-network/generator.mjs';
import { scoreAgainstTruth } from '../fixture-services/road-network/truth-score.mjs';
import { generateJourneyNetwork, sampleRoute } from './lib/journey-network.mjs';
import { memoryRoadNetworkTransport, seededRandom, withSourceModules } from './lib/load-source.mjs';

const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? process.argv[index + 1] : fallback;
};
const seed = Number(option('seed', '1'));
const tripCount = Number(option('trips', '100'));
const quick = process.argv.includes('--quick');
const costOnly = process.argv.includes('--cost');
const rounds = Number(option('rounds', '12'));
const processes = Number(option('processes', '8'));
const growthChild = process.argv.includes('--growth-child');
const DENSITIES = ['dense', 'sparse', 'mixed'];
const NOISES = [0, 5, 15, 30];
const END_LIMIT = 500;
const GROWTH_LINE = 'growth rounds: ';

const pct = (value) => `${(value * 100).toFixed(2)}%`;

/** Metres of driven road at each end of the route before the first matched stretch. */
function unmatchedAtEnds(truth, attributions, total) {
  const step = 5;
  const onRoad = (meters) => truth.some((t) => t.routeStartMeters <= meters && t.routeEndMeters > meters && t.roadNumber !== null);
  const matchedAt = (meters) => attributions.some((a) => a.routeStartMeters <= meters && a.routeEndMeters > meters && a.classification === 'matched');
  const walk = (from, direction) => {
    let count = 0;
    for (let meters = from; meters > 0 && meters < total; meters += direction * step) {
      if (matchedAt(meters)) break;
      if (onRoad(meters)) count += step;
    }
    return count;
  };
  return [walk(step / 2, 1), walk(total - step / 2, -1)];
}

/** Distance from each true boundary between two roads to the nearest predicted boundary. */
function boundaryErrors(truth, attributions) {
  const predicted = attributions.slice(1).map((a) => a.routeStartMeters);
  const errors = [];
  for (let index = 1; index < truth.length; index += 1) {
    const before = truth[index - 1];
    const after = truth[index];
    if (before.roadNumber === null || after.roadNumber === null) continue;
    const boundary = after.routeStartMeters;
    let best = Number.POSITIVE_INFINITY;
    for (const value of predicted) best = Math.min(best, Math.abs(value - boundary));
    errors.push(best);
  }
  return errors;
}

const median = (values) => (values.length === 0 ? 0 : [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]);

await withSourceModules(
  [
    '/web/src/route-matching/network-source/road-network-source.ts',
    '/web/src/route-matching/attribution/attribution-resolver.ts',
    '/web/src/route-matching/attribution/attribution-config.ts',
    '/web/src/route-matching/verdicts/route-verdicts.ts',
  ],
  async (sourceModule, attributionModule, configModule, verdictModule) => {
    console.info = () => undefined; // the stages' diagnostics are not part of the measurement
    const config = configModule.defaultLiveAttributionConfig;
    const started = performance.now();
    const network = generateJourneyNetwork({ seed, lengthKm: 1300 });
    const transport = memoryRoadNetworkTransport(createNetworkIndex(network));
    const allSegments = network.features.map((feature) => sourceModule.parseRoadNetworkFeature(feature).segment).filter(Boolean);
    const allCandidates = allSegments.map((segment) => ({ sourceSegment: segment, discoveredInChunks: [] }));
    console.log(
      `Route matching on the journey network, seed ${seed}: ${network.counts.features} features, ${network.counts.sections} main-road sections, ${network.shapes.length} shapes, path ${(network.path.length / 1000).toFixed(0)} km (built in ${((performance.now() - started) / 1000).toFixed(1)} s)`,
    );

    const match = async (route, id, options = {}) => {
      const geometrySource = new sourceModule.ArcGisRoadSegmentSource(options.transport ?? transport);
      const resolver = new attributionModule.LiveRoadSectionAttributionResolver({ geometrySource, config, ...(options.concurrency ? { concurrency: options.concurrency } : {}) });
      return resolver.resolve({ id, geometry: { points: route.points }, totalDistanceMeters: route.routeDistanceMeters });
    };
    const truthAttributions = (route) =>
      route.truth.map((t) => ({
        routeStartMeters: t.routeStartMeters,
        routeEndMeters: t.routeEndMeters,
        roadNumber: t.roadNumber,
        roadSection: t.roadSection,
        classification: t.roadNumber === null ? 'unmatched' : 'matched',
        sourceSegmentIds: t.roadNumber === null ? [] : [network.sectionIds.get(`${t.roadNumber}|${t.roadSection}`)].filter(Boolean),
      }));
    const verdicts = (attributions, status, total, candidates) => {
      const quality = verdictModule.assessRouteQuality({ status, attributions }, total);
      const validation = verdictModule.assessVegagerdinRouteValidation(verdictModule.enrichAttributionClassification(attributions, candidates), total);
      return { quality: quality.status, validation: validation.status, qualityText: quality.reasons.map((r) => r.message).join(' ') };
    };
    const evaluate = (route, result) => {
      const total = route.routeDistanceMeters;
      const attributions = result.attributions;
      const shares = result.status === 'failed' ? { right: 0, wrong: 0, unresolved: 0, unmatched: 1 } : scoreAgainstTruth(route.truth, attributions, total);
      const ends = result.status === 'failed' ? [total, total] : unmatchedAtEnds(route.truth, attributions, total);
      const got = verdicts(attributions, result.status, total, result.candidates ?? []);
      const want = verdicts(truthAttributions(route), 'complete', total, allCandidates);
      return { shares, ends, got, want, verdictsMatch: got.quality === want.quality && got.validation === want.validation, boundaries: boundaryErrors(route.truth, attributions), shapes: route.shapes.map((shape) => ({ kind: shape.kind, shares: scoreAgainstTruth(route.truth, attributions, total, shape) })) };
    };

    const goals = [];
    const long = sampleRoute(network, { from: 0, to: Math.min(network.path.length, 1300000), density: 'dense', noise: 5, seed: seed * 13 });
    const cumulative = [0];
    for (let index = 1; index < long.points.length; index += 1) cumulative.push(cumulative[index - 1] + haversineMeters(long.points[index - 1], long.points[index]));
    if (!costOnly) {
      // Trips between random points: every density and noise in turn.
      const random = seededRandom(seed * 92821 + 5);
      const trips = [];
      for (let index = 0; index < tripCount; index += 1) {
        const density = DENSITIES[index % DENSITIES.length];
        const noise = NOISES[Math.floor(index / DENSITIES.length) % NOISES.length];
        const length = 15000 + random() * 135000;
        const from = random() * Math.max(0, Math.min(700000, network.path.length) - length);
        trips.push({ index, density, noise, from, to: from + length });
      }
      const tripRows = [];
      for (const trip of quick ? trips.slice(0, 24) : trips) {
        const route = sampleRoute(network, { from: trip.from, to: trip.to, density: trip.density, noise: trip.noise, seed: seed * 1000 + trip.index });
        const result = await match(route, `trip-${trip.index}`);
        tripRows.push({ ...trip, km: route.routeDistanceMeters / 1000, ...evaluate(route, result) });
      }
      const summarize = (rows) => {
        const mean = (key) => rows.reduce((sum, row) => sum + row.shares[key], 0) / Math.max(1, rows.length);
        const ends = rows.flatMap((row) => row.ends);
        return {
          count: rows.length,
          right: mean('right'),
          wrong: mean('wrong'),
          unresolved: mean('unresolved'),
          unmatched: mean('unmatched'),
          endsOver: ends.filter((value) => value >= END_LIMIT).length,
          endsOver2k: ends.filter((value) => value >= 2000).length,
          worstEnd: Math.max(0, ...ends),
          ends: ends.length,
          verdictMismatches: rows.filter((row) => !row.verdictsMatch).length,
          boundaryP50: median(rows.flatMap((row) => row.boundaries)),
        };
      };
      const header = '  group                         n    right    wrong  unresolved  unmatched   ends ≥500 m  ends ≥2 km  worst end m  verdicts differ  boundary p50 m';
      const line = (name, s) =>
        `  ${name.padEnd(26)} ${String(s.count).padStart(4)}  ${pct(s.right).padStart(7)}  ${pct(s.wrong).padStart(7)}  ${pct(s.unresolved).padStart(10)}  ${pct(s.unmatched).padStart(9)}  ${`${s.endsOver}/${s.ends}`.padStart(12)}  ${String(s.endsOver2k).padStart(10)}  ${s.worstEnd.toFixed(0).padStart(11)}  ${String(s.verdictMismatches).padStart(15)}  ${s.boundaryP50.toFixed(1).padStart(14)}`;
      console.log(`\nTrips between random points (${tripRows.length}, 15–150 km, every density and noise in turn)`);
      console.log(header);
      const all = summarize(tripRows);
      console.log(line('all trips', all));
      for (const density of DENSITIES) console.log(line(`  ${density}`, summarize(tripRows.filter((row) => row.density === density))));
      for (const noise of NOISES) console.log(line(`  noise ${noise} m`, summarize(tripRows.filter((row) => row.noise === noise))));
      const mismatched = tripRows.filter((row) => !row.verdictsMatch).slice(0, 6);
      for (const row of mismatched) {
        console.log(`    trip ${row.index} (${row.km.toFixed(1)} km, ${row.density}, ${row.noise} m): quality ${row.got.quality} (true ${row.want.quality}), class ${row.got.validation} (true ${row.want.validation}) ${row.got.qualityText.slice(0, 110)}`);
      }

      // Each shape's own stretch, over the first 400 km of the path at every density and noise.
      console.log('\nEach shape\'s own stretch over a 400 km route: the right share at every density and noise, then all four shares at noise ≤ 5 m');
      const shapeTable = new Map();
      const shapeConditions = quick ? [['dense', 5], ['mixed', 15]] : DENSITIES.flatMap((density) => NOISES.map((noise) => [density, noise]));
      const conditionRows = [];
      for (const [density, noise] of shapeConditions) {
        const route = sampleRoute(network, { from: 0, to: 400000, density, noise, seed: seed * 77 + noise });
        const result = await match(route, `shapes-${density}-${noise}`);
        const evaluated = evaluate(route, result);
        conditionRows.push({ density, noise, ...evaluated });
        for (const shape of evaluated.shapes) {
          const key = `${shape.kind}|${density}|${noise}`;
          const list = shapeTable.get(key) ?? [];
          list.push(shape.shares);
          shapeTable.set(key, list);
        }
      }
      const kinds = [...new Set(network.shapes.map((shape) => shape.kind))];
      console.log(`  ${'shape'.padEnd(26)} ${shapeConditions.map(([d, n]) => `${d} ${n}`.padStart(14)).join('')}`);
      const worstAtLowNoise = [];
      for (const kind of kinds) {
        const cells = shapeConditions.map(([density, noise]) => {
          const list = shapeTable.get(`${kind}|${density}|${noise}`) ?? [];
          const mean = (key) => list.reduce((sum, shares) => sum + shares[key], 0) / Math.max(1, list.length);
          if (noise <= 5) worstAtLowNoise.push([kind, density, noise, mean('right')]);
          return list.length === 0 ? '—' : `${pct(mean('right'))}`;
        });
        console.log(`  ${kind.padEnd(26)} ${cells.map((cell) => cell.padStart(14)).join('')}`);
      }
      console.log(`  ${'noise ≤ 5 m, mean:'.padEnd(26)}      right     wrong  unresolved  unmatched`);
      for (const kind of kinds) {
        const list = shapeConditions.filter(([, noise]) => noise <= 5).flatMap(([density, noise]) => shapeTable.get(`${kind}|${density}|${noise}`) ?? []);
        const mean = (key) => list.reduce((sum, shares) => sum + shares[key], 0) / Math.max(1, list.length);
        console.log(`    ${kind.padEnd(24)} ${pct(mean('right')).padStart(10)} ${pct(mean('wrong')).padStart(9)} ${pct(mean('unresolved')).padStart(11)} ${pct(mean('unmatched')).padStart(10)}`);
      }
      console.log(`  ${'whole 400 km route'.padEnd(26)} ${conditionRows.map((row) => pct(row.shares.right).padStart(14)).join('')}`);
      console.log(`  ${'boundary p50 m'.padEnd(26)} ${conditionRows.map((row) => median(row.boundaries).toFixed(1).padStart(14)).join('')}`);
      const lowNoiseMisses = worstAtLowNoise.filter((entry) => entry[3] < 0.98);

      // The same road on a 600 km and a 1 300 km route.
      const longResult = await match(long, 'long-1300');
      const prefixLength = 600000;
      const lastIndex = cumulative.findIndex((value) => value > prefixLength);
      const shortRoute = { points: long.points.slice(0, lastIndex), routeDistanceMeters: cumulative[lastIndex - 1], truth: long.truth.filter((t) => t.routeStartMeters < cumulative[lastIndex - 1]).map((t) => ({ ...t, routeEndMeters: Math.min(t.routeEndMeters, cumulative[lastIndex - 1]) })), shapes: [] };
      const shortResult = await match(shortRoute, 'long-600');
      const sectionRight = (truth, attributions, limit) =>
        truth
          .filter((t) => t.roadNumber !== null && t.routeEndMeters < limit - 5000)
          .map((t) => ({ key: `${t.roadNumber}|${t.roadSection}@${t.routeStartMeters.toFixed(0)}`, length: t.routeEndMeters - t.routeStartMeters, right: scoreAgainstTruth(truth, attributions, limit, { start: t.routeStartMeters, end: t.routeEndMeters }).right }));
      const at600 = sectionRight(shortRoute.truth, shortResult.attributions, shortRoute.routeDistanceMeters);
      const at1300 = new Map(sectionRight(long.truth, longResult.attributions, long.routeDistanceMeters).map((entry) => [entry.key, entry]));
      const lost = at600.filter((entry) => entry.right >= 0.5 && (at1300.get(entry.key)?.right ?? 0) < 0.5);
      const holes = at600.reduce((sum, entry) => sum + Math.max(0, entry.right - (at1300.get(entry.key)?.right ?? 0)) * entry.length, 0);
      const longEval = evaluate(long, longResult);
      console.log(`\nThe same road at 600 km and at 1 300 km (dense, 5 m): right ${pct(evaluate(shortRoute, shortResult).shares.right)} at 600 km, ${pct(longEval.shares.right)} at 1 300 km`);
      console.log(`  sections matched at 600 km and not at 1 300 km: ${lost.length}${lost.length > 0 ? ` (${lost.slice(0, 5).map((entry) => entry.key).join(', ')})` : ''}; right metres lost over the first 600 km: ${holes.toFixed(0)}`);
      goals.push(
        [`trips: mean right ≥ 98.5 % (${pct(all.right)})`, all.right >= 0.985],
        [`trips: ≤ 2 % of ends with ≥ 500 m unmatched (${all.endsOver}/${all.ends})`, all.endsOver <= 0.02 * all.ends],
        [`trips: verdicts match the true sections' on every trip (${all.verdictMismatches} differ)`, all.verdictMismatches === 0],
        [`shapes: each ≥ 98 % right at noise ≤ 5 m (${lowNoiseMisses.length} below${lowNoiseMisses.length ? `: ${lowNoiseMisses.slice(0, 6).map(([k, d, n, r]) => `${k} ${d} ${n} m ${pct(r)}`).join('; ')}` : ''})`, lowNoiseMisses.length === 0],
        [`a section matched at 600 km is matched at 1 300 km (${lost.length} lost)`, lost.length === 0],
        [`boundary error median ≤ 5 m (${median(conditionRows.flatMap((row) => row.boundaries)).toFixed(1)} m over the shape routes)`, median(conditionRows.flatMap((row) => row.boundaries)) <= 5],
      );
    }

    // Cost per route-km and the longest block.
    const cpuMs = () => {
      const spent = process.cpuUsage();
      return (spent.user + spent.system) / 1000;
    };
    /** One match's wall and CPU time in ms, without the fetches' (the transport answers at once, so nothing else runs meanwhile). */
    const matchCost = async (points, meters, id) => {
      const fetched = { wall: 0, cpu: 0 };
      const plain = new sourceModule.ArcGisRoadSegmentSource(transport);
      const source = {
        async getRoadSegments(bounds, signal) {
          const t0 = performance.now();
          const c0 = cpuMs();
          const result = await plain.getRoadSegments(bounds, signal);
          fetched.wall += performance.now() - t0;
          fetched.cpu += cpuMs() - c0;
          return result;
        },
      };
      const resolver = new attributionModule.LiveRoadSectionAttributionResolver({ geometrySource: source, config, concurrency: 1 });
      const t0 = performance.now();
      const c0 = cpuMs();
      await resolver.resolve({ id, geometry: { points }, totalDistanceMeters: meters });
      return { wall: performance.now() - t0 - fetched.wall, cpu: cpuMs() - c0 - fetched.cpu };
    };
    /** Median ms per route-km of the first `km` of the long route after a first pass, by the wall clock and by the process's CPU time. */
    const timed = async (route, km) => {
      const cut = cumulative.findIndex((value) => value > km * 1000);
      const points = cut < 0 ? long.points : long.points.slice(0, cut);
      const meters = cut < 0 ? long.routeDistanceMeters : cumulative[cut - 1];
      const walls = [];
      const cpus = [];
      for (let pass = 0; pass < (km > 500 ? 3 : 4); pass += 1) {
        const cost = await matchCost(points, meters, `timed-${km}-${pass}`);
        if (pass === 0) continue;
        walls.push(cost.wall / (meters / 1000));
        cpus.push(cost.cpu / (meters / 1000));
      }
      return { wall: median(walls), cpu: median(cpus) };
    };
    // Growth with the route's length, over the same road: the 1 300 km route against
    // the 50 km routes cut from it end to end (the first 50 km alone is lighter road
    // than the average: about half as many sections per kilometre).
    const pieceRoutes = [];
    for (let from = 0; from + 50000 <= long.routeDistanceMeters; from += 50000) {
      const first = cumulative.findIndex((value) => value >= from);
      const last = cumulative.findIndex((value) => value > from + 50000);
      const end = last < 0 ? long.points.length : last;
      pieceRoutes.push({ points: long.points.slice(first, end), meters: cumulative[end - 1] - cumulative[first], id: `piece-${from}` });
    }
    const wholeRoute = [{ points: long.points, meters: long.routeDistanceMeters, id: 'whole' }];
    // A side's cost is the process's processor time (every thread of the engine:
    // the concurrent collector's and compiler's work is in it, a wait for a core is
    // not) over its matches, less the fetches'. It starts after a scavenge, so the
    // young garbage the other side left is not its cost, and ends with one inside
    // its own time, so the young garbage it leaves is. (A full collection on demand
    // would throw away the compiled code, a cost no real run of matches pays.) Old
    // generation collections fall where they fall, in either side.
    const scavenge = minorCollector();
    const sideCost = async (routes) => {
      scavenge();
      let wall = 0;
      let cpu = 0;
      let length = 0;
      for (const route of routes) {
        const cost = await matchCost(route.points, route.meters, route.id);
        wall += cost.wall;
        cpu += cost.cpu;
        length += route.meters;
      }
      const t0 = performance.now();
      const c0 = cpuMs();
      scavenge();
      wall += performance.now() - t0;
      cpu += cpuMs() - c0;
      return { wall: wall / (length / 1000), cpu: cpu / (length / 1000) };
    };
    // Both sides in each round, one right after the other and each first in turn,
    // so the machine's load at that moment falls on both alike. The first rounds
    // are warm-up.
    const measureGrowth = async (warmRounds, measuredRounds) => {
      const measured = [];
      for (let round = 0; round < warmRounds + measuredRounds; round += 1) {
        const wholeFirst = round % 2 === 1;
        const first = await sideCost(wholeFirst ? wholeRoute : pieceRoutes);
        const second = await sideCost(wholeFirst ? pieceRoutes : wholeRoute);
        if (round < warmRounds) continue;
        const [whole, pieces] = wholeFirst ? [first, second] : [second, first];
        measured.push({ whole, pieces });
      }
      return measured;
    };
    if (growthChild) {
      console.log(`${GROWTH_LINE}${JSON.stringify(await measureGrowth(3, rounds))}`);
      return;
    }
    const perKm = {};
    for (const km of [50, 400, 1300]) perKm[km] = (await timed(long, km)).wall;
    // The longest stretch between two turns of the event loop, as the page runs it.
    // Also by the process's CPU time over each stretch, which a busy machine hardly
    // stretches (the wall time also holds the turns other processes take on the core).
    let longest = 0;
    let longestCpu = 0;
    {
      let last = performance.now();
      let lastCpu = process.cpuUsage();
      let watching = true;
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        const now = performance.now();
        const spent = process.cpuUsage(lastCpu);
        longest = Math.max(longest, now - last);
        longestCpu = Math.max(longestCpu, (spent.user + spent.system) / 1000);
        last = now;
        lastCpu = process.cpuUsage();
        if (watching) channel.port2.postMessage(null);
      };
      channel.port2.postMessage(null);
      const arriving = { getJson: (parameters) => new Promise((resolve) => setImmediate(resolve)).then(() => transport.getJson(parameters)) };
      await match(long, 'long-live', { transport: arriving });
      watching = false;
      longest = Math.max(longest, performance.now() - last);
      channel.port1.close();
    }
    // The growth's rounds run in fresh processes one after another, each with its own
    // compiled code and heap: what the engine compiled, and when, favours one side or
    // the other for all of one process's rounds (process medians 0.95-1.25 for one
    // build). The growth is the median of all their rounds' ratios, which a burst of
    // load on one side of a round (or a collection of the old generation landing
    // there) does not move.
    const growthRounds = [];
    const processMedians = [];
    for (let child = 0; child < processes; child += 1) {
      const run = spawnSync(process.execPath, [fileURLToPath(import.meta.url), '--cost', '--growth-child', '--seed', String(seed), '--rounds', String(rounds)], { encoding: 'utf8', maxBuffer: 1 << 24 });
      const line = (run.stdout ?? '').split('\n').find((text) => text.startsWith(GROWTH_LINE));
      if (run.status !== 0 || line === undefined) throw new Error(`growth process ${child} failed (${run.status}): ${run.stderr}`);
      const measured = JSON.parse(line.slice(GROWTH_LINE.length));
      growthRounds.push(...measured);
      processMedians.push(summarizeRounds(measured.map((round) => round.whole.cpu / round.pieces.cpu)).median);
    }
    const growth = summarizeRounds(growthRounds.map((round) => round.whole.cpu / round.pieces.cpu));
    const wallGrowth = summarizeRounds(growthRounds.map((round) => round.whole.wall / round.pieces.wall));
    const total = (side) => growthRounds.reduce((sum, round) => sum + round[side].cpu, 0);
    console.log(`\nCost (matching without fetch and parse, ms per route-km, one chunk query at a time): 50 km ${perKm[50].toFixed(3)}, 400 km ${perKm[400].toFixed(3)}, 1 300 km ${perKm[1300].toFixed(3)}; per-km growth 1 300 ÷ 50 ${(perKm[1300] / perKm[50]).toFixed(2)} against the first 50 km; longest block at 1 300 km ${longest.toFixed(0)} ms (by the process's CPU time ${longestCpu.toFixed(0)} ms)`);

    console.log(
      `Growth over the same road, 1 300 km ÷ 50 km routes cut from it, by the process's CPU time: ${growth.median.toFixed(2)} (median of ${growthRounds.length} interleaved rounds, ${rounds} after a warm-up in each of ${processes} processes; rounds ${growth.min.toFixed(2)}–${growth.max.toFixed(2)}; each process's median ${processMedians.map((value) => value.toFixed(2)).join(' ')}; ` +
        `${median(growthRounds.map((round) => round.pieces.cpu)).toFixed(3)} and ${median(growthRounds.map((round) => round.whole.cpu)).toFixed(3)} ms/km; all rounds together ${(total('whole') / total('pieces')).toFixed(2)}); by the wall clock ${wallGrowth.median.toFixed(2)} (rounds ${wallGrowth.min.toFixed(2)}–${wallGrowth.max.toFixed(2)})`,
    );

    goals.push(
      [`≤ 0.5 ms per route-km at 400 km (${perKm[400].toFixed(3)}) and at 1 300 km (${perKm[1300].toFixed(3)})`, perKm[400] <= 0.5 && perKm[1300] <= 0.5],
      [`per-km growth 1 300 ÷ 50 ≤ 1.0 over the same road (${growth.median.toFixed(2)} by the process's CPU time, rounds ${growth.min.toFixed(2)}–${growth.max.toFixed(2)})`, growth.median <= 1],
      [`longest block ≤ 50 ms at 1 300 km in node (${longest.toFixed(0)} ms; ${longestCpu.toFixed(0)} ms of CPU)`, longest <= 50],
    );
    console.log('\nGoals');
    for (const [text, met] of goals) console.log(`  ${met ? 'met    ' : 'NOT MET'}  ${text}`);
  },
);

function haversineMeters(a, b) {
  const toRad = (d) => (d * Math.PI) / 180;
  const dPhi = toRad(b.latitude - a.latitude);
  const dLambda = toRad(b.longitude - a.longitude);
  const h = Math.sin(dPhi / 2) ** 2 + Math.cos(toRad(a.latitude)) * Math.cos(toRad(b.latitude)) * Math.sin(dLambda / 2) ** 2;
  return 6371000 * 2 * Math.atan2(Math.sqrt(h), Math.sqrt(Math.max(0, 1 - h)));
}

/** A scavenge of the young generation on demand (node lets the flag be set at run time). */
function minorCollector() {
  v8.setFlagsFromString('--expose-gc');
  const gc = vm.runInNewContext('gc');
  return () => gc({ type: 'minor' });
}

/** Median and range of a list of per-round figures. */
function summarizeRounds(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted[sorted.length - 1] };
}
