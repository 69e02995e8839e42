// Turns the best chain of windows into a partition of the whole route, from 0
// to the route distance without gaps or overlaps, each interval matched to one
// road section, resolved without one identity, or unmatched. Boundaries closer
// than a tolerance snap together first; the partition is checked against its
// own invariants before it is handed on.
import { runInSlices, runToEnd } from '../../foundation/event-loop-slices';
import type { ResolvedSequenceNode, SequenceResolverResult } from '../sequence/sequence-types';
import type { StageIssue, StageStatus } from '../stage-types';

export interface NormalizationConfig {
  boundaryToleranceMeters: number;
}

export type PartitionClassification = 'matched-domain' | 'unresolved-domain' | 'unmatched';

export interface PartitionInterval {
  classification: PartitionClassification;
  routeStartMeters: number;
  routeEndMeters: number;
  lengthMeters: number;
  roadNumber: string | null;
  roadSection: string | null;
  sourceSegmentIds: string[];
}

export interface PartitionDiagnostics {
  inputSequenceResolverStatus: string;
  inputNodeCount: number;
  normalizedIntervalCount: number;
  matchedIntervalCount: number;
  unresolvedIntervalCount: number;
  unmatchedIntervalCount: number;
  conflictingIdentityCount: number;
  boundaryNormalizationCount: number;
  issues: StageIssue[];
}

export interface RoutePartition {
  status: StageStatus;
  routeDistanceMeters: number;
  intervals: PartitionInterval[];
  matchedDistanceMeters: number;
  unresolvedDomainDistanceMeters: number;
  unmatchedDistanceMeters: number;
  geometryMatchedDistanceMeters: number;
  domainCoverageRatio: number;
  geometryCoverageRatio: number;
  unresolvedDomainRatio: number;
  unmatchedRatio: number;
  diagnostics: PartitionDiagnostics;
}

export interface PartitionError {
  code: string;
  message: string;
  routeStartMeters?: number;
  routeEndMeters?: number;
}

export type PartitionValidation = { valid: true } | { valid: false; errors: PartitionError[] };

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export interface BoundaryNormalization {
  breakpoints: number[];
  boundaryNormalizationCount: number;
  canonical: Map<number, number>;
}

/**
 * Snaps each raw value to the last breakpoint within the tolerance; the route end wins its
 * snap. A value that ends a span starting at that breakpoint stays a breakpoint of its own,
 * so a short node of the chain (a roundabout's ring) keeps its length.
 */
export function normalizeBoundaries(values: readonly number[], tolerance: number, routeDistance: number, spans: ReadonlyArray<readonly [number, number]> = []): BoundaryNormalization {
  const distinct = [...new Set(values)].sort((a, b) => a - b);
  const startsByEnd = new Map<number, number[]>();
  for (const [start, end] of spans) if (end > start) startsByEnd.set(end, [...(startsByEnd.get(end) ?? []), start]);
  const breakpoints: number[] = [];
  const canonical = new Map<number, number>();
  const endsSpanFrom = (value: number, breakpoint: number) => (startsByEnd.get(value) ?? []).some((start) => canonical.get(start) === breakpoint);
  let count = 0;
  for (const value of distinct) {
    const last = breakpoints[breakpoints.length - 1];
    if (last === undefined) {
      breakpoints.push(value);
      canonical.set(value, value);
      continue;
    }
    if (Math.abs(value - last) <= tolerance && (value === routeDistance || !endsSpanFrom(value, last))) {
      count += 1;
      if (value === routeDistance) {
        breakpoints[breakpoints.length - 1] = value;
        for (const [raw, mapped] of canonical) if (mapped === last) canonical.set(raw, value);
        canonical.set(value, value);
      } else {
        canonical.set(value, last);
      }
      continue;
    }
    breakpoints.push(value);
    canonical.set(value, value);
  }
  return { breakpoints, boundaryNormalizationCount: count, canonical };
}

/** A node no longer than this share of the tolerance is a sliver: its bounds snap together like any others. */
const SLIVER_SHARE_OF_TOLERANCE = 0.2;

