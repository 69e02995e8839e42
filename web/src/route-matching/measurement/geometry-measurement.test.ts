import { describe, expect, it } from 'vitest';
import { memoryRoadNetwork } from '../../test-support/road-network-fixture';
import type { GeoPoint } from '../../foundation/geo';
import { CandidateCorridorBuilder, chunkRouteCorridor, type CandidateCorridorResult, type CorridorConfig } from '../corridor/candidate-corridor';
import { CandidateGeometryMeasurer, validateMeasurementConfig } from './geometry-measurement';
import { computeContinuity, percentile, percentilesUnsorted } from './measurement-statistics';
import type { MeasurementConfig } from './measurement-types';
import { bearingDegrees, indexedNearest, resamplePolyline, type NearestFinder } from './measurement-windows';
import { FloatPool, freshLeases } from './float-arena';
import { nearestPointPlain, planarPolyline, PolylineIndex } from './nearest-point';
import { PlainNearestSearch } from '../../test-support/plain-nearest-search';
import { ArcGisRoadSegmentSource, type LonLatPoint, type RoadNetworkSegment } from '../network-source/road-network-source';

const MEASUREMENT: MeasurementConfig = {
  sampleIntervalMeters: 25,
  coverageDistanceMeters: 20,
  continuityGapToleranceMeters: 40,
  measurementWindowPaddingMeters: 300,
  orientationTolerance: 0.1,
};
const CORRIDOR: CorridorConfig = { chunkLengthMeters: 20000, chunkOverlapMeters: 4000, corridorMarginMeters: 300 };
const METERS_PER_DEGREE_EAST = (6371000 * Math.cos((64 * Math.PI) / 180) * Math.PI) / 180;

/** Points along 64° N from `fromMeters` to `toMeters` east of 20° W, one every `step` metres. */
function alongParallel(fromMeters: number, toMeters: number, step = 100): LonLatPoint[] {
  const points: LonLatPoint[] = [];
  const count = Math.round(Math.abs(toMeters - fromMeters) / step);
  for (let index = 0; index <= count; index += 1) {
    const meters = fromMeters + ((toMeters - fromMeters) * index) / count;
    points.push({ latitude: 64, longitude: -20 + meters / METERS_PER_DEGREE_EAST });
  }
  return points;
}

const route: GeoPoint[] = alongParallel(0, 60000, 50);

function corridorWith(candidates: Array<[RoadNetworkSegment, number[]]>): CandidateCorridorResult {
  const { routeDistanceMeters, chunks } = chunkRouteCorridor(route, CORRIDOR);
  return {
    status: 'complete',
    routeDistanceMeters,
    chunks,
    candidates: candidates.map(([sourceSegment, discoveredInChunks]) => ({ sourceSegment, discoveredInChunks })),
    diagnostics: {} as CandidateCorridorResult['diagnostics'],
  };
}

const line = (sourceId: string, coordinates: LonLatPoint[]): RoadNetworkSegment => ({ sourceId, nrvegur: '1', nrkafli: '01', geometry: { type: 'LineString', coordinates } });
const measureOne = (segment: RoadNetworkSegment, chunks: number[]) => {
  const result = new CandidateGeometryMeasurer(MEASUREMENT).measure(route, corridorWith([[segment, chunks]]));
  return result.candidateOutcomes[0]?.measurements ?? [];
};

