import { describe, expect, it } from 'vitest';
import { boundingBoxOf, expandBoundingBox, haversineDistanceMeters, type GeoPoint } from '../../foundation/geo';
import { CandidateCorridorBuilder, chunkRouteCorridor, resolveConcurrency, validateCorridorConfig, type CorridorConfig } from './candidate-corridor';
import { pointAtDistance, sliceRouteGeometry, validateCorridorGeometry } from './corridor-geometry';
import type { RoadNetworkSegment, RoadSegmentQueryResult } from '../network-source/road-network-source';
import type { Bounds } from '../stage-types';

const CONFIG: CorridorConfig = { chunkLengthMeters: 20000, chunkOverlapMeters: 4000, corridorMarginMeters: 300 };

/** A two-point route due north along 20° W, no longer than the given length. */
function meridianRoute(meters: number): GeoPoint[] {
  const start = { latitude: 64, longitude: -20 };
  let latitude = 64 + ((meters / 6371000) * 180) / Math.PI;
  while (haversineDistanceMeters(start, { latitude, longitude: -20 }) > meters) latitude -= 1e-14;
  return [start, { latitude, longitude: -20 }];
}

function segment(sourceId: string): RoadNetworkSegment {
  return { sourceId, nrvegur: '1', nrkafli: '01', geometry: { type: 'LineString', coordinates: [{ longitude: -20, latitude: 64 }, { longitude: -20, latitude: 64.01 }] } };
}

function answer(segments: RoadNetworkSegment[], status: RoadSegmentQueryResult['status'] = 'complete', issues: RoadSegmentQueryResult['issues'] = []): RoadSegmentQueryResult {
  return {
    source: 'arcgis',
    status,
    fetchedAt: new Date(0).toISOString(),
    receivedFeatureCount: segments.length,
    acceptedFeatureCount: segments.length,
    rejectedFeatureCount: 0,
    warningCount: 0,
    issues,
    segments,
  };
}

