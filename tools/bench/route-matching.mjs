#!/usr/bin/env node
// Cost of matching routes to the road network, on seeded 50/100/200/400 km
// routes over the dense fixture network, with a zero-latency in-memory
// transport (every page body is prepared before timing): ms per route-km for
// fetch and parse, the corridor merge, the geometry measurement and the
// scoring, with the counts behind them, and the per-km cost at 400 km ÷ that
// at 50 km (flat is 1); then the hard-case network at 300 km.
//
//   node tools/bench/route-matching.mjs [--repeat 3] [--seed 1]
import { createNetworkIndex, generateRoadNetwork } from '../fixture-services/road-network/generator.mjs';
import { generateHardNetwork } from '../fixture-services/road-network/hard-network.mjs';
import { memoryRoadNetworkTransport, timedSegmentSource, withSourceModules } from './lib/load-source.mjs';

const option = (name, fallback) => {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 ? Number(process.argv[index + 1]) : fallback;
};
const repeat = option('repeat', 3);
const seed = option('seed', 1);

const CORRIDOR = { chunkLengthMeters: 20000, chunkOverlapMeters: 4000, corridorMarginMeters: 300 };
const MEASUREMENT = { sampleIntervalMeters: 25, coverageDistanceMeters: 20, continuityGapToleranceMeters: 40, measurementWindowPaddingMeters: 300, orientationTolerance: 0.1 };
const SCORING = {
  weights: { distance: 1, coverage: 1, continuity: 1, orientation: 1, heading: 1 },
  distanceCurve: { fullScoreAtOrBelow: 10, zeroScoreAtOrAbove: 75 },
  distanceStatisticWeights: { mean: 0.6, p95: 0.4 },
  headingCurve: { fullScoreAtOrBelow: 10, zeroScoreAtOrAbove: 90 },
  headingStatisticWeights: { mean: 0.6, p95: 0.4 },
  continuity: { fragmentationPenaltyPerExtraRun: 0.1 },
  classificationThresholds: { strongAtOrAbove: 0.8, possibleAtOrAbove: 0.6, weakAtOrAbove: 0.4 },
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

await withSourceModules(
  [
    '/web/src/route-matching/network-source/road-network-source.ts',
    '/web/src/route-matching/corridor/candidate-corridor.ts',
    '/web/src/route-matching/measurement/geometry-measurement.ts',
    '/web/src/route-matching/scoring/candidate-scoring.ts',
    '/web/src/route-matching/measurement/nearest-point.ts',
  ],
  async (sourceModule, corridorModule, measurementModule, scoringModule, nearestModule) => {
    const run = async (km, runs, hard = false) => {
      const network = hard ? generateHardNetwork({ seed, lengthKm: km }) : generateRoadNetwork({ seed, lengthKm: km });
      const transport = memoryRoadNetworkTransport(createNetworkIndex(network));
      const points = network.route.points;
      const times = { fetch: [], merge: [], measure: [], score: [] };
      let counts;
      for (let pass = 0; pass <= runs; pass += 1) {
        transport.pages = 0;
        const timed = timedSegmentSource(new sourceModule.ArcGisRoadSegmentSource(transport));
        // One chunk at a time, so the time inside the source is its own.
        const corridorStarted = performance.now();
        const corridor = await new corridorModule.CandidateCorridorBuilder({ source: timed, config: CORRIDOR, concurrency: 1 }).computeCorridor(points);
        const corridorMs = performance.now() - corridorStarted;
        const fetchMs = timed.elapsedMs;
        nearestModule.pointSegmentTestCount(true);
        const measureStarted = performance.now();
        const measurement = new measurementModule.CandidateGeometryMeasurer(MEASUREMENT).measure(points, corridor);
        const measureMs = performance.now() - measureStarted;
        const tests = nearestModule.pointSegmentTestCount(true);
        const scoreStarted = performance.now();
        const scoring = new scoringModule.CandidateScorer(SCORING).score(measurement);
        const scoreMs = performance.now() - scoreStarted;
        if (pass === 0) continue; // warm-up: fills the page bodies and the engine's caches
        times.fetch.push(fetchMs);
        times.merge.push(corridorMs - fetchMs);
        times.measure.push(measureMs);
        times.score.push(scoreMs);
        counts = {
          chunks: corridor.chunks.length,
          pages: transport.pages,
          candidates: corridor.candidates.length,
          windows: measurement.diagnostics.measurementWindowCount,
          tests,
          strong: scoring.diagnostics.strongCount,
          status: [corridor.status, measurement.status, scoring.status].join('/'),
        };
      }
      const perKm = (list) => median(list) / km;
      return { km, features: network.features.length, counts, fetch: perKm(times.fetch), merge: perKm(times.merge), measure: perKm(times.measure), score: perKm(times.score) };
    };

    await run(50, 1); // engine warm-up, not shown
    console.log(`Route matching, first half: ms per route-km (median of ${repeat}), seed ${seed}, zero-latency in-memory transport`);
    console.log('    km features chunks pages candidates windows  point-seg tests   fetch+parse   merge  measure   score   matching (merge..score)');
    const rows = [];
    for (const [km, hard] of [[50], [100], [200], [400], [300, true]]) {
      const row = await run(km, repeat, hard);
      rows.push(row);
      const c = row.counts;
      const matching = row.merge + row.measure + row.score;
      console.log(
        `  ${(hard ? `h${km}` : String(km)).padStart(4)} ${String(row.features).padStart(8)} ${String(c.chunks).padStart(6)} ${String(c.pages).padStart(5)} ${String(c.candidates).padStart(10)} ${String(c.windows).padStart(7)} ${String(c.tests).padStart(16)}` +
          `   ${row.fetch.toFixed(4).padStart(11)} ${row.merge.toFixed(4).padStart(7)} ${row.measure.toFixed(4).padStart(8)} ${row.score.toFixed(4).padStart(7)}   ${matching.toFixed(4).padStart(8)}   (${c.status}, ${c.strong} strong)`,
      );
    }
    const first = rows[0];
    const last = rows[rows.length - 2];
    const ratio = (key) => (last[key] / first[key]).toFixed(2);
    const matching = (row) => row.merge + row.measure + row.score;
    console.log(
      `  per-km cost at 400 km ÷ at 50 km: fetch+parse ${ratio('fetch')}, merge ${ratio('merge')}, measurement ${ratio('measure')}, scoring ${ratio('score')}, matching ${(matching(last) / matching(first)).toFixed(2)} (flat is 1)`,
    );
  },
);
