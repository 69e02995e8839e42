import { describe, expect, it } from 'vitest';
import { demoRoute } from '../test-support/journey-fixtures';
import {
  cumulativeDistancesMeters,
  haversineDistanceMeters,
  prepareRouteGeometry,
  prepareRouteGeometryInSlices,
  projectJourneyCheckpointCandidateOntoRoute,
  projectOntoPreparedRoute,
  validateRouteGeometry,
} from './route-geometry';
import type { GeoPoint } from './journey-types';

const points = demoRoute.geometry.points;
const project = (point: GeoPoint, route = points, total = 386000) => projectJourneyCheckpointCandidateOntoRoute(point, { points: route }, total);

describe('great-circle distance', () => {
  it('uses a 6371 km earth: one degree of latitude is 111194.93 m', () => {
    expect(haversineDistanceMeters({ latitude: 0, longitude: 0 }, { latitude: 1, longitude: 0 })).toBeCloseTo(111194.9266, 3);
  });

  it('gives the demo line 288.8 km', () => {
    const distances = cumulativeDistancesMeters(points);
    expect(distances[0]).toBe(0);
    expect((distances[4] as number) / 1000).toBeCloseTo(288.8, 1);
  });
});

describe('projection onto the route', () => {
  it.each([
    ['Borgarnes', points[1], 58224.85],
    ['Bifröst', points[2], 99563.29],
    ['Blönduós', points[3], 254049.03],
  ])('puts %s at its rescaled position', (_name, point, expected) => {
    expect(project(point as GeoPoint).routePositionMeters).toBeCloseTo(expected, 2);
  });

  it('puts the destination exactly on the routed total', () => {
    expect(project(points[4] as GeoPoint).routePositionMeters).toBe(386000);
  });

  it('puts a shared vertex on the earlier segment at fraction 1', () => {
    expect(project(points[1] as GeoPoint)).toMatchObject({ segmentIndex: 0, segmentFraction: 1, straightLineDistanceMeters: 0 });
  });

  it('gives no NaN when a point repeats', () => {
    const repeated = [points[0], points[1], points[1], points[2]] as GeoPoint[];
    const projection = project({ latitude: 64.6, longitude: -21.8 }, repeated, 100000);
    expect(Object.values(projection).every(Number.isFinite)).toBe(true);
    expect(project(points[1] as GeoPoint, repeated, 100000)).toMatchObject({ segmentIndex: 0, segmentFraction: 1 });
  });

  it('clamps before the start to 0 and past the end to the total', () => {
    expect(project({ latitude: 63.9, longitude: -22.1 }).routePositionMeters).toBe(0);
    expect(project({ latitude: 65.75, longitude: -17.5 }).routePositionMeters).toBe(386000);
  });

  it('prefers the earlier segment for a point equally far from two', () => {
    const vee = [
      { latitude: 64, longitude: -21 },
      { latitude: 64.1, longitude: -21 },
      { latitude: 64, longitude: -21 },
    ];
    expect(project({ latitude: 64.05, longitude: -20.99 }, vee, 1000).segmentIndex).toBe(0);
  });

  it('throws for a geometry of fewer than 2 points', () => {
    expect(() => project(points[0] as GeoPoint, [points[0] as GeoPoint])).toThrow(
      'projectJourneyCheckpointCandidateOntoRoute requires an already-validated route geometry with >= 2 points.',
    );
  });

  it('answers the same through a prepared route as per point', () => {
    const prepared = prepareRouteGeometry({ points }, 386000);
    for (const point of [...points, { latitude: 64.9, longitude: -20.9 }, { latitude: 65.2, longitude: -19 }]) {
      expect(projectOntoPreparedRoute(prepared, point)).toEqual(project(point));
    }
  });
});