describe('geometry measurement along 64° N', () => {
  it('finds a candidate that coincides with its window perfect in every way', () => {
    const [measurement] = measureOne(line('objectid:1', alongParallel(0, 20300, 50)), [0]);
    expect(measurement?.routeToCandidateDistance.maxMeters).toBeLessThan(0.01);
    expect(measurement?.candidateToRouteDistance.maxMeters).toBeLessThan(0.01);
    expect(measurement?.coverage.routeCoverageRatio).toBeCloseTo(1, 9);
    expect(measurement?.coverage.candidateCoverageRatio).toBeCloseTo(1, 9);
    expect(measurement?.continuity).toMatchObject({ coveredRunCount: 1, longestCoveredRunRatio: expect.closeTo(1, 9) });
    expect(measurement?.orientation).toEqual({ sameDirectionRatio: 1, reverseDirectionRatio: 0, orientation: 'same' });
    expect(measurement?.heading.meanDegrees).toBeLessThan(0.01);
  });

  it('reads the same line drawn the other way as reverse with headings still agreeing', () => {
    const [measurement] = measureOne(line('objectid:2', alongParallel(20300, 0, 50)), [0]);
    expect(measurement?.orientation).toEqual({ sameDirectionRatio: 0, reverseDirectionRatio: 1, orientation: 'reverse' });
    expect(measurement?.heading.p95Degrees).toBeLessThan(0.01);
  });

  it('narrows a 100 m candidate mid-window to its extent and measures its evidence over that stretch alone', () => {
    const [measurement] = measureOne(line('objectid:3', alongParallel(26000, 26100, 50)), [1]);
    // The stretch is where the candidate lies along the route; the margin serves the evidence only.
    expect(measurement?.routeWindowLengthMeters).toBeCloseTo(100, 0);
    expect(measurement?.routeWindowStartMeters).toBeCloseTo(26000, 0);
    // The window is 20.6 km long; the 25 m at each end lie beyond the coverage distance.
    expect(measurement?.coverage.routeCoverageRatio).toBeGreaterThan(0.75);
    expect(measurement?.continuity.coveredRunCount).toBe(1);
    expect(measurement?.routeToCandidateDistance.sampleCount).toBeGreaterThanOrEqual(6);
    expect(measurement?.routeToCandidateDistance.sampleCount).toBeLessThanOrEqual(7);
  });

  it('gives a road the route leaves and rejoins two stretches, and a spur driven out and back one', () => {
    // East 5 km, 1.5 km north up a spur and back, east 5 km more.
    const north = (fromMeters: number, toMeters: number): LonLatPoint[] => {
      const count = Math.round(Math.abs(toMeters - fromMeters) / 30);
      return Array.from({ length: count + 1 }, (_, index) => ({
        latitude: 64 + (fromMeters + ((toMeters - fromMeters) * index) / count) / 111195,
        longitude: -20 + 5000 / METERS_PER_DEGREE_EAST,
      }));
    };
    const driven: GeoPoint[] = [...alongParallel(0, 5000, 30), ...north(30, 1500), ...north(1470, 30), ...alongParallel(5000, 10000, 30)];
    const main = line('objectid:20', alongParallel(0, 10000, 50));
    const spur = line('objectid:21', north(0, 1500));
    const { routeDistanceMeters, chunks } = chunkRouteCorridor(driven, CORRIDOR);
    const corridor: CandidateCorridorResult = {
      status: 'complete',
      routeDistanceMeters,
      chunks,
      candidates: [main, spur].map((sourceSegment) => ({ sourceSegment, discoveredInChunks: [0] })),
      diagnostics: {} as CandidateCorridorResult['diagnostics'],
    };
    const [mainOutcome, spurOutcome] = new CandidateGeometryMeasurer(MEASUREMENT).measure(driven, corridor).candidateOutcomes;
    const stretches = (outcome: typeof mainOutcome) => outcome?.measurements.map((m) => [Math.round(m.routeWindowStartMeters / 100) * 100, Math.round(m.routeWindowEndMeters / 100) * 100]);
    expect(stretches(mainOutcome)).toEqual([
      [0, 5000],
      [8000, 13000],
    ]);
    expect(stretches(spurOutcome)).toEqual([[5000, 8000]]);
    expect(spurOutcome?.measurements[0]?.coverage.routeCoverageRatio).toBeGreaterThan(0.95);
  });

  it('measures a candidate found in chunks [0, 1] and [3] in two windows, ordered by start', () => {
    const measurements = measureOne(line('objectid:4', alongParallel(0, 60000, 200)), [3, 0, 1].sort());
    expect(measurements.map((m) => [Math.round(m.routeWindowStartMeters), Math.round(m.routeWindowEndMeters)])).toEqual([
      [0, 36300],
      [47700, 60000],
    ]);
  });

  it('gives orientation "ambiguous" with both ratios 0 when no two route samples meet the same component', () => {
    const crossing = line('objectid:5', [{ latitude: 63.999, longitude: -19.9 }, { latitude: 64.001, longitude: -19.9 }]);
    const [measurement] = measureOne(crossing, [0]);
    expect(measurement?.orientation.orientation).toBe('ambiguous');
    const dots: RoadNetworkSegment = {
      sourceId: 'objectid:6',
      nrvegur: '1',
      nrkafli: '01',
      geometry: { type: 'MultiLineString', coordinates: [alongParallel(0, 10, 10), alongParallel(25, 35, 10)] },
    };
    const [short] = new CandidateGeometryMeasurer(MEASUREMENT).measure(alongParallel(0, 25, 25), {
      ...corridorWith([[dots, [0]]]),
      chunks: chunkRouteCorridor(alongParallel(0, 25, 25), CORRIDOR).chunks,
    }).candidateOutcomes[0]?.measurements ?? [];
    expect(short?.orientation).toEqual({ sameDirectionRatio: 0, reverseDirectionRatio: 0, orientation: 'ambiguous' });
  });

  it('fails a candidate with a broken component and keeps the stage going', () => {
    const broken = line('objectid:7', [{ latitude: 64, longitude: -20 }, { latitude: 64, longitude: -20 }]);
    const result = new CandidateGeometryMeasurer(MEASUREMENT).measure(route, corridorWith([[broken, [0]], [line('objectid:8', alongParallel(0, 900)), [0]]]));
    expect(result.status).toBe('partial');
    expect(result.candidateOutcomes[0]).toEqual({
      sourceId: 'objectid:7',
      status: 'failed',
      measurements: [],
      issues: [
        {
          code: 'candidate-geometry-zero-length-route',
          severity: 'error',
          message: 'Candidate objectid:7 component 0 has invalid geometry: Route has zero effective length (every point coincides).',
          sourceId: 'objectid:7',
        },
      ],
    });
    expect(result.diagnostics).toMatchObject({ candidateCount: 2, failedCandidateCount: 1, measurementWindowCount: 1, successfulMeasurementCount: 1 });
  });

  it.each([
    [{ status: 'failed' as const }, 'failed', 'upstream-corridor-failed'],
    [{ status: 'partial' as const, candidates: [] }, 'partial', 'no-candidates'],
  ])('answers an upstream corridor %o', (change, status, code) => {
    const result = new CandidateGeometryMeasurer(MEASUREMENT).measure(route, { ...corridorWith([]), ...change });
    expect(result.status).toBe(status);
    expect(result.diagnostics.issues.map((issue) => issue.code)).toEqual([code]);
  });

  it.each([
    ['sampleIntervalMeters', 0, 'invalid-sample-interval', 'sampleIntervalMeters must be finite and > 0, received 0.'],
    ['orientationTolerance', 1.5, 'invalid-orientation-tolerance', 'orientationTolerance must be finite and within 0..1, received 1.5.'],
    ['coverageDistanceMeters', Number.NaN, 'invalid-coverage-distance', 'coverageDistanceMeters must be finite and >= 0, received NaN.'],
  ])('rejects %s %s', (key, value, code, message) => {
    expect(validateMeasurementConfig({ ...MEASUREMENT, [key]: value })).toEqual({ valid: false, error: { code, message } });
  });
});