interface ScoredSpan {
  roadNumber: string | null;
  roadSection: string | null;
  score: number;
  start: number;
  end: number;
}

/**
 * Where two neighbours of the chain of different roads overlap by no more than the
 * tolerance, the better-scored one holds the overlap: the other's bound moves to its edge.
 * (A window reaches a little past where its road meets the next; snapping the two bounds
 * to the first would hand the overlap to whichever came first.)
 */
function trimShortOverlaps(nodes: ScoredSpan[], tolerance: number): void {
  for (let index = 1; index < nodes.length; index += 1) {
    const before = nodes[index - 1] as ScoredSpan;
    const after = nodes[index] as ScoredSpan;
    const overlap = before.end - after.start;
    if (!(overlap > 0 && overlap <= tolerance) || before.start >= after.start || before.end >= after.end) continue;
    if (before.roadNumber === after.roadNumber && before.roadSection === after.roadSection) continue;
    if (before.score >= after.score) after.start = before.end;
    else before.end = after.start;
  }
}

interface CanonicalNode {
  sourceId: string;
  roadNumber: string | null;
  roadSection: string | null;
  start: number;
  end: number;
}

export interface ClassifiedIntervals {
  intervals: PartitionInterval[];
  conflictingIdentityCount: number;
  conflicts: Array<[number, number]>;
}

export function classifyIntervals(atomic: ReadonlyArray<readonly [number, number]>, nodes: readonly CanonicalNode[]): ClassifiedIntervals {
  return runToEnd(classifySteps(atomic, nodes));
}

/** Atomic intervals classified in one sweep along the route, a step per block of them. */
function* classifySteps(atomic: ReadonlyArray<readonly [number, number]>, nodes: readonly CanonicalNode[]): Generator<void, ClassifiedIntervals> {
  const intervals: PartitionInterval[] = [];
  const conflicts: Array<[number, number]> = [];
  // Nodes enter the sweep by start; a node stays while it reaches past the interval's start.
  const byStart = nodes.map((_, index) => index).sort((a, b) => (nodes[a] as CanonicalNode).start - (nodes[b] as CanonicalNode).start || a - b);
  let next = 0;
  let active: number[] = [];
  for (let at = 0; at < atomic.length; at += 1) {
    const [start, end] = atomic[at] as readonly [number, number];
    while (next < byStart.length && (nodes[byStart[next] as number] as CanonicalNode).start <= start) active.push(byStart[next++] as number);
    active = active.filter((index) => (nodes[index] as CanonicalNode).end > start);
    // In node order, as the chain has them.
    const covering = active.filter((index) => (nodes[index] as CanonicalNode).end >= end).sort((a, b) => a - b).map((index) => nodes[index] as CanonicalNode);
    const base = { routeStartMeters: start, routeEndMeters: end, lengthMeters: end - start };
    if (covering.length === 0) {
      intervals.push({ classification: 'unmatched', ...base, roadNumber: null, roadSection: null, sourceSegmentIds: [] });
    } else {
      const sourceSegmentIds = [...new Set(covering.map((node) => node.sourceId))];
      const identities = new Map<string, { roadNumber: string; roadSection: string }>();
      for (const node of covering) {
        if (node.roadNumber === null || node.roadSection === null) continue;
        identities.set(JSON.stringify([node.roadNumber, node.roadSection]), { roadNumber: node.roadNumber, roadSection: node.roadSection });
      }
      if (identities.size === 1) {
        const [identity] = identities.values();
        intervals.push({ classification: 'matched-domain', ...base, roadNumber: identity!.roadNumber, roadSection: identity!.roadSection, sourceSegmentIds });
      } else {
        if (identities.size > 1) conflicts.push([start, end]);
        intervals.push({ classification: 'unresolved-domain', ...base, roadNumber: null, roadSection: null, sourceSegmentIds });
      }
    }
    if (at % CLASSIFY_STEP === CLASSIFY_STEP - 1) yield;
  }
  return { intervals, conflictingIdentityCount: conflicts.length, conflicts };
}

