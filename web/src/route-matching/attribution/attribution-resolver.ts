// The entry point of route matching: a journey route's road-section
// attributions, from the corridor through the partition, with positions on the
// route's own distance. The log entries are in attribution-diagnostics, the
// cache its consumers share in attribution-cache.
import { runInSlices, yieldToEventLoop } from '../../foundation/event-loop-slices';
import { cumulativeDistancesMeters, type GeoPoint } from '../../foundation/geo';
import type { AttributionClassification, RoadSectionAttribution, RouteToMatch } from './road-section-attribution';
import { defaultLiveAttributionConfig, type AttributionPipelineConfig } from './attribution-config';
import { CandidateCorridorBuilder, type CandidateCorridorResult, type CorridorCandidate, type CorridorSource } from '../corridor/candidate-corridor';
import { CandidateScorer } from '../scoring/candidate-scoring';
import { CandidateGeometryMeasurer } from '../measurement/geometry-measurement';
import { RoutePartitionNormalizer, type PartitionClassification, type RoutePartition } from '../partition/partition-normalizer';
import { ArcGisRoadSegmentSource, RoadGeometryTransport } from '../network-source/road-network-source';
import { logPartition, logScoring, logSequence } from './attribution-diagnostics';
import { SequenceResolver } from '../sequence/sequence-resolver';
import { bridgeSparseSteps } from '../sequence/step-bridges';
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

    // The caller's task goes on without the match: checking and cutting a long route
    // starts on a turn of its own, not inside the task that asked (a plan's own long task).
    await yieldToEventLoop();
    const corridorOptions = { source: this.geometrySource, config: this.config.corridor, concurrency: this.concurrency, ...(signal ? { signal } : {}) };
    const corridor = await new CandidateCorridorBuilder(corridorOptions).computeCorridor(points);
    if (corridor.status === 'failed') return failed;
    const distance = corridor.routeDistanceMeters;

    // The matching runs in slices between turns of the event loop, so a long route never
    // freezes the page; each stage starts on a turn of its own, so the end of one stage's
    // last slice and the start of the next never add up to one block.
    await yieldToEventLoop();
    const sequence = await this.resolveSequence(points, corridor);
    await yieldToEventLoop();
    const routeMeters = corridor.routeMeters ?? cumulativeDistancesMeters(points);
    const bridges = sequence.bestSequence
      ? await runInSlices(bridgeSparseSteps({ points, routeMeters, nodes: sequence.bestSequence.nodes, segments: corridor.candidates.map((candidate) => candidate.sourceSegment) }))
      : [];
    await yieldToEventLoop();
    const partition = await new RoutePartitionNormalizer(this.config.normalization).normalizeInSlices({ routeDistanceMeters: distance, sequenceResolverResult: sequence, bridges });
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

  /**
   * The measurement and the scores are read by the stages up to the sequence search
   * alone: held only here, they are garbage once it is done, not kept alive through
   * the rest of a long match.
   */
  private async resolveSequence(points: GeoPoint[], corridor: CandidateCorridorResult): Promise<SequenceResolverResult> {
    const measurement = await new CandidateGeometryMeasurer(this.config.measurement).measureInSlices(points, corridor);
    await yieldToEventLoop();
    const scoring = await new CandidateScorer(this.config.scoring).scoreInSlices(measurement);
    await yieldToEventLoop();
    await logScoring(corridor, measurement, scoring, this.config);
    await yieldToEventLoop();
    const sequence = await new SequenceResolver(this.config.sequenceResolver).resolveInSlices({
      routeDistanceMeters: corridor.routeDistanceMeters,
      scoring,
      domainIdentityLookup: buildDomainIdentityLookup(corridor.candidates),
    });
    logSequence(sequence);
    return sequence;
  }
}