describe('measurement pieces', () => {
  it('reads the percentiles of unsorted values bit for bit as from the values sorted', () => {
    let state = 11;
    const random = () => (state = (state * 48271) % 2147483647) / 2147483647;
    // Long lists as a window holds them, with an outlier, near-equal and equal values.
    const sizes = [...Array.from({ length: 60 }, (_, index) => index + 1), 127, 128, 129, 300, 901, 2500];
    for (const size of sizes) {
      for (const kind of ['spread', 'repeats', 'ordered', 'reversed', 'outlier', 'near-equal', 'equal']) {
        const values = Float64Array.from({ length: size }, (_, index) =>
          kind === 'spread' ? random() * 100
          : kind === 'repeats' ? Math.floor(random() * 3)
          : kind === 'ordered' ? index
          : kind === 'reversed' ? size - index
          : kind === 'outlier' ? (index === size >> 1 ? 1e9 : random())
          : kind === 'near-equal' ? 1 + Math.floor(random() * 4) * Number.EPSILON
          : 7,
        );
        const sorted = Float64Array.from(values).sort();
        expect(percentilesUnsorted(Float64Array.from(values), [50, 95])).toEqual([percentile(sorted, 50), percentile(sorted, 95)]);
        expect(percentilesUnsorted(Float64Array.from(values), [95])).toEqual([percentile(sorted, 95)]);
      }
    }
    expect(percentilesUnsorted(new Float64Array(0), [50, 95])).toEqual([0, 0]);
  });

  it('gives a bearing clockwise from north in 0…360, bit for bit the remainder form', () => {
    const remainderForm = (dx: number, dy: number) => {
      const degrees = (Math.atan2(dx, dy) * 180) / Math.PI;
      return ((degrees % 360) + 360) % 360;
    };
    const steps: Array<[number, number]> = [[0, 1], [1, 0], [0, -1], [-1, 0], [-0, 1], [-0, -1], [-1e-300, 1], [1e-300, -1], [-1, -1e-17], [-1, 1e-17], [3, -4]];
    let state = 7;
    const random = () => ((state = (state * 48271) % 2147483647) / 2147483647) * 2 - 1;
    for (let index = 0; index < 20000; index += 1) steps.push([random() * 10 ** Math.floor(random() * 6), random() * 10 ** Math.floor(random() * 6)]);
    for (const [dx, dy] of steps) expect(Object.is(bearingDegrees(dx, dy), remainderForm(dx, dy))).toBe(true);
    expect(bearingDegrees(0, 0)).toBeNull();
    expect(bearingDegrees(-1, 0)).toBe(270);
  });

  it('resamples a 60 m line at 0, 25, 50 and 60 m', () => {
    const resampled = resamplePolyline(planarPolyline(Float64Array.from([0, 60]), Float64Array.from([0, 0])), 25);
    expect([...resampled.along]).toEqual([0, 25, 50, 60]);
    expect([...resampled.xs]).toEqual([0, 25, 50, 60]);
  });

  it.each([
    ['one uncovered 25 m interval', [true, true, false, true, true], 1],
    ['two uncovered intervals (50 m)', [true, true, false, false, true], 2],
    ['a gap at the end', [true, false], 1],
    ['nothing covered', [false, false], 0],
  ])('joins runs across %s', (_name, covered, runs) => {
    const result = computeContinuity(covered, covered.map(() => 25), covered.length * 25, 40);
    expect(result.coveredRunCount).toBe(runs);
  });

  it.each([
    [[], 95, 0],
    [[7], 95, 7],
    [[0, 10, 20, 30, 40], 50, 20],
    [[0, 10], 95, 9.5],
  ])('takes percentile of %o at %s', (values, p, expected) => {
    expect(percentile(values, p)).toBeCloseTo(expected, 12);
  });
});

