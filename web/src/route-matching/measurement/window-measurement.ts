// The measurement of one candidate against one window's route slice, in the
// plane of the two together. The candidate's samples find their nearest route
// positions; where those jump (the route leaves the candidate and comes back)
// the candidate splits into runs, and overlapping runs form the stretches of
// route it can explain: the nearest positions of its runs' samples, one sample
// interval wider on each side (that interval is the margin); a pass of the route
// along the candidate that none of its samples finds (a road driven out and back
// round a loop) is found from the route's side. Each stretch is
// measured on its own: distances both ways, coverage, continuity, orientation
// and heading over the route samples of that stretch and the candidate samples
// of its runs.
import type { GeoPoint } from '../../foundation/geo';
import type { CoverageEvidence, DistanceSummary, HeadingSummary, MeasurementConfig, MeasurementWindow, Orientation, OrientationEvidence, WindowMeasurement } from './measurement-types';
import { computeContinuity, percentilesUnsorted, summarizeDistances } from './measurement-statistics';
import { bearingDegrees, boxOf, indexedNearest, planeOfBox, prepareSlice, project, resamplePolyline, routeInPlane, routeMetersOfPlanar, type Box, type NearestFinder, type Plane, type PreparedSlice, type RouteInPlane } from './measurement-windows';
import { cumulativeDistancesMeters } from '../../foundation/geo';
import { FloatArena, type FloatArrays } from './float-arena';
import { emptyPlanarBox, growPlanarBox, type PlanarPolyline } from './nearest-point';
import type { LonLatPoint } from '../network-source/road-network-source';
import { sortSmall } from './small-sort';

/**
 * Consecutive candidate samples (one interval apart) whose nearest route positions lie
 * farther apart than this many intervals belong to different passes of the route.
 */
const POSITION_JUMP_INTERVALS = 8;


/**
 * A candidate sample is beside the route when the step from it to its nearest route point
 * runs across the candidate, not along it: its part along the candidate's own direction is
 * at most this many sample intervals. Past the route's end, or on past a turn-off, that step
 * runs along the candidate; beside a bowed line it stays across however far the bow.
 */
const BESIDE_ALONG_INTERVALS = 1;

/** The part along the samples' own direction at sample `index` of the step from (x, y) to the point at `position` of the other line. */
function alongOffset(route: PlanarPolyline, segment: number, position: number, samples: ReturnType<typeof resamplePolyline>, index: number, x: number, y: number): number {
  const last = route.xs.length - 1;
  const a = Math.max(0, Math.min(segment, last));
  const b = Math.min(a + 1, last);
  const startAlong = route.along[a] as number;
  const span = (route.along[b] as number) - startAlong;
  const f = span > 0 ? (position - startAlong) / span : 0;
  const px = (route.xs[a] as number) + ((route.xs[b] as number) - (route.xs[a] as number)) * f;
  const py = (route.ys[a] as number) + ((route.ys[b] as number) - (route.ys[a] as number)) * f;
  const before = Math.max(0, index - 1);
  const after = Math.min(samples.xs.length - 1, index + 1);
  const tx = (samples.xs[after] as number) - (samples.xs[before] as number);
  const ty = (samples.ys[after] as number) - (samples.ys[before] as number);
  // Not Math.hypot: engines round it differently, and the page's answer must be node's.
  const length = Math.sqrt(tx * tx + ty * ty);
  if (!(length > 0)) return 0;
  return Math.abs(((px - x) * tx + (py - y) * ty) / length);
}

/**
 * Candidate samples not beside the route between two that are, none of them farther from it
 * than this many coverage distances, are a corner the route cuts, not a place it left.
 */
const CORNER_COVERAGE_DISTANCES = 10;

/** A route sample whose nearest candidate point lies this close to a component's end has passed that end. */
const ON_LINE_EPSILON_METERS = 1e-6;

/** Route samples between two stretches within this many coverage distances of the candidate join them. */
const GAP_CLOSE_COVERAGE_DISTANCES = 3;

