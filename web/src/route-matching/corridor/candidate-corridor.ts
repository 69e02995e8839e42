// Cuts a route into overlapping chunks, asks the road-network source for each
// chunk's widened box (a few at a time) and merges the answers into unique
// candidate segments, each remembering the chunks that returned it.
import { runInSlices, runToEnd } from '../../foundation/event-loop-slices';
import { mapWithConcurrency } from '../../foundation/map-with-concurrency';
import { describeFailure } from '../../foundation/shell-bridge';
import { boundingBoxOf, cumulativeDistancesMetersSteps, expandBoundingBox, type GeoPoint } from '../../foundation/geo';
import { sliceRouteGeometry, validateCorridorGeometry } from './corridor-geometry';
import type { RoadNetworkSegment, RoadSegmentQueryResult } from '../network-source/road-network-source';
import { compareText, type Bounds, type StageIssue, type StageStatus, type ValidationResult } from '../stage-types';

export interface CorridorConfig {
  chunkLengthMeters: number;
  chunkOverlapMeters: number;
  corridorMarginMeters: number;
}

export interface CorridorChunk {
  index: number;
  routeStartMeters: number;
  routeEndMeters: number;
  geometry: GeoPoint[];
  routeBounds: Bounds;
  queryBounds: Bounds;
}

export interface CorridorCandidate {
  sourceSegment: RoadNetworkSegment;
  discoveredInChunks: number[];
}

export interface ChunkOutcome {
  chunkIndex: number;
  status: StageStatus;
  receivedCandidateCount: number;
}

export interface CorridorDiagnostics {
  routeDistanceMeters: number;
  chunkCount: number;
  completeChunkCount: number;
  partialChunkCount: number;
  failedChunkCount: number;
  rawCandidateCount: number;
  uniqueCandidateCount: number;
  duplicateCandidateCount: number;
  chunkOutcomes: ChunkOutcome[];
  issues: StageIssue[];
}

export interface CandidateCorridorResult {
  status: StageStatus;
  routeDistanceMeters: number;
  /** Metres along the route at each of its points, as the chunks were cut by; absent on a failed result. */
  routeMeters?: readonly number[];
  chunks: CorridorChunk[];
  candidates: CorridorCandidate[];
  diagnostics: CorridorDiagnostics;
}

export interface CorridorSource {
  getRoadSegments(bounds: Bounds, signal?: AbortSignal): Promise<RoadSegmentQueryResult>;
}

export interface CandidateCorridorOptions {
  source: CorridorSource;
  config: CorridorConfig;
  concurrency?: number;
  signal?: AbortSignal;
}

const DEFAULT_CORRIDOR_CONCURRENCY = 4;