/** Atomic intervals classified per step of the sliced normalisation. */
const CLASSIFY_STEP = 256;

function mergeIntervals(intervals: readonly PartitionInterval[]): PartitionInterval[] {
  const merged: PartitionInterval[] = [];
  for (const interval of intervals) {
    const last = merged[merged.length - 1];
    const joins =
      last &&
      last.classification === interval.classification &&
      (interval.classification !== 'matched-domain' || (last.roadNumber === interval.roadNumber && last.roadSection === interval.roadSection));
    if (last && joins) {
      last.routeEndMeters = interval.routeEndMeters;
      last.lengthMeters = last.routeEndMeters - last.routeStartMeters;
      for (const id of interval.sourceSegmentIds) if (!last.sourceSegmentIds.includes(id)) last.sourceSegmentIds.push(id);
    } else {
      merged.push({ ...interval, sourceSegmentIds: [...interval.sourceSegmentIds] });
    }
  }
  return merged.filter((interval) => interval.lengthMeters > 0);
}

type PartitionFigures = Omit<RoutePartition, 'status' | 'diagnostics'>;

export function validateRoutePartition(partition: PartitionFigures, distanceTolerance: number): PartitionValidation {
  const { intervals, routeDistanceMeters: distance } = partition;
  if (intervals.length === 0) return { valid: false, errors: [{ code: 'empty-partition', message: 'A valid route partition must contain at least one interval.' }] };
  const errors = [...structureErrors(intervals, distance), ...distanceConservationErrors(partition, distanceTolerance), ...ratioErrors(partition)];
  return errors.length === 0 ? { valid: true } : { valid: false, errors };
}

/** Finite, positive intervals that abut one another, from 0 to the route's distance (the ends checked only when the rest holds). */
function structureErrors(intervals: readonly PartitionInterval[], distance: number): PartitionError[] {
  const errors: PartitionError[] = [];
  let structural = false;
  let previous: PartitionInterval | null = null;
  for (const interval of intervals) {
    const bounds = { routeStartMeters: interval.routeStartMeters, routeEndMeters: interval.routeEndMeters };
    if (!finite(interval.routeStartMeters) || !finite(interval.routeEndMeters)) {
      errors.push({ code: 'non-finite-boundary', message: 'Interval boundaries must be finite.', ...bounds });
      structural = true;
      continue;
    }
    if (!(interval.routeEndMeters - interval.routeStartMeters > 0)) {
      errors.push({ code: 'non-positive-length', message: 'Every partition interval must have a strictly positive length.', ...bounds });
      structural = true;
    }
    if (previous && interval.routeStartMeters !== previous.routeEndMeters) {
      errors.push({
        code: 'partition-overlap-or-hole',
        message: `Interval starting at ${interval.routeStartMeters} does not exactly abut the previous interval's end (${previous.routeEndMeters}) — partition must have no overlaps or holes.`,
        ...bounds,
      });
      structural = true;
    }
    previous = interval;
  }
  if (!structural) {
    const first = intervals[0] as PartitionInterval;
    const last = intervals[intervals.length - 1] as PartitionInterval;
    if (first.routeStartMeters !== 0) errors.push({ code: 'does-not-start-at-zero', message: 'Partition must start at route position 0.', routeStartMeters: first.routeStartMeters });
    if (last.routeEndMeters !== distance) {
      errors.push({
        code: 'does-not-end-at-route-distance',
        message: `Partition must end exactly at routeDistanceMeters (${distance}), got ${last.routeEndMeters}.`,
        routeEndMeters: last.routeEndMeters,
      });
    }
  }
  return errors;
}