/** Per-sample working arrays, reused between windows (the measurement is synchronous). */
interface Scratch {
  size: number;
  distances: Float64Array;
  components: Int32Array;
  segments: Int32Array;
  positions: Float64Array;
  queried: Uint8Array;
  inExtent: Float64Array;
  covered: Uint8Array;
  lengths: Float64Array;
  deltas: Float64Array;
  candidate: Float64Array;
}

let scratch: Scratch | undefined;

// What a window's measurement makes and drops at its end: the candidate in the plane, its
// samples and index, and the route slice where it cannot share the slice's own plane.
const arena = new FloatArena();

// A window's fit along the route outlives its measurement (the resolver reads it where
// windows overlap), so it comes from a buffer that is never taken back: two array buffers
// of their own for every window measured (some five thousand on a 400 km route, most of
// them thrown away) kept the page's collector busy. A full buffer is dropped once no fit
// handed out from it is left.
const fits = new FloatArena();

function scratchFor(count: number): Scratch {
  if (!scratch || scratch.size < count) {
    const size = Math.max(count, 2048);
    scratch = {
      size,
      distances: new Float64Array(size),
      components: new Int32Array(size),
      segments: new Int32Array(size),
      positions: new Float64Array(size),
      queried: new Uint8Array(size),
      inExtent: new Float64Array(size),
      covered: new Uint8Array(size),
      lengths: new Float64Array(size),
      deltas: new Float64Array(size),
      candidate: new Float64Array(size),
    };
  }
  return scratch;
}

// Where a scan up an ascending list of sample positions stops, found by halving: the
// scans went through every route sample of the window for each candidate.

/**
 * Where `while (values[i] <= limit) i++` stops, from `from` (with `below`, the scan on
 * `values[i] < limit`); the values ascend.
 */
function scanStop(values: Float64Array, from: number, limit: number, below = false): number {
  if (Number.isNaN(limit)) return from;
  let low = from;
  let high = values.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    const value = values[middle] as number;
    if (below ? value < limit : value <= limit) low = middle + 1;
    else high = middle;
  }
  return low;
}

const firstAbove = (values: Float64Array, from: number, limit: number): number => scanStop(values, from, limit);
export const firstAtOrAbove = (values: Float64Array, from: number, limit: number): number => scanStop(values, from, limit, true);

/** Where `i = last; while (values[i] >= limit) i--` stops: the last index whose value is below `limit`, or -1. */
function lastBelow(values: Float64Array, limit: number): number {
  return Number.isNaN(limit) ? values.length - 1 : firstAtOrAbove(values, 0, limit) - 1;
}

/** Samples [from, to) of one component whose nearest route positions run without a jump. */
interface Run {
  component: number;
  from: number;
  to: number;
  low: number;
  high: number;
  stretch: number;
}

/** A stretch of the slice (positions along it) explained by some of the candidate's runs. */
interface Stretch {
  low: number;
  high: number;
}

/**
 * Every stretch of the window the candidate explains, each with its own evidence, in
 * route order. A candidate whose samples' nearest route positions never jump has one.
 */
