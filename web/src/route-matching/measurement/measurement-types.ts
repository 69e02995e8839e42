// The records of the geometry measurement: its configuration, the evidence of
// one candidate against one stretch of route, and the stage's result.
import type { StageIssue, StageStatus } from '../stage-types';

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
  /** The stretch's route samples, each with its distance to the candidate: how near the candidate lies over any part of the stretch. */
  routeSampleFit?: RouteSampleFit;
}

export interface RouteSampleFit {
  /** Metres along the route, ascending. */
  meters: Float64Array;
  distances: Float64Array;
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
