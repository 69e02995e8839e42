import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createNetworkIndex } from '../../../../tools/fixture-services/road-network/generator.mjs';
import { haversineDistanceMeters, type GeoPoint } from '../../foundation/geo';
import { LiveRoadSectionAttributionResolver } from './attribution-resolver';
import { ArcGisRoadSegmentSource, type RoadNetworkTransport } from '../network-source/road-network-source';
import type { RoadSectionAttribution } from './road-section-attribution';

// Journeys start, end and turn off in the middle of road features: small hand-built
// networks in a plane of metres, each showing one way a route loses road there.

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

const R = 6371000;
const ORIGIN = { latitude: 64.8, longitude: -19.2 };
const at = (east: number, north: number): GeoPoint => ({
  latitude: ORIGIN.latitude + (north / R) * (180 / Math.PI),
  longitude: ORIGIN.longitude + (east / (R * Math.cos((ORIGIN.latitude * Math.PI) / 180))) * (180 / Math.PI),
});
type Plane = [number, number];
/** Points every `step` metres along straight legs through the given corners. */
function polyline(corners: Plane[], step = 20): Plane[] {
  const points: Plane[] = [corners[0] as Plane];
  for (let index = 1; index < corners.length; index += 1) {
    const [ax, ay] = corners[index - 1] as Plane;
    const [bx, by] = corners[index] as Plane;
    const count = Math.max(1, Math.round(Math.hypot(bx - ax, by - ay) / step));
    for (let k = 1; k <= count; k += 1) points.push([ax + ((bx - ax) * k) / count, ay + ((by - ay) * k) / count]);
  }
  return points;
}
let objectId = 300;
const feature = (road: string, section: string, corners: Plane[]) => ({
  attributes: { OBJECTID: (objectId += 1), NRVEGUR: road, NRKAFLI: section, KAFLIVEGURHEITI: `Vegur ${road}`, VEGFLOKKUR: 1, VEGTEGUND: 'Stofnvegur', VEGHLUTI: 0, NRVEGHLUTI: 1, STEFNA: 0 },
  geometry: { paths: [polyline(corners).map(([x, y]) => [at(x, y).longitude, at(x, y).latitude])] },
});

function transportOver(features: object[]): RoadNetworkTransport {
  const index = createNetworkIndex({ features });
  return {
    async getJson(parameters: URLSearchParams) {
      const [minLongitude, minLatitude, maxLongitude, maxLatitude] = (parameters.get('geometry') ?? '').split(',').map(Number) as [number, number, number, number];
      return { status: 200, body: JSON.stringify(index.query({ minLongitude, minLatitude, maxLongitude, maxLatitude }, Number(parameters.get('resultOffset')), Number(parameters.get('resultRecordCount')))) };
    },
  };
}

/** The route through the corners, a point every 25 m drawn 3 m to one side and back. */
function routeThrough(corners: Plane[]): GeoPoint[] {
  return polyline(corners, 25).map(([x, y], index) => at(x + 3 * Math.sin(index / 7), y + 3 * Math.cos(index / 5)));
}

async function attribute(features: object[], points: GeoPoint[]) {
  let total = 0;
  for (let index = 1; index < points.length; index += 1) total += haversineDistanceMeters(points[index - 1] as GeoPoint, points[index] as GeoPoint);
  const resolver = new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(transportOver(features)) });
  const result = await resolver.resolve({ id: 'journey-route:test', geometry: { points }, totalDistanceMeters: total });
  expect(result.status).toBe('complete');
  return { attributions: result.attributions, total };
}

/** Metres of [from, to) of the route that carry road/section, matched. */
function matchedMeters(attributions: readonly RoadSectionAttribution[], from: number, to: number, road: string, section: string): number {
  return attributions
    .filter((a) => a.classification === 'matched' && a.roadNumber === road && a.roadSection === section)
    .reduce((sum, a) => sum + Math.max(0, Math.min(to, a.routeEndMeters) - Math.max(from, a.routeStartMeters)), 0);
}