export function measureWindow(
  sourceId: string,
  slice: readonly GeoPoint[] | PreparedSlice,
  components: readonly (readonly LonLatPoint[])[],
  window: MeasurementWindow,
  config: MeasurementConfig,
  finder: NearestFinder = indexedNearest,
): WindowMeasurement[] {
  const interval = config.sampleIntervalMeters;
  arena.reset();
  const floats = arena.take;
  const prepared = 'box' in slice ? slice : prepareSlice(slice);
  const ownBox = prepared.box;
  const box = boxOf(components, { minLongitude: ownBox.minLongitude, maxLongitude: ownBox.maxLongitude, minLatitude: ownBox.minLatitude, maxLatitude: ownBox.maxLatitude });
  const plane = planeOfBox(box);
  const shared = sliceInPlane(prepared, box, plane, interval, finder, floats);
  const { samples: routeSamples, stepBearings, toRoute } = shared;
  const lines = components.map((component) => project(component, plane, floats));
  const candidateSamples = lines.map((line) => resamplePolyline(line, interval, floats));
  let candidateLength = 0;
  let candidateCount = 0;
  for (const line of lines) candidateLength += line.along[line.along.length - 1] ?? 0;
  for (const samples of candidateSamples) candidateCount += samples.xs.length;
  const routeCount = routeSamples.xs.length;
  const work = scratchFor(Math.max(routeCount, candidateCount));

  // Candidate samples against the route slice itself, cut into runs where the nearest
  // route position jumps. A sample the route does not pass beside (past the route's end,
  // or on past a turn-off) belongs to no run.
  const candidateDistances = work.candidate;
  const runs: Run[] = [];
  const jump = POSITION_JUMP_INTERVALS * interval;
  const beside = interval * BESIDE_ALONG_INTERVALS;
  const route = shared.route;
  const corner = CORNER_COVERAGE_DISTANCES * config.coverageDistanceMeters;
  const cutRuns = (onlyBeside: boolean): void => {
    let offset = 0;
    candidateSamples.forEach((samples, component) => {
      let run: Run | null = null;
      let previous = 0;
      // Whether a sample not beside the route since the run's last one lay far off.
      let far = false;
      const count = samples.xs.length;
      for (let index = 0; index < count; index += 1) {
        const x = samples.xs[index] as number;
        const y = samples.ys[index] as number;
        toRoute.query(x, y);
        const distance = toRoute.distance;
        candidateDistances[offset + index] = distance;
        const position = toRoute.position;
        if (onlyBeside && distance > beside && alongOffset(route, toRoute.segment, position, samples, index, x, y) > beside) {
          if (distance > corner) far = true;
          else if (run && Math.abs(position - previous) <= jump) previous = position;
          continue;
        }
        // Between two samples beside the route, samples not beside it are a corner the
        // route cuts (a sparse line on a curve) unless one lay far off: there the route left.
        if (far) run = null;
        far = false;
        if (!run || Math.abs(position - previous) > jump) {
          run = { component, from: index, to: index + 1, low: position, high: position, stretch: -1 };
          runs.push(run);
        } else {
          run.to = index + 1;
          if (position < run.low) run.low = position;
          if (position > run.high) run.high = position;
        }
        previous = position;
      }
      offset += count;
    });
  };
  cutRuns(true);
  // A candidate the route never passes beside keeps all its samples, so it is still measured (and scores low).
  if (runs.length === 0) cutRuns(false);

  const stretches = stretchesOfRuns(runs, interval);

  // Route samples against the candidate, only where a stretch reaches.
  const toCandidate = finder(lines, floats);
  const along = routeSamples.along;
  const queried = work.queried;
  queried.fill(0, 0, routeCount);
  const queryRoute = (index: number): number => {
    if (!queried[index]) {
      toCandidate.query(routeSamples.xs[index] as number, routeSamples.ys[index] as number);
      queried[index] = 1;
      work.distances[index] = toCandidate.distance;
      work.components[index] = toCandidate.component;
      work.segments[index] = toCandidate.segment;
      work.positions[index] = toCandidate.position;
    }
    return work.distances[index] as number;
  };

  const componentLengths = lines.map((line) => line.along[line.along.length - 1] ?? 0);
  // A route sample beside the candidate's own line: not past one of its ends (whose nearest
  // point is that end), and with the step to it running across the route, not along it (as
  // on a road the route turns onto from the middle of the candidate).
  const onLine = (index: number, within: number): boolean => {
    const distance = queryRoute(index);
    if (distance > within) return false;
    const component = work.components[index] as number;
    const position = work.positions[index] as number;
    if (!(position > ON_LINE_EPSILON_METERS && position < (componentLengths[component] ?? 0) - ON_LINE_EPSILON_METERS)) return false;
    const x = routeSamples.xs[index] as number;
    const y = routeSamples.ys[index] as number;
    return distance <= beside || alongOffset(lines[component] as PlanarPolyline, work.segments[index] as number, position, routeSamples, index, x, y) <= beside;
  };

  const nearby = GAP_CLOSE_COVERAGE_DISTANCES * config.coverageDistanceMeters;
  reachAlongLine(stretches, along, onLine, nearby);
  joinStretchesBesideCandidate(stretches, runs, along, queryRoute, nearby);
  addUnseenPasses(stretches, runs, lines, candidateSamples, routeSamples, (index) => onLine(index, nearby), nearby, work, interval);
  let first = 0;
  for (const stretch of stretches) {
    first = firstAtOrAbove(along, first, stretch.low);
    for (let index = first; index < routeCount && (along[index] as number) <= stretch.high; index += 1) {
      queryRoute(index);
    }
  }

  // Each candidate segment's bearing, turned for a reverse orientation where needed, worked out once.
  const bearings = lines.map((line) => {
    const list = floats(Math.max(0, line.xs.length - 1));
    for (let segment = 0; segment < list.length; segment += 1) {
      list[segment] = bearingDegrees((line.xs[segment + 1] as number) - (line.xs[segment] as number), (line.ys[segment + 1] as number) - (line.ys[segment] as number)) ?? Number.NaN;
    }
    return list;
  });

  prepared.routeMeters ??= cumulativeDistancesMeters(prepared.slice);
  const routeMeters = prepared.routeMeters;
  const toRouteMeters = (planar: number): number => routeMetersOfPlanar(shared.route, routeMeters, planar);
  const measurements: WindowMeasurement[] = [];
  stretches.forEach((stretch, stretchIndex) => {
    measurements.push(
      measureStretch(sourceId, stretch, stretchIndex, runs, candidateSamples, candidateLength, (index) => onLine(index, config.coverageDistanceMeters), routeSamples, stepBearings, bearings, work, window, config, toRouteMeters),
    );
  });
  return measurements;
}

