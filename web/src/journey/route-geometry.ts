// Great-circle distance, route geometry checks and the projection of a point
// onto the routed line. Positions along the route are rescaled to the routing
// service's `totalDistanceMeters`, so the last point lands exactly on it.
import type { GeoPoint, JourneyRouteGeometry, RouteProjection, SingleFaultResult } from './journey-types';

/** Earth radius of the journey model and route matching (not the station locator's). */
export const EARTH_RADIUS_METERS = 6371000;

function toRadians(degrees: number): number {
  return (degrees * Math.PI) / 180;
}

export function haversineDistanceMeters(a: GeoPoint, b: GeoPoint): number {
  const phi1 = toRadians(a.latitude);
  const phi2 = toRadians(b.latitude);
  const deltaPhi = toRadians(b.latitude - a.latitude);
  const deltaLambda = toRadians(b.longitude - a.longitude);
  const sinPhi = Math.sin(deltaPhi / 2);
  const sinLambda = Math.sin(deltaLambda / 2);
  const h = sinPhi * sinPhi + Math.cos(phi1) * Math.cos(phi2) * sinLambda * sinLambda;
  return EARTH_RADIUS_METERS * 2 * Math.atan2(Math.sqrt(h), Math.sqrt(Math.max(0, 1 - h)));
}

export function cumulativeDistancesMeters(points: readonly GeoPoint[]): number[] {
  const distances: number[] = [];
  let sum = 0;
  for (let index = 0; index < points.length; index += 1) {
    if (index > 0) sum += haversineDistanceMeters(points[index - 1] as GeoPoint, points[index] as GeoPoint);
    distances.push(sum);
  }
  return distances;
}

/** The first fault in the point list itself (too few points, a bad coordinate), or null. */
export function pointListFault(points: readonly GeoPoint[]): SingleFaultResult | null {
  const count = Array.isArray(points) ? points.length : 0;
  if (count < 2) {
    return { valid: false, error: { code: 'insufficient-points', message: `Route geometry requires at least 2 points, received ${count}.` } };
  }
  for (let index = 0; index < count; index += 1) {
    const point = points[index];
    const latitude = point?.latitude as number;
    const longitude = point?.longitude as number;
    if (typeof latitude !== 'number' || typeof longitude !== 'number' || !Number.isFinite(latitude) || !Number.isFinite(longitude)) {
      return { valid: false, error: { code: 'invalid-coordinate', message: `Point ${index} has a non-finite coordinate.`, pointIndex: index } };
    }
    if (latitude < -90 || latitude > 90) {
      return {
        valid: false,
        error: { code: 'invalid-coordinate', message: `Point ${index} latitude ${latitude} is outside the valid -90..90 range.`, pointIndex: index },
      };
    }
    if (longitude < -180 || longitude > 180) {
      return {
        valid: false,
        error: { code: 'invalid-coordinate', message: `Point ${index} longitude ${longitude} is outside the valid -180..180 range.`, pointIndex: index },
      };
    }
  }
  return null;
}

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

export function prepareRouteGeometry(geometry: JourneyRouteGeometry, totalDistanceMeters: number): PreparedRouteGeometry {
  const points = geometry.points;
  const count = points.length;
  const cumulativeMeters = cumulativeDistancesMeters(count >= 1 && points.every((point) => point != null) ? points : []);
  const validation = geometryFault(points, () => cumulativeMeters);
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
    const dx = (xMeters[index + 1] as number) - ax;
    const dy = (yMeters[index + 1] as number) - ay;
    const lengthSquared = dx * dx + dy * dy;
    let fraction = 0;
    let distance: number;
    if (lengthSquared === 0) {
      const ex = px - ax;
      const ey = py - ay;
      distance = Math.sqrt(ex * ex + ey * ey);
    } else {
      fraction = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
      if (fraction < 0) fraction = 0;
      else if (fraction > 1) fraction = 1;
      const ex = px - (ax + fraction * dx);
      const ey = py - (ay + fraction * dy);
      distance = Math.sqrt(ex * ex + ey * ey);
    }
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
