// Scores every measured window from its geometric evidence: five components
// between 0 and 1, a weighted total and a band. Malformed evidence makes a
// window unscorable rather than scored.
import { runInSlices, runToEnd } from '../../foundation/event-loop-slices';
import type { CandidateMeasurementResult, DistanceSummary, RouteSampleFit, WindowMeasurement } from '../measurement/measurement-types';
import type { StageIssue, StageStatus, ValidationResult } from '../stage-types';

export interface ScoreCurve {
  fullScoreAtOrBelow: number;
  zeroScoreAtOrAbove: number;
}

export type ScoreClassification = 'strong' | 'possible' | 'weak' | 'rejected';

export interface CandidateScoreWeights {
  distance: number;
  coverage: number;
  continuity: number;
  orientation: number;
  heading: number;
}

export interface StatisticWeights {
  mean: number;
  p95: number;
}

export interface ClassificationThresholds {
  strongAtOrAbove: number;
  possibleAtOrAbove: number;
  weakAtOrAbove: number;
}

export interface CandidateScoringConfig {
  weights: CandidateScoreWeights;
  distanceCurve: ScoreCurve;
  distanceStatisticWeights: StatisticWeights;
  headingCurve: ScoreCurve;
  headingStatisticWeights: StatisticWeights;
  continuity: { fragmentationPenaltyPerExtraRun: number };
  classificationThresholds: ClassificationThresholds;
}

export interface WindowScore {
  sourceId: string;
  routeWindowStartMeters: number;
  routeWindowEndMeters: number;
  totalScore: number;
  components: CandidateScoreWeights;
  classification: ScoreClassification;
  /** The measurement's route samples and their distances, where it gave them. */
  routeSampleFit?: RouteSampleFit;
}

export type ScoredWindow =
  | { sourceId: string; routeWindowStartMeters: number; routeWindowEndMeters: number; status: 'scored'; score: WindowScore; issues: StageIssue[] }
  | { sourceId: string; routeWindowStartMeters: number; routeWindowEndMeters: number; status: 'unscorable'; issues: StageIssue[] };

export interface CandidateScoreOutcome {
  sourceId: string;
  status: 'complete' | 'partial' | 'unscorable';
  windows: ScoredWindow[];
  issues: StageIssue[];
}

export interface ScoringDiagnostics {
  upstreamMeasurementStatus: StageStatus;
  candidateCount: number;
  completeCandidateCount: number;
  partialCandidateCount: number;
  unscorableCandidateCount: number;
  windowCount: number;
  scoredWindowCount: number;
  unscorableWindowCount: number;
  strongCount: number;
  possibleCount: number;
  weakCount: number;
  rejectedCount: number;
  issues: StageIssue[];
}

export interface CandidateScoringResult {
  status: StageStatus;
  candidateOutcomes: CandidateScoreOutcome[];
  diagnostics: ScoringDiagnostics;
}

const unit = (value: number): number => (value <= 0 ? 0 : value >= 1 ? 1 : value);

export function scoreFromCurve(value: number, curve: ScoreCurve): number {
  if (value <= curve.fullScoreAtOrBelow) return 1;
  if (value >= curve.zeroScoreAtOrAbove) return 0;
  return unit(1 - (value - curve.fullScoreAtOrBelow) / (curve.zeroScoreAtOrAbove - curve.fullScoreAtOrBelow));
}

export function harmonicMean(a: number, b: number): number {
  if (a <= 0 || b <= 0) return 0;
  return unit((2 * a * b) / (a + b));
}

export function weightedAverage(values: readonly number[], weights: readonly number[]): number {
  let weightSum = 0;
  let sum = 0;
  values.forEach((value, index) => {
    const weight = weights[index] ?? 0;
    weightSum += weight;
    sum += value * weight;
  });
  return weightSum <= 0 ? 0 : unit(sum / weightSum);
}