type Samples = ReturnType<typeof resamplePolyline>;

/**
 * The route slice in the plane of the window: the slice's own plane, worked out once and
 * kept on the slice, when the candidate lies inside the slice's box.
 */
function sliceInPlane(prepared: PreparedSlice, box: Box, plane: Plane, interval: number, finder: NearestFinder, floats: FloatArrays): RouteInPlane {
  const ownBox = prepared.box;
  if (box.minLongitude === ownBox.minLongitude && box.maxLongitude === ownBox.maxLongitude && box.minLatitude === ownBox.minLatitude && box.maxLatitude === ownBox.maxLatitude) {
    prepared.ownPlane ??= routeInPlane(prepared.slice, plane, interval, finder, prepared.floats);
    return prepared.ownPlane;
  }
  return routeInPlane(prepared.slice, plane, interval, finder, floats);
}

/** Runs whose extents (one interval wider on each side) overlap explain one stretch; each run notes its stretch. */
function stretchesOfRuns(runs: Run[], interval: number): Stretch[] {
  const order = sortSmall(
    runs.map((_, index) => index),
    (a, b) => (runs[a] as Run).low - (runs[b] as Run).low || a - b,
  );
  const stretches: Stretch[] = [];
  for (const runIndex of order) {
    const run = runs[runIndex] as Run;
    const low = run.low - interval;
    const high = run.high + interval;
    const last = stretches[stretches.length - 1];
    if (last && low <= last.high) {
      if (high > last.high) last.high = high;
    } else stretches.push({ low, high });
    run.stretch = stretches.length - 1;
  }
  return stretches;
}

/**
 * A stretch reaches on over route samples beside the candidate's line (a road driven out
 * and back along the same line meets its nearest points on one pass only).
 */
