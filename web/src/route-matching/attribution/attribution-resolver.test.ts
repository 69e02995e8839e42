import { afterEach, describe, expect, it, vi } from 'vitest';
import { createNetworkIndex } from '../../../../tools/fixture-services/road-network/generator.mjs';
import type { GeoPoint } from '../../foundation/geo';
import type { JourneyRoute } from '../../journey/journey-types';
import { demoRoute } from '../../test-support/journey-fixtures';
import { summarizeValues, topScores } from './attribution-diagnostics';
import { LiveRoadSectionAttributionResolver, rescaleToRoute } from './attribution-resolver';
import type { WindowScore } from '../scoring/candidate-scoring';
import { ArcGisRoadSegmentSource, type RoadNetworkTransport } from '../network-source/road-network-source';
import type { RoadSectionAttribution } from './road-section-attribution';

afterEach(() => {
  vi.restoreAllMocks();
});

const R = 6371000;
const ORIGIN = { latitude: 64.3, longitude: -21.5 };
/** A point `east` and `north` metres from the origin. */
const at = (east: number, north: number): GeoPoint => ({
  latitude: ORIGIN.latitude + (north / R) * (180 / Math.PI),
  longitude: ORIGIN.longitude + (east / (R * Math.cos((ORIGIN.latitude * Math.PI) / 180))) * (180 / Math.PI),
});
/** The L: 15 km east, then 15 km north; `s` metres along it, `offset` metres to the right. */
const alongL = (s: number, offset = 0): GeoPoint => (s <= 15000 ? at(s, -offset) : at(15000 + offset, s - 15000));
const line = (from: number, to: number, offset = 0, step = 50): number[][] => {
  const points: number[][] = [];
  const count = Math.max(1, Math.round(Math.abs(to - from) / step));
  for (let index = 0; index <= count; index += 1) {
    const point = alongL(from + ((to - from) * index) / count, offset);
    points.push([point.longitude, point.latitude]);
  }
  return points;
};

let objectId = 100;
const feature = (road: string, section: string, paths: number[][][], roadClass = 1) => ({
  attributes: { OBJECTID: (objectId += 1), NRVEGUR: road, NRKAFLI: section, KAFLIVEGURHEITI: `Vegur ${road}`, VEGFLOKKUR: roadClass, VEGTEGUND: 'Stofnvegur', VEGHLUTI: 0, NRVEGHLUTI: 1, STEFNA: 0 },
  geometry: { paths },
});
const parts = (road: string, section: string, from: number, to: number, reversed = false) => {
  const features = [];
  for (let start = from; start < to; start += 2500) {
    const path = line(start, Math.min(to, start + 2500));
    features.push(feature(road, section, [reversed ? path.reverse() : path]));
  }
  return features;
};

/** The hand-built network along the L, and a route drawn 3 m off its road. */
function handBuiltNetwork() {
  const features = [
    ...parts('1', '05', 0, 7000),
    ...parts('1', '06', 7000, 15000, true), // drawn against the route
    ...parts('1', '07', 15000, 20000),
    // 20–22 km: no road at all
    ...parts('1', '07', 22000, 24000),
    ...parts('1', '08', 24000, 30000),
    ...parts('60', '01', 25000, 27000), // a second road on the same stretch
    feature('50', '01', [line(2000, 12000, 150)]), // a parallel road 150 m off
    feature('61', '01', [[[at(14000, 8000).longitude, at(14000, 8000).latitude], [at(16000, 8000).longitude, at(16000, 8000).latitude]]]), // a crossing
  ];
  const points: GeoPoint[] = [];
  for (let s = 0; s <= 30000; s += 25) points.push(alongL(s, 3 * Math.sin(s / 300)));
  return { features, points };
}

function memoryTransport(features: object[]): RoadNetworkTransport & { calls: number } {
  const index = createNetworkIndex({ features });
  const transport = {
    calls: 0,
    async getJson(parameters: URLSearchParams) {
      transport.calls += 1;
      const [minLongitude, minLatitude, maxLongitude, maxLatitude] = (parameters.get('geometry') ?? '').split(',').map(Number) as [number, number, number, number];
      return { status: 200, body: JSON.stringify(index.query({ minLongitude, minLatitude, maxLongitude, maxLatitude }, Number(parameters.get('resultOffset')), Number(parameters.get('resultRecordCount')))) };
    },
  };
  return transport;
}

const routeOf = (points: GeoPoint[], totalDistanceMeters: number, id = 'journey-route:a->b'): JourneyRoute => ({ ...demoRoute, id, geometry: { points }, totalDistanceMeters });

