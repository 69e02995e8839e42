// Chooses the one chain of scored windows along the route that best explains
// it: a bounded beam search over windows in route order, rating each chain by
// its windows' scores, the steps between them and the route it covers.
import { runInSlices, runToEnd } from '../foundation/event-loop-slices';
import type { CandidateScoringResult, ScoreClassification, ScoreCurve } from './candidate-scoring';
import { scoreFromCurve, weightedAverage3 } from './candidate-scoring';
import { compareText, type StageIssue, type StageStatus, type ValidationResult } from './stage-types';

export interface SequenceTransitionConfig {
  gapCurve: ScoreCurve;
  overlapCurve: ScoreCurve;
  backtrackCurve: ScoreCurve;
}

export interface SequenceTransitionWeights {
  gap: number;
  overlap: number;
  backtrack: number;
}

export interface SequenceQualityWeights {
  candidateQuality: number;
  transitionQuality: number;
  routeCoverage: number;
}

export interface SequenceResolverConfig {
  transition: SequenceTransitionConfig;
  transitionWeights: SequenceTransitionWeights;
  quality: SequenceQualityWeights;
  search: { statesPerNode: number; alternativeSequenceCount: number; floatingPointTieTolerance: number };
}

export interface DomainIdentity {
  roadNumber: string | null;
  roadSection: string | null;
}

export type DomainIdentityLookup = (sourceId: string) => DomainIdentity;

export interface SequenceNode {
  nodeId: string;
  sourceId: string;
  routeWindowStartMeters: number;
  routeWindowEndMeters: number;
  totalScore: number;
  classification: ScoreClassification;
  roadNumber: string | null;
  roadSection: string | null;
}

export interface SequenceTransition {
  fromNodeId: string;
  toNodeId: string;
  gapMeters: number;
  overlapMeters: number;
  backtrackMeters: number;
  transitionScore: number;
}

export interface ResolvedSequenceNode {
  nodeId: string;
  sourceId: string;
  roadNumber: string | null;
  roadSection: string | null;
  routeStartMeters: number;
  routeEndMeters: number;
  localScore: number;
}

export interface ResolvedSequence {
  nodes: ResolvedSequenceNode[];
  totalScore: number;
  quality: { candidateQuality: number; transitionQuality: number; routeCoverage: number };
  routeCoverageRatio: number;
  totalGapMeters: number;
  totalOverlapMeters: number;
  totalBacktrackMeters: number;
  transitions: SequenceTransition[];
}

export interface ResolvedRoadSection {
  roadNumber: string;
  roadSection: string;
  routeStartMeters: number;
  routeEndMeters: number;
  sourceSegmentIds: string[];
}

export interface SequenceAlternative {
  rank: number;
  sequence: ResolvedSequence;
  scoreDeltaFromBest: number;
}

export interface SequenceResolverDiagnostics {
  upstreamScoringStatus: StageStatus;
  inputCandidateCount: number;
  inputScoredWindowCount: number;
  deduplicatedNodeCount: number;
  duplicateNodeCount: number;
  searchStateCount: number;
  prunedStateCount: number;
  bestPathNodeCount: number;
  sourceDistinctPathCount: number;
  alternativeCount: number;
  sourcePathCoverageMeters: number;
  sourcePathCoverageRatio: number;
  resolvedDomainCoverageMeters: number;
  resolvedDomainCoverageRatio: number;
  unresolvedDomainCoverageMeters: number;
  totalGapMeters: number;
  totalOverlapMeters: number;
  totalBacktrackMeters: number;
  /** Extensions formed by the search (for the benchmarks). */
  extensionCount?: number;
  issues: StageIssue[];
}

export interface SequenceResolverResult {
  status: StageStatus;
  bestSequence: ResolvedSequence | null;
  resolvedRoadSections: ResolvedRoadSection[];
  alternatives: SequenceAlternative[];
  scoreEvidence: { bestScore: number | null; secondBestScore: number | null; scoreMargin: number | null };
  diagnostics: SequenceResolverDiagnostics;
}

export interface SequenceResolverInput {
  routeDistanceMeters: number;
  scoring: CandidateScoringResult;
  domainIdentityLookup: DomainIdentityLookup;
}

type Interval = readonly [number, number];

/** Union of intervals: zero or negative lengths dropped, touching intervals merged. */
export function unionIntervals(intervals: readonly Interval[]): Array<[number, number]> {
  const sorted = intervals.filter(([start, end]) => end - start > 0).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const merged: Array<[number, number]> = [];
  for (const [start, end] of sorted) {
    const last = merged[merged.length - 1];
    if (last && !(start > last[1])) last[1] = Math.max(last[1], end);
    else merged.push([start, end]);
  }
  return merged;
}

function unionLength(merged: readonly Interval[]): number {
  let length = 0;
  for (const [start, end] of merged) length += end - start;
  return length;
}

/** Adds one interval to a merged union, giving what `unionIntervals` gives for all of them. */
function addToUnion(merged: readonly Interval[], start: number, end: number): Array<[number, number]> {
  // The intervals are never changed once made, so the new union shares the untouched ones.
  if (!(end - start > 0)) return merged.slice() as Array<[number, number]>;
  const last = merged[merged.length - 1];
  if (!last) return [[start, end]];
  if (start >= last[0]) {
    // Past the start of the last interval, so clear of every earlier one: it joins the last or follows it.
    const next = merged.slice(0, -1) as Array<[number, number]>;
    if (start > last[1]) next.push(last as [number, number], [start, end]);
    else next.push([last[0], Math.max(last[1], end)]);
    return next;
  }
  return unionIntervals([...merged, [start, end]]);
}