/** `weightedAverage` of three values without building lists (same arithmetic, same result). */
export function weightedAverage3(v0: number, v1: number, v2: number, w0: number, w1: number, w2: number): number {
  const weightSum = w0 + w1 + w2;
  const sum = v0 * w0 + v1 * w1 + v2 * w2;
  return weightSum <= 0 ? 0 : unit(sum / weightSum);
}

export function classifyScore(total: number, thresholds: ClassificationThresholds): ScoreClassification {
  if (total >= thresholds.strongAtOrAbove) return 'strong';
  if (total >= thresholds.possibleAtOrAbove) return 'possible';
  if (total >= thresholds.weakAtOrAbove) return 'weak';
  return 'rejected';
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const nonNegative = (value: unknown): boolean => finite(value) && value >= 0;
const inUnit = (value: unknown): boolean => finite(value) && value >= 0 && value <= 1;

function statisticWeightsValid(weights: StatisticWeights): boolean {
  return nonNegative(weights?.mean) && nonNegative(weights?.p95) && weights.mean + weights.p95 > 0;
}

function curveValid(curve: ScoreCurve): boolean {
  return finite(curve?.fullScoreAtOrBelow) && finite(curve?.zeroScoreAtOrAbove) && curve.zeroScoreAtOrAbove > curve.fullScoreAtOrBelow;
}

export function validateCandidateScoringConfig(config: CandidateScoringConfig): ValidationResult {
  const error = (code: string, message: string): ValidationResult => ({ valid: false, error: { code, message } });
  const weights = config.weights ?? ({} as CandidateScoreWeights);
  const weightValues = [weights.distance, weights.coverage, weights.continuity, weights.orientation, weights.heading];
  if (!weightValues.every(nonNegative)) return error('invalid-score-weights', 'All CandidateScoreWeights values must be finite and >= 0.');
  if (!(weightValues.reduce((sum, value) => sum + value, 0) > 0)) return error('zero-total-score-weight', 'CandidateScoreWeights must sum to a value > 0.');
  if (!statisticWeightsValid(config.distanceStatisticWeights)) {
    return error('invalid-distance-statistic-weights', 'distanceStatisticWeights.mean/p95 must be finite, >= 0, and sum to a value > 0.');
  }
  if (!statisticWeightsValid(config.headingStatisticWeights)) {
    return error('invalid-heading-statistic-weights', 'headingStatisticWeights.mean/p95 must be finite, >= 0, and sum to a value > 0.');
  }
  if (!curveValid(config.distanceCurve)) return error('invalid-distance-curve', 'distanceCurve must have finite bounds with zeroScoreAtOrAbove > fullScoreAtOrBelow.');
  if (!curveValid(config.headingCurve)) return error('invalid-heading-curve', 'headingCurve must have finite bounds with zeroScoreAtOrAbove > fullScoreAtOrBelow.');
  if (!nonNegative(config.continuity?.fragmentationPenaltyPerExtraRun)) {
    return error('invalid-fragmentation-penalty', 'continuity.fragmentationPenaltyPerExtraRun must be finite and >= 0.');
  }
  const t = config.classificationThresholds ?? ({} as ClassificationThresholds);
  if (
    !inUnit(t.strongAtOrAbove) ||
    !inUnit(t.possibleAtOrAbove) ||
    !inUnit(t.weakAtOrAbove) ||
    !(t.strongAtOrAbove > t.possibleAtOrAbove && t.possibleAtOrAbove > t.weakAtOrAbove)
  ) {
    return error(
      'invalid-classification-thresholds',
      'classificationThresholds must be finite, within 0..1, and strongAtOrAbove > possibleAtOrAbove > weakAtOrAbove.',
    );
  }
  return { valid: true };
}

type Direction = 'route-to-candidate' | 'candidate-to-route';

/** Notes one fault of the window's evidence. */
type AddFault = (code: string, message: string) => void;

/** Every fault of a window's evidence, in the fixed order. */
function evidenceIssues(measurement: WindowMeasurement): StageIssue[] {
  const { sourceId, routeWindowStartMeters, routeWindowEndMeters } = measurement;
  const issues: StageIssue[] = [];
  const add: AddFault = (code, message) => {
    issues.push({ code, severity: 'error', message, sourceId, routeWindowStartMeters, routeWindowEndMeters });
  };
  distanceFaults('route-to-candidate', measurement.routeToCandidateDistance, sourceId, add);
  distanceFaults('candidate-to-route', measurement.candidateToRouteDistance, sourceId, add);
  coverageAndContinuityFaults(measurement, add);
  orientationFaults(measurement.orientation, sourceId, add);
  headingFaults(measurement.heading, sourceId, add);
  return issues;
}

function distanceFaults(direction: Direction, summary: DistanceSummary, sourceId: string, add: AddFault): void {
  if (!(summary?.sampleCount > 0)) {
    add(`distance-${direction}-zero-sample-count`, `Distance evidence (${direction}) for candidate ${sourceId} has zero samples.`);
    return;
  }
  if (!nonNegative(summary.meanMeters)) {
    add(`distance-${direction}-invalid-mean`, `Distance evidence (${direction}) for candidate ${sourceId} has an invalid meanMeters (${summary.meanMeters}).`);
  }
  if (!nonNegative(summary.p95Meters)) {
    add(`distance-${direction}-invalid-p95`, `Distance evidence (${direction}) for candidate ${sourceId} has an invalid p95Meters (${summary.p95Meters}).`);
  }
}

interface EvidenceRule<K extends string> {
  code: string;
  field: K;
  valid: (value: unknown) => boolean;
}

// The rules once for every window, in their fixed order: built again for each of a long
// route's thousands of windows, their lists were much of the scoring's first, unoptimised run.
const COVERAGE_RULES: ReadonlyArray<EvidenceRule<keyof WindowMeasurement['coverage']>> = [
  { code: 'coverage-invalid-route-ratio', field: 'routeCoverageRatio', valid: inUnit },
  { code: 'coverage-invalid-candidate-ratio', field: 'candidateCoverageRatio', valid: inUnit },
  { code: 'coverage-invalid-route-covered-meters', field: 'routeCoveredMeters', valid: nonNegative },
  { code: 'coverage-invalid-candidate-covered-meters', field: 'candidateCoveredMeters', valid: nonNegative },
];
const CONTINUITY_RULES: ReadonlyArray<EvidenceRule<keyof WindowMeasurement['continuity']>> = [
  { code: 'continuity-invalid-run-count', field: 'coveredRunCount', valid: (value) => nonNegative(value) && Number.isInteger(value) },
  { code: 'continuity-invalid-run-length', field: 'longestCoveredRunMeters', valid: nonNegative },
  { code: 'continuity-invalid-run-ratio', field: 'longestCoveredRunRatio', valid: inUnit },
];

function coverageAndContinuityFaults(measurement: WindowMeasurement, add: AddFault): void {
  const sourceId = measurement.sourceId;
  const coverage = measurement.coverage as Partial<WindowMeasurement['coverage']> | undefined;
  for (let index = 0; index < COVERAGE_RULES.length; index += 1) {
    const { code, field, valid } = COVERAGE_RULES[index] as EvidenceRule<keyof WindowMeasurement['coverage']>;
    const value = coverage?.[field];
    if (!valid(value)) add(code, `Coverage evidence for candidate ${sourceId} has an invalid ${field} (${String(value)}).`);
  }
  const continuity = measurement.continuity as Partial<WindowMeasurement['continuity']> | undefined;
  for (let index = 0; index < CONTINUITY_RULES.length; index += 1) {
    const { code, field, valid } = CONTINUITY_RULES[index] as EvidenceRule<keyof WindowMeasurement['continuity']>;
    const value = continuity?.[field];
    if (!valid(value)) add(code, `Continuity evidence for candidate ${sourceId} has an invalid ${field} (${String(value)}).`);
  }
}

const ORIENTATIONS: readonly unknown[] = ['same', 'reverse', 'ambiguous'];

function orientationFaults(orientation: WindowMeasurement['orientation'], sourceId: string, add: AddFault): void {
  if (!inUnit(orientation?.sameDirectionRatio)) {
    add('orientation-invalid-same-ratio', `Orientation evidence for candidate ${sourceId} has an invalid sameDirectionRatio (${String(orientation?.sameDirectionRatio)}).`);
  }
  if (!inUnit(orientation?.reverseDirectionRatio)) {
    add(
      'orientation-invalid-reverse-ratio',
      `Orientation evidence for candidate ${sourceId} has an invalid reverseDirectionRatio (${String(orientation?.reverseDirectionRatio)}).`,
    );
  }
  if (!ORIENTATIONS.includes(orientation?.orientation)) {
    add('orientation-invalid-enum', `Orientation evidence for candidate ${sourceId} has an invalid orientation enum value (${String(orientation?.orientation)}).`);
  }
}

const degrees = (value: unknown): boolean => finite(value) && value >= 0 && value <= 180;

function headingFaults(heading: WindowMeasurement['heading'], sourceId: string, add: AddFault): void {
  if (!(heading?.sampleCount > 0)) {
    add('heading-zero-sample-count', `Heading evidence for candidate ${sourceId} has zero samples.`);
    return;
  }
  if (!degrees(heading.meanDegrees)) add('heading-invalid-mean', `Heading evidence for candidate ${sourceId} has an invalid meanDegrees (${heading.meanDegrees}).`);
  if (!degrees(heading.p95Degrees)) add('heading-invalid-p95', `Heading evidence for candidate ${sourceId} has an invalid p95Degrees (${heading.p95Degrees}).`);
}

export class CandidateScorer {
  constructor(private readonly config: CandidateScoringConfig) {}

  scoreWindow(measurement: WindowMeasurement): ScoredWindow {
    const { sourceId, routeWindowStartMeters, routeWindowEndMeters } = measurement;
    const issues = evidenceIssues(measurement);
    if (issues.length > 0) return { sourceId, routeWindowStartMeters, routeWindowEndMeters, status: 'unscorable', issues };
    const c = this.config;
    const distanceOf = (summary: DistanceSummary): number =>
      weightedAverage(
        [scoreFromCurve(summary.meanMeters, c.distanceCurve), scoreFromCurve(summary.p95Meters, c.distanceCurve)],
        [c.distanceStatisticWeights.mean, c.distanceStatisticWeights.p95],
      );
    const components: CandidateScoreWeights = {
      distance: harmonicMean(distanceOf(measurement.routeToCandidateDistance), distanceOf(measurement.candidateToRouteDistance)),
      coverage: harmonicMean(measurement.coverage.routeCoverageRatio, measurement.coverage.candidateCoverageRatio),
      continuity: unit(
        measurement.continuity.longestCoveredRunRatio - Math.max(0, measurement.continuity.coveredRunCount - 1) * c.continuity.fragmentationPenaltyPerExtraRun,
      ),
      orientation: unit(Math.max(measurement.orientation.sameDirectionRatio, measurement.orientation.reverseDirectionRatio)),
      heading: weightedAverage(
        [scoreFromCurve(measurement.heading.meanDegrees, c.headingCurve), scoreFromCurve(measurement.heading.p95Degrees, c.headingCurve)],
        [c.headingStatisticWeights.mean, c.headingStatisticWeights.p95],
      ),
    };
    const totalScore = weightedAverage(
      [components.distance, components.coverage, components.continuity, components.orientation, components.heading],
      [c.weights.distance, c.weights.coverage, c.weights.continuity, c.weights.orientation, c.weights.heading],
    );
    return {
      sourceId,
      routeWindowStartMeters,
      routeWindowEndMeters,
      status: 'scored',
      score: {
        sourceId,
        routeWindowStartMeters,
        routeWindowEndMeters,
        totalScore,
        components,
        classification: classifyScore(totalScore, c.classificationThresholds),
        routeSampleFit: measurement.routeSampleFit,
      },
      issues: [],
    };
  }

  score(measurement: CandidateMeasurementResult): CandidateScoringResult {
    return runToEnd(this.scoreSteps(measurement));
  }

  /** The same scoring, giving the event loop a turn between candidates every `sliceMs`. */
  scoreInSlices(measurement: CandidateMeasurementResult, sliceMs?: number): Promise<CandidateScoringResult> {
    return runInSlices(this.scoreSteps(measurement), sliceMs);
  }

  /** The scoring, one step per candidate. */
  *scoreSteps(measurement: CandidateMeasurementResult): Generator<void, CandidateScoringResult> {
    const upstream = measurement.status;
    const result = (status: StageStatus, outcomes: CandidateScoreOutcome[], issues: StageIssue[]): CandidateScoringResult => {
      const windows = outcomes.flatMap((outcome) => outcome.windows);
      const scored = windows.flatMap((window) => (window.status === 'scored' ? [window.score] : []));
      const band = (name: ScoreClassification) => scored.filter((score) => score.classification === name).length;
      return {
        status,
        candidateOutcomes: outcomes,
        diagnostics: {
          upstreamMeasurementStatus: upstream,
          candidateCount: outcomes.length,
          completeCandidateCount: outcomes.filter((outcome) => outcome.status === 'complete').length,
          partialCandidateCount: outcomes.filter((outcome) => outcome.status === 'partial').length,
          unscorableCandidateCount: outcomes.filter((outcome) => outcome.status === 'unscorable').length,
          windowCount: windows.length,
          scoredWindowCount: scored.length,
          unscorableWindowCount: windows.length - scored.length,
          strongCount: band('strong'),
          possibleCount: band('possible'),
          weakCount: band('weak'),
          rejectedCount: band('rejected'),
          issues,
        },
      };
    };
    const check = validateCandidateScoringConfig(this.config);
    if (!check.valid) return result('failed', [], [{ code: check.error.code, severity: 'error', message: check.error.message }]);
    if (upstream === 'failed') {
      return result('failed', [], [
        { code: 'upstream-measurement-failed', severity: 'error', message: "WP4 geometry measurement result status is 'failed'; no candidates can be scored." },
      ]);
    }
    if (measurement.candidateOutcomes.length === 0) {
      return result(upstream === 'complete' ? 'complete' : 'partial', [], [
        { code: 'no-candidates', severity: 'info', message: 'WP4 geometry measurement result contains zero candidates; nothing to score (successful-empty).' },
      ]);
    }
    const outcomes: CandidateScoreOutcome[] = [];
    for (const candidate of measurement.candidateOutcomes) {
      outcomes.push(this.scoreCandidate(candidate));
      yield;
    }
    const scoredAny = outcomes.some((outcome) => outcome.windows.some((window) => window.status === 'scored'));
    const status: StageStatus = !scoredAny
      ? 'failed'
      : upstream === 'partial' || outcomes.some((outcome) => outcome.status !== 'complete')
        ? 'partial'
        : 'complete';
    return result(status, outcomes, outcomes.flatMap((outcome) => outcome.issues));
  }

  scoreCandidate(candidate: CandidateMeasurementResult['candidateOutcomes'][number]): CandidateScoreOutcome {
    if (candidate.status === 'failed') {
      return {
        sourceId: candidate.sourceId,
        status: 'unscorable',
        windows: [],
        issues: [
          {
            code: 'upstream-candidate-measurement-failed',
            severity: 'error',
            message: `WP4 measurement for candidate ${candidate.sourceId} failed; no windows are available to score.`,
            sourceId: candidate.sourceId,
          },
          ...candidate.issues,
        ],
      };
    }
    const windows = candidate.measurements.map((window) => this.scoreWindow(window));
    const scoredCount = windows.filter((window) => window.status === 'scored').length;
    return {
      sourceId: candidate.sourceId,
      status: scoredCount === windows.length && windows.length > 0 ? 'complete' : scoredCount > 0 ? 'partial' : 'unscorable',
      windows,
      issues: windows.flatMap((window) => window.issues),
    };
  }
}