/** The intervals' lengths and the classified distances each add up to the route's distance. */
function distanceConservationErrors(partition: PartitionFigures, distanceTolerance: number): PartitionError[] {
  const errors: PartitionError[] = [];
  const { intervals, routeDistanceMeters: distance } = partition;
  const lengthSum = intervals.reduce((sum, interval) => sum + interval.lengthMeters, 0);
  if (!(Math.abs(lengthSum - distance) <= distanceTolerance)) {
    errors.push({ code: 'distance-conservation-failed', message: `Sum of interval lengths (${lengthSum}) must equal routeDistanceMeters (${distance}) within tolerance.` });
  }
  const classified = partition.matchedDistanceMeters + partition.unresolvedDomainDistanceMeters + partition.unmatchedDistanceMeters;
  if (!(Math.abs(classified - distance) <= distanceTolerance)) {
    errors.push({ code: 'distance-conservation-failed', message: 'matchedDistanceMeters + unresolvedDomainDistanceMeters + unmatchedDistanceMeters must equal routeDistanceMeters.' });
  }
  if (!(Math.abs(partition.geometryMatchedDistanceMeters - (partition.matchedDistanceMeters + partition.unresolvedDomainDistanceMeters)) <= distanceTolerance)) {
    errors.push({ code: 'distance-conservation-failed', message: 'geometryMatchedDistanceMeters must equal matchedDistanceMeters + unresolvedDomainDistanceMeters.' });
  }
  return errors;
}

/** Every ratio within [0, 1], and the ratios adding up as the distances do. */
function ratioErrors(partition: PartitionFigures): PartitionError[] {
  const errors: PartitionError[] = [];
  const ratios: Array<[string, number]> = [
    ['domainCoverageRatio', partition.domainCoverageRatio],
    ['geometryCoverageRatio', partition.geometryCoverageRatio],
    ['unresolvedDomainRatio', partition.unresolvedDomainRatio],
    ['unmatchedRatio', partition.unmatchedRatio],
  ];
  for (const [name, value] of ratios) {
    if (!finite(value) || value < 0 || value > 1) errors.push({ code: 'ratio-out-of-range', message: `${name} must be finite and within [0, 1], got ${value}.` });
  }
  const eps = 1e-9;
  const { domainCoverageRatio: domain, geometryCoverageRatio: geometry, unresolvedDomainRatio: unresolved, unmatchedRatio: unmatched } = partition;
  if (!(Math.abs(domain + unresolved + unmatched - 1) <= eps)) {
    errors.push({ code: 'ratio-conservation-failed', message: 'domainCoverageRatio + unresolvedDomainRatio + unmatchedRatio must be ~= 1.' });
  }
  if (!(Math.abs(geometry - (domain + unresolved)) <= eps)) {
    errors.push({ code: 'ratio-conservation-failed', message: 'geometryCoverageRatio must be ~= domainCoverageRatio + unresolvedDomainRatio.' });
  }
  if (!(domain <= geometry + eps && geometry <= 1 + eps)) {
    errors.push({ code: 'ratio-conservation-failed', message: 'Must hold: 0 <= domainCoverageRatio <= geometryCoverageRatio <= 1.' });
  }
  return errors;
}

function figures(intervals: PartitionInterval[], distance: number): PartitionFigures {
  const sum = (classification: PartitionClassification) =>
    intervals.filter((interval) => interval.classification === classification).reduce((total, interval) => total + interval.lengthMeters, 0);
  const matched = sum('matched-domain');
  const unresolved = sum('unresolved-domain');
  const unmatched = sum('unmatched');
  const ratio = (meters: number) => Math.min(1, Math.max(0, meters / distance));
  return {
    routeDistanceMeters: distance,
    intervals,
    matchedDistanceMeters: matched,
    unresolvedDomainDistanceMeters: unresolved,
    unmatchedDistanceMeters: unmatched,
    geometryMatchedDistanceMeters: matched + unresolved,
    domainCoverageRatio: ratio(matched),
    geometryCoverageRatio: ratio(matched + unresolved),
    unresolvedDomainRatio: ratio(unresolved),
    unmatchedRatio: ratio(unmatched),
  };
}

export interface NormalizeInput {
  routeDistanceMeters: number;
  sequenceResolverResult: SequenceResolverResult;
  /** Nodes that fill holes of the best chain, in route order; they join it by start. */
  bridges?: readonly ResolvedSequenceNode[];
}

