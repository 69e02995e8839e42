// Plain geometric evidence for every corridor candidate against the stretch of
// route it was found near: distances both ways, coverage, continuity,
// orientation and heading agreement. Each (candidate, window) pair is measured
// in its own flat plane in metres.
import { runInSlices, runToEnd } from '../foundation/event-loop-slices';
import type { GeoPoint } from '../journey/journey-types';
import { EARTH_RADIUS_METERS } from '../journey/route-geometry';
import type { CandidateCorridorResult, CorridorCandidate, CorridorChunk } from './candidate-corridor';
import { cumulativeDistancesMeters, sliceRouteGeometry, validateCorridorGeometry } from './corridor-geometry';
import { PolylineIndex, planarPolyline, type NearestSearch, type PlanarPolyline } from './nearest-point';
import type { LonLatPoint } from './road-network-source';
import type { StageIssue, StageStatus, ValidationResult } from './stage-types';

export interface MeasurementConfig {
  sampleIntervalMeters: number;
  coverageDistanceMeters: number;
  continuityGapToleranceMeters: number;
  measurementWindowPaddingMeters: number;
  orientationTolerance: number;
}

export interface DistanceSummary {
  sampleCount: number;
  meanMeters: number;
  p50Meters: number;
  p95Meters: number;
  maxMeters: number;
}

export interface HeadingSummary {
  sampleCount: number;
  meanDegrees: number;
  p95Degrees: number;
}

export interface CoverageEvidence {
  routeCoveredMeters: number;
  candidateCoveredMeters: number;
  routeCoverageRatio: number;
  candidateCoverageRatio: number;
}

export interface ContinuityEvidence {
  coveredRunCount: number;
  longestCoveredRunMeters: number;
  longestCoveredRunRatio: number;
}

export type Orientation = 'same' | 'reverse' | 'ambiguous';

export interface OrientationEvidence {
  sameDirectionRatio: number;
  reverseDirectionRatio: number;
  orientation: Orientation;
}

export interface WindowMeasurement {
  sourceId: string;
  routeWindowStartMeters: number;
  routeWindowEndMeters: number;
  candidateLengthMeters: number;
  routeWindowLengthMeters: number;
  routeToCandidateDistance: DistanceSummary;
  candidateToRouteDistance: DistanceSummary;
  coverage: CoverageEvidence;
  continuity: ContinuityEvidence;
  orientation: OrientationEvidence;
  heading: HeadingSummary;
}

export interface CandidateMeasurementOutcome {
  sourceId: string;
  status: 'complete' | 'failed';
  measurements: WindowMeasurement[];
  issues: StageIssue[];
}

export interface MeasurementDiagnostics {
  candidateCount: number;
  completeCandidateCount: number;
  failedCandidateCount: number;
  measurementWindowCount: number;
  successfulMeasurementCount: number;
  failedMeasurementCount: number;
  upstreamCorridorStatus: StageStatus;
  issues: StageIssue[];
  /** Point–segment distance tests made, for the benchmarks. */
  pointSegmentTests?: number;
}

export interface CandidateMeasurementResult {
  status: StageStatus;
  candidateOutcomes: CandidateMeasurementOutcome[];
  diagnostics: MeasurementDiagnostics;
}

