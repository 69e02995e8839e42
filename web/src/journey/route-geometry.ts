// Route geometry checks and the projection of a point onto the routed line
// (great-circle distance is foundation/geo's, handed on here). Positions along the route are rescaled to the routing
// service's `totalDistanceMeters`, so the last point lands exactly on it.
import { runInSlices, runToEnd } from '../foundation/event-loop-slices';
import {
  cumulativeDistancesMeters,
  cumulativeDistancesMetersSteps,
  EARTH_RADIUS_METERS,
  pointListFault,
  POINTS_PER_STEP,
  projectOntoSegment,
  toRadians,
  type GeoPoint,
  type SegmentProjection,
} from '../foundation/geo';
import type { JourneyRouteGeometry, RouteProjection, SingleFaultResult } from './journey-types';

export { cumulativeDistancesMeters, EARTH_RADIUS_METERS, haversineDistanceMeters } from '../foundation/geo';

function geometryFault(points: readonly GeoPoint[], cumulative: () => readonly number[]): SingleFaultResult {
  const fault = pointListFault(points);
  if (fault) return fault;
  const distances = cumulative();
  if (!((distances[distances.length - 1] as number) > 0)) {
    return { valid: false, error: { code: 'zero-length-route', message: 'Route geometry has zero effective length (every point coincides).' } };
  }
  return { valid: true };
}

export function validateRouteGeometry(points: readonly GeoPoint[]): SingleFaultResult {
  const prepared = cachedPreparation(points);
  if (prepared) return prepared.validation;
  return geometryFault(points, () => cumulativeDistancesMeters(points));
}

const PROJECTION_PRECONDITION = 'projectJourneyCheckpointCandidateOntoRoute requires an already-validated route geometry with >= 2 points.';

/**
 * A route made ready for many projections: the local plane at the mean latitude,
 * the cumulative great-circle distances and the geometry check, computed once.
 * Projections through it equal `projectJourneyCheckpointCandidateOntoRoute` exactly.
 */
export interface PreparedRouteGeometry {
  readonly points: readonly GeoPoint[];
  readonly totalDistanceMeters: number;
  readonly cumulativeMeters: readonly number[];
  readonly geometricLengthMeters: number;
  readonly validation: SingleFaultResult;
  /** R · cos φ̄, the plane's metres per radian of longitude. */
  readonly xScale: number;
  readonly xMeters: Float64Array;
  readonly yMeters: Float64Array;
}

/**
 * Routes prepared in slices, by their point list: the planner's later steps
 * (checkpoint candidates, the checkpoint builder, the correlation) then share one
 * preparation. The points are frozen and the list's references kept, so a list
 * changed since is prepared afresh: a cached answer cannot go stale. The list itself
 * is not frozen: an engine may turn a frozen array into a slow form (one long step to
 * freeze 20 000 points, and every later read of them several times slower).
 */
const preparedRoutes = new WeakMap<object, { prepared: PreparedRouteGeometry; points: readonly unknown[] }>();

function cachedPreparation(points: unknown): PreparedRouteGeometry | undefined {
  if (!Array.isArray(points)) return undefined;
  const entry = preparedRoutes.get(points);
  if (!entry) return undefined;
  const kept = entry.points;
  let same = kept.length === points.length;
  for (let index = 0; same && index < kept.length; index += 1) same = kept[index] === points[index];
  if (same) return entry.prepared;
  preparedRoutes.delete(points);
  return undefined;
}

export function prepareRouteGeometry(geometry: JourneyRouteGeometry, totalDistanceMeters: number): PreparedRouteGeometry {
  const cached = cachedPreparation(geometry?.points);
  if (cached && Object.is(cached.totalDistanceMeters, totalDistanceMeters)) return cached;
  return runToEnd(prepareRouteGeometrySteps(geometry, totalDistanceMeters));
}

/**
 * Prepares a routed line on the event loop's slices and freezes its points, so the
 * synchronous steps after it find the preparation ready instead of redoing it.
 */
export async function prepareRouteGeometryInSlices(geometry: JourneyRouteGeometry, totalDistanceMeters: number): Promise<PreparedRouteGeometry> {
  const points = geometry?.points;
  const cached = cachedPreparation(points);
  if (cached && Object.is(cached.totalDistanceMeters, totalDistanceMeters)) return cached;
  // The list as the preparation starts: one changed on the way is not served from the cache.
  const kept: readonly unknown[] | null = Array.isArray(points) ? points.slice() : null;
  // A short line is done at once: yielding would only delay it.
  const steps = preparedAndFrozenSteps(geometry, totalDistanceMeters);
  const prepared = kept !== null && kept.length > POINTS_PER_STEP ? await runInSlices(steps) : runToEnd(steps);
  if (Array.isArray(points) && kept !== null) preparedRoutes.set(points, { prepared, points: kept });
  return prepared;
}