function reachAlongLine(stretches: readonly Stretch[], along: Float64Array, onLine: (routeIndex: number, within: number) => boolean, nearby: number): void {
  const routeCount = along.length;
  for (const stretch of stretches) {
    let index = firstAbove(along, 0, stretch.high);
    while (index < routeCount && onLine(index, nearby)) stretch.high = along[index++] as number;
    index = lastBelow(along, stretch.low);
    while (index >= 0 && onLine(index, nearby)) stretch.low = along[index--] as number;
  }
}

/**
 * Neighbouring stretches are one where the route between them stays beside the candidate
 * (samples of a road driven out and back meet either pass); where it leaves, they stay apart.
 */
function joinStretchesBesideCandidate(stretches: Stretch[], runs: readonly Run[], along: Float64Array, queryRoute: (routeIndex: number) => number, nearby: number): void {
  const routeCount = along.length;
  const mergedInto = stretches.map((_, index) => index);
  let kept = 0;
  let scan = 0;
  for (let index = 1; index < stretches.length; index += 1) {
    const previous = stretches[kept] as Stretch;
    const next = stretches[index] as Stretch;
    let close = true;
    if (next.low > previous.high) {
      scan = firstAbove(along, scan, previous.high);
      for (let at = scan; close && at < routeCount && (along[at] as number) < next.low; at += 1) close = queryRoute(at) <= nearby;
    }
    if (close) {
      previous.low = Math.min(previous.low, next.low);
      previous.high = Math.max(previous.high, next.high);
    } else {
      kept += 1;
      stretches[kept] = next;
    }
    mergedInto[index] = kept;
  }
  stretches.length = Math.min(stretches.length, kept + 1);
  for (const run of runs) run.stretch = mergedInto[run.stretch] as number;
}

/** A pass of the route along the candidate that no candidate sample finds counts from this many sample intervals. */
const PASS_MIN_INTERVALS = 4;

/**
 * Passes of the route along the candidate that none of its samples has as nearest (a road
 * driven out and back with a loop between: every sample finds the way out), found from the
 * route's side: a run of route samples outside every stretch that lie on the candidate's line
 * within `reach`.
 * Each becomes a stretch whose runs are the candidate samples it passes.
 */
function addUnseenPasses(
  stretches: Stretch[],
  runs: Run[],
  lines: readonly PlanarPolyline[],
  candidateSamples: readonly Samples[],
  routeSamples: Samples,
  onLine: (routeIndex: number) => boolean,
  reach: number,
  work: Scratch,
  interval: number,
): void {
  const box = emptyPlanarBox();
  for (const line of lines) growPlanarBox(box, line);
  const { minX, minY, maxX, maxY } = box;
  const along = routeSamples.along;
  const count = along.length;
  const found: Array<{ from: number; to: number }> = [];
  let stretch = 0;
  let from = -1;
  const close = (to: number) => {
    if (from >= 0 && (along[to - 1] as number) - (along[from] as number) >= PASS_MIN_INTERVALS * interval) found.push({ from, to });
    from = -1;
  };
  for (let index = 0; index < count; index += 1) {
    const at = along[index] as number;
    while (stretch < stretches.length && (stretches[stretch] as Stretch).high < at) stretch += 1;
    const inside = stretch < stretches.length && (stretches[stretch] as Stretch).low <= at;
    const x = routeSamples.xs[index] as number;
    const y = routeSamples.ys[index] as number;
    const near = x >= minX - reach && x <= maxX + reach && y >= minY - reach && y <= maxY + reach;
    if (!inside && near && onLine(index)) {
      if (from < 0) from = index;
    } else close(index);
  }
  close(count);
  if (found.length === 0) return;
  for (const pass of found) {
    const index = stretches.length;
    stretches.push({ low: along[pass.from] as number, high: along[pass.to - 1] as number });
    addRunsOfPass(pass, index, runs, candidateSamples, along, work);
  }
  // Back into route order.
  const order = stretches.map((_, index) => index).sort((a, b) => (stretches[a] as Stretch).low - (stretches[b] as Stretch).low || a - b);
  const renumber = new Array<number>(order.length);
  order.forEach((old, position) => {
    renumber[old] = position;
  });
  const sorted = order.map((old) => stretches[old] as Stretch);
  stretches.length = 0;
  stretches.push(...sorted);
  for (const run of runs) run.stretch = renumber[run.stretch] as number;
}

