// The entry point of route matching: a journey route's road-section
// attributions, from the corridor through the partition, with positions on the
// route's own distance; and the one shared cache its consumers go through.
import { yieldToEventLoop } from '../../foundation/event-loop-slices';
import type { GeoPoint } from '../../foundation/geo';
import type { AttributionClassification, RoadSectionAttribution, RouteToMatch } from './road-section-attribution';
import { defaultLiveAttributionConfig, type AttributionPipelineConfig } from './attribution-config';
import { CandidateCorridorBuilder, type CandidateCorridorResult, type CorridorCandidate, type CorridorSource } from '../corridor/candidate-corridor';
import { CandidateScorer, type CandidateScoringResult, type WindowScore } from '../scoring/candidate-scoring';
import { CandidateGeometryMeasurer } from '../measurement/geometry-measurement';
import type { CandidateMeasurementResult, WindowMeasurement } from '../measurement/measurement-types';
import { RoutePartitionNormalizer, type PartitionClassification, type RoutePartition } from '../partition/partition-normalizer';
import { ArcGisRoadSegmentSource, RoadGeometryTransport } from '../network-source/road-network-source';
import { SequenceResolver } from '../sequence/sequence-resolver';
import type { DomainIdentityLookup, SequenceResolverResult } from '../sequence/sequence-types';
import type { StageStatus } from '../stage-types';

export interface RoadSectionAttributionResult {
  status: StageStatus;
  attributions: RoadSectionAttribution[];
  /** The corridor's candidates; absent (not empty) on a failed result. */
  candidates?: CorridorCandidate[];
}

export interface RoadSectionAttributionResolver {
  resolve(route: RouteToMatch, signal?: AbortSignal): Promise<RoadSectionAttributionResult>;
}

const CLASSIFICATION: Readonly<Record<PartitionClassification, AttributionClassification>> = {
  'matched-domain': 'matched',
  'unresolved-domain': 'unresolved',
  unmatched: 'unmatched',
};

export function partitionToAttributions(partition: RoutePartition): RoadSectionAttribution[] {
  return partition.intervals.map((interval) => ({
    routeStartMeters: interval.routeStartMeters,
    routeEndMeters: interval.routeEndMeters,
    roadNumber: interval.roadNumber,
    roadSection: interval.roadSection,
    classification: CLASSIFICATION[interval.classification],
    sourceSegmentIds: [...interval.sourceSegmentIds],
  }));
}

export function buildDomainIdentityLookup(candidates: readonly CorridorCandidate[]): DomainIdentityLookup {
  const byId = new Map(candidates.map((candidate) => [candidate.sourceSegment.sourceId, candidate.sourceSegment]));
  return (sourceId) => {
    const segment = byId.get(sourceId);
    return segment ? { roadNumber: segment.nrvegur, roadSection: segment.nrkafli } : { roadNumber: null, roadSection: null };
  };
}

