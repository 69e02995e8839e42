// The measurement of one candidate against one window's route slice: distances
// both ways, coverage, continuity, the narrowed stretch, orientation and heading,
// in the plane of the two together, with working arrays reused between windows.
import type { GeoPoint } from '../foundation/geo';
import type { CoverageEvidence, HeadingSummary, MeasurementConfig, MeasurementWindow, Orientation, WindowMeasurement } from './measurement-types';
import { computeContinuity, percentilesUnsorted, summarizeDistances } from './measurement-statistics';
import { bearingDegrees, boxOf, indexedNearest, planeOfBox, prepareSlice, project, resamplePolyline, routeInPlane, type NearestFinder, type PreparedSlice, type RouteInPlane } from './measurement-windows';
import type { PlanarPolyline } from './nearest-point';
import type { LonLatPoint } from './road-network-source';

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

