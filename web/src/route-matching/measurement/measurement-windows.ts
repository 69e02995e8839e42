// Windows and planes: the stretches of route a candidate is measured against,
// the local flat plane of a measurement in metres, the route slice projected and
// resampled in it, and the nearest-point search the measurer uses there.
import { EARTH_RADIUS_METERS, type GeoPoint } from '../../foundation/geo';
import type { CorridorChunk } from '../corridor/candidate-corridor';
import { freshFloats, type FloatArrays } from './float-arena';
import type { MeasurementWindow } from './measurement-types';
import { PolylineIndex, planarPolyline, type NearestSearch, type PlanarPolyline } from './nearest-point';

export interface Resampled {
  xs: Float64Array;
  ys: Float64Array;
  /** Distance of each sample along the polyline. */
  along: Float64Array;
  lengthMeters: number;
}

/** Samples at 0, interval, 2·interval … below the length, then the end point. */
export function resamplePolyline(line: PlanarPolyline, interval: number, floats: FloatArrays = freshFloats): Resampled {
  const total = line.along[line.along.length - 1] ?? 0;
  const capacity = Math.ceil(total / interval) + 2;
  const xs = floats(capacity);
  const ys = floats(capacity);
  const along = floats(capacity);
  let count = 0;
  let segment = 0;
  const last = line.along.length - 1;
  for (let step = 0; step * interval < total; step += 1) {
    const distance = step * interval;
    while (segment + 2 < line.along.length && (line.along[segment + 1] as number) < distance) segment += 1;
    const start = line.along[segment] as number;
    const next = Math.min(segment + 1, last);
    const span = (line.along[next] as number) - start;
    const fraction = span > 0 ? Math.min(1, Math.max(0, (distance - start) / span)) : 0;
    const ax = line.xs[segment] as number;
    const ay = line.ys[segment] as number;
    xs[count] = ax + ((line.xs[next] as number) - ax) * fraction;
    ys[count] = ay + ((line.ys[next] as number) - ay) * fraction;
    along[count] = distance;
    count += 1;
  }
  if (count === 0 || Math.abs(total - (along[count - 1] as number)) > 1e-6) {
    xs[count] = line.xs[last] as number;
    ys[count] = line.ys[last] as number;
    along[count] = total;
    count += 1;
  }
  return { xs: xs.subarray(0, count), ys: ys.subarray(0, count), along: along.subarray(0, count), lengthMeters: total };
}

/** Bearing of a planar step, clockwise from north in 0…360, or null for a step of zero length. */
export function bearingDegrees(dx: number, dy: number): number | null {
  if (dx === 0 && dy === 0) return null;
  const degrees = (Math.atan2(dx, dy) * 180) / Math.PI;
  // ((degrees % 360) + 360) % 360 without the two remainders: |degrees| ≤ 180 leaves the
  // first as it is, and the second takes 360 off a sum in [360, 540], which is exact.
  const turned = degrees + 360;
  return turned >= 360 ? turned - 360 : turned;
}
/** Windows from runs of consecutive discovery chunks, padded and clamped to the route. */
export function measurementWindowsFromChunks(
  discoveredInChunks: readonly number[],
  chunksByIndex: ReadonlyMap<number, CorridorChunk>,
  padding: number,
  routeTotal: number,
): MeasurementWindow[] {
  const windows: MeasurementWindow[] = [];
  // The run's extent over its chunks that exist; a run of missing chunks gives no window.
  let start = Number.POSITIVE_INFINITY;
  let end = Number.NEGATIVE_INFINITY;
  let found = false;
  const flush = (): void => {
    if (found) windows.push({ startMeters: Math.max(0, start - padding), endMeters: Math.min(routeTotal, end + padding) });
    start = Number.POSITIVE_INFINITY;
    end = Number.NEGATIVE_INFINITY;
    found = false;
  };
  for (let position = 0; position < discoveredInChunks.length; position += 1) {
    const index = discoveredInChunks[position] as number;
    if (position > 0 && index !== (discoveredInChunks[position - 1] as number) + 1) flush();
    const chunk = chunksByIndex.get(index);
    if (chunk) {
      found = true;
      if (chunk.routeStartMeters < start) start = chunk.routeStartMeters;
      if (chunk.routeEndMeters > end) end = chunk.routeEndMeters;
    }
  }
  flush();
  return windows;
}

export interface Plane {
  originLongitude: number;
  originLatitude: number;
  xScale: number;
}

/** A longitude/latitude box. */
export interface Box {
  minLongitude: number;
  maxLongitude: number;
  minLatitude: number;
  maxLatitude: number;
}