/** Absent or not a number → 4; below 1 → 1. Never zero workers. */
export function resolveConcurrency(concurrency: number | undefined): number {
  if (concurrency === undefined || !Number.isFinite(concurrency)) return DEFAULT_CORRIDOR_CONCURRENCY;
  return Math.max(1, Math.floor(concurrency));
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export function validateCorridorConfig(config: CorridorConfig): ValidationResult {
  const { chunkLengthMeters: length, chunkOverlapMeters: overlap, corridorMarginMeters: margin } = config;
  if (!isFiniteNumber(length) || !(length > 0)) {
    return { valid: false, error: { code: 'invalid-chunk-length', message: `chunkLengthMeters must be finite and > 0, received ${String(length)}.` } };
  }
  if (!isFiniteNumber(overlap) || !(overlap >= 0)) {
    return { valid: false, error: { code: 'invalid-chunk-overlap', message: `chunkOverlapMeters must be finite and >= 0, received ${String(overlap)}.` } };
  }
  if (!(overlap < length)) {
    return {
      valid: false,
      error: { code: 'chunk-overlap-not-less-than-chunk-length', message: `chunkOverlapMeters (${overlap}) must be strictly less than chunkLengthMeters (${length}).` },
    };
  }
  if (!isFiniteNumber(margin) || !(margin >= 0)) {
    return { valid: false, error: { code: 'invalid-corridor-margin', message: `corridorMarginMeters must be finite and >= 0, received ${String(margin)}.` } };
  }
  return { valid: true };
}

export interface RouteChunking {
  routeDistanceMeters: number;
  routeMeters: readonly number[];
  chunks: CorridorChunk[];
}

export function chunkRouteCorridor(points: readonly GeoPoint[], config: CorridorConfig): RouteChunking {
  return runToEnd(chunkRouteCorridorSteps(points, config));
}

/** The chunking, a step per chunk: a long route's slices and boxes take a while. */
function* chunkRouteCorridorSteps(points: readonly GeoPoint[], config: CorridorConfig): Generator<void, RouteChunking> {
  const cumulative = yield* cumulativeDistancesMetersSteps(points);
  const total = cumulative[cumulative.length - 1] ?? 0;
  const step = config.chunkLengthMeters - config.chunkOverlapMeters;
  if (!(step > 0)) {
    throw new Error(
      `RouteCorridorChunker: chunkOverlapMeters (${config.chunkOverlapMeters}) must be strictly less than chunkLengthMeters (${config.chunkLengthMeters}).`,
    );
  }
  const chunks: CorridorChunk[] = [];
  for (let index = 0, start = 0; ; index += 1, start += step) {
    const end = Math.min(start + config.chunkLengthMeters, total);
    // The chunk's line is only read (for its box): copies of a long route's points would
    // live, and be carried by the collector, for the whole match.
    const geometry = sliceRouteGeometry(points, cumulative, start, end, true);
    const routeBounds = boundingBoxOf(geometry);
    chunks.push({ index, routeStartMeters: start, routeEndMeters: end, geometry, routeBounds, queryBounds: expandBoundingBox(routeBounds, config.corridorMarginMeters) });
    if (end >= total) break;
    yield;
  }
  return { routeDistanceMeters: total, routeMeters: cumulative, chunks };
}

interface ChunkQueryOutcome {
  status: StageStatus;
  segments: RoadNetworkSegment[];
  issues: StageIssue[];
}

function emptyDiagnostics(issues: StageIssue[]): CorridorDiagnostics {
  return {
    routeDistanceMeters: 0,
    chunkCount: 0,
    completeChunkCount: 0,
    partialChunkCount: 0,
    failedChunkCount: 0,
    rawCandidateCount: 0,
    uniqueCandidateCount: 0,
    duplicateCandidateCount: 0,
    chunkOutcomes: [],
    issues,
  };
}

export class CandidateCorridorBuilder {
  private readonly concurrency: number;

  constructor(private readonly options: CandidateCorridorOptions) {
    this.concurrency = resolveConcurrency(options.concurrency);
  }

  async computeCorridor(points: readonly GeoPoint[]): Promise<CandidateCorridorResult> {
    const check = validateCorridorConfig(this.options.config);
    const geometryCheck = check.valid ? validateCorridorGeometry(points) : check;
    if (!geometryCheck.valid) {
      const issue: StageIssue = { code: geometryCheck.error.code, severity: 'error', message: geometryCheck.error.message };
      return { status: 'failed', routeDistanceMeters: 0, chunks: [], candidates: [], diagnostics: emptyDiagnostics([issue]) };
    }
    const { routeDistanceMeters, routeMeters, chunks } = await runInSlices(chunkRouteCorridorSteps(points, this.options.config));
    const outcomes = await mapWithConcurrency(chunks, Math.min(this.concurrency, chunks.length), (chunk) => this.queryChunk(chunk));
    return { ...this.assembleResult(routeDistanceMeters, chunks, outcomes), routeMeters };
  }

  private async queryChunk(chunk: CorridorChunk): Promise<ChunkQueryOutcome> {
    let answer: RoadSegmentQueryResult;
    try {
      answer = await this.options.source.getRoadSegments(chunk.queryBounds, this.options.signal);
    } catch (failure) {
      return {
        status: 'failed',
        segments: [],
        issues: [{ code: 'chunk-query-failed', severity: 'error', message: `WP2 query for chunk ${chunk.index} threw: ${describeFailure(failure)}`, chunkIndex: chunk.index }],
      };
    }
    const segments = Array.isArray(answer?.segments) ? answer.segments : [];
    const issues = (Array.isArray(answer?.issues) ? answer.issues : []).map(
      (issue): StageIssue => ({ code: issue.code, severity: issue.severity, message: issue.message, chunkIndex: chunk.index }),
    );
    const status: StageStatus = answer?.status === 'complete' ? 'complete' : segments.length > 0 ? 'partial' : 'failed';
    return { status, segments, issues };
  }

  private assembleResult(routeDistanceMeters: number, chunks: CorridorChunk[], outcomes: ChunkQueryOutcome[]): CandidateCorridorResult {
    const issues: StageIssue[] = [];
    const chunkOutcomes: ChunkOutcome[] = [];
    const byId = new Map<string, { sourceSegment: RoadNetworkSegment; firstChunk: number; chunks: Set<number> }>();
    let complete = 0;
    let partial = 0;
    let failed = 0;
    let raw = 0;
    outcomes.forEach((outcome, position) => {
      const chunkIndex = (chunks[position] as CorridorChunk).index;
      chunkOutcomes.push({ chunkIndex, status: outcome.status, receivedCandidateCount: outcome.segments.length });
      issues.push(...outcome.issues);
      if (outcome.status === 'complete') complete += 1;
      else if (outcome.status === 'partial') partial += 1;
      else failed += 1;
      for (const segment of outcome.segments) {
        raw += 1;
        const known = byId.get(segment.sourceId);
        if (known) known.chunks.add(chunkIndex);
        else byId.set(segment.sourceId, { sourceSegment: segment, firstChunk: chunkIndex, chunks: new Set([chunkIndex]) });
      }
    });
    const candidates = [...byId.values()]
      .sort((a, b) => a.firstChunk - b.firstChunk || compareText(a.sourceSegment.sourceId, b.sourceSegment.sourceId))
      .map((entry) => ({ sourceSegment: entry.sourceSegment, discoveredInChunks: [...entry.chunks].sort((a, b) => a - b) }));
    const status: StageStatus = chunks.length === 0 || failed === chunks.length ? 'failed' : failed > 0 || partial > 0 ? 'partial' : 'complete';
    return {
      status,
      routeDistanceMeters,
      chunks,
      candidates,
      diagnostics: {
        routeDistanceMeters,
        chunkCount: chunks.length,
        completeChunkCount: complete,
        partialChunkCount: partial,
        failedChunkCount: failed,
        rawCandidateCount: raw,
        uniqueCandidateCount: candidates.length,
        duplicateCandidateCount: raw - candidates.length,
        chunkOutcomes,
        issues,
      },
    };
  }
}