/** Metres on the route's own scale; a boundary at D lands exactly on the total. */
export function rescaleToRoute(meters: number, matchingDistance: number, totalDistance: number): number {
  if (meters === matchingDistance) return totalDistance;
  const factor = matchingDistance === 0 ? 1 : totalDistance / matchingDistance;
  return Math.min(totalDistance, Math.max(0, meters * factor));
}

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
async function logScoring(corridor: CandidateCorridorResult, measurement: CandidateMeasurementResult, scoring: CandidateScoringResult, config: AttributionPipelineConfig): Promise<void> {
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

function logSequence(result: SequenceResolverResult): void {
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

function logPartition(partition: RoutePartition): void {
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

export interface LiveResolverOptions {
  geometrySource?: CorridorSource;
  config?: AttributionPipelineConfig;
  concurrency?: number;
}

export class LiveRoadSectionAttributionResolver implements RoadSectionAttributionResolver {
  readonly geometrySource: CorridorSource;
  readonly config: AttributionPipelineConfig;
  readonly concurrency: number;

  constructor(options: LiveResolverOptions = {}) {
    this.geometrySource = options.geometrySource ?? new ArcGisRoadSegmentSource(new RoadGeometryTransport());
    this.config = options.config ?? defaultLiveAttributionConfig;
    this.concurrency = options.concurrency ?? 4;
  }

  async resolve(route: RouteToMatch, signal?: AbortSignal): Promise<RoadSectionAttributionResult> {
    const failed: RoadSectionAttributionResult = { status: 'failed', attributions: [] };
    const points: GeoPoint[] = Array.isArray(route?.geometry?.points) ? route.geometry.points : [];
    const total = route?.totalDistanceMeters;
    if (points.length < 2 || typeof total !== 'number' || !Number.isFinite(total) || !(total > 0)) return failed;

    const corridorOptions = { source: this.geometrySource, config: this.config.corridor, concurrency: this.concurrency, ...(signal ? { signal } : {}) };
    const corridor = await new CandidateCorridorBuilder(corridorOptions).computeCorridor(points);
    if (corridor.status === 'failed') return failed;
    const distance = corridor.routeDistanceMeters;

    // The matching runs in slices between turns of the event loop, so a long route never
    // freezes the page; each stage starts on a turn of its own, so the end of one stage's
    // last slice and the start of the next never add up to one block.
    await yieldToEventLoop();
    const measurement = await new CandidateGeometryMeasurer(this.config.measurement).measureInSlices(points, corridor);
    await yieldToEventLoop();
    const scoring = await new CandidateScorer(this.config.scoring).scoreInSlices(measurement);
    await yieldToEventLoop();
    await logScoring(corridor, measurement, scoring, this.config);
    await yieldToEventLoop();
    const sequence = await new SequenceResolver(this.config.sequenceResolver).resolveInSlices({
      routeDistanceMeters: distance,
      scoring,
      domainIdentityLookup: buildDomainIdentityLookup(corridor.candidates),
    });
    logSequence(sequence);
    await yieldToEventLoop();
    const partition = await new RoutePartitionNormalizer(this.config.normalization).normalizeInSlices({ routeDistanceMeters: distance, sequenceResolverResult: sequence });
    logPartition(partition);
    await yieldToEventLoop();

    const status: StageStatus = partition.status === 'failed' ? 'failed' : partition.status === 'partial' || corridor.status === 'partial' ? 'partial' : 'complete';
    if (status === 'failed') return failed;
    // Each shared boundary is rescaled once, so neighbours still meet exactly.
    const attributions = partitionToAttributions(partition).map((attribution) => ({
      ...attribution,
      routeStartMeters: rescaleToRoute(attribution.routeStartMeters, distance, total),
      routeEndMeters: rescaleToRoute(attribution.routeEndMeters, distance, total),
    }));
    return { status, attributions, candidates: corridor.candidates };
  }
}

interface CacheEntry {
  routeId: string;
  points: Array<[number, number]>;
  totalDistanceMeters: number;
  promise: Promise<RoadSectionAttributionResult>;
  /** Route objects the promise was handed to. */
  handedTo: WeakSet<RouteToMatch>;
  usable: boolean | null;
}

function sameRoute(entry: CacheEntry, route: RouteToMatch): boolean {
  const points = route.geometry?.points ?? [];
  if (entry.routeId !== route.id || entry.totalDistanceMeters !== route.totalDistanceMeters || entry.points.length !== points.length) return false;
  return points.every((point, index) => {
    const [latitude, longitude] = entry.points[index] as [number, number];
    return Object.is(point.latitude, latitude) && Object.is(point.longitude, longitude);
  });
}

/**
 * One entry, keyed by the route id and the route itself (its points and total),
 * so a resubmission whose routing answer changed runs again. A complete or
 * partial answer is shared by every caller of the same route; a failed or
 * rejected one only by callers it was already handed to.
 */
export class CachedRoadSectionAttributionResolver implements RoadSectionAttributionResolver {
  private entry: CacheEntry | null = null;

  constructor(readonly resolver: RoadSectionAttributionResolver = new LiveRoadSectionAttributionResolver()) {}

  get cachedRouteId(): string | null {
    return this.entry?.routeId ?? null;
  }

  resolve(route: RouteToMatch, signal?: AbortSignal): Promise<RoadSectionAttributionResult> {
    const entry = this.entry;
    if (entry && sameRoute(entry, route)) {
      if (entry.handedTo.has(route)) return entry.promise;
      if (entry.usable !== false) {
        entry.handedTo.add(route);
        return entry.promise;
      }
    }
    const promise = this.resolver.resolve(route, signal);
    const fresh: CacheEntry = {
      routeId: route.id,
      points: (route.geometry?.points ?? []).map((point) => [point.latitude, point.longitude]),
      totalDistanceMeters: route.totalDistanceMeters,
      promise,
      handedTo: new WeakSet([route]),
      usable: null,
    };
    this.entry = fresh;
    promise.then(
      (result) => {
        fresh.usable = result.status !== 'failed';
      },
      () => {
        fresh.usable = false;
      },
    );
    return promise;
  }
}