export function boxOf(lists: ReadonlyArray<readonly { longitude: number; latitude: number }[]>, box: Box = emptyBox()): Box {
  for (const points of lists) {
    for (let index = 0; index < points.length; index += 1) {
      const point = points[index] as { longitude: number; latitude: number };
      if (point.longitude < box.minLongitude) box.minLongitude = point.longitude;
      if (point.longitude > box.maxLongitude) box.maxLongitude = point.longitude;
      if (point.latitude < box.minLatitude) box.minLatitude = point.latitude;
      if (point.latitude > box.maxLatitude) box.maxLatitude = point.latitude;
    }
  }
  return box;
}

function emptyBox(): Box {
  return { minLongitude: Number.POSITIVE_INFINITY, maxLongitude: Number.NEGATIVE_INFINITY, minLatitude: Number.POSITIVE_INFINITY, maxLatitude: Number.NEGATIVE_INFINITY };
}

export function planeOfBox(box: Box): Plane {
  const originLongitude = (box.minLongitude + box.maxLongitude) / 2;
  const originLatitude = (box.minLatitude + box.maxLatitude) / 2;
  return { originLongitude, originLatitude, xScale: Math.cos((originLatitude * Math.PI) / 180) * EARTH_RADIUS_METERS };
}

export function project(points: readonly { longitude: number; latitude: number }[], plane: Plane, floats: FloatArrays = freshFloats): PlanarPolyline {
  const xs = floats(points.length);
  const ys = floats(points.length);
  for (let index = 0; index < points.length; index += 1) {
    const point = points[index] as { longitude: number; latitude: number };
    xs[index] = (((point.longitude - plane.originLongitude) * Math.PI) / 180) * plane.xScale;
    ys[index] = (((point.latitude - plane.originLatitude) * Math.PI) / 180) * EARTH_RADIUS_METERS;
  }
  return planarPolyline(xs, ys, floats);
}

/** Nearest-point search used by the measurer; the index by default, the plain scan for checks. */
export type NearestFinder = (lines: readonly PlanarPolyline[], floats?: FloatArrays) => NearestSearch;

export const indexedNearest: NearestFinder = (lines, floats) => new PolylineIndex(lines, floats);

/**
 * The route slice in one plane: what every candidate measured in that plane reads the same.
 * Candidates lying inside the slice's own box share its plane, so this is made once for them.
 */
export interface RouteInPlane {
  route: PlanarPolyline;
  samples: Resampled;
  /** Bearing from each route sample to the next; NaN for a step of zero length. */
  stepBearings: Float64Array;
  toRoute: NearestSearch;
}

export function routeInPlane(slice: readonly GeoPoint[], plane: Plane, interval: number, finder: NearestFinder, floats: FloatArrays = freshFloats): RouteInPlane {
  const route = project(slice, plane, floats);
  const samples = resamplePolyline(route, interval, floats);
  const count = samples.xs.length;
  const stepBearings = floats(Math.max(0, count - 1));
  for (let index = 0; index + 1 < count; index += 1) {
    const bearing = bearingDegrees((samples.xs[index + 1] as number) - (samples.xs[index] as number), (samples.ys[index + 1] as number) - (samples.ys[index] as number));
    stepBearings[index] = bearing === null ? Number.NaN : bearing;
  }
  return { route, samples, stepBearings, toRoute: finder([route], floats) };
}

/** A window's route slice with what candidates measured against it can share. */
export interface PreparedSlice {
  slice: readonly GeoPoint[];
  box: Box;
  /** The slice in the plane of its own box, made on first use. */
  ownPlane?: RouteInPlane;
  /** Great-circle length along the slice at each of its points, made on first use. */
  routeMeters?: number[];
  /** Where the arrays of `ownPlane` come from: they live as long as the slice. */
  floats: FloatArrays;
}

export function prepareSlice(slice: readonly GeoPoint[], floats: FloatArrays = freshFloats): PreparedSlice {
  return { slice, box: boxOf([slice]), floats };
}


/**
 * Metres along the slice, on the route's great-circle scale, at a planar position along
 * the slice projected in some plane: a plane's lengths drift from the route's by a few
 * metres per kilometre, and a boundary must land where the route has it.
 */
export function routeMetersOfPlanar(route: PlanarPolyline, routeMeters: readonly number[], planar: number): number {
  const along = route.along;
  const last = along.length - 1;
  if (last <= 0) return planar;
  let low = 0;
  let high = last;
  while (high - low > 1) {
    const middle = (low + high) >> 1;
    if ((along[middle] as number) <= planar) low = middle;
    else high = middle;
  }
  const from = along[low] as number;
  const span = (along[high] as number) - from;
  const fraction = span > 0 ? Math.max(0, Math.min(1, (planar - from) / span)) : 0;
  const start = routeMeters[low] as number;
  return start + ((routeMeters[high] as number) - start) * fraction;
}
