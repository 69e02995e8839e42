// Geometry on WGS84 points that the journey planner and route matching share:
// the point record, great-circle distance, running lengths along a line, the
// point-list check and longitude/latitude boxes.

export interface GeoPoint {
  latitude: number;
  longitude: number;
}

/** A longitude/latitude box in degrees. */
export interface Bounds {
  minLongitude: number;
  minLatitude: number;
  maxLongitude: number;
  maxLatitude: number;
}

/** The first fault of a point list: its code, message and, for a bad coordinate, the point's index. */
export interface PointListFault {
  valid: false;
  error: { code: string; message: string; pointIndex?: number };
}

/** The one Earth radius of every great-circle distance on the page. */
export const EARTH_RADIUS_METERS = 6371000;

const METERS_PER_DEGREE_LATITUDE = 111320;

export function toRadians(degrees: number): number {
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

/**
 * An array of `count` numbers, every one to be written before it is read. Taken at its
 * length, not pushed: a long route's list outgrows the young generation, and growing it
 * push by push copied it into fresh memory again and again (several times the cost per
 * point of a short route's).
 */
function numbersOfLength(count: number): number[] {
  return new Array<number>(count);
}

/** 0, then the running sum of great-circle distances between consecutive points. */
export function cumulativeDistancesMeters(points: readonly GeoPoint[]): number[] {
  const distances = numbersOfLength(points.length);
  let sum = 0;
  for (let index = 0; index < points.length; index += 1) {
    if (index > 0) sum += haversineDistanceMeters(points[index - 1] as GeoPoint, points[index] as GeoPoint);
    distances[index] = sum;
  }
  return distances;
}

/** How many points a step of the sliced forms handles before it lets the caller yield. */
export const POINTS_PER_STEP = 2048;

/**
 * `cumulativeDistancesMeters` as steps for `runInSlices` (the same sums, bit for bit),
 * so a long routed line is measured without one long task.
 */
export function* cumulativeDistancesMetersSteps(points: readonly GeoPoint[]): Generator<void, number[]> {
  const distances = numbersOfLength(points.length);
  let sum = 0;
  for (let index = 0; index < points.length; index += 1) {
    if (index > 0) sum += haversineDistanceMeters(points[index - 1] as GeoPoint, points[index] as GeoPoint);
    distances[index] = sum;
    if (index % POINTS_PER_STEP === POINTS_PER_STEP - 1) yield;
  }
  return distances;
}

/** The first fault in the point list itself (too few points, a bad coordinate), or null. */
export function pointListFault(points: readonly GeoPoint[]): PointListFault | null {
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

export function boundingBoxOf(points: readonly GeoPoint[]): Bounds {
  let minLongitude = Number.POSITIVE_INFINITY;
  let minLatitude = Number.POSITIVE_INFINITY;
  let maxLongitude = Number.NEGATIVE_INFINITY;
  let maxLatitude = Number.NEGATIVE_INFINITY;
  for (const point of points) {
    if (point.longitude < minLongitude) minLongitude = point.longitude;
    if (point.longitude > maxLongitude) maxLongitude = point.longitude;
    if (point.latitude < minLatitude) minLatitude = point.latitude;
    if (point.latitude > maxLatitude) maxLatitude = point.latitude;
  }
  return { minLongitude, minLatitude, maxLongitude, maxLatitude };
}

/** The box grown by `meters` on every side, the longitude margin taken at the box's mean latitude. */
export function expandBoundingBox(bounds: Bounds, meters: number): Bounds {
  const meanLatitude = toRadians((bounds.minLatitude + bounds.maxLatitude) / 2);
  const latitudeMargin = meters / METERS_PER_DEGREE_LATITUDE;
  const metersPerDegreeLongitude = METERS_PER_DEGREE_LATITUDE * Math.cos(meanLatitude);
  const longitudeMargin = metersPerDegreeLongitude > 0 ? meters / metersPerDegreeLongitude : meters / METERS_PER_DEGREE_LATITUDE;
  return {
    minLongitude: bounds.minLongitude - longitudeMargin,
    minLatitude: bounds.minLatitude - latitudeMargin,
    maxLongitude: bounds.maxLongitude + longitudeMargin,
    maxLatitude: bounds.maxLatitude + latitudeMargin,
  };
}

/** Where a planar point falls on a segment: the clamped fraction along it, and the distance. */
export interface SegmentProjection {
  fraction: number;
  distance: number;
}

/**
 * Projects (px, py) onto the segment from (ax, ay) by (dx, dy), all in metres on one
 * plane, into `into` (reused by callers in their inner loops: no object a segment).
 * A zero-length segment projects to its start.
 */
export function projectOntoSegment(px: number, py: number, ax: number, ay: number, dx: number, dy: number, into: SegmentProjection): SegmentProjection {
  const lengthSquared = dx * dx + dy * dy;
  if (lengthSquared === 0) {
    const ex = px - ax;
    const ey = py - ay;
    into.fraction = 0;
    into.distance = Math.sqrt(ex * ex + ey * ey);
    return into;
  }
  let fraction = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;
  if (fraction < 0) fraction = 0;
  else if (fraction > 1) fraction = 1;
  const ex = px - (ax + fraction * dx);
  const ey = py - (ay + fraction * dy);
  into.fraction = fraction;
  into.distance = Math.sqrt(ex * ex + ey * ey);
  return into;
}