describe('the indexed nearest-point search', () => {
  it('answers exactly what the plain scan answers, ties included', () => {
    let state = 12345;
    const random = () => ((state = (state * 1103515245 + 12345) % 2147483648) / 2147483648);
    for (let trial = 0; trial < 40; trial += 1) {
      const lines = Array.from({ length: 1 + (trial % 3) }, () => {
        // Some long enough for several groups of blocks.
        const count = 2 + Math.floor(random() * (trial % 4 === 0 ? 700 : 80));
        const xs = new Float64Array(count);
        const ys = new Float64Array(count);
        for (let index = 0; index < count; index += 1) {
          // Integer grid coordinates give many exact ties; some vertices repeat.
          xs[index] = Math.round(random() * 40) * 25;
          ys[index] = index % 7 === 3 ? (ys[index - 1] as number) : Math.round(random() * 40) * 25;
          if (index % 7 === 3) xs[index] = xs[index - 1] as number;
        }
        return planarPolyline(xs, ys);
      });
      if (trial % 5 === 0) lines.push(lines[0]!); // a repeated component ties with its original
      const index = new PolylineIndex(lines);
      for (let query = 0; query < 60; query += 1) {
        const px = Math.round(random() * 48) * 25 - 100;
        const py = Math.round(random() * 48) * 25 - 100;
        expect(index.nearest(px, py)).toEqual(nearestPointPlain(lines, px, py));
      }
    }
  });

  it('gives the same measurements as the plain scan, as each candidate alone and in slices, on seeded networks', async () => {
    const plain: NearestFinder = (lines) => new PlainNearestSearch(lines);
    for (const seed of [1, 2]) {
      const { network, transport } = memoryRoadNetwork(seed, 25);
      const corridor = await new CandidateCorridorBuilder({ source: new ArcGisRoadSegmentSource(transport), config: CORRIDOR }).computeCorridor(network.route.points);
      expect(corridor.candidates.length).toBeGreaterThan(100);
      const subset = { ...corridor, candidates: corridor.candidates.filter((_, position) => position % 3 === 0) };
      const indexed = new CandidateGeometryMeasurer(MEASUREMENT).measure(network.route.points, subset);
      const scanned = new CandidateGeometryMeasurer(MEASUREMENT, plain).measure(network.route.points, subset);
      expect(indexed).toEqual(scanned);
      // Candidates measured together share their windows' slices; each alone gets the same answer.
      const alone = subset.candidates.map((candidate) => new CandidateGeometryMeasurer(MEASUREMENT).measure(network.route.points, { ...subset, candidates: [candidate] }).candidateOutcomes[0]);
      expect(alone).toEqual(indexed.candidateOutcomes);
      expect(new Set(subset.candidates.map((candidate) => candidate.discoveredInChunks.join())).size).toBeGreaterThan(1);
      // In slices, with a turn of the event loop after every candidate, the answer is the same.
      expect(await new CandidateGeometryMeasurer(MEASUREMENT).measureInSlices(network.route.points, subset, 0)).toEqual(indexed);
    }
  }, 30_000);
});