/** As runs of stretch `stretchIndex`: the candidate samples the pass goes by, per component, from where its route samples meet the line. */
function addRunsOfPass(pass: { from: number; to: number }, stretchIndex: number, runs: Run[], candidateSamples: readonly Samples[], along: Float64Array, work: Scratch): void {
  const low = new Map<number, number>();
  const high = new Map<number, number>();
  for (let at = pass.from; at < pass.to; at += 1) {
    const component = work.components[at] as number;
    const position = work.positions[at] as number;
    low.set(component, Math.min(low.get(component) ?? position, position));
    high.set(component, Math.max(high.get(component) ?? position, position));
  }
  for (const [component, first] of low) {
    const samples = candidateSamples[component] as Samples;
    const last = high.get(component) as number;
    const fromSample = firstAtOrAbove(samples.along, 0, first);
    const toSample = Math.max(fromSample + 1, firstAbove(samples.along, fromSample, last));
    if (fromSample >= samples.xs.length) continue;
    runs.push({ component, from: fromSample, to: Math.min(samples.xs.length, toSample), low: along[pass.from] as number, high: along[pass.to - 1] as number, stretch: stretchIndex });
  }
}

/** Where the stretch lies along the slice, in planar metres, widened as its evidence is read. */
interface Place {
  low: number;
  high: number;
}

/** The route samples of a stretch, [from, to); a stretch too short to hold an interval gets the two samples around it. */
function stretchSampleRange(along: Float64Array, stretch: Stretch): { from: number; to: number } {
  const routeCount = along.length;
  let from = firstAtOrAbove(along, 0, stretch.low);
  let to = firstAbove(along, from, stretch.high);
  if (to - from < 2) {
    from = Math.max(0, Math.min(from, routeCount - 2));
    to = Math.min(routeCount, from + 2);
  }
  return { from, to };
}

interface CandidateSide {
  candidateToRoute: DistanceSummary;
  candidateCovered: number;
  candidateInStretch: number;
  place: Place;
}

/**
 * The candidate samples of the stretch's runs: their distances to the route, how much of
 * them lies close, and where the runs' nearest positions place the stretch.
 */
function candidateSide(stretchIndex: number, runs: readonly Run[], candidateSamples: readonly Samples[], work: Scratch, coverageDistance: number): CandidateSide {
  let candidateInStretch = 0;
  let candidateCovered = 0;
  let candidateSampleCount = 0;
  const candidateList = work.inExtent;
  let offset = 0;
  const offsets: number[] = [];
  for (const samples of candidateSamples) {
    offsets.push(offset);
    offset += samples.xs.length;
  }
  const place: Place = { low: Number.POSITIVE_INFINITY, high: Number.NEGATIVE_INFINITY };
  for (const run of runs) {
    if (run.stretch !== stretchIndex) continue;
    if (run.low < place.low) place.low = run.low;
    if (run.high > place.high) place.high = run.high;
    const samples = candidateSamples[run.component] as Samples;
    const base = offsets[run.component] as number;
    for (let index = run.from; index < run.to; index += 1) {
      const distance = work.candidate[base + index] as number;
      candidateList[candidateSampleCount] = distance;
      candidateSampleCount += 1;
      if (index + 1 < samples.xs.length) {
        const length = (samples.along[index + 1] as number) - (samples.along[index] as number);
        candidateInStretch += length;
        if (distance <= coverageDistance) candidateCovered += length;
      }
    }
  }
  return { candidateToRoute: summarizeDistances(candidateList.subarray(0, candidateSampleCount)), candidateCovered, candidateInStretch, place };
}