export interface MeasurementWindow {
  startMeters: number;
  endMeters: number;
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export function validateMeasurementConfig(config: MeasurementConfig): ValidationResult {
  const rules: Array<[keyof MeasurementConfig, string, (value: number) => boolean, string]> = [
    ['sampleIntervalMeters', 'invalid-sample-interval', (v) => v > 0, 'must be finite and > 0'],
    ['coverageDistanceMeters', 'invalid-coverage-distance', (v) => v >= 0, 'must be finite and >= 0'],
    ['continuityGapToleranceMeters', 'invalid-continuity-gap-tolerance', (v) => v >= 0, 'must be finite and >= 0'],
    ['measurementWindowPaddingMeters', 'invalid-measurement-window-padding', (v) => v >= 0, 'must be finite and >= 0'],
    ['orientationTolerance', 'invalid-orientation-tolerance', (v) => v >= 0 && v <= 1, 'must be finite and within 0..1'],
  ];
  for (const [key, code, rule, text] of rules) {
    const value = config[key];
    if (!isFiniteNumber(value) || !rule(value)) return { valid: false, error: { code, message: `${key} ${text}, received ${String(value)}.` } };
  }
  return { valid: true };
}

/** Value at p percent of sorted values, interpolating between neighbours. */
export function percentile(sorted: ArrayLike<number>, p: number): number {
  const count = sorted.length;
  if (count === 0) return 0;
  if (count === 1) return sorted[0] as number;
  const position = (p / 100) * (count - 1);
  const lower = Math.floor(position);
  const upper = Math.min(count - 1, lower + 1);
  const fraction = position - lower;
  return (sorted[lower] as number) + ((sorted[upper] as number) - (sorted[lower] as number)) * fraction;
}

/**
 * Moves the value a full sort would place at `rank` there, with no larger value before it
 * and no smaller one after it, looking only at [from, length). The values are never NaN.
 */
function selectRank(values: Float64Array, rank: number, from: number): void {
  let low = from;
  let high = values.length - 1;
  while (high > low) {
    const a = values[low] as number;
    const b = values[(low + high) >> 1] as number;
    const c = values[high] as number;
    const pivot = a < b ? (b < c ? b : a < c ? c : a) : a < c ? a : b < c ? c : b;
    let left = low;
    let right = high;
    while (left <= right) {
      while ((values[left] as number) < pivot) left += 1;
      while ((values[right] as number) > pivot) right -= 1;
      if (left <= right) {
        const swap = values[left] as number;
        values[left] = values[right] as number;
        values[right] = swap;
        left += 1;
        right -= 1;
      }
    }
    if (rank <= right) high = right;
    else if (rank >= left) low = left;
    else return;
  }
}

/**
 * What `percentile` reads from the values sorted, for each p, without sorting them all:
 * only the ranks it reads are put in place, smallest first. Reorders `values`.
 */
export function percentilesUnsorted(values: Float64Array, ps: readonly number[]): number[] {
  const count = values.length;
  if (count <= 1) return ps.map(() => (count === 0 ? 0 : (values[0] as number)));
  const spans = ps.map((p) => {
    const position = (p / 100) * (count - 1);
    const lower = Math.floor(position);
    return { position, lower, upper: Math.min(count - 1, lower + 1) };
  });
  const ranks = [...new Set(spans.flatMap(({ lower, upper }) => [lower, upper]))].sort((a, b) => a - b);
  const found = new Map<number, number>();
  let from = 0;
  for (const rank of ranks) {
    selectRank(values, rank, from);
    found.set(rank, values[rank] as number);
    from = rank;
  }
  return spans.map(({ position, lower, upper }) => {
    const low = found.get(lower) as number;
    return low + ((found.get(upper) as number) - low) * (position - lower);
  });
}

function summarizeDistances(values: Float64Array): DistanceSummary {
  const count = values.length;
  if (count === 0) return { sampleCount: 0, meanMeters: 0, p50Meters: 0, p95Meters: 0, maxMeters: 0 };
  let sum = 0;
  let max = values[0] as number;
  for (let index = 0; index < count; index += 1) {
    const value = values[index] as number;
    sum += value;
    if (value > max) max = value;
  }
  // Reorders the values: callers hand over working arrays they read no more.
  const [p50, p95] = percentilesUnsorted(values, [50, 95]) as [number, number];
  return { sampleCount: count, meanMeters: sum / count, p50Meters: p50, p95Meters: p95, maxMeters: max };
}

export interface Resampled {
  xs: Float64Array;
  ys: Float64Array;
  /** Distance of each sample along the polyline. */
  along: Float64Array;
  lengthMeters: number;
}

/** Samples at 0, interval, 2·interval … below the length, then the end point. */
export function resamplePolyline(line: PlanarPolyline, interval: number): Resampled {
  const total = line.along[line.along.length - 1] ?? 0;
  const capacity = Math.ceil(total / interval) + 2;
  const xs = new Float64Array(capacity);
  const ys = new Float64Array(capacity);
  const along = new Float64Array(capacity);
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

// Runs of equal state, reused between calls so a window allocates none.
let runLengths = new Float64Array(64);
let runCovered = new Uint8Array(64);

export function computeContinuity(coveredIntervals: ArrayLike<boolean | number>, intervalLengths: ArrayLike<number>, sliceLength: number, gapTolerance: number): ContinuityEvidence {
  if (runLengths.length < coveredIntervals.length) {
    runLengths = new Float64Array(coveredIntervals.length);
    runCovered = new Uint8Array(coveredIntervals.length);
  }
  const lengths = runLengths;
  const states = runCovered;
  let runCount = 0;
  for (let index = 0; index < coveredIntervals.length; index += 1) {
    const covered = coveredIntervals[index] ? 1 : 0;
    const length = intervalLengths[index] as number;
    if (runCount > 0 && states[runCount - 1] === covered) lengths[runCount - 1] = (lengths[runCount - 1] as number) + length;
    else {
      states[runCount] = covered;
      lengths[runCount] = length;
      runCount += 1;
    }
  }
  let count = 0;
  let longest = 0;
  for (let index = 0; index < runCount; index += 1) {
    if (states[index] !== 1) continue;
    let length = lengths[index] as number;
    while (index + 2 < runCount && (lengths[index + 1] as number) <= gapTolerance && states[index + 2] === 1) {
      length += (lengths[index + 1] as number) + (lengths[index + 2] as number);
      index += 2;
    }
    count += 1;
    if (length > longest) longest = length;
  }
  return { coveredRunCount: count, longestCoveredRunMeters: longest, longestCoveredRunRatio: sliceLength > 0 ? Math.min(1, longest / sliceLength) : 0 };
}

/** Windows from runs of consecutive discovery chunks, padded and clamped to the route. */
export function measurementWindowsFromChunks(
  discoveredInChunks: readonly number[],
  chunksByIndex: ReadonlyMap<number, CorridorChunk>,
  padding: number,
  routeTotal: number,
): MeasurementWindow[] {
  const windows: MeasurementWindow[] = [];
  let run: number[] = [];
  const flush = (): void => {
    if (run.length === 0) return;
    const chunks = run.map((index) => chunksByIndex.get(index)).filter((chunk): chunk is CorridorChunk => chunk !== undefined);
    if (chunks.length > 0) {
      const start = Math.min(...chunks.map((chunk) => chunk.routeStartMeters));
      const end = Math.max(...chunks.map((chunk) => chunk.routeEndMeters));
      windows.push({ startMeters: Math.max(0, start - padding), endMeters: Math.min(routeTotal, end + padding) });
    }
    run = [];
  };
  for (const index of discoveredInChunks) {
    if (run.length > 0 && index !== (run[run.length - 1] as number) + 1) flush();
    run.push(index);
  }
  flush();
  return windows;
}

function componentsOf(candidate: CorridorCandidate): LonLatPoint[][] {
  const geometry = candidate.sourceSegment.geometry;
  return geometry.type === 'LineString' ? [geometry.coordinates] : geometry.coordinates;
}

interface Plane {
  originLongitude: number;
  originLatitude: number;
  xScale: number;
}

/** A longitude/latitude box. */
interface Box {
  minLongitude: number;
  maxLongitude: number;
  minLatitude: number;
  maxLatitude: number;
}

function boxOf(lists: ReadonlyArray<readonly { longitude: number; latitude: number }[]>, box: Box = emptyBox()): Box {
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

function planeOfBox(box: Box): Plane {
  const originLongitude = (box.minLongitude + box.maxLongitude) / 2;
  const originLatitude = (box.minLatitude + box.maxLatitude) / 2;
  return { originLongitude, originLatitude, xScale: Math.cos((originLatitude * Math.PI) / 180) * EARTH_RADIUS_METERS };
}

function project(points: readonly { longitude: number; latitude: number }[], plane: Plane): PlanarPolyline {
  const xs = new Float64Array(points.length);
  const ys = new Float64Array(points.length);
  for (let index = 0; index < points.length; index += 1) {
    const point = points[index] as { longitude: number; latitude: number };
    xs[index] = (((point.longitude - plane.originLongitude) * Math.PI) / 180) * plane.xScale;
    ys[index] = (((point.latitude - plane.originLatitude) * Math.PI) / 180) * EARTH_RADIUS_METERS;
  }
  return planarPolyline(xs, ys);
}

/** Nearest-point search used by the measurer; the index by default, the plain scan for checks. */
export type NearestFinder = (lines: readonly PlanarPolyline[]) => NearestSearch;

export const indexedNearest: NearestFinder = (lines) => new PolylineIndex(lines);

/**
 * The route slice in one plane: what every candidate measured in that plane reads the same.
 * Candidates lying inside the slice's own box share its plane, so this is made once for them.
 */
interface RouteInPlane {
  route: PlanarPolyline;
  samples: Resampled;
  /** Bearing from each route sample to the next; NaN for a step of zero length. */
  stepBearings: Float64Array;
  toRoute: NearestSearch;
}

function routeInPlane(slice: readonly GeoPoint[], plane: Plane, interval: number, finder: NearestFinder): RouteInPlane {
  const route = project(slice, plane);
  const samples = resamplePolyline(route, interval);
  const count = samples.xs.length;
  const stepBearings = new Float64Array(Math.max(0, count - 1));
  for (let index = 0; index + 1 < count; index += 1) {
    const bearing = bearingDegrees((samples.xs[index + 1] as number) - (samples.xs[index] as number), (samples.ys[index + 1] as number) - (samples.ys[index] as number));
    stepBearings[index] = bearing === null ? Number.NaN : bearing;
  }
  return { route, samples, stepBearings, toRoute: finder([route]) };
}

/** A window's route slice with what candidates measured against it can share. */
export interface PreparedSlice {
  slice: readonly GeoPoint[];
  box: Box;
  /** The slice in the plane of its own box, made on first use. */
  ownPlane?: RouteInPlane;
}

export function prepareSlice(slice: readonly GeoPoint[]): PreparedSlice {
  return { slice, box: boxOf([slice]) };
}

/** Per-sample working arrays, reused between windows (the measurement is synchronous). */
interface Scratch {
  distances: Float64Array;
  components: Int32Array;
  segments: Int32Array;
  inExtent: Float64Array;
  covered: Uint8Array;
  lengths: Float64Array;
  deltas: Float64Array;
}

let scratch: Scratch | undefined;

function scratchFor(count: number): Scratch {
  if (!scratch || scratch.distances.length < count) {
    const size = Math.max(count, 2048);
    scratch = {
      distances: new Float64Array(size),
      components: new Int32Array(size),
      segments: new Int32Array(size),
      inExtent: new Float64Array(size),
      covered: new Uint8Array(size),
      lengths: new Float64Array(size),
      deltas: new Float64Array(size),
    };
  }
  return scratch;
}

export function measureWindow(
  sourceId: string,
  slice: readonly GeoPoint[] | PreparedSlice,
  components: readonly (readonly LonLatPoint[])[],
  window: MeasurementWindow,
  config: MeasurementConfig,
  finder: NearestFinder = indexedNearest,
): WindowMeasurement {
  const interval = config.sampleIntervalMeters;
  const prepared = 'box' in slice ? slice : prepareSlice(slice);
  const ownBox = prepared.box;
  const box = boxOf(components, { ...ownBox });
  const plane = planeOfBox(box);
  let shared: RouteInPlane;
  if (box.minLongitude === ownBox.minLongitude && box.maxLongitude === ownBox.maxLongitude && box.minLatitude === ownBox.minLatitude && box.maxLatitude === ownBox.maxLatitude) {
    prepared.ownPlane ??= routeInPlane(prepared.slice, plane, interval, finder);
    shared = prepared.ownPlane;
  } else {
    shared = routeInPlane(prepared.slice, plane, interval, finder);
  }
  const { route, samples: routeSamples, stepBearings, toRoute } = shared;
  const lines = components.map((component) => project(component, plane));
  const candidateSamples = lines.map((line) => resamplePolyline(line, interval));
  let candidateLength = 0;
  for (const line of lines) candidateLength += line.along[line.along.length - 1] ?? 0;

  // Candidate samples against the route slice itself.
  const candidateDistances: Float64Array[] = [];
  let extentCount = 0;
  const extentLows = new Float64Array(candidateSamples.length);
  const extentHighs = new Float64Array(candidateSamples.length);
  for (const samples of candidateSamples) {
    const distances = new Float64Array(samples.xs.length);
    let low = Number.POSITIVE_INFINITY;
    let high = Number.NEGATIVE_INFINITY;
    for (let index = 0; index < samples.xs.length; index += 1) {
      toRoute.query(samples.xs[index] as number, samples.ys[index] as number);
      distances[index] = toRoute.distance;
      if (toRoute.position < low) low = toRoute.position;
      if (toRoute.position > high) high = toRoute.position;
    }
    candidateDistances.push(distances);
    if (samples.xs.length > 0) {
      extentLows[extentCount] = low - interval;
      extentHighs[extentCount] = high + interval;
      extentCount += 1;
    }
  }

  // Route samples against the candidate components, in one pass: the distances inside an
  // extent, coverage of each interval and the orientation of each pair as they come.
  const toCandidate = finder(lines);
  const routeCount = routeSamples.xs.length;
  const scratch = scratchFor(routeCount);
  const routeDistances = scratch.distances.subarray(0, routeCount);
  const nearestComponent = scratch.components;
  const nearestSegment = scratch.segments;
  const inExtent = scratch.inExtent;
  const covered = scratch.covered.subarray(0, Math.max(0, routeCount - 1));
  const lengths = scratch.lengths.subarray(0, Math.max(0, routeCount - 1));
  const along = routeSamples.along;
  const coverageDistance = config.coverageDistanceMeters;
  let inExtentCount = 0;
  let routeCovered = 0;
  let pairs = 0;
  let same = 0;
  let reverse = 0;
  let previousComponent = -2;
  let previousPosition = 0;
  for (let index = 0; index < routeCount; index += 1) {
    toCandidate.query(routeSamples.xs[index] as number, routeSamples.ys[index] as number);
    const distance = toCandidate.distance;
    const component = toCandidate.component;
    const position = toCandidate.position;
    routeDistances[index] = distance;
    nearestComponent[index] = component;
    nearestSegment[index] = toCandidate.segment;
    const at = along[index] as number;
    for (let extent = 0; extent < extentCount; extent += 1) {
      if (at >= (extentLows[extent] as number) && at <= (extentHighs[extent] as number)) {
        inExtent[inExtentCount] = distance;
        inExtentCount += 1;
        break;
      }
    }
    if (index + 1 < routeCount) {
      const length = (along[index + 1] as number) - at;
      const isCovered = distance <= coverageDistance;
      covered[index] = isCovered ? 1 : 0;
      lengths[index] = length;
      if (isCovered) routeCovered += length;
    }
    if (index > 0 && previousComponent === component) {
      pairs += 1;
      const delta = position - previousPosition;
      if (delta > 0) same += 1;
      else if (delta < 0) reverse += 1;
    }
    previousComponent = component;
    previousPosition = position;
  }
  const routeToCandidate = summarizeDistances(inExtentCount > 0 ? inExtent.subarray(0, inExtentCount) : routeDistances);
  const allCandidate = new Float64Array(candidateDistances.reduce((sum, list) => sum + list.length, 0));
  let offset = 0;
  for (const list of candidateDistances) {
    allCandidate.set(list, offset);
    offset += list.length;
  }
  const candidateToRoute = summarizeDistances(allCandidate);

  // Coverage and continuity over the intervals between consecutive samples.
  let candidateCovered = 0;
  candidateSamples.forEach((samples, component) => {
    const distances = candidateDistances[component] as Float64Array;
    for (let index = 0; index + 1 < samples.xs.length; index += 1) {
      if ((distances[index] as number) <= config.coverageDistanceMeters) candidateCovered += (samples.along[index + 1] as number) - (samples.along[index] as number);
    }
  });
  const coverage: CoverageEvidence = {
    routeCoveredMeters: routeCovered,
    candidateCoveredMeters: candidateCovered,
    // Sums of sample intervals can pass the length by an ulp; a ratio above 1 would make the window unscorable.
    routeCoverageRatio: routeSamples.lengthMeters > 0 ? Math.min(1, routeCovered / routeSamples.lengthMeters) : 0,
    candidateCoverageRatio: candidateLength > 0 ? Math.min(1, candidateCovered / candidateLength) : 0,
  };
  const continuity = computeContinuity(covered, lengths, route.along[route.along.length - 1] ?? 0, config.continuityGapToleranceMeters);

  // The stretch of the window the candidate explains.
  let start = window.startMeters;
  let end = window.endMeters;
  if (extentCount > 0) {
    let smallest = Number.POSITIVE_INFINITY;
    let largest = Number.NEGATIVE_INFINITY;
    for (let extent = 0; extent < extentCount; extent += 1) {
      smallest = Math.min(smallest, extentLows[extent] as number);
      largest = Math.max(largest, extentHighs[extent] as number);
    }
    const narrowedStart = Math.max(window.startMeters, window.startMeters + smallest);
    const narrowedEnd = Math.min(window.endMeters, window.startMeters + largest);
    if (Number.isFinite(narrowedStart) && Number.isFinite(narrowedEnd) && narrowedEnd > narrowedStart) {
      start = narrowedStart;
      end = narrowedEnd;
    }
  }

  // Orientation along pairs of route samples that meet the same component (counted above).
  const sameRatio = pairs > 0 ? same / pairs : 0;
  const reverseRatio = pairs > 0 ? reverse / pairs : 0;
  const orientation: Orientation =
    sameRatio - reverseRatio > config.orientationTolerance ? 'same' : reverseRatio - sameRatio > config.orientationTolerance ? 'reverse' : 'ambiguous';

  // Heading agreement over every pair of route samples; each candidate segment's bearing,
  // turned for a reverse orientation, is worked out once.
  const segmentBearing = (line: PlanarPolyline, segment: number): number | null => {
    if (line.xs.length < 2) return null;
    const bearing = bearingDegrees((line.xs[segment + 1] as number) - (line.xs[segment] as number), (line.ys[segment + 1] as number) - (line.ys[segment] as number));
    return bearing === null || orientation !== 'reverse' ? bearing : (bearing + 180) % 360;
  };
  const turnedBearings = lines.map((line) => {
    const bearings = new Float64Array(Math.max(0, line.xs.length - 1));
    for (let segment = 0; segment < bearings.length; segment += 1) bearings[segment] = segmentBearing(line, segment) ?? Number.NaN;
    return bearings;
  });
  const deltas = scratch.deltas;
  let deltaCount = 0;
  for (let index = 0; index + 1 < routeCount; index += 1) {
    const routeBearing = stepBearings[index] as number;
    const component = nearestComponent[index] as number;
    const segment = nearestSegment[index] as number;
    const known = turnedBearings[component] as Float64Array;
    const turned = segment >= 0 && segment < known.length ? (known[segment] as number) : (segmentBearing(lines[component] as PlanarPolyline, segment) ?? Number.NaN);
    if (Number.isNaN(routeBearing) || Number.isNaN(turned)) continue;
    const difference = Math.abs(routeBearing - turned);
    deltas[deltaCount] = Math.min(difference, 360 - difference);
    deltaCount += 1;
  }
  let deltaSum = 0;
  for (let index = 0; index < deltaCount; index += 1) deltaSum += deltas[index] as number;
  const heading: HeadingSummary =
    deltaCount === 0
      ? { sampleCount: 0, meanDegrees: 0, p95Degrees: 0 }
      : { sampleCount: deltaCount, meanDegrees: deltaSum / deltaCount, p95Degrees: percentilesUnsorted(deltas.subarray(0, deltaCount), [95])[0] as number };

  return {
    sourceId,
    routeWindowStartMeters: start,
    routeWindowEndMeters: end,
    candidateLengthMeters: candidateLength,
    routeWindowLengthMeters: end - start,
    routeToCandidateDistance: routeToCandidate,
    candidateToRouteDistance: candidateToRoute,
    coverage,
    continuity,
    orientation: { sameDirectionRatio: sameRatio, reverseDirectionRatio: reverseRatio, orientation },
    heading,
  };
}

function toGeoPoints(component: readonly LonLatPoint[]): GeoPoint[] {
  return component.map((point) => ({ latitude: point.latitude, longitude: point.longitude }));
}

/** The route slices of the windows measured so far, by window, with their geometry checks. */
type WindowSlices = Map<string, { prepared: PreparedSlice; check: ValidationResult }>;

export class CandidateGeometryMeasurer {
  constructor(
    private readonly config: MeasurementConfig,
    private readonly finder: NearestFinder = indexedNearest,
  ) {}

  measure(points: readonly GeoPoint[], corridor: CandidateCorridorResult): CandidateMeasurementResult {
    return runToEnd(this.measureSteps(points, corridor));
  }

  /** The same measurement, giving the event loop a turn between candidates every `sliceMs`. */
  measureInSlices(points: readonly GeoPoint[], corridor: CandidateCorridorResult, sliceMs?: number): Promise<CandidateMeasurementResult> {
    return runInSlices(this.measureSteps(points, corridor), sliceMs);
  }

  /** The measurement, one step per candidate. */
  *measureSteps(points: readonly GeoPoint[], corridor: CandidateCorridorResult): Generator<void, CandidateMeasurementResult> {
    const fail = (issue: StageIssue): CandidateMeasurementResult => ({
      status: 'failed',
      candidateOutcomes: [],
      diagnostics: this.diagnostics([], 0, 0, corridor.status, [issue]),
    });
    const check = validateMeasurementConfig(this.config);
    if (!check.valid) return fail({ code: check.error.code, severity: 'error', message: check.error.message });
    if (corridor.status === 'failed') {
      return fail({ code: 'upstream-corridor-failed', severity: 'error', message: "WP3 candidate corridor result status is 'failed'; no candidates can be measured." });
    }
    if (corridor.candidates.length === 0) {
      return {
        status: corridor.status === 'partial' ? 'partial' : 'complete',
        candidateOutcomes: [],
        diagnostics: this.diagnostics([], 0, 0, corridor.status, [
          { code: 'no-candidates', severity: 'info', message: 'WP3 candidate corridor result contains zero candidates; nothing to measure (successful-empty).' },
        ]),
      };
    }
    const cumulative = cumulativeDistancesMeters(points);
    const total = cumulative[cumulative.length - 1] ?? 0;
    const chunksByIndex = new Map(corridor.chunks.map((chunk) => [chunk.index, chunk]));
    let attempted = 0;
    let measured = 0;
    const outcomes: CandidateMeasurementOutcome[] = [];
    // Candidates found in the same chunks share their windows: each is sliced and checked once.
    const windowSlices: WindowSlices = new Map();
    for (const candidate of corridor.candidates) {
      const outcome = this.measureCandidate(candidate, points, cumulative, total, chunksByIndex, windowSlices);
      attempted += outcome.attempted;
      measured += outcome.result.measurements.length;
      outcomes.push(outcome.result);
      yield;
    }
    const failedCount = outcomes.filter((outcome) => outcome.status === 'failed').length;
    const status: StageStatus = failedCount === outcomes.length ? 'failed' : failedCount > 0 || corridor.status === 'partial' ? 'partial' : 'complete';
    return {
      status,
      candidateOutcomes: outcomes,
      diagnostics: this.diagnostics(outcomes, attempted, measured, corridor.status, outcomes.flatMap((outcome) => outcome.issues)),
    };
  }

  private diagnostics(
    outcomes: CandidateMeasurementOutcome[],
    attempted: number,
    measured: number,
    upstream: StageStatus,
    issues: StageIssue[],
  ): MeasurementDiagnostics {
    const complete = outcomes.filter((outcome) => outcome.status === 'complete').length;
    return {
      candidateCount: outcomes.length,
      completeCandidateCount: complete,
      failedCandidateCount: outcomes.length - complete,
      measurementWindowCount: attempted,
      successfulMeasurementCount: measured,
      failedMeasurementCount: attempted - measured,
      upstreamCorridorStatus: upstream,
      issues,
    };
  }

  measureCandidate(
    candidate: CorridorCandidate,
    points: readonly GeoPoint[],
    cumulative: readonly number[],
    total: number,
    chunksByIndex: ReadonlyMap<number, CorridorChunk>,
    windowSlices: WindowSlices = new Map(),
  ): { result: CandidateMeasurementOutcome; attempted: number } {
    const sourceId = candidate.sourceSegment.sourceId;
    const components = componentsOf(candidate);
    const issues: StageIssue[] = [];
    for (let index = 0; index < components.length; index += 1) {
      const check = validateCorridorGeometry(toGeoPoints(components[index] as LonLatPoint[]));
      if (!check.valid) {
        issues.push({
          code: `candidate-geometry-${check.error.code}`,
          severity: 'error',
          message: `Candidate ${sourceId} component ${index} has invalid geometry: ${check.error.message}`,
          sourceId,
        });
        return { result: { sourceId, status: 'failed', measurements: [], issues }, attempted: 0 };
      }
    }
    const windows = measurementWindowsFromChunks(candidate.discoveredInChunks, chunksByIndex, this.config.measurementWindowPaddingMeters, total);
    const measurements: WindowMeasurement[] = [];
    for (const window of windows) {
      const key = `${window.startMeters}:${window.endMeters}`;
      let known = windowSlices.get(key);
      if (!known) {
        const slice = sliceRouteGeometry(points, cumulative, window.startMeters, window.endMeters);
        known = { prepared: prepareSlice(slice), check: validateCorridorGeometry(slice) };
        windowSlices.set(key, known);
      }
      const { prepared, check } = known;
      if (!check.valid) {
        issues.push({
          code: `route-window-${check.error.code}`,
          severity: 'error',
          message: `Candidate ${sourceId} route window [${window.startMeters}, ${window.endMeters}] has invalid geometry: ${check.error.message}`,
          sourceId,
        });
        continue;
      }
      measurements.push(measureWindow(sourceId, prepared, components, window, this.config, this.finder));
    }
    measurements.sort((a, b) => a.routeWindowStartMeters - b.routeWindowStartMeters);
    return { result: { sourceId, status: measurements.length > 0 ? 'complete' : 'failed', measurements, issues }, attempted: windows.length };
  }
}