/** A source whose answers are settled by the test, recording how many calls are in flight. */
function deferredSource() {
  const calls: Array<{ bounds: Bounds; settle: (result: RoadSegmentQueryResult | Error) => void }> = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const source = {
    getRoadSegments: (bounds: Bounds) =>
      new Promise<RoadSegmentQueryResult>((resolve, reject) => {
        inFlight += 1;
        maxInFlight = Math.max(maxInFlight, inFlight);
        calls.push({
          bounds,
          settle: (result) => {
            inFlight -= 1;
            if (result instanceof Error) reject(result);
            else resolve(result);
          },
        });
      }),
  };
  return { source, calls, maxInFlight: () => maxInFlight };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('chunking', () => {
  it.each([
    [36000, [[0, 20000], [16000, 36000]]],
    [36001, [[0, 20000], [16000, 36000], [32000, 36001]]],
    [20000, [[0, 20000]]],
  ])('cuts a %s m meridian route into its chunks', (meters, bounds) => {
    const points = meridianRoute(meters);
    const { routeDistanceMeters, chunks } = chunkRouteCorridor(points, CONFIG);
    expect(routeDistanceMeters).toBeCloseTo(meters, 6);
    expect(chunks.map((chunk) => [chunk.routeStartMeters, Math.round(chunk.routeEndMeters * 1000) / 1000])).toEqual(bounds);
    expect(chunks.at(-1)?.routeEndMeters).toBe(routeDistanceMeters);
  });

  it('gives a 386 km route 24 chunks, the last from 368 km to the end', () => {
    const { chunks } = chunkRouteCorridor(meridianRoute(386000), CONFIG);
    expect(chunks).toHaveLength(24);
    expect(chunks[23]?.routeStartMeters).toBe(368000);
  });

  it('widens each chunk box by the margin: about 0.00269° of latitude and 0.00615° of longitude at 64°', () => {
    const box = expandBoundingBox({ minLongitude: -20, minLatitude: 64, maxLongitude: -20, maxLatitude: 64 }, 300);
    expect(64 - box.minLatitude).toBeCloseTo(0.002695, 6);
    expect(-20 - box.minLongitude).toBeCloseTo(0.006148, 6);
  });

  it('slices between two distances with the interpolated ends and the points strictly inside', () => {
    const points = [
      { latitude: 64, longitude: -20 },
      { latitude: 64.001, longitude: -20 },
      { latitude: 64.002, longitude: -20 },
      { latitude: 64.003, longitude: -20 },
    ];
    const cumulative = [0, 1, 2, 3].map((index) => haversineDistanceMeters(points[0] as GeoPoint, points[index] as GeoPoint));
    const slice = sliceRouteGeometry(points, cumulative, cumulative[1] as number, 250);
    expect(slice.map((point) => point.latitude)).toEqual([64.001, 64.002, expect.closeTo(64.0022483, 7)]);
    expect(pointAtDistance(points, cumulative, -5)).toEqual(points[0]);
    expect(pointAtDistance(points, cumulative, 1e9)).toEqual(points[3]);
    expect(boundingBoxOf(slice)).toMatchObject({ minLatitude: 64.001, minLongitude: -20, maxLongitude: -20 });
  });
});

describe('validation', () => {
  it.each([
    [{ chunkLengthMeters: 0 }, 'invalid-chunk-length', 'chunkLengthMeters must be finite and > 0, received 0.'],
    [{ chunkOverlapMeters: -1 }, 'invalid-chunk-overlap', 'chunkOverlapMeters must be finite and >= 0, received -1.'],
    [{ chunkLengthMeters: 4000, chunkOverlapMeters: 4000 }, 'chunk-overlap-not-less-than-chunk-length', 'chunkOverlapMeters (4000) must be strictly less than chunkLengthMeters (4000).'],
    [{ corridorMarginMeters: Number.POSITIVE_INFINITY }, 'invalid-corridor-margin', 'corridorMarginMeters must be finite and >= 0, received Infinity.'],
  ])('rejects %o', (change, code, message) => {
    expect(validateCorridorConfig({ ...CONFIG, ...change })).toEqual({ valid: false, error: { code, message } });
  });

  it.each([
    [[{ latitude: 64, longitude: -20 }], 'insufficient-points', 'Route geometry requires at least 2 points, received 1.', undefined],
    [[{ latitude: 64, longitude: -20 }, { latitude: 91, longitude: 200 }], 'invalid-coordinate', 'Point 1 latitude 91 is outside the valid -90..90 range.', 1],
    [[{ latitude: 64, longitude: -20 }, { latitude: 64, longitude: -20 }], 'zero-length-route', 'Route has zero effective length (every point coincides).', undefined],
  ])('rejects a route geometry (%#)', async (points, code, message, pointIndex) => {
    expect(validateCorridorGeometry(points)).toEqual({ valid: false, error: pointIndex === undefined ? { code, message } : { code, message, pointIndex } });
    const fake = deferredSource();
    const result = await new CandidateCorridorBuilder({ source: fake.source, config: CONFIG }).computeCorridor(points);
    expect(result).toMatchObject({ status: 'failed', routeDistanceMeters: 0, chunks: [], candidates: [] });
    expect(result.diagnostics.issues).toEqual([{ code, severity: 'error', message }]);
    expect(fake.calls).toHaveLength(0);
  });
});

describe('corridor queries and merge', () => {
  it.each([
    [undefined, 4],
    [0, 1],
    [Number.NaN, 4],
    [Number.POSITIVE_INFINITY, 4],
    [2.5, 2],
  ])('reads concurrency %s as %s', (given, expected) => {
    expect(resolveConcurrency(given)).toBe(expected);
  });

  it('keeps at most 4 chunk queries in flight and stores outcomes in chunk order', async () => {
    const fake = deferredSource();
    const run = new CandidateCorridorBuilder({ source: fake.source, config: CONFIG }).computeCorridor(meridianRoute(150000));
    await flush();
    expect(fake.calls).toHaveLength(4);
    // Finish the newest first each time; outcomes must still follow the chunks.
    while (fake.calls.some((call) => call.settle !== undefined)) {
      const open = fake.calls.filter((call) => call.settle);
      const last = open[open.length - 1];
      if (!last) break;
      const index = fake.calls.indexOf(last);
      const settle = last.settle;
      last.settle = undefined as never;
      settle(index === 3 ? new Error('socket hang up') : answer([segment(`objectid:${index}`)]));
      await flush();
    }
    const result = await run;
    expect(fake.maxInFlight()).toBe(4);
    expect(result.chunks).toHaveLength(10);
    expect(result.diagnostics.chunkOutcomes.map((outcome) => outcome.chunkIndex)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(result.candidates.map((candidate) => candidate.sourceSegment.sourceId)).toEqual([0, 1, 2, 4, 5, 6, 7, 8, 9].map((index) => `objectid:${index}`));
    expect(result.diagnostics.chunkOutcomes[3]).toEqual({ chunkIndex: 3, status: 'failed', receivedCandidateCount: 0 });
    expect(result.diagnostics.issues).toEqual([{ code: 'chunk-query-failed', severity: 'error', message: 'WP2 query for chunk 3 threw: socket hang up', chunkIndex: 3 }]);
    expect(result.status).toBe('partial');
    expect(fake.calls.map((call) => call.bounds)).toEqual(result.chunks.map((chunk) => chunk.queryBounds));
  });

  it('never runs more queries than chunks', async () => {
    const fake = deferredSource();
    const run = new CandidateCorridorBuilder({ source: fake.source, config: CONFIG, concurrency: 8 }).computeCorridor(meridianRoute(30000));
    await flush();
    expect(fake.calls).toHaveLength(2);
    fake.calls.forEach((call) => call.settle(answer([])));
    expect((await run).status).toBe('complete');
  });

  it('merges a segment found by chunks 2, 3 and 7 into one candidate, ordering ids as text', async () => {
    const byChunk: Record<number, string[]> = { 0: ['objectid:45'], 2: ['objectid:9', 'objectid:2'], 3: ['objectid:2'], 7: ['objectid:2'], 1: ['objectid:123'] };
    let call = 0;
    const source = { getRoadSegments: async () => answer((byChunk[call++] ?? []).map(segment)) };
    const result = await new CandidateCorridorBuilder({ source, config: CONFIG, concurrency: 1 }).computeCorridor(meridianRoute(150000));
    expect(result.candidates.map((candidate) => [candidate.sourceSegment.sourceId, candidate.discoveredInChunks])).toEqual([
      ['objectid:45', [0]],
      ['objectid:123', [1]],
      ['objectid:2', [2, 3, 7]],
      ['objectid:9', [2]],
    ]);
    expect(result.diagnostics).toMatchObject({ rawCandidateCount: 6, uniqueCandidateCount: 4, duplicateCandidateCount: 2 });
    expect(['objectid:45', 'objectid:123'].sort((a, b) => a.localeCompare(b))).toEqual(['objectid:123', 'objectid:45']);
  });

  it.each([
    ['partial with segments', answer([segment('objectid:1')], 'partial'), 'partial', 'partial'],
    ['partial without segments', answer([], 'partial', [{ code: 'page-request-failed', severity: 'error', message: 'ArcGIS request failed with HTTP 500 at offset 0.', sourceId: 'x' }]), 'failed', 'failed'],
  ])('counts a chunk answered %s as %s', async (_name, reply, chunkStatus, status) => {
    const source = { getRoadSegments: async () => reply };
    const result = await new CandidateCorridorBuilder({ source, config: CONFIG }).computeCorridor(meridianRoute(10000));
    expect(result.diagnostics.chunkOutcomes[0]?.status).toBe(chunkStatus);
    expect(result.status).toBe(status);
    expect(result.diagnostics.issues.every((issue) => issue.chunkIndex === 0 && !('sourceId' in issue))).toBe(true);
  });

  it('fails with one issue per chunk and the real route length when every query throws', async () => {
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the relay command rejects with its message text
    const source = { getRoadSegments: () => Promise.reject('Road administration request failed: timed out') };
    const result = await new CandidateCorridorBuilder({ source, config: CONFIG }).computeCorridor(meridianRoute(36001));
    expect(result.status).toBe('failed');
    expect(result.routeDistanceMeters).toBeCloseTo(36001, 6);
    expect(result.diagnostics.issues.map((issue) => issue.message)).toEqual([0, 1, 2].map((index) => `WP2 query for chunk ${index} threw: Road administration request failed: timed out`));
  });
});