/** The chain's nodes with the bridges in place: each bridge before the first node that starts after it. */
function withBridges(nodes: readonly ResolvedSequenceNode[], bridges: readonly ResolvedSequenceNode[]): readonly ResolvedSequenceNode[] {
  if (bridges.length === 0) return nodes;
  const merged: ResolvedSequenceNode[] = [];
  let next = 0;
  for (const node of nodes) {
    while (next < bridges.length && (bridges[next] as ResolvedSequenceNode).routeStartMeters < node.routeStartMeters) merged.push(bridges[next++] as ResolvedSequenceNode);
    merged.push(node);
  }
  while (next < bridges.length) merged.push(bridges[next++] as ResolvedSequenceNode);
  return merged;
}

const STATUSES: readonly string[] = ['complete', 'partial', 'failed'];

export class RoutePartitionNormalizer {
  constructor(private readonly config: NormalizationConfig) {}

  normalize(input: NormalizeInput): RoutePartition {
    return runToEnd(this.normalizeSteps(input));
  }

  /** The same normalisation, giving the event loop a turn every `sliceMs` of work. */
  normalizeInSlices(input: NormalizeInput, sliceMs?: number): Promise<RoutePartition> {
    return runInSlices(this.normalizeSteps(input), sliceMs);
  }

  /** The normalisation, a step per block of atomic intervals. */
  *normalizeSteps(input: NormalizeInput): Generator<void, RoutePartition> {
    const distance = input.routeDistanceMeters;
    const upstream = input.sequenceResolverResult?.status as string;
    const tolerance = this.config.boundaryToleranceMeters;
    const fail = (issues: StageIssue[], extra: Partial<PartitionDiagnostics> = {}): RoutePartition => ({
      status: 'failed',
      ...figures([], 1),
      routeDistanceMeters: distance,
      domainCoverageRatio: 0,
      geometryCoverageRatio: 0,
      unresolvedDomainRatio: 0,
      unmatchedRatio: 0,
      diagnostics: this.diagnostics(upstream, 0, [], 0, 0, issues, extra),
    });
    const error = (code: string, message: string, context: Record<string, unknown> = {}): StageIssue => ({ code, severity: 'error', message, ...context });
    if (!finite(tolerance) || tolerance < 0) return fail([error('invalid-boundary-tolerance', 'boundaryToleranceMeters must be finite and >= 0.')]);
    if (!finite(distance) || !(distance > 0)) return fail([error('invalid-route-distance', 'routeDistanceMeters must be finite and greater than zero.')]);
    if (!STATUSES.includes(upstream)) return fail([error('invalid-upstream-status', `Unrecognized WP6 status "${String(upstream)}".`)]);
    if (upstream === 'failed') return fail([error('upstream-sequence-resolver-failed', 'WP6 sequence resolution failed; WP7 cannot normalize a route from it.')]);
    const best = input.sequenceResolverResult.bestSequence;
    if (!best) {
      if (upstream === 'complete') return this.buildSuccessfulEmptyResult(distance);
      return fail([error('no-usable-sequence', 'WP6 status was not "complete" and no bestSequence is available to normalize.')]);
    }
    // The node count stays the chain's: bridges are the partition's own.
    const nodes = withBridges(best.nodes, input.bridges ?? []);
    const structural = this.findStructuralNodeIssue(nodes, distance);
    if (structural) return fail([structural], { inputNodeCount: best.nodes.length });

    const clamped = nodes.map((node) => ({
      sourceId: node.sourceId,
      roadNumber: node.roadNumber,
      roadSection: node.roadSection,
      score: node.localScore,
      start: Math.min(distance, Math.max(0, node.routeStartMeters)),
      end: Math.min(distance, Math.max(0, node.routeEndMeters)),
    }));
    trimShortOverlaps(clamped, tolerance);
    const raw = [0, distance, ...clamped.flatMap((node) => [node.start, node.end])];
    const boundaries = normalizeBoundaries(
      raw,
      tolerance,
      distance,
      clamped.filter((node) => node.end - node.start > tolerance * SLIVER_SHARE_OF_TOLERANCE).map((node) => [node.start, node.end] as const),
    );
    const canonicalNodes = clamped.map((node) => ({ ...node, start: boundaries.canonical.get(node.start) as number, end: boundaries.canonical.get(node.end) as number }));
    const atomic: Array<[number, number]> = [];
    for (let index = 0; index + 1 < boundaries.breakpoints.length; index += 1) {
      const start = boundaries.breakpoints[index] as number;
      const end = boundaries.breakpoints[index + 1] as number;
      if (end - start > 0) atomic.push([start, end]);
    }
    yield;
    const classified = yield* classifySteps(atomic, canonicalNodes);
    yield;
    const intervals = mergeIntervals(classified.intervals);
    const partition = figures(intervals, distance);
    const conflictIssues: StageIssue[] = classified.conflicts.map(([start, end]) => ({
      code: 'conflicting-domain-identity',
      severity: 'warning',
      message: 'Multiple distinct non-null domain identities cover the same atomic route interval; classified unresolved-domain.',
      routeStartMeters: start,
      routeEndMeters: end,
    }));
    const validation = validateRoutePartition(partition, Math.max(tolerance, 1e-6));
    const counts = { conflictingIdentityCount: classified.conflictingIdentityCount, boundaryNormalizationCount: boundaries.boundaryNormalizationCount };
    if (!validation.valid) {
      return fail([...conflictIssues, ...validation.errors.map(({ code, message, ...bounds }) => error(code, message, bounds))], { inputNodeCount: best.nodes.length, ...counts });
    }
    return {
      status: upstream === 'complete' ? 'complete' : 'partial',
      ...partition,
      diagnostics: this.diagnostics(upstream, best.nodes.length, intervals, counts.conflictingIdentityCount, counts.boundaryNormalizationCount, conflictIssues),
    };
  }