describe('measurement on a long seeded network', () => {
  const { network, transport } = memoryRoadNetwork(1, 400);
  let found: Promise<CandidateCorridorResult> | undefined;
  const longCorridor = () => (found ??= new CandidateCorridorBuilder({ source: new ArcGisRoadSegmentSource(transport), config: CORRIDOR }).computeCorridor(network.route.points));

  it('never reads a coverage or run ratio above 1, so a fully covered candidate stays scorable', async () => {
    const corridor = await longCorridor();
    const main = { ...corridor, candidates: corridor.candidates.filter((candidate) => candidate.sourceSegment.nrvegur.length <= 2) };
    const windows = new CandidateGeometryMeasurer(MEASUREMENT).measure(network.route.points, main).candidateOutcomes.flatMap((outcome) => outcome.measurements);
    expect(windows.length).toBeGreaterThan(200);
    const ratios = windows.flatMap((m) => [m.coverage.routeCoverageRatio, m.coverage.candidateCoverageRatio, m.continuity.longestCoveredRunRatio]);
    expect(Math.max(...ratios)).toBeLessThanOrEqual(1);
    expect(ratios.filter((ratio) => ratio === 1).length).toBeGreaterThan(0);
  }, 30_000);

  // Slices stay in use while later ones are made, by candidates found in the same chunks;
  // one whose arrays were handed to a later slice too early would measure those wrong.
  it.each([1 << 10, 1 << 13])('measures alike when buffers of %i floats are handed round between slices and when every slice has arrays of its own', async (size) => {
    const corridor = await longCorridor();
    const pool = new FloatPool(size);
    const pooled = new CandidateGeometryMeasurer(MEASUREMENT, indexedNearest, () => pool).measure(network.route.points, corridor);
    const own = new CandidateGeometryMeasurer(MEASUREMENT, indexedNearest, () => freshLeases).measure(network.route.points, corridor);
    expect(pooled).toEqual(own);
    expect(pool.buffersReused).toBeGreaterThan(pool.buffersMade);
  }, 60_000);
});