describe('live attribution end to end on a hand-built network', () => {
  it('partitions the route from 0 to exactly its total, naming the sections along it', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const { features, points } = handBuiltNetwork();
    const transport = memoryTransport(features);
    const resolver = new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(transport, 5) });
    // A routed total 386/380 of the line's own length.
    const lineLength = points.slice(1).reduce((sum, point, index) => sum + haversine(points[index] as GeoPoint, point), 0);
    const total = (lineLength * 386) / 380;
    const result = await resolver.resolve(routeOf(points, total));
    expect(result.status).not.toBe('failed');
    const attributions = result.attributions;
    expect(attributions[0]?.routeStartMeters).toBe(0);
    expect(attributions.at(-1)?.routeEndMeters).toBe(total);
    attributions.slice(1).forEach((attribution, index) => expect(attribution.routeStartMeters).toBe(attributions[index]?.routeEndMeters));
    const scale = total / lineLength;
    const at = (meters: number) => attributions.find((a) => a.routeStartMeters <= meters * scale && a.routeEndMeters > meters * scale) as RoadSectionAttribution;
    expect([3000, 11000, 18000, 23000, 29000].map((meters) => `${at(meters).classification} ${at(meters).roadNumber}/${at(meters).roadSection}`)).toEqual([
      'matched 1/05',
      'matched 1/06',
      'matched 1/07',
      'matched 1/07',
      'matched 1/08',
    ]);
    expect(at(21000).classification).toBe('unmatched');
    expect(['matched', 'unresolved']).toContain(at(26000).classification);
    expect(result.candidates?.length).toBe(features.length);
    expect(transport.calls).toBeGreaterThan(2);
  });

  it.each([
    ['one point', [demoRoute.geometry.points[0] as GeoPoint], 1000],
    ['a total of 0', demoRoute.geometry.points, 0],
  ])('fails a route with %s without asking the network', async (_name, points, total) => {
    const transport = memoryTransport([]);
    const resolver = new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(transport) });
    expect(await resolver.resolve(routeOf(points, total))).toEqual({ status: 'failed', attributions: [] });
    expect(transport.calls).toBe(0);
  });

  it('fails without a log entry when every chunk fails', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const failing: RoadNetworkTransport = { getJson: () => Promise.reject(new Error('connection refused')) };
    const resolver = new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(failing) });
    const result = await resolver.resolve(demoRoute);
    expect(result).toEqual({ status: 'failed', attributions: [] });
    expect(result).not.toHaveProperty('candidates');
    expect(info).not.toHaveBeenCalled();
  });

  it('answers an empty network "complete" with one unmatched attribution, logging the six entries', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const resolver = new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(memoryTransport([])) });
    const result = await resolver.resolve(demoRoute);
    expect(result).toEqual({
      status: 'complete',
      attributions: [{ routeStartMeters: 0, routeEndMeters: 386000, roadNumber: null, roadSection: null, classification: 'unmatched', sourceSegmentIds: [] }],
      candidates: [],
    });
    expect(info.mock.calls.map((call) => call[0] as unknown)).toEqual([
      '[Journey CandidateScoring]',
      '[Journey CandidateScoreDistribution]',
      '[Journey TopCandidateScores]',
      '[Journey TopCandidateRawDistance]',
      '[Journey SequenceResolver]',
      '[Journey WP7 Normalization]',
    ]);
    expect(info.mock.calls[1]?.[1]).toMatchObject({ byClassification: { weak: { count: 0, totalScore: { count: 0, min: null, mean: null, max: null } } } });
    expect(info.mock.calls[5]?.[1]).toMatchObject({ routeKm: expect.closeTo(288.8, 1), unmatchedPercent: 100, intervals: [{ index: 0, classification: 'unmatched', routeStartKm: 0 }] });
  });
});

describe('rescaling to the routed total', () => {
  it('maps 190–380 km of matching distance to 193–386 km, the end exactly on the total', () => {
    expect(rescaleToRoute(190000, 380000, 386000)).toBe(193000);
    expect(rescaleToRoute(380000, 380000, 386000)).toBe(386000);
  });

  it('never leaves the last boundary one ulp short of the total', () => {
    let state = 7;
    for (let trial = 0; trial < 2000; trial += 1) {
      state = (state * 48271) % 2147483647;
      const distance = 10000 + (state % 400000) + (state % 997) / 1000;
      const total = distance * (1 + ((state % 50) - 25) / 1000);
      expect(rescaleToRoute(distance, distance, total)).toBe(total);
    }
  });

  it('summarises only finite values', () => {
    expect(summarizeValues([1, Number.NaN, 3])).toEqual({ count: 2, min: 1, mean: 2, max: 3 });
    expect(summarizeValues([])).toEqual({ count: 0, min: null, mean: null, max: null });
  });

  it.each([
    ['fewer than ten', [0.5, 0.9, 0.1]],
    ['ties kept in input order', [0.7, 0.9, 0.7, 0.9, 0.7, 0.9, 0.7, 0.9, 0.7, 0.9, 0.7, 0.9]],
    ['a tie at the tenth place', [1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5, 0.5, 0.5, 0.2, 0.9]],
    ['seeded', Array.from({ length: 300 }, (_, index) => Math.round(((index * 7919) % 97) / 9.7) / 10)],
  ])('takes the ten best scores as a stable sort does: %s', (_, totals) => {
    const scores = totals.map((totalScore, index) => ({ sourceId: `objectid:${index}`, totalScore }) as unknown as WindowScore);
    const sorted = scores.map((score, index) => ({ score, index })).sort((a, b) => b.score.totalScore - a.score.totalScore || a.index - b.index);
    expect(topScores(scores).map((score) => score.sourceId)).toEqual(sorted.slice(0, 10).map((entry) => entry.score.sourceId));
  });
});

function haversine(a: GeoPoint, b: GeoPoint): number {
  const toRad = (degrees: number) => (degrees * Math.PI) / 180;
  const h = Math.sin(toRad(b.latitude - a.latitude) / 2) ** 2 + Math.cos(toRad(a.latitude)) * Math.cos(toRad(b.latitude)) * Math.sin(toRad(b.longitude - a.longitude) / 2) ** 2;
  return R * 2 * Math.atan2(Math.sqrt(h), Math.sqrt(Math.max(0, 1 - h)));
}
