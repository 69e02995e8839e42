// The matching's log entries after scoring, sequence resolution and
// normalisation, and the small statistics they are built from.
import type { AttributionPipelineConfig } from './attribution-config';
import type { CandidateCorridorResult } from '../corridor/candidate-corridor';
import type { CandidateMeasurementResult, WindowMeasurement } from '../measurement/measurement-types';
import type { RoutePartition } from '../partition/partition-normalizer';
import type { CandidateScoringResult, WindowScore } from '../scoring/candidate-scoring';
import type { SequenceResolverResult } from '../sequence/sequence-types';
import { yieldToEventLoop } from '../../foundation/event-loop-slices';

export interface ValueSummary {
  count: number;
  min: number | null;
  mean: number | null;
  max: number | null;
}

export function summarizeValues(values: readonly number[]): ValueSummary {
  const finite = values.filter((value) => Number.isFinite(value));
  if (finite.length === 0) return { count: 0, min: null, mean: null, max: null };
  return { count: finite.length, min: Math.min(...finite), mean: finite.reduce((sum, value) => sum + value, 0) / finite.length, max: Math.max(...finite) };
}

function summaryOf(scores: readonly WindowScore[]) {
  const pick = (read: (score: WindowScore) => number) => summarizeValues(scores.map(read));
  return {
    count: scores.length,
    totalScore: pick((score) => score.totalScore),
    distance: pick((score) => score.components.distance),
    coverage: pick((score) => score.components.coverage),
    continuity: pick((score) => score.components.continuity),
    orientation: pick((score) => score.components.orientation),
    heading: pick((score) => score.components.heading),
  };
}

export function buildScoreDistribution(scores: readonly WindowScore[]) {
  const band = (name: WindowScore['classification']) => summaryOf(scores.filter((score) => score.classification === name));
  return { all: summaryOf(scores), byClassification: { strong: band('strong'), possible: band('possible'), weak: band('weak'), rejected: band('rejected') } };
}

/** Kilometres or percent to one decimal, as numbers. */
const oneDecimal = (value: number): number => Number(value.toFixed(1));
const km = (meters: number): number => oneDecimal(meters / 1000);
const percent = (ratio: number): number => oneDecimal(ratio * 100);

function scoredWindows(scoring: CandidateScoringResult): WindowScore[] {
  return scoring.candidateOutcomes.flatMap((outcome) => outcome.windows.flatMap((window) => (window.status === 'scored' ? [window.score] : [])));
}

/** The ten best by total score, ties in input order: what a stable sort's first ten are, without sorting them all. */
export function topScores(scores: readonly WindowScore[], count = 10): WindowScore[] {
  const top: WindowScore[] = [];
  for (const score of scores) {
    if (top.length === count && !(score.totalScore > (top[count - 1] as WindowScore).totalScore)) continue;
    let at = top.length;
    while (at > 0 && (top[at - 1] as WindowScore).totalScore < score.totalScore) at -= 1;
    top.splice(at, 0, score);
    if (top.length > count) top.pop();
  }
  return top;
}