function intersectionLength(merged: readonly Interval[], start: number, end: number): number {
  let length = 0;
  for (const [a, b] of merged) {
    const low = Math.max(a, start);
    const high = Math.min(b, end);
    if (high > low) length += high - low;
  }
  return length;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function validateSequenceResolverConfig(config: SequenceResolverConfig): ValidationResult {
  const error = (code: string, message: string): ValidationResult => ({ valid: false, error: { code, message } });
  const tw = config.transitionWeights ?? ({} as SequenceTransitionWeights);
  const transitionWeights = [tw.gap, tw.overlap, tw.backtrack];
  if (!transitionWeights.every((value) => finite(value) && value >= 0)) return error('invalid-transition-weight', 'SequenceTransitionWeights values must be finite and >= 0.');
  if (!(transitionWeights.reduce((sum, value) => sum + value, 0) > 0)) return error('transition-weight-zero-total', 'SequenceTransitionWeights must sum to a value > 0.');
  const q = config.quality ?? ({} as SequenceQualityWeights);
  const qualityWeights = [q.candidateQuality, q.transitionQuality, q.routeCoverage];
  if (!qualityWeights.every((value) => finite(value) && value >= 0)) return error('invalid-quality-weight', 'SequenceQualityWeights values must be finite and >= 0.');
  if (!(qualityWeights.reduce((sum, value) => sum + value, 0) > 0)) return error('quality-weight-zero-total', 'SequenceQualityWeights must sum to a value > 0.');
  const t = config.transition ?? ({} as SequenceTransitionConfig);
  const curves = [t.gapCurve, t.overlapCurve, t.backtrackCurve];
  if (!curves.every((curve) => finite(curve?.fullScoreAtOrBelow) && finite(curve?.zeroScoreAtOrAbove) && curve.zeroScoreAtOrAbove > curve.fullScoreAtOrBelow)) {
    return error('invalid-transition-curve', 'Every SequenceTransitionConfig curve must have finite bounds with zeroScoreAtOrAbove > fullScoreAtOrBelow.');
  }
  const search = config.search ?? ({} as SequenceResolverConfig['search']);
  if (!(Number.isInteger(search.statesPerNode) && search.statesPerNode >= 1)) return error('invalid-states-per-node', 'search.statesPerNode must be an integer >= 1.');
  if (!(Number.isInteger(search.alternativeSequenceCount) && search.alternativeSequenceCount >= 0)) {
    return error('invalid-alternative-sequence-count', 'search.alternativeSequenceCount must be an integer >= 0.');
  }
  if (!(finite(search.floatingPointTieTolerance) && search.floatingPointTieTolerance >= 0)) {
    return error('invalid-tie-tolerance', 'search.floatingPointTieTolerance must be finite and >= 0.');
  }
  return { valid: true };
}

export interface TransitionMeasure {
  gapMeters: number;
  overlapMeters: number;
  backtrackMeters: number;
  transitionScore: number;
}

export function measureTransition(config: SequenceResolverConfig, frontier: number, covered: readonly Interval[], start: number, end: number): TransitionMeasure {
  let gap = 0;
  let overlap = 0;
  let backtrack = 0;
  if (end <= frontier) backtrack = frontier - end;
  else if (start >= frontier) gap = start - frontier;
  else overlap = intersectionLength(covered, start, end);
  return { gapMeters: gap, overlapMeters: overlap, backtrackMeters: backtrack, transitionScore: transitionScoreOf(config, gap, overlap, backtrack) };
}

function transitionScoreOf(config: SequenceResolverConfig, gap: number, overlap: number, backtrack: number): number {
  const w = config.transitionWeights;
  return weightedAverage3(
    scoreFromCurve(gap, config.transition.gapCurve),
    scoreFromCurve(overlap, config.transition.overlapCurve),
    scoreFromCurve(backtrack, config.transition.backtrackCurve),
    w.gap,
    w.overlap,
    w.backtrack,
  );
}

function quality(config: SequenceResolverConfig, candidate: number, transition: number, coverage: number): number {
  const q = config.quality;
  return weightedAverage3(candidate, transition, coverage, q.candidateQuality, q.transitionQuality, q.routeCoverage);
}

export interface SearchState {
  /** The chain before the last node (null for a chain of one). */
  parent: SearchState | null;
  lastIndex: number;
  lastTransition: TransitionMeasure;
  depth: number;
  /** The node indices joined by ",", the last tie key; built once. */
  key: string;
  frontierMeters: number;
  covered: Array<[number, number]>;
  coveredLength: number;
  gapMeters: number;
  overlapMeters: number;
  backtrackMeters: number;
  nodeScoreSum: number;
  transitionScoreSum: number;
  transitionCount: number;
  partialObjectiveScore: number;
  /** The node ids joined by "|", made on first use (see `nodeIdKey`). */
  nodeIdKey?: string;
}

/** The node indices of a chain, first to last. */
export function chainIndices(state: SearchState): number[] {
  const indices: number[] = [];
  for (let at: SearchState | null = state; at; at = at.parent) indices.push(at.lastIndex);
  return indices.reverse();
}

/**
 * The chain's node ids joined by "|". Each state keeps its own, made from its parent's,
 * so chains sharing a start share the work (and the text).
 */
function nodeIdKey(state: SearchState, nodes: readonly SequenceNode[]): string {
  const pending: SearchState[] = [];
  let at: SearchState | null = state;
  while (at && at.nodeIdKey === undefined) {
    pending.push(at);
    at = at.parent;
  }
  let key = at?.nodeIdKey;
  for (let position = pending.length - 1; position >= 0; position -= 1) {
    const next = pending[position] as SearchState;
    const id = (nodes[next.lastIndex] as SequenceNode).nodeId;
    key = key === undefined ? id : `${key}|${id}`;
    next.nodeIdKey = key;
  }
  return key as string;
}

function chainTransitions(state: SearchState): TransitionMeasure[] {
  const steps: TransitionMeasure[] = [];
  for (let at: SearchState | null = state; at; at = at.parent) steps.push(at.lastTransition);
  return steps.reverse();
}

export function compareSequenceStates(tolerance: number): (a: SearchState, b: SearchState) => number {
  return (a, b) => {
    const difference = b.partialObjectiveScore - a.partialObjectiveScore;
    if (Math.abs(difference) > tolerance) return difference > 0 ? 1 : -1;
    return (
      a.gapMeters - b.gapMeters ||
      a.backtrackMeters - b.backtrackMeters ||
      a.overlapMeters - b.overlapMeters ||
      a.depth - b.depth ||
      compareText(a.key, b.key)
    );
  };
}

/** A kept state finished with the END step, with what the sort compares. */
class FinishedChain {
  constructor(
    readonly state: SearchState,
    readonly end: TransitionMeasure,
    readonly candidateQuality: number,
    readonly transitionQuality: number,
    readonly routeCoverage: number,
    readonly totalScore: number,
    private readonly nodes: readonly SequenceNode[],
  ) {
    this.gapMeters = state.gapMeters + end.gapMeters;
    this.backtrackMeters = state.backtrackMeters + end.backtrackMeters;
    this.overlapMeters = state.overlapMeters + end.overlapMeters;
    this.depth = state.depth;
  }

  /** The chain's totals with the END step, worked out once for the sort. */
  readonly gapMeters: number;
  readonly backtrackMeters: number;
  readonly overlapMeters: number;
  readonly depth: number;

  /** The node ids joined by "|": long, and only needed on a full tie, so made on first use. */
  get key(): string {
    return nodeIdKey(this.state, this.nodes);
  }
}

function compareSequences(tolerance: number): (a: FinishedChain, b: FinishedChain) => number {
  return (a, b) => {
    const difference = b.totalScore - a.totalScore;
    if (Math.abs(difference) > tolerance) return difference > 0 ? 1 : -1;
    return (
      b.routeCoverage - a.routeCoverage ||
      a.gapMeters - b.gapMeters ||
      a.backtrackMeters - b.backtrackMeters ||
      a.overlapMeters - b.overlapMeters ||
      a.depth - b.depth ||
      compareText(a.key, b.key)
    );
  };
}

function extend(config: SequenceResolverConfig, routeDistance: number, state: SearchState | null, node: SequenceNode, index: number): SearchState {
  const frontier = state ? state.frontierMeters : 0;
  const covered = state ? state.covered : [];
  const step = measureTransition(config, frontier, covered, node.routeWindowStartMeters, node.routeWindowEndMeters);
  const nextCovered = addToUnion(covered, node.routeWindowStartMeters, node.routeWindowEndMeters);
  const coveredLength = unionLength(nextCovered);
  const depth = (state?.depth ?? 0) + 1;
  const nodeScoreSum = (state?.nodeScoreSum ?? 0) + node.totalScore;
  const transitionScoreSum = (state?.transitionScoreSum ?? 0) + step.transitionScore;
  const transitionCount = (state?.transitionCount ?? 0) + 1;
  return {
    parent: state,
    lastIndex: index,
    lastTransition: step,
    depth,
    key: state ? `${state.key},${index}` : String(index),
    frontierMeters: Math.max(frontier, node.routeWindowEndMeters),
    covered: nextCovered,
    coveredLength,
    gapMeters: (state?.gapMeters ?? 0) + step.gapMeters,
    overlapMeters: (state?.overlapMeters ?? 0) + step.overlapMeters,
    backtrackMeters: (state?.backtrackMeters ?? 0) + step.backtrackMeters,
    nodeScoreSum,
    transitionScoreSum,
    transitionCount,
    partialObjectiveScore: quality(config, nodeScoreSum / depth, transitionScoreSum / transitionCount, Math.min(1, coveredLength / routeDistance)),
  };
}

export interface SearchOutcome {
  kept: SearchState[];
  prunedStateCount: number;
  extensionCount: number;
}

/** The step score from a frontier to a window, for a gap or a backtrack; 1 for an overlap (its best). */
function stepBound(config: SequenceResolverConfig, frontier: number, start: number, end: number): number {
  if (end <= frontier) return transitionScoreOf(config, 0, 0, frontier - end);
  if (start >= frontier) return transitionScoreOf(config, start - frontier, 0, 0);
  return 1;
}

/**
 * Covered length after adding a window: never more than the window's length on top,
 * and never past the larger of the frontier and the window's end (the union lies in
 * [0, frontier] before it).
 */
const coveredBound = (coveredLength: number, frontier: number, start: number, end: number) => Math.min(Math.max(frontier, end), coveredLength + Math.max(0, end - start));

/**
 * An upper bound of the score of `state` extended by `node`, without building the
 * extension: the step is exact when it is a gap or a backtrack (it needs only the
 * frontier) and taken as perfect for an overlap.
 */
function extensionBound(config: SequenceResolverConfig, routeDistance: number, state: SearchState, node: SequenceNode): number {
  const count = state.depth + 1;
  const candidate = (state.nodeScoreSum + node.totalScore) / count;
  const start = node.routeWindowStartMeters;
  const end = node.routeWindowEndMeters;
  const transition = (state.transitionScoreSum + stepBound(config, state.frontierMeters, start, end)) / (state.transitionCount + 1);
  const coverage = Math.min(1, coveredBound(state.coveredLength, state.frontierMeters, start, end) / routeDistance);
  return quality(config, candidate, transition, coverage);
}

// Far above rounding: a bound is only trusted when it is clearly below the kept scores.
const BOUND_MARGIN = 1e-12;

// Children per group of the state index.
const FAN_OUT = 8;

/**
 * The kept states in groups of FAN_OUT, groups of groups and so on, each group with
 * what bounds any extension of its states whatever the node: the largest of
 * (wc·N + wt·T) ÷ (d + 1) (a node and step scoring 0) and of the same plus
 * (wc + wt) ÷ (d + 1) (both perfect), the largest covered length, and the range of
 * frontiers. The states are only appended, so a group's figures are set once, when
 * it fills.
 */
class StateIndex {
  /** Per level (0: the states themselves), the groups' figures. */
  private readonly low: number[][] = [[]];
  private readonly high: number[][] = [[]];
  private readonly covered: number[][] = [[]];
  private readonly frontierLow: number[][] = [[]];
  private readonly frontierHigh: number[][] = [[]];

  constructor(private readonly config: SequenceResolverConfig) {}

  get size(): number {
    return (this.low[0] as number[]).length;
  }

  add(state: SearchState): void {
    const q = this.config.quality;
    const divisor = state.depth + 1;
    const sum = q.candidateQuality * state.nodeScoreSum + q.transitionQuality * state.transitionScoreSum;
    this.push(0, sum / divisor, (sum + q.candidateQuality + q.transitionQuality) / divisor, state.coveredLength, state.frontierMeters, state.frontierMeters);
    // Close every group this state fills.
    for (let level = 0, count = this.size; count % FAN_OUT === 0; level += 1, count /= FAN_OUT) {
      const from = count - FAN_OUT;
      const low = this.low[level] as number[];
      const high = this.high[level] as number[];
      const covered = this.covered[level] as number[];
      const frontierLow = this.frontierLow[level] as number[];
      const frontierHigh = this.frontierHigh[level] as number[];
      let a = Number.NEGATIVE_INFINITY;
      let b = Number.NEGATIVE_INFINITY;
      let c = Number.NEGATIVE_INFINITY;
      let f0 = Number.POSITIVE_INFINITY;
      let f1 = Number.NEGATIVE_INFINITY;
      for (let child = from; child < count; child += 1) {
        a = Math.max(a, low[child] as number);
        b = Math.max(b, high[child] as number);
        c = Math.max(c, covered[child] as number);
        f0 = Math.min(f0, frontierLow[child] as number);
        f1 = Math.max(f1, frontierHigh[child] as number);
      }
      if (this.low.length === level + 1) {
        this.low.push([]);
        this.high.push([]);
        this.covered.push([]);
        this.frontierLow.push([]);
        this.frontierHigh.push([]);
      }
      this.push(level + 1, a, b, c, f0, f1);
    }
  }

  private push(level: number, low: number, high: number, covered: number, frontierLow: number, frontierHigh: number): void {
    (this.low[level] as number[]).push(low);
    (this.high[level] as number[]).push(high);
    (this.covered[level] as number[]).push(covered);
    (this.frontierLow[level] as number[]).push(frontierLow);
    (this.frontierHigh[level] as number[]).push(frontierHigh);
  }

  /** The complete groups that together hold every state, largest first: [level, group] pairs. */
  roots(): Array<[number, number]> {
    const roots: Array<[number, number]> = [];
    let position = 0;
    const size = this.size;
    while (position < size) {
      let level = this.low.length - 1;
      let width = FAN_OUT ** level;
      while (level > 0 && (position % width !== 0 || position / width >= (this.low[level] as number[]).length)) {
        level -= 1;
        width /= FAN_OUT;
      }
      roots.push([level, position / width]);
      position += width;
    }
    return roots;
  }

  childCount(level: number, group: number): number {
    return Math.min(FAN_OUT, (this.low[level - 1] as number[]).length - group * FAN_OUT);
  }

  /** An upper bound of every extension by `node` of the group's states (a level above 0). */
  groupBound(level: number, group: number, routeDistance: number, node: SequenceNode): number {
    return level === 1 ? this.memberBound(group, routeDistance, node) : this.figureBound(level, group, routeDistance, node);
  }

  /**
   * For a group of states: each state's own bound, but with the best step of the group
   * for all of them, so only two steps are scored (the curves fall away from the window,
   * so the best step is at the frontier nearest below it or nearest above it).
   */
  private memberBound(group: number, routeDistance: number, node: SequenceNode): number {
    const q = this.config.quality;
    const start = node.routeWindowStartMeters;
    const end = node.routeWindowEndMeters;
    const low = this.low[0] as number[];
    const high = this.high[0] as number[];
    const covered = this.covered[0] as number[];
    const frontiers = this.frontierLow[0] as number[];
    const from = group * FAN_OUT;
    const to = Math.min(from + FAN_OUT, low.length);
    let below = Number.NEGATIVE_INFINITY;
    let above = Number.POSITIVE_INFINITY;
    let inside = false;
    for (let member = from; member < to; member += 1) {
      const frontier = frontiers[member] as number;
      if (frontier <= start) below = Math.max(below, frontier);
      else if (frontier >= end) above = Math.min(above, frontier);
      else inside = true;
    }
    let step = inside ? 1 : Number.NEGATIVE_INFINITY;
    if (!inside && below > Number.NEGATIVE_INFINITY) step = Math.max(step, stepBound(this.config, below, start, end));
    if (!inside && above < Number.POSITIVE_INFINITY) step = Math.max(step, stepBound(this.config, above, start, end));
    const perfect = q.candidateQuality + q.transitionQuality;
    const share = perfect > 0 ? (q.candidateQuality * node.totalScore + q.transitionQuality * step) / perfect : 0;
    let best = Number.NEGATIVE_INFINITY;
    for (let member = from; member < to; member += 1) {
      const a = low[member] as number;
      const coverage = Math.min(1, coveredBound(covered[member] as number, frontiers[member] as number, start, end) / routeDistance);
      best = Math.max(best, a + share * ((high[member] as number) - a) + q.routeCoverage * coverage);
    }
    return best / (q.candidateQuality + q.transitionQuality + q.routeCoverage);
  }

  /** For a group of groups: from the figures kept for the whole group. */
  private figureBound(level: number, group: number, routeDistance: number, node: SequenceNode): number {
    const q = this.config.quality;
    const start = node.routeWindowStartMeters;
    const end = node.routeWindowEndMeters;
    const low = (this.low[level] as number[])[group] as number;
    const high = (this.high[level] as number[])[group] as number;
    const frontierLow = (this.frontierLow[level] as number[])[group] as number;
    const frontierHigh = (this.frontierHigh[level] as number[])[group] as number;
    // The best step over the group's frontiers: the curves fall away from the window.
    const step = frontierHigh <= start ? stepBound(this.config, frontierHigh, start, end) : frontierLow >= end ? stepBound(this.config, frontierLow, start, end) : 1;
    // Over the states, the largest of low + (X ÷ perfect) × (high − low) for the node's
    // X = wc·score + wt·step lies under the chord of its two ends (it is convex in X).
    const perfect = q.candidateQuality + q.transitionQuality;
    const share = perfect > 0 ? (q.candidateQuality * node.totalScore + q.transitionQuality * step) / perfect : 0;
    const candidateAndTransition = low + share * (high - low);
    const coverage = Math.min(1, coveredBound((this.covered[level] as number[])[group] as number, frontierHigh, start, end) / routeDistance);
    return (candidateAndTransition + q.routeCoverage * coverage) / (q.candidateQuality + q.transitionQuality + q.routeCoverage);
  }
}

/** A max-heap of (bound, level, index) entries. */
class BoundHeap {
  private readonly bounds: number[] = [];
  private readonly levels: number[] = [];
  private readonly indices: number[] = [];

  get size(): number {
    return this.bounds.length;
  }

  topBound(): number {
    return this.bounds[0] as number;
  }

  push(bound: number, level: number, index: number): void {
    let at = this.bounds.length;
    this.bounds.push(bound);
    this.levels.push(level);
    this.indices.push(index);
    while (at > 0) {
      const parent = (at - 1) >> 1;
      if (!((this.bounds[parent] as number) < bound)) break;
      this.move(parent, at);
      at = parent;
    }
    this.set(at, bound, level, index);
  }

  /** Removes the top entry and answers its level and index. */
  pop(): [number, number] {
    const top: [number, number] = [this.levels[0] as number, this.indices[0] as number];
    const bound = this.bounds.pop() as number;
    const level = this.levels.pop() as number;
    const index = this.indices.pop() as number;
    const size = this.bounds.length;
    if (size > 0) {
      let at = 0;
      for (;;) {
        let child = 2 * at + 1;
        if (child >= size) break;
        if (child + 1 < size && (this.bounds[child + 1] as number) > (this.bounds[child] as number)) child += 1;
        if (!((this.bounds[child] as number) > bound)) break;
        this.move(child, at);
        at = child;
      }
      this.set(at, bound, level, index);
    }
    return top;
  }

  clear(): void {
    this.bounds.length = 0;
    this.levels.length = 0;
    this.indices.length = 0;
  }

  private move(from: number, to: number): void {
    this.bounds[to] = this.bounds[from] as number;
    this.levels[to] = this.levels[from] as number;
    this.indices[to] = this.indices[from] as number;
  }

  private set(at: number, bound: number, level: number, index: number): void {
    this.bounds[at] = bound;
    this.levels[at] = level;
    this.indices[at] = index;
  }
}

/**
 * The beam search: every node extends every kept state of every earlier node.
 * With `prune` (the default) an extension whose score bound falls clearly below
 * the beam's last kept score is never built: it could not have been kept. The
 * bounds are taken best first over an index of the kept states, so whole groups
 * of states fall away at once. The kept states, their order and the counts are
 * those of the plain search.
 */
export function searchSequences(config: SequenceResolverConfig, routeDistance: number, nodes: readonly SequenceNode[], prune = true): SearchOutcome {
  return runToEnd(searchSteps(config, routeDistance, nodes, prune));
}

/** The search, one step per node. */
function* searchSteps(config: SequenceResolverConfig, routeDistance: number, nodes: readonly SequenceNode[], prune: boolean): Generator<void, SearchOutcome> {
  const kept: SearchState[] = [];
  const order = compareSequenceStates(config.search.floatingPointTieTolerance);
  const beam = config.search.statesPerNode;
  const tolerance = config.search.floatingPointTieTolerance;
  const index = new StateIndex(config);
  const heap = new BoundHeap();
  let pruned = 0;
  let extensions = 0;
  for (let nodeIndex = 0; nodeIndex < nodes.length; nodeIndex += 1) {
    const node = nodes[nodeIndex] as SequenceNode;
    const candidates: SearchState[] = [extend(config, routeDistance, null, node, nodeIndex)];
    const candidateCount = kept.length + 1;
    if (!prune) {
      for (const state of kept) candidates.push(extend(config, routeDistance, state, node, nodeIndex));
      extensions += kept.length;
    } else {
      // The beam's scores so far, best first, at most `beam` of them.
      const best: number[] = [candidates[0]!.partialObjectiveScore];
      const built: Array<{ position: number; state: SearchState }> = [];
      heap.clear();
      for (const [level, group] of index.roots()) {
        heap.push(level === 0 ? extensionBound(config, routeDistance, kept[group] as SearchState, node) : index.groupBound(level, group, routeDistance, node), level, group);
      }
      while (heap.size > 0) {
        const threshold = best.length >= beam ? (best[beam - 1] as number) : Number.NEGATIVE_INFINITY;
        if (heap.topBound() < threshold - tolerance - BOUND_MARGIN) break;
        const [level, group] = heap.pop();
        if (level === 0) {
          const state = extend(config, routeDistance, kept[group] as SearchState, node, nodeIndex);
          built.push({ position: group, state });
          const score = state.partialObjectiveScore;
          if (best.length < beam || score > (best[best.length - 1] as number)) {
            let at = best.length < beam ? best.length : beam - 1;
            while (at > 0 && (best[at - 1] as number) < score) {
              best[at] = best[at - 1] as number;
              at -= 1;
            }
            best[at] = score;
          }
          continue;
        }
        const first = group * FAN_OUT;
        const count = index.childCount(level, group);
        for (let child = first; child < first + count; child += 1) {
          heap.push(level === 1 ? extensionBound(config, routeDistance, kept[child] as SearchState, node) : index.groupBound(level - 1, child, routeDistance, node), level - 1, child);
        }
      }
      // Extensions join in the order of the kept list, as in the plain search.
      built.sort((a, b) => a.position - b.position);
      for (const entry of built) candidates.push(entry.state);
      extensions += built.length;
    }
    candidates.sort(order);
    const keep = candidates.slice(0, beam);
    pruned += candidateCount - keep.length;
    for (const state of keep) {
      kept.push(state);
      if (prune) index.add(state);
    }
    yield;
  }
  return { kept, prunedStateCount: pruned, extensionCount: extensions };
}

export function groupRoadSections(nodes: readonly ResolvedSequenceNode[]): ResolvedRoadSection[] {
  const runs: ResolvedRoadSection[] = [];
  let current: ResolvedRoadSection | null = null;
  for (const node of nodes) {
    if (node.roadNumber === null || node.roadSection === null) {
      current = null;
      continue;
    }
    if (current && current.roadNumber === node.roadNumber && current.roadSection === node.roadSection) {
      current.routeStartMeters = Math.min(current.routeStartMeters, node.routeStartMeters);
      current.routeEndMeters = Math.max(current.routeEndMeters, node.routeEndMeters);
      if (!current.sourceSegmentIds.includes(node.sourceId)) current.sourceSegmentIds.push(node.sourceId);
      continue;
    }
    current = { roadNumber: node.roadNumber, roadSection: node.roadSection, routeStartMeters: node.routeStartMeters, routeEndMeters: node.routeEndMeters, sourceSegmentIds: [node.sourceId] };
    runs.push(current);
  }
  return runs;
}

const CLASSIFICATIONS: readonly string[] = ['strong', 'possible', 'weak', 'rejected'];

export class SequenceResolver {
  /** `prune: false` runs the plain search (for checks and benchmarks). */
  constructor(
    private readonly config: SequenceResolverConfig,
    private readonly options: { prune?: boolean } = {},
  ) {}

  resolve(input: SequenceResolverInput): SequenceResolverResult {
    return runToEnd(this.resolveSteps(input));
  }

  /** The same answer, giving the event loop a turn between steps every `sliceMs`. */
  resolveInSlices(input: SequenceResolverInput, sliceMs?: number): Promise<SequenceResolverResult> {
    return runInSlices(this.resolveSteps(input), sliceMs);
  }

  /** The resolution, one step per node of the search and per thousand finished chains. */
  *resolveSteps(input: SequenceResolverInput): Generator<void, SequenceResolverResult> {
    const { routeDistanceMeters: distance, scoring } = input;
    const upstream = scoring.status;
    const candidateCount = scoring.candidateOutcomes.length;
    const windows = scoring.candidateOutcomes.flatMap((outcome) => outcome.windows.flatMap((window) => (window.status === 'scored' ? [window.score] : [])));
    const failed = (issue: StageIssue, withWindows = true): SequenceResolverResult =>
      this.emptyResult('failed', upstream, candidateCount, withWindows ? windows.length : 0, [issue]);

    const check = validateSequenceResolverConfig(this.config);
    if (!check.valid) return failed({ code: check.error.code, severity: 'error', message: check.error.message }, false);
    if (!finite(distance) || !(distance > 0)) {
      return failed({ code: 'invalid-route-distance', severity: 'error', message: 'routeDistanceMeters must be finite and greater than zero.' }, false);
    }
    for (const window of windows) {
      const { sourceId, routeWindowStartMeters: start, routeWindowEndMeters: end } = window;
      if (!finite(start) || !finite(end) || !(start >= 0 && start <= end && end <= distance)) {
        return failed({
          code: 'invalid-node-window',
          severity: 'error',
          message: `Scored window for sourceId "${sourceId}" has an invalid start/end (must satisfy 0 <= start <= end <= routeDistanceMeters).`,
          sourceId,
          routeWindowStartMeters: start,
          routeWindowEndMeters: end,
        });
      }
      if (!finite(window.totalScore) || window.totalScore < 0 || window.totalScore > 1) {
        return failed({ code: 'invalid-node-score', severity: 'error', message: `Scored window for sourceId "${sourceId}" has an invalid totalScore (must be finite in 0..1).`, sourceId });
      }
      if (!CLASSIFICATIONS.includes(window.classification)) {
        return failed({
          code: 'invalid-node-classification',
          severity: 'error',
          message: `Scored window for sourceId "${sourceId}" has an invalid classification "${String(window.classification)}".`,
          sourceId,
        });
      }
    }
    const identities = new Map<string, DomainIdentity>();
    const isTextOrNull = (value: unknown) => value === null || typeof value === 'string';
    const allNodes: SequenceNode[] = [];
    for (const window of windows) {
      let identity = identities.get(window.sourceId);
      if (!identity) {
        const answer = input.domainIdentityLookup(window.sourceId) as DomainIdentity | undefined;
        if (!answer || !isTextOrNull(answer.roadNumber) || !isTextOrNull(answer.roadSection)) {
          return failed({
            code: 'invalid-domain-identity',
            severity: 'error',
            message: `Domain identity lookup for sourceId "${window.sourceId}" returned a roadNumber/roadSection that is neither a string nor null.`,
            sourceId: window.sourceId,
          });
        }
        identity = { roadNumber: answer.roadNumber, roadSection: answer.roadSection };
        identities.set(window.sourceId, identity);
      }
      allNodes.push({
        nodeId: `${window.sourceId}::${window.routeWindowStartMeters.toFixed(3)}::${window.routeWindowEndMeters.toFixed(3)}`,
        sourceId: window.sourceId,
        routeWindowStartMeters: window.routeWindowStartMeters,
        routeWindowEndMeters: window.routeWindowEndMeters,
        totalScore: window.totalScore,
        classification: window.classification,
        roadNumber: identity.roadNumber,
        roadSection: identity.roadSection,
      });
    }
    const seen = new Set<string>();
    const nodes = allNodes.filter((node) => (seen.has(node.nodeId) ? false : (seen.add(node.nodeId), true)));
    const duplicates = allNodes.length - nodes.length;
    nodes.sort((a, b) => a.routeWindowStartMeters - b.routeWindowStartMeters || a.routeWindowEndMeters - b.routeWindowEndMeters || compareText(a.sourceId, b.sourceId));

    if (nodes.length === 0) {
      if (upstream === 'complete') {
        return this.emptyResult('complete', upstream, candidateCount, windows.length, [
          { code: 'no-sequence', severity: 'info', message: 'WP5 completed with zero scored candidate windows; there is no sequence to resolve.' },
        ]);
      }
      return failed({ code: 'no-usable-scored-nodes', severity: 'error', message: 'No usable scored WP5 windows were available to resolve a sequence.' });
    }

    const search = yield* searchSteps(this.config, distance, nodes, this.options.prune ?? true);
    const tolerance = this.config.search.floatingPointTieTolerance;
    const finished: FinishedChain[] = [];
    for (const state of search.kept) {
      finished.push(this.finish(state, nodes, distance));
      if (finished.length % 1000 === 0) yield;
    }
    finished.sort(compareSequences(tolerance));
    const best = finished[0] as FinishedChain;
    const bestSequence = this.toSequence(best, nodes);
    const resolvedRoadSections = groupRoadSections(bestSequence.nodes);

    // The chain's road-section runs, as `groupRoadSections` forms them, written out.
    const pathKey = (chain: FinishedChain) => {
      const runs: string[] = [];
      let current: string | null = null;
      for (const index of chainIndices(chain.state)) {
        const node = nodes[index] as SequenceNode;
        if (node.roadNumber === null || node.roadSection === null) {
          current = null;
          continue;
        }
        const run = `${node.roadNumber}|${node.roadSection}`;
        if (run !== current) runs.push(run);
        current = run;
      }
      return runs.join('>>');
    };
    const distinct: FinishedChain[] = [];
    const keys = new Set<string>();
    // The best, the runner-up and the alternatives are all that is read.
    const wanted = 1 + Math.max(1, this.config.search.alternativeSequenceCount);
    for (const chain of finished) {
      if (distinct.length >= wanted) break;
      const key = pathKey(chain);
      if (keys.has(key)) continue;
      keys.add(key);
      distinct.push(chain);
    }
    const second = distinct[1];
    const alternatives = distinct.slice(1, 1 + this.config.search.alternativeSequenceCount).map((chain, position) => ({
      rank: position + 2,
      sequence: this.toSequence(chain, nodes),
      scoreDeltaFromBest: best.totalScore - chain.totalScore,
    }));

    const windowsOf = (filter: (node: SequenceNode) => boolean): Interval[] =>
      chainIndices(best.state).map((index) => nodes[index] as SequenceNode).filter(filter).map((node) => [node.routeWindowStartMeters, node.routeWindowEndMeters] as const);
    const sourceCoverage = unionLength(unionIntervals(windowsOf(() => true)));
    const resolvedCoverage = unionLength(unionIntervals(windowsOf((node) => node.roadNumber !== null && node.roadSection !== null)));
    const unresolved = Math.max(0, sourceCoverage - resolvedCoverage);
    const ratio = (meters: number) => Math.min(1, Math.max(0, meters / distance));
    const issues: StageIssue[] = [];
    if (unresolved > 0) {
      issues.push({ code: 'unresolved-domain-coverage', severity: 'warning', message: 'The best resolved source path includes route coverage with unresolved NRVEGUR/NRKAFLI identity.' });
    }
    return {
      status: upstream === 'complete' && unresolved <= 0 ? 'complete' : 'partial',
      bestSequence,
      resolvedRoadSections,
      alternatives,
      scoreEvidence: { bestScore: best.totalScore, secondBestScore: second ? second.totalScore : null, scoreMargin: second ? best.totalScore - second.totalScore : null },
      diagnostics: {
        upstreamScoringStatus: upstream,
        inputCandidateCount: candidateCount,
        inputScoredWindowCount: windows.length,
        deduplicatedNodeCount: nodes.length,
        duplicateNodeCount: duplicates,
        searchStateCount: search.kept.length,
        prunedStateCount: search.prunedStateCount,
        bestPathNodeCount: best.state.depth,
        sourceDistinctPathCount: finished.length,
        alternativeCount: alternatives.length,
        sourcePathCoverageMeters: sourceCoverage,
        sourcePathCoverageRatio: ratio(sourceCoverage),
        resolvedDomainCoverageMeters: resolvedCoverage,
        resolvedDomainCoverageRatio: ratio(resolvedCoverage),
        unresolvedDomainCoverageMeters: unresolved,
        totalGapMeters: bestSequence.totalGapMeters,
        totalOverlapMeters: bestSequence.totalOverlapMeters,
        totalBacktrackMeters: bestSequence.totalBacktrackMeters,
        extensionCount: search.extensionCount,
        issues,
      },
    };
  }

  private finish(state: SearchState, nodes: readonly SequenceNode[], distance: number): FinishedChain {
    const end = measureTransition(this.config, state.frontierMeters, state.covered, distance, distance);
    const candidateQuality = state.nodeScoreSum / state.depth;
    const transitionQuality = (state.transitionScoreSum + end.transitionScore) / (state.transitionCount + 1);
    const routeCoverage = Math.min(1, state.coveredLength / distance);
    return new FinishedChain(state, end, candidateQuality, transitionQuality, routeCoverage, quality(this.config, candidateQuality, transitionQuality, routeCoverage), nodes);
  }

  private toSequence(chain: FinishedChain, nodes: readonly SequenceNode[]): ResolvedSequence {
    const chainNodes = chainIndices(chain.state).map((index) => nodes[index] as SequenceNode);
    const ids = ['START', ...chainNodes.map((node) => node.nodeId), 'END'];
    const steps = [...chainTransitions(chain.state), chain.end];
    return {
      nodes: chainNodes.map((node) => ({
        nodeId: node.nodeId,
        sourceId: node.sourceId,
        roadNumber: node.roadNumber,
        roadSection: node.roadSection,
        routeStartMeters: node.routeWindowStartMeters,
        routeEndMeters: node.routeWindowEndMeters,
        localScore: node.totalScore,
      })),
      totalScore: chain.totalScore,
      quality: { candidateQuality: chain.candidateQuality, transitionQuality: chain.transitionQuality, routeCoverage: chain.routeCoverage },
      routeCoverageRatio: chain.routeCoverage,
      totalGapMeters: chain.gapMeters,
      totalOverlapMeters: chain.overlapMeters,
      totalBacktrackMeters: chain.backtrackMeters,
      transitions: steps.map((step, index) => ({ fromNodeId: ids[index] as string, toNodeId: ids[index + 1] as string, ...step })),
    };
  }

  private emptyResult(status: StageStatus, upstream: StageStatus, candidateCount: number, windowCount: number, issues: StageIssue[]): SequenceResolverResult {
    return {
      status,
      bestSequence: null,
      resolvedRoadSections: [],
      alternatives: [],
      scoreEvidence: { bestScore: null, secondBestScore: null, scoreMargin: null },
      diagnostics: {
        upstreamScoringStatus: upstream,
        inputCandidateCount: candidateCount,
        inputScoredWindowCount: windowCount,
        deduplicatedNodeCount: 0,
        duplicateNodeCount: 0,
        searchStateCount: 0,
        prunedStateCount: 0,
        bestPathNodeCount: 0,
        sourceDistinctPathCount: 0,
        alternativeCount: 0,
        sourcePathCoverageMeters: 0,
        sourcePathCoverageRatio: 0,
        resolvedDomainCoverageMeters: 0,
        resolvedDomainCoverageRatio: 0,
        unresolvedDomainCoverageMeters: 0,
        totalGapMeters: 0,
        totalOverlapMeters: 0,
        totalBacktrackMeters: 0,
        issues,
      },
    };
  }
}