describe('a route that starts, ends or turns off partway along a road feature', () => {
  it.each([
    ['starts 4 km into a 10 km feature and ends 2 km before its end', [[4000, 0], [8000, 0]] as Plane[]],
    ['starts 6 km into the feature drawn the other way', [[6000, 0], [1000, 0]] as Plane[]],
  ])('matches the whole route when it %s', async (_name, corners) => {
    const { attributions, total } = await attribute([feature('1', '40', [[0, 0], [10000, 0]])], routeThrough(corners));
    expect(matchedMeters(attributions, 0, total, '1', '40')).toBeGreaterThan(total - 60);
  });

  it('keeps both roads of a turn-off in the middle of a feature', async () => {
    // Road 1 runs on east past the junction at 5 km; the route turns north onto road 35.
    const features = [feature('1', '02', [[0, 0], [12000, 0]]), feature('35', '01', [[5000, 0], [5000, 6000]])];
    const { attributions, total } = await attribute(features, routeThrough([[0, 0], [5000, 0], [5000, 4000]]));
    expect(matchedMeters(attributions, 0, 5000, '1', '02')).toBeGreaterThan(4900);
    expect(matchedMeters(attributions, 5000, total, '35', '01')).toBeGreaterThan(total - 5000 - 100);
  });

  it('keeps the main road up to a shortcut that leaves and rejoins it mid-feature', async () => {
    // Road 1 bows 3 km south between 4 and 16 km; the route keeps straight on road 39.
    const features = [
      feature('1', '10', [[0, 0], [4000, 0], [10000, -3000], [16000, 0], [20000, 0]]),
      feature('39', '01', [[4000, 0], [16000, 0]]),
    ];
    const { attributions, total } = await attribute(features, routeThrough([[0, 0], [20000, 0]]));
    expect(matchedMeters(attributions, 0, 4000, '1', '10')).toBeGreaterThan(3900);
    expect(matchedMeters(attributions, 4000, 16000, '39', '01')).toBeGreaterThan(11800);
    expect(matchedMeters(attributions, 16000, total, '1', '10')).toBeGreaterThan(total - 16000 - 100);
  });
});

describe('section boundaries', () => {
  it.each([
    ['two sections meeting mid-road', [['01', 0, 5000], ['02', 5000, 10000]]],
    ['a road cut into 200 m sections', [['01', 0, 4000], ['02', 4000, 4200], ['03', 4200, 4400], ['04', 4400, 4600], ['05', 4600, 10000]]],
  ] as const)('lands where %s meet', async (_name, sections) => {
    const features = sections.map(([section, from, to]) => feature('1', section, [[from, 0], [to, 0]]));
    const { attributions, total } = await attribute(features, routeThrough([[0, 0], [10000, 0]]));
    const scale = total / 10000;
    const starts = attributions.slice(1).map((a) => a.routeStartMeters / scale);
    expect(attributions.map((a) => a.roadSection)).toEqual(sections.map(([section]) => section));
    sections.slice(1).forEach(([, from], index) => expect(Math.abs((starts[index] as number) - from)).toBeLessThanOrEqual(5));
  });
});

describe('small geometry', () => {
  it('gives the half of a roundabout the route drives to the ring', async () => {
    // Road 1 stops at a ring of 15 m radius at 2 km and goes on from its far side.
    const radius = 15;
    const ring: Plane[] = [];
    for (let k = 0; k <= 32; k += 1) ring.push([2000 - radius * Math.cos((Math.PI * k) / 16), radius * Math.sin((Math.PI * k) / 16)]);
    const features = [feature('1', '01', [[0, 0], [2000 - radius, 0]]), feature('9701', '01', ring), feature('1', '01', [[2000 + radius, 0], [4000, 0]])];
    const half: Plane[] = [];
    for (let k = 0; k <= 8; k += 1) half.push([2000 - radius * Math.cos((Math.PI * k) / 8), -radius * Math.sin((Math.PI * k) / 8)]);
    const points = [...polyline([[0, 0], [2000 - radius, 0]], 10), ...half.slice(1), ...polyline([[2000 + radius, 0], [4000, 0]], 10).slice(1)].map(([x, y]) => at(x, y));
    const { attributions } = await attribute(features, points);
    const ringStart = 2000 - radius;
    const ringEnd = ringStart + Math.PI * radius;
    expect(matchedMeters(attributions, ringStart, ringEnd, '9701', '01')).toBeGreaterThan(0.8 * Math.PI * radius);
    expect(matchedMeters(attributions, 0, ringStart, '1', '01')).toBeGreaterThan(ringStart - 10);
  });
});