  findStructuralNodeIssue(nodes: readonly ResolvedSequenceNode[], distance: number): StageIssue | null {
    const tolerance = this.config.boundaryToleranceMeters;
    for (const node of nodes) {
      const { routeStartMeters: start, routeEndMeters: end } = node;
      if (!finite(start) || !finite(end) || !(start <= end) || !(start >= -tolerance) || !(end <= distance + tolerance)) {
        return {
          code: 'invalid-node-window',
          severity: 'error',
          message: `Selected node "${node.nodeId}" has an invalid start/end relative to routeDistanceMeters.`,
          routeStartMeters: start,
          routeEndMeters: end,
        };
      }
    }
    return null;
  }

  buildSuccessfulEmptyResult(distance: number): RoutePartition {
    const intervals: PartitionInterval[] = [
      { classification: 'unmatched', routeStartMeters: 0, routeEndMeters: distance, lengthMeters: distance, roadNumber: null, roadSection: null, sourceSegmentIds: [] },
    ];
    return {
      status: 'complete',
      ...figures(intervals, distance),
      unmatchedRatio: 1,
      diagnostics: this.diagnostics('complete', 0, intervals, 0, 0, [
        { code: 'no-sequence', severity: 'info', message: 'WP6 completed with bestSequence null; there is no selected sequence to normalize.' },
      ]),
    };
  }

  private diagnostics(
    upstream: string,
    nodeCount: number,
    intervals: readonly PartitionInterval[],
    conflicts: number,
    normalizations: number,
    issues: StageIssue[],
    extra: Partial<PartitionDiagnostics> = {},
  ): PartitionDiagnostics {
    const count = (classification: PartitionClassification) => intervals.filter((interval) => interval.classification === classification).length;
    return {
      inputSequenceResolverStatus: upstream,
      inputNodeCount: nodeCount,
      normalizedIntervalCount: intervals.length,
      matchedIntervalCount: count('matched-domain'),
      unresolvedIntervalCount: count('unresolved-domain'),
      unmatchedIntervalCount: count('unmatched'),
      conflictingIdentityCount: conflicts,
      boundaryNormalizationCount: normalizations,
      issues,
      ...extra,
    };
  }
}
