// Plain geometric evidence for every corridor candidate against the stretch of
// route it was found near: distances both ways, coverage, continuity,
// orientation and heading agreement. Each (candidate, window) pair is measured
// in its own flat plane in metres.
import { runInSlices, runToEnd } from '../../foundation/event-loop-slices';
import { cumulativeDistancesMeters, type GeoPoint } from '../../foundation/geo';
import type { CandidateCorridorResult, CorridorCandidate, CorridorChunk } from '../corridor/candidate-corridor';
import { firstIndexAfter, sliceRouteGeometry, validateCorridorGeometry } from '../corridor/corridor-geometry';
import type { CandidateMeasurementOutcome, CandidateMeasurementResult, MeasurementConfig, MeasurementDiagnostics, WindowMeasurement } from './measurement-types';
import { FloatPool, freshLeases, type FloatLease, type FloatLeases } from './float-arena';
import { indexedNearest, measurementWindowsFromChunks, prepareSlice, type NearestFinder, type PreparedSlice } from './measurement-windows';
import type { LonLatPoint } from '../network-source/road-network-source';
import { sortSmall } from './small-sort';
import type { StageIssue, StageStatus, ValidationResult } from '../stage-types';
import { measureWindow } from './window-measurement';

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
/** Metres from the slice's start at each point of `sliceRouteGeometry`'s slice, read off the route's own lengths. */
function sliceRouteMeters(cumulative: readonly number[], start: number, end: number): number[] {
  const meters = [0];
  for (let index = firstIndexAfter(cumulative, start); index < cumulative.length && (cumulative[index] as number) < end; index += 1) meters.push((cumulative[index] as number) - start);
  meters.push(end - start);
  return meters;
}

function componentsOf(candidate: CorridorCandidate): LonLatPoint[][] {
  const geometry = candidate.sourceSegment.geometry;
  return geometry.type === 'LineString' ? [geometry.coordinates] : geometry.coordinates;
}


/** The route slices of the windows measured so far, by window, with their geometry checks. */
interface CandidateOutcome {
  result: CandidateMeasurementOutcome;
  attempted: number;
  failed: number;
}

type WindowSlices = Map<string, { startMeters: number; prepared: PreparedSlice; check: ValidationResult; arrays: FloatLease }>;

/**
 * Candidates come in the order of their first chunk, so no later one asks for a window
 * starting before this candidate's first: those slices go. Kept for the whole route,
 * they made the collector's work, and so the cost per kilometre, grow with the route.
 * (A candidate out of that order only has its slice prepared again.)
 */
function dropSlicesBefore(windowSlices: WindowSlices, startMeters: number | undefined): void {
  if (startMeters === undefined) return;
  for (const [key, entry] of windowSlices) {
    if (entry.startMeters >= startMeters) continue;
    windowSlices.delete(key);
    // Nothing read from the slice's plane outlives the window's measurement: its results are copies.
    entry.arrays.release();
  }
}