/**
 * The route samples' distances inside the stretch (all of [from, to) when none lies
 * inside); route samples on the candidate's own line widen the place (a return pass meets
 * nearest points on one pass only), not the margin and not samples past the candidate's
 * end, whose nearest point is that end.
 */
function routeToCandidateInside(along: Float64Array, from: number, to: number, stretch: Stretch, place: Place, onLine: (routeIndex: number) => boolean, work: Scratch): DistanceSummary {
  const distances = work.distances;
  const inside = work.deltas;
  let insideCount = 0;
  for (let index = from; index < to; index += 1) {
    const at = along[index] as number;
    if (at >= stretch.low && at <= stretch.high) {
      inside[insideCount] = distances[index] as number;
      insideCount += 1;
      if ((at < place.low || at > place.high) && onLine(index)) {
        if (at < place.low) place.low = at;
        if (at > place.high) place.high = at;
      }
    }
  }
  if (insideCount === 0) {
    for (let index = from; index < to; index += 1) inside[insideCount++] = distances[index] as number;
  }
  return summarizeDistances(inside.subarray(0, insideCount));
}

/**
 * How much of each line lies close to the other over the stretch; marks each route
 * interval covered or not, with its length, for the continuity.
 */
function computeCoverage(along: Float64Array, from: number, to: number, side: CandidateSide, coverageDistance: number, work: Scratch): { coverage: CoverageEvidence; routeLength: number } {
  const distances = work.distances;
  const covered = work.covered;
  const lengths = work.lengths;
  let routeCovered = 0;
  let routeLength = 0;
  for (let index = from; index + 1 < to; index += 1) {
    const length = (along[index + 1] as number) - (along[index] as number);
    const isCovered = (distances[index] as number) <= coverageDistance;
    covered[index - from] = isCovered ? 1 : 0;
    lengths[index - from] = length;
    routeLength += length;
    if (isCovered) routeCovered += length;
  }
  const coverage: CoverageEvidence = {
    routeCoveredMeters: routeCovered,
    candidateCoveredMeters: side.candidateCovered,
    // Sums of sample intervals can pass the length by an ulp; a ratio above 1 would make the window unscorable.
    routeCoverageRatio: routeLength > 0 ? Math.min(1, routeCovered / routeLength) : 0,
    candidateCoverageRatio: side.candidateInStretch > 0 ? Math.min(1, side.candidateCovered / side.candidateInStretch) : 0,
  };
  return { coverage, routeLength };
}

/** Whether the candidate runs with or against the route: the direction of its nearest positions between neighbouring route samples on one component. */
function computeOrientation(from: number, to: number, tolerance: number, work: Scratch): OrientationEvidence {
  let pairs = 0;
  let same = 0;
  let reverse = 0;
  for (let index = from + 1; index < to; index += 1) {
    if (work.components[index - 1] !== work.components[index]) continue;
    pairs += 1;
    const delta = (work.positions[index] as number) - (work.positions[index - 1] as number);
    if (delta > 0) same += 1;
    else if (delta < 0) reverse += 1;
  }
  const sameDirectionRatio = pairs > 0 ? same / pairs : 0;
  const reverseDirectionRatio = pairs > 0 ? reverse / pairs : 0;
  const orientation: Orientation =
    sameDirectionRatio - reverseDirectionRatio > tolerance ? 'same' : reverseDirectionRatio - sameDirectionRatio > tolerance ? 'reverse' : 'ambiguous';
  return { sameDirectionRatio, reverseDirectionRatio, orientation };
}

