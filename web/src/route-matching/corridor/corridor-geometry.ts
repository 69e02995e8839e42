// Routines on `GeoPoint` lists for the corridor and the measurement: the route
// check with its messages, the point at a distance along the line and slices of
// it. Distances and boxes are the shared ones of foundation/geo.
import { haversineDistanceMeters, pointListFault, type GeoPoint } from '../../foundation/geo';
import type { ValidationResult } from '../stage-types';

export function validateCorridorGeometry(points: readonly GeoPoint[]): ValidationResult {
  const fault = pointListFault(points);
  if (fault) return fault;
  // A sum of distances is positive exactly when one of them is, so the first will do.
  let positive = false;
  for (let index = 1; index < points.length && !positive; index += 1) {
    positive = haversineDistanceMeters(points[index - 1] as GeoPoint, points[index] as GeoPoint) > 0;
  }
  if (!positive) {
    return { valid: false, error: { code: 'zero-length-route', message: 'Route has zero effective length (every point coincides).' } };
  }
  return { valid: true };
}

/** The point at a distance along the line (clamped into its length). */
export function pointAtDistance(points: readonly GeoPoint[], cumulative: readonly number[], distance: number): GeoPoint {
  const last = points[points.length - 1] as GeoPoint;
  const total = cumulative[cumulative.length - 1] ?? 0;
  const at = Math.min(Math.max(distance, 0), total);
  // Binary search for the first pair whose cumulative lengths enclose the distance.
  let low = 0;
  let high = points.length - 2;
  while (low < high) {
    const middle = (low + high) >> 1;
    if ((cumulative[middle + 1] as number) >= at) high = middle;
    else low = middle + 1;
  }
  for (let index = low; index + 1 < points.length; index += 1) {
    const start = cumulative[index] as number;
    const end = cumulative[index + 1] as number;
    if (at >= start && at <= end) {
      const a = points[index] as GeoPoint;
      const b = points[index + 1] as GeoPoint;
      const span = end - start;
      if (span === 0) return { latitude: a.latitude, longitude: a.longitude };
      const fraction = (at - start) / span;
      return { longitude: a.longitude + (b.longitude - a.longitude) * fraction, latitude: a.latitude + (b.latitude - a.latitude) * fraction };
    }
  }
  return { latitude: last.latitude, longitude: last.longitude };
}

/** The index of the first point strictly past `start` along the route (binary search; the length when none is). */
export function firstIndexAfter(cumulative: readonly number[], start: number): number {
  let low = 0;
  let high = cumulative.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if ((cumulative[middle] as number) > start) high = middle;
    else low = middle + 1;
  }
  return low;
}

/**
 * The line between two distances: the point at start, the points strictly inside, the point
 * at end. The inside points are copies unless `shareInside` (for a slice only read, whose
 * copies would be thousands of objects for the collector to carry).
 */
export function sliceRouteGeometry(points: readonly GeoPoint[], cumulative: readonly number[], start: number, end: number, shareInside = false): GeoPoint[] {
  const slice: GeoPoint[] = [pointAtDistance(points, cumulative, start)];
  for (let index = firstIndexAfter(cumulative, start); index < points.length; index += 1) {
    const along = cumulative[index] as number;
    if (!(along < end)) break;
    const point = points[index] as GeoPoint;
    slice.push(shareInside ? point : { latitude: point.latitude, longitude: point.longitude });
  }
  slice.push(pointAtDistance(points, cumulative, end));
  return slice;
}