/** The scoring's log entries, each after a turn of the event loop: they read every window. */
export async function logScoring(corridor: CandidateCorridorResult, measurement: CandidateMeasurementResult, scoring: CandidateScoringResult, config: AttributionPipelineConfig): Promise<void> {
  const d = scoring.diagnostics;
  console.info('[Journey CandidateScoring]', {
    corridorStatus: corridor.status,
    corridorCandidateCount: corridor.candidates.length,
    measurementStatus: measurement.status,
    scoringStatus: scoring.status,
    candidateCount: d.candidateCount,
    completeCandidateCount: d.completeCandidateCount,
    partialCandidateCount: d.partialCandidateCount,
    unscorableCandidateCount: d.unscorableCandidateCount,
    windowCount: d.windowCount,
    scoredWindowCount: d.scoredWindowCount,
    unscorableWindowCount: d.unscorableWindowCount,
    strongCount: d.strongCount,
    possibleCount: d.possibleCount,
    weakCount: d.weakCount,
    rejectedCount: d.rejectedCount,
    scoringThresholds: config.scoring.classificationThresholds,
    issues: d.issues,
  });
  await yieldToEventLoop();
  const scores = scoredWindows(scoring);
  console.info('[Journey CandidateScoreDistribution]', buildScoreDistribution(scores));
  await yieldToEventLoop();
  const candidates = new Map(corridor.candidates.map((candidate) => [candidate.sourceSegment.sourceId, candidate]));
  const top = topScores(scores);
  console.info(
    '[Journey TopCandidateScores]',
    top.map((score, index) => {
      const candidate = candidates.get(score.sourceId);
      return {
        rank: index + 1,
        sourceId: score.sourceId,
        roadNumber: candidate?.sourceSegment.nrvegur ?? null,
        roadSection: candidate?.sourceSegment.nrkafli ?? null,
        discoveredInChunks: candidate ? [...candidate.discoveredInChunks] : [],
        classification: score.classification,
        totalScore: score.totalScore,
        routeWindowStartKm: score.routeWindowStartMeters / 1000,
        routeWindowEndKm: score.routeWindowEndMeters / 1000,
        routeWindowKm: (score.routeWindowEndMeters - score.routeWindowStartMeters) / 1000,
        components: score.components,
      };
    }),
  );
  await yieldToEventLoop();
  const measurements = measurement.candidateOutcomes.flatMap((outcome) => outcome.measurements);
  const measured = (score: WindowScore): WindowMeasurement | undefined =>
    measurements.find(
      (entry) => entry.sourceId === score.sourceId && entry.routeWindowStartMeters === score.routeWindowStartMeters && entry.routeWindowEndMeters === score.routeWindowEndMeters,
    );
  console.info(
    '[Journey TopCandidateRawDistance]',
    top.map((score, index) => {
      const candidate = candidates.get(score.sourceId);
      const window = measured(score);
      return {
        rank: index + 1,
        sourceId: score.sourceId,
        roadNumber: candidate?.sourceSegment.nrvegur ?? null,
        roadSection: candidate?.sourceSegment.nrkafli ?? null,
        classification: score.classification,
        totalScore: score.totalScore,
        distanceScore: score.components.distance,
        routeWindowStartKm: score.routeWindowStartMeters / 1000,
        routeWindowEndKm: score.routeWindowEndMeters / 1000,
        routeToCandidateDistance: window?.routeToCandidateDistance ?? null,
        candidateToRouteDistance: window?.candidateToRouteDistance ?? null,
        distanceCurve: config.scoring.distanceCurve,
      };
    }),
  );
}

export function logSequence(result: SequenceResolverResult): void {
  const d = result.diagnostics;
  console.info('[Journey SequenceResolver]', {
    status: result.status,
    bestPathNodeCount: d.bestPathNodeCount,
    sourceDistinctPathCount: d.sourceDistinctPathCount,
    sourcePathCoverageKm: km(d.sourcePathCoverageMeters),
    sourcePathCoveragePercent: percent(d.sourcePathCoverageRatio),
    resolvedDomainCoverageKm: km(d.resolvedDomainCoverageMeters),
    resolvedDomainCoveragePercent: percent(d.resolvedDomainCoverageRatio),
    unresolvedDomainCoverageKm: km(d.unresolvedDomainCoverageMeters),
    totalGapKm: km(d.totalGapMeters),
    totalOverlapKm: km(d.totalOverlapMeters),
    totalBacktrackKm: km(d.totalBacktrackMeters),
    bestScore: result.scoreEvidence.bestScore,
    secondBestScore: result.scoreEvidence.secondBestScore,
    scoreMargin: result.scoreEvidence.scoreMargin,
    resolvedRoadSections: result.resolvedRoadSections,
    issues: d.issues,
  });
}

export function logPartition(partition: RoutePartition): void {
  const d = partition.diagnostics;
  console.info('[Journey WP7 Normalization]', {
    status: partition.status,
    inputSequenceResolverStatus: d.inputSequenceResolverStatus,
    inputNodeCount: d.inputNodeCount,
    normalizedIntervalCount: d.normalizedIntervalCount,
    matchedIntervalCount: d.matchedIntervalCount,
    unresolvedIntervalCount: d.unresolvedIntervalCount,
    unmatchedIntervalCount: d.unmatchedIntervalCount,
    conflictingIdentityCount: d.conflictingIdentityCount,
    boundaryNormalizationCount: d.boundaryNormalizationCount,
    routeKm: km(partition.routeDistanceMeters),
    matchedKm: km(partition.matchedDistanceMeters),
    unresolvedDomainKm: km(partition.unresolvedDomainDistanceMeters),
    unmatchedKm: km(partition.unmatchedDistanceMeters),
    geometryMatchedKm: km(partition.geometryMatchedDistanceMeters),
    domainCoveragePercent: percent(partition.domainCoverageRatio),
    geometryCoveragePercent: percent(partition.geometryCoverageRatio),
    unresolvedDomainPercent: percent(partition.unresolvedDomainRatio),
    unmatchedPercent: percent(partition.unmatchedRatio),
    intervals: partition.intervals.map((interval, index) => ({
      index,
      classification: interval.classification,
      routeStartKm: km(interval.routeStartMeters),
      routeEndKm: km(interval.routeEndMeters),
      lengthKm: km(interval.lengthMeters),
      roadNumber: interval.roadNumber,
      roadSection: interval.roadSection,
      sourceSegmentIds: interval.sourceSegmentIds,
    })),
    issues: d.issues,
  });
}