/** Heading agreement over the stretch's pairs of route samples; a reverse candidate is turned round first. */
function headingOfStretch(from: number, to: number, orientation: Orientation, stepBearings: Float64Array, bearings: readonly Float64Array[], work: Scratch): HeadingSummary {
  const deltas = work.deltas;
  let deltaCount = 0;
  let deltaSum = 0;
  const turn = orientation === 'reverse';
  for (let index = from; index + 1 < to; index += 1) {
    const routeBearing = stepBearings[index] as number;
    const component = work.components[index] as number;
    const segment = work.segments[index] as number;
    const known = bearings[component] as Float64Array;
    let candidateBearing = segment >= 0 && segment < known.length ? (known[segment] as number) : Number.NaN;
    if (Number.isNaN(routeBearing) || Number.isNaN(candidateBearing)) continue;
    if (turn) candidateBearing = (candidateBearing + 180) % 360;
    const difference = Math.abs(routeBearing - candidateBearing);
    const delta = Math.min(difference, 360 - difference);
    deltas[deltaCount] = delta;
    deltaSum += delta;
    deltaCount += 1;
  }
  return deltaCount === 0
    ? { sampleCount: 0, meanDegrees: 0, p95Degrees: 0 }
    : { sampleCount: deltaCount, meanDegrees: deltaSum / deltaCount, p95Degrees: percentilesUnsorted(deltas.subarray(0, deltaCount), [95])[0] as number };
}

/** The stretch in route metres, inside the window: its place, else (one point) its margin, else the whole window. */
function stretchBounds(window: MeasurementWindow, place: Place, stretch: Stretch, toRouteMeters: (planar: number) => number): { start: number; end: number } {
  let start = Math.max(window.startMeters, window.startMeters + toRouteMeters(place.low));
  let end = Math.min(window.endMeters, window.startMeters + toRouteMeters(place.high));
  if (!(end > start)) {
    start = Math.max(window.startMeters, window.startMeters + toRouteMeters(stretch.low));
    end = Math.min(window.endMeters, window.startMeters + toRouteMeters(stretch.high));
  }
  if (!Number.isFinite(start) || !Number.isFinite(end) || !(end > start)) {
    start = window.startMeters;
    end = window.endMeters;
  }
  return { start, end };
}

function measureStretch(
  sourceId: string,
  stretch: Stretch,
  stretchIndex: number,
  runs: readonly Run[],
  candidateSamples: Samples[],
  candidateLength: number,
  onLine: (routeIndex: number) => boolean,
  routeSamples: Samples,
  stepBearings: Float64Array,
  bearings: readonly Float64Array[],
  work: Scratch,
  window: MeasurementWindow,
  config: MeasurementConfig,
  toRouteMeters: (planar: number) => number,
): WindowMeasurement {
  const along = routeSamples.along;
  const { from, to } = stretchSampleRange(along, stretch);
  const side = candidateSide(stretchIndex, runs, candidateSamples, work, config.coverageDistanceMeters);
  const routeToCandidate = routeToCandidateInside(along, from, to, stretch, side.place, onLine, work);
  const { coverage, routeLength } = computeCoverage(along, from, to, side, config.coverageDistanceMeters, work);
  const intervals = Math.max(0, to - from - 1);
  const continuity = computeContinuity(work.covered.subarray(0, intervals), work.lengths.subarray(0, intervals), routeLength, config.continuityGapToleranceMeters);
  const orientation = computeOrientation(from, to, config.orientationTolerance, work);
  const heading = headingOfStretch(from, to, orientation.orientation, stepBearings, bearings, work);
  const { start, end } = stretchBounds(window, side.place, stretch, toRouteMeters);
  const meters = fits.take(to - from);
  const distances = fits.take(to - from);
  for (let index = from; index < to; index += 1) {
    meters[index - from] = window.startMeters + toRouteMeters(along[index] as number);
    distances[index - from] = work.distances[index] as number;
  }
  return {
    sourceId,
    routeWindowStartMeters: start,
    routeWindowEndMeters: end,
    candidateLengthMeters: candidateLength,
    routeWindowLengthMeters: end - start,
    routeToCandidateDistance: routeToCandidate,
    candidateToRouteDistance: side.candidateToRoute,
    coverage,
    continuity,
    orientation,
    heading,
    routeSampleFit: { meters, distances },
  };
}