describe('route geometry check', () => {
  const valid = points.slice(0, 3);
  it.each([
    ['a non-finite coordinate, first fault wins', [...valid, { latitude: 91, longitude: 0 }].map((p, i) => (i === 2 ? { latitude: Number.NaN, longitude: 0 } : p)), 'invalid-coordinate', 'Point 2 has a non-finite coordinate.', 2],
    ['latitude 91', [valid[0], { latitude: 91, longitude: 0 }], 'invalid-coordinate', 'Point 1 latitude 91 is outside the valid -90..90 range.', 1],
    ['longitude -180.5', [valid[0], { latitude: 0, longitude: -180.5 }], 'invalid-coordinate', 'Point 1 longitude -180.5 is outside the valid -180..180 range.', 1],
    ['one point', [valid[0]], 'insufficient-points', 'Route geometry requires at least 2 points, received 1.', undefined],
    ['every point equal', [valid[0], valid[0], valid[0]], 'zero-length-route', 'Route geometry has zero effective length (every point coincides).', undefined],
  ])('rejects %s', (_name, route, code, message, pointIndex) => {
    const result = validateRouteGeometry(route as GeoPoint[]);
    expect(result).toEqual({ valid: false, error: pointIndex === undefined ? { code, message } : { code, message, pointIndex } });
  });

  it('accepts a real line', () => {
    expect(validateRouteGeometry(points)).toEqual({ valid: true });
  });
});

describe('route preparation in slices', () => {
  /** A zig-zag line of `count` points north from Reykjavík. */
  const longLine = (count: number): GeoPoint[] =>
    Array.from({ length: count }, (_, index) => ({ latitude: 64 + index * 1e-4, longitude: -21.9 + (index % 7) * 3e-5 }));

  it('prepares a long line as the synchronous form does, bit for bit, and the later steps reuse it', async () => {
    const line = longLine(9000);
    const plain = prepareRouteGeometry({ points: line.map((point) => ({ ...point })) }, 100_000);
    const sliced = await prepareRouteGeometryInSlices({ points: line }, 100_000);
    expect(sliced.cumulativeMeters).toEqual(cumulativeDistancesMeters(line));
    expect({ ...sliced, points: [...sliced.points] }).toEqual({ ...plain, points: [...plain.points] });
    expect(line.every((point) => Object.isFrozen(point))).toBe(true);
    expect(prepareRouteGeometry({ points: line }, 100_000)).toBe(sliced);
    expect(validateRouteGeometry(line)).toBe(sliced.validation);
    // Another total is prepared afresh, with its own scale.
    expect(prepareRouteGeometry({ points: line }, 50_000).totalDistanceMeters).toBe(50_000);
  });

  it.each([
    ['a single point', [{ latitude: 64, longitude: -21 }], 'insufficient-points'],
    ['coinciding points', Array.from({ length: 3000 }, () => ({ latitude: 64, longitude: -21 })), 'zero-length-route'],
  ])('keeps the fault of %s', async (_name, line, code) => {
    const prepared = await prepareRouteGeometryInSlices({ points: line }, 1000);
    expect(prepared.validation).toMatchObject({ valid: false, error: { code } });
    expect(validateRouteGeometry(line)).toMatchObject({ valid: false, error: { code } });
  });

  it.each<[string, (line: GeoPoint[]) => void]>([
    ['a point added', (line) => line.push({ latitude: 65, longitude: -20 })],
    ['a point replaced', (line) => (line[1500] = { latitude: 65, longitude: -20 })],
    ['a point taken away', (line) => line.pop()],
  ])('prepares a line afresh once it has changed after its preparation in slices: %s', async (_name, change) => {
    const line = longLine(3000);
    const sliced = await prepareRouteGeometryInSlices({ points: line }, 100_000);
    change(line);
    const again = prepareRouteGeometry({ points: line }, 100_000);
    expect(again).not.toBe(sliced);
    expect(again.cumulativeMeters).toEqual(cumulativeDistancesMeters(line));
    expect(validateRouteGeometry(line)).toEqual({ valid: true });
    expect(await prepareRouteGeometryInSlices({ points: line }, 100_000)).not.toBe(sliced);
  });

  it('leaves a line that was not prepared in slices unfrozen and uncached', () => {
    const line = longLine(10);
    const first = prepareRouteGeometry({ points: line }, 1000);
    line.push({ latitude: 65, longitude: -20 });
    expect(Object.isFrozen(line)).toBe(false);
    expect(prepareRouteGeometry({ points: line }, 1000)).not.toBe(first);
    expect(prepareRouteGeometry({ points: line }, 1000).cumulativeMeters).toHaveLength(11);
  });
});
