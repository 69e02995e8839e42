// Chooses the one chain of scored windows along the route that best explains
// it: a bounded beam search over windows in route order, rating each chain by
// its windows' scores, the steps between them and the route it covers.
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
  if (!(end - start > 0)) return merged.map(([a, b]) => [a, b]);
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
  /** The last node this state was extended by in a pruned pass (bookkeeping only). */
  builtForNode?: number;
}

/** The node indices of a chain, first to last. */
export function chainIndices(state: SearchState): number[] {
  const indices: number[] = [];
  for (let at: SearchState | null = state; at; at = at.parent) indices.push(at.lastIndex);
  return indices.reverse();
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

interface FinishedChain {
  state: SearchState;
  end: TransitionMeasure;
  candidateQuality: number;
  transitionQuality: number;
  routeCoverage: number;
  totalScore: number;
  /** The node ids joined by "|". */
  key: string;
}

function compareSequences(tolerance: number): (a: FinishedChain, b: FinishedChain) => number {
  return (a, b) => {
    const difference = b.totalScore - a.totalScore;
    if (Math.abs(difference) > tolerance) return difference > 0 ? 1 : -1;
    return (
      b.routeCoverage - a.routeCoverage ||
      a.state.gapMeters + a.end.gapMeters - (b.state.gapMeters + b.end.gapMeters) ||
      a.state.backtrackMeters + a.end.backtrackMeters - (b.state.backtrackMeters + b.end.backtrackMeters) ||
      a.state.overlapMeters + a.end.overlapMeters - (b.state.overlapMeters + b.end.overlapMeters) ||
      a.state.depth - b.state.depth ||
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

/**
 * An upper bound of the score of `state` extended by `node`, without building the
 * extension: the step is exact when it is a gap or a backtrack (it needs only the
 * frontier) and taken as perfect for an overlap; coverage takes the window's full length.
 */
function extensionBound(config: SequenceResolverConfig, routeDistance: number, state: SearchState, node: SequenceNode): number {
  const count = state.depth + 1;
  const candidate = (state.nodeScoreSum + node.totalScore) / count;
  const start = node.routeWindowStartMeters;
  const end = node.routeWindowEndMeters;
  const frontier = state.frontierMeters;
  const step = end <= frontier ? transitionScoreOf(config, 0, 0, frontier - end) : start >= frontier ? transitionScoreOf(config, start - frontier, 0, 0) : 1;
  const transition = (state.transitionScoreSum + step) / (state.transitionCount + 1);
  const coverage = Math.min(1, (state.coveredLength + Math.max(0, end - start)) / routeDistance);
  return quality(config, candidate, transition, coverage);
}

// Far above rounding: a bound is only trusted when it is clearly below the kept scores.
const BOUND_MARGIN = 1e-12;

/**
 * The beam search: every node extends every kept state of every earlier node.
 * With `prune` (the default) an extension whose score bound falls clearly below
 * the beam's last kept score is never built: it could not have been kept. The
 * kept states, their order and the counts are those of the plain search.
 */
export function searchSequences(config: SequenceResolverConfig, routeDistance: number, nodes: readonly SequenceNode[], prune = true): SearchOutcome {
  const kept: SearchState[] = [];
  const order = compareSequenceStates(config.search.floatingPointTieTolerance);
  const beam = config.search.statesPerNode;
  const tolerance = config.search.floatingPointTieTolerance;
  let pruned = 0;
  let extensions = 0;
  nodes.forEach((node, index) => {
    const candidates: SearchState[] = [extend(config, routeDistance, null, node, index)];
    const candidateCount = kept.length + 1;
    if (!prune || kept.length < beam) {
      for (const state of kept) candidates.push(extend(config, routeDistance, state, node, index));
      extensions += kept.length;
    } else {
      const count = kept.length;
      const bounds = new Float64Array(count);
      for (let position = 0; position < count; position += 1) bounds[position] = extensionBound(config, routeDistance, kept[position] as SearchState, node);
      // Build the most promising first: they set the beam's last kept score.
      const top: number[] = [];
      let weakest = -1;
      let weakestBound = Number.NEGATIVE_INFINITY;
      const findWeakest = () => {
        weakest = 0;
        for (let slot = 1; slot < top.length; slot += 1) if ((bounds[top[slot] as number] as number) < (bounds[top[weakest] as number] as number)) weakest = slot;
        weakestBound = bounds[top[weakest] as number] as number;
      };
      // Newest first: later states cover more, so their bounds tend to be the highest.
      for (let position = count - 1; position >= 0; position -= 1) {
        const bound = bounds[position] as number;
        if (top.length < beam) {
          top.push(position);
          if (top.length === beam) findWeakest();
        } else if (bound > weakestBound) {
          top[weakest] = position;
          findWeakest();
        }
      }
      const built: Array<{ position: number; state: SearchState }> = [];
      const best: number[] = [candidates[0]!.partialObjectiveScore];
      const admit = (position: number) => {
        const parent = kept[position] as SearchState;
        parent.builtForNode = index;
        const state = extend(config, routeDistance, parent, node, index);
        built.push({ position, state });
        best.push(state.partialObjectiveScore);
        best.sort((a, b) => b - a);
        if (best.length > beam) best.length = beam;
      };
      for (const position of top) admit(position);
      for (let position = 0; position < count; position += 1) {
        if ((kept[position] as SearchState).builtForNode === index) continue;
        const threshold = best.length >= beam ? (best[beam - 1] as number) : Number.NEGATIVE_INFINITY;
        if ((bounds[position] as number) < threshold - tolerance - BOUND_MARGIN) continue;
        admit(position);
      }
      // Extensions join in the order of the kept list, as in the plain search.
      built.sort((a, b) => a.position - b.position);
      for (const entry of built) candidates.push(entry.state);
      extensions += built.length;
    }
    candidates.sort(order);
    const keep = candidates.slice(0, beam);
    pruned += candidateCount - keep.length;
    kept.push(...keep);
  });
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

    const search = searchSequences(this.config, distance, nodes, this.options.prune ?? true);
    const tolerance = this.config.search.floatingPointTieTolerance;
    const finished = search.kept.map((state) => this.finish(state, nodes, distance));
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
    for (const chain of finished) {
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
    return {
      state,
      end,
      candidateQuality,
      transitionQuality,
      routeCoverage,
      totalScore: quality(this.config, candidateQuality, transitionQuality, routeCoverage),
      key: chainIndices(state).map((index) => (nodes[index] as SequenceNode).nodeId).join('|'),
    };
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
      totalGapMeters: chain.state.gapMeters + chain.end.gapMeters,
      totalOverlapMeters: chain.state.overlapMeters + chain.end.overlapMeters,
      totalBacktrackMeters: chain.state.backtrackMeters + chain.end.backtrackMeters,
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