/** The preparation, then the points frozen (on steps too: a long line has many). */
function* preparedAndFrozenSteps(geometry: JourneyRouteGeometry, totalDistanceMeters: number): Generator<void, PreparedRouteGeometry> {
  const prepared = yield* prepareRouteGeometrySteps(geometry, totalDistanceMeters);
  const points: unknown = geometry.points;
  if (!Array.isArray(points)) return prepared;
  for (let index = 0; index < points.length; index += 1) {
    const point: unknown = points[index];
    if (point && typeof point === 'object') Object.freeze(point);
    if (index % POINTS_PER_STEP === POINTS_PER_STEP - 1) yield;
  }
  return prepared;
}

function* prepareRouteGeometrySteps(geometry: JourneyRouteGeometry, totalDistanceMeters: number): Generator<void, PreparedRouteGeometry> {
  const points = geometry.points;
  const count = points.length;
  const cumulativeMeters = yield* cumulativeDistancesMetersSteps(count >= 1 && points.every((point) => point != null) ? points : []);
  const validation = geometryFault(points, () => cumulativeMeters);
  yield;
  let latitudeSum = 0;
  for (const point of points) latitudeSum += point?.latitude ?? Number.NaN;
  const meanLatitude = toRadians(latitudeSum / count);
  const xScale = EARTH_RADIUS_METERS * Math.cos(meanLatitude);
  const xMeters = new Float64Array(count);
  const yMeters = new Float64Array(count);
  for (let index = 0; index < count; index += 1) {
    const point = points[index] as GeoPoint;
    xMeters[index] = toRadians(point?.longitude) * xScale;
    yMeters[index] = toRadians(point?.latitude) * EARTH_RADIUS_METERS;
    if (index % POINTS_PER_STEP === POINTS_PER_STEP - 1) yield;
  }
  return {
    points,
    totalDistanceMeters,
    cumulativeMeters,
    geometricLengthMeters: cumulativeMeters[cumulativeMeters.length - 1] ?? 0,
    validation,
    xScale,
    xMeters,
    yMeters,
  };
}

/** Each segment's projection, read at once (the search makes no object a segment). */
const projection: SegmentProjection = { fraction: 0, distance: 0 };

/** Projects one point through a prepared route; throws for fewer than 2 points. */
export function projectOntoPreparedRoute(prepared: PreparedRouteGeometry, point: GeoPoint): RouteProjection {
  const { xMeters, yMeters, cumulativeMeters } = prepared;
  const count = xMeters.length;
  if (count < 2) throw new Error(PROJECTION_PRECONDITION);
  const px = toRadians(point.longitude) * prepared.xScale;
  const py = toRadians(point.latitude) * EARTH_RADIUS_METERS;
  let bestDistance = Number.POSITIVE_INFINITY;
  let bestIndex = 0;
  let bestFraction = 0;
  let found = false;
  for (let index = 0; index < count - 1; index += 1) {
    const ax = xMeters[index] as number;
    const ay = yMeters[index] as number;
    const { fraction, distance } = projectOntoSegment(px, py, ax, ay, (xMeters[index + 1] as number) - ax, (yMeters[index + 1] as number) - ay, projection);
    // A later segment wins only when strictly nearer.
    if (!found || distance < bestDistance) {
      found = true;
      bestDistance = distance;
      bestIndex = index;
      bestFraction = fraction;
    }
  }
  const start = cumulativeMeters[bestIndex] as number;
  const end = cumulativeMeters[bestIndex + 1] as number;
  const along = start + bestFraction * (end - start);
  const geometric = prepared.geometricLengthMeters;
  return {
    routePositionMeters: geometric > 0 ? (along / geometric) * prepared.totalDistanceMeters : 0,
    straightLineDistanceMeters: bestDistance,
    segmentIndex: bestIndex,
    segmentFraction: bestFraction,
  };
}

export function projectJourneyCheckpointCandidateOntoRoute(
  point: GeoPoint,
  geometry: JourneyRouteGeometry,
  totalDistanceMeters: number,
): RouteProjection {
  if (!geometry || !Array.isArray(geometry.points) || geometry.points.length < 2) throw new Error(PROJECTION_PRECONDITION);
  return projectOntoPreparedRoute(prepareRouteGeometry(geometry, totalDistanceMeters), point);
}