describe('a road driven twice', () => {
  it('keeps both passes of a dead end driven out and back', async () => {
    // Out 18 m to one side of the road's line and back 24 m to the other: every nearest point
    // of the dead end lies on the way out.
    const features = [feature('1', '01', [[0, 0], [5000, 0]]), feature('630', '01', [[2500, 0], [2500, 1500]])];
    const { attributions, total } = await attribute(features, routeThrough([[0, 0], [2518, 0], [2518, 1500], [2476, 1500], [2476, 0], [5000, 0]]));
    const scale = total / 8000;
    expect(matchedMeters(attributions, 2500 * scale, 5500 * scale, '630', '01')).toBeGreaterThan(2900 * scale);
  });

  it('keeps the way back down a street that leads to a loop', async () => {
    // Up street 570 (drawn from 20 m off the main road) 2 m to its east, once round the loop
    // at its end, and down it 10 m to its west: every nearest point of the street lies on the
    // way up, the loop between.
    const ring: Plane[] = [];
    for (let k = 0; k <= 40; k += 1) ring.push([2500 + 250 * Math.sin((Math.PI * k) / 20), 850 - 250 * Math.cos((Math.PI * k) / 20)]);
    const features = [feature('1', '01', [[0, 0], [5000, 0]]), feature('570', '01', [[2500, 20], [2500, 600]]), feature('570', '02', ring)];
    const { attributions } = await attribute(features, routeThrough([[0, 0], [2502, 0], [2502, 600], ...ring.slice(1, -1), [2490, 600], [2490, 0], [5000, 0]]));
    expect(matchedMeters(attributions, 0, Number.POSITIVE_INFINITY, '570', '01')).toBeGreaterThan(1050);
  });
});

describe('a sparse routed line that jumps a bend of a road cut into short sections', () => {
  // Road 1 runs east in 200–260 m sections and leaves its straight line between 2 and
  // 2.6 km; the routed line has a point every 500–700 m, one step straight across.
  const road = (bend: Plane[]) => {
    const corners: Plane[] = [[0, 0], [2000, 0], ...bend, [2600, 0], [5000, 0]];
    return corners.slice(1).map((corner, index) => feature('1', String(index + 1).padStart(2, '0'), [corners[index] as Plane, corner]));
  };
  const sparse: Plane[] = [[0, 0], [500, 0], [1000, 0], [1500, 0], [1950, 0], [2650, 0], [3150, 0], [3650, 0], [4150, 0], [5000, 0]];
  it.each([
    // The join along the road is 1.16 times the step: section 03 takes its share of it.
    ['a bend 160 m off the step', [[2200, 160], [2400, 160]] as Plane[], { from: 2214, to: 2386 }],
    // Round a bay 290 m deep the road is 1.8 times the step: the step crosses water.
    ['a bay 290 m deep', [[2000, 290], [2600, 290]] as Plane[], null],
  ])('%s', async (_name, bend, share) => {
    const { attributions } = await attribute(road(bend), sparse.map(([x, y]) => at(x, y)));
    const middle = matchedMeters(attributions, 1950, 2650, '1', '03');
    if (share === null) {
      expect(middle).toBe(0);
      return;
    }
    expect(matchedMeters(attributions, share.from + 10, share.to - 10, '1', '03')).toBeCloseTo(share.to - share.from - 20, 0);
    expect(attributions.filter((a) => a.classification !== 'matched').reduce((sum, a) => sum + a.routeEndMeters - a.routeStartMeters, 0)).toBeLessThan(20);
  });
});