export class CandidateGeometryMeasurer {
  constructor(
    private readonly config: MeasurementConfig,
    private readonly finder: NearestFinder = indexedNearest,
    /** Where each measurement's slices get their planes' arrays. */
    private readonly sliceArrays: () => FloatLeases = () => new FloatPool(),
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
      diagnostics: this.diagnostics([], 0, 0, 0, corridor.status, [issue]),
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
        diagnostics: this.diagnostics([], 0, 0, 0, corridor.status, [
          { code: 'no-candidates', severity: 'info', message: 'WP3 candidate corridor result contains zero candidates; nothing to measure (successful-empty).' },
        ]),
      };
    }
    // The corridor's own metres along these points, where it kept them (the same sums).
    const cumulative = corridor.routeMeters?.length === points.length ? corridor.routeMeters : cumulativeDistancesMeters(points);
    const total = cumulative[cumulative.length - 1] ?? 0;
    const chunksByIndex = new Map(corridor.chunks.map((chunk) => [chunk.index, chunk]));
    let attempted = 0;
    let measured = 0;
    let failedWindows = 0;
    const outcomes: CandidateMeasurementOutcome[] = [];
    // Candidates found in the same chunks share their windows: each is sliced and checked once.
    const windowSlices: WindowSlices = new Map();
    // Their planes' arrays live as long as their slice: a few buffers handed round, not hundreds.
    const sliceArrays = this.sliceArrays();
    for (const candidate of corridor.candidates) {
      const outcome = yield* this.measureCandidateSteps(candidate, points, cumulative, total, chunksByIndex, windowSlices, sliceArrays);
      attempted += outcome.attempted;
      measured += outcome.result.measurements.length;
      failedWindows += outcome.failed;
      outcomes.push(outcome.result);
      yield;
    }
    const failedCount = outcomes.filter((outcome) => outcome.status === 'failed').length;
    const status: StageStatus = failedCount === outcomes.length ? 'failed' : failedCount > 0 || corridor.status === 'partial' ? 'partial' : 'complete';
    return {
      status,
      candidateOutcomes: outcomes,
      diagnostics: this.diagnostics(outcomes, attempted, measured, failedWindows, corridor.status, outcomes.flatMap((outcome) => outcome.issues)),
    };
  }

  private diagnostics(
    outcomes: CandidateMeasurementOutcome[],
    attempted: number,
    measured: number,
    failedWindows: number,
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
      // A window can give several stretches, so the failures are counted, not derived.
      failedMeasurementCount: failedWindows,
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
  ): CandidateOutcome {
    return runToEnd(this.measureCandidateSteps(candidate, points, cumulative, total, chunksByIndex, windowSlices, freshLeases));
  }

  /** One candidate, a step per window. */
  *measureCandidateSteps(
    candidate: CorridorCandidate,
    points: readonly GeoPoint[],
    cumulative: readonly number[],
    total: number,
    chunksByIndex: ReadonlyMap<number, CorridorChunk>,
    windowSlices: WindowSlices,
    sliceArrays: FloatLeases,
  ): Generator<void, CandidateOutcome> {
    const sourceId = candidate.sourceSegment.sourceId;
    const components = componentsOf(candidate);
    const issues: StageIssue[] = [];
    for (let index = 0; index < components.length; index += 1) {
      const check = validateCorridorGeometry(components[index] as LonLatPoint[]);
      if (!check.valid) {
        issues.push({
          code: `candidate-geometry-${check.error.code}`,
          severity: 'error',
          message: `Candidate ${sourceId} component ${index} has invalid geometry: ${check.error.message}`,
          sourceId,
        });
        return { result: { sourceId, status: 'failed', measurements: [], issues }, attempted: 0, failed: 0 };
      }
    }
    const windows = measurementWindowsFromChunks(candidate.discoveredInChunks, chunksByIndex, this.config.measurementWindowPaddingMeters, total);
    const measurements: WindowMeasurement[] = [];
    let failed = 0;
    dropSlicesBefore(windowSlices, windows[0]?.startMeters);
    for (const window of windows) {
      const key = `${window.startMeters}:${window.endMeters}`;
      let known = windowSlices.get(key);
      if (!known) {
        const slice = sliceRouteGeometry(points, cumulative, window.startMeters, window.endMeters, true);
        const arrays = sliceArrays.lease();
        const prepared = prepareSlice(slice, arrays.take);
        prepared.routeMeters = sliceRouteMeters(cumulative, window.startMeters, window.endMeters);
        known = { startMeters: window.startMeters, prepared, check: validateCorridorGeometry(slice), arrays };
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
        failed += 1;
        continue;
      }
      measurements.push(...measureWindow(sourceId, prepared, components, window, this.config, this.finder));
      yield;
    }
    sortSmall(measurements, (a, b) => a.routeWindowStartMeters - b.routeWindowStartMeters);
    return { result: { sourceId, status: measurements.length > 0 ? 'complete' : 'failed', measurements, issues }, attempted: windows.length, failed };
  }
}
