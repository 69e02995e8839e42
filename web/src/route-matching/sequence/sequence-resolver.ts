// Chooses the one chain of scored windows along the route that best explains
// it: the stage's checks, the nodes made from the scored windows, the beam
// search (sequence-search) and the finished chains' order (sequence-finishing),
// then the best chain's road-section runs, the runner-up and the coverage figures.
import { runInSlices, runToEnd } from '../../foundation/event-loop-slices';
import { compareSequences, distinctPathSteps, finishChain, groupRoadSections, mergeSortSteps, toSequence, type FinishedChain } from './sequence-finishing';
import { chainIndices, searchSteps } from './sequence-search';
import type {
  DomainIdentity,
  DomainIdentityLookup,
  Interval,
  SequenceAlternative,
  SequenceNode,
  SequenceQualityWeights,
  SequenceResolverConfig,
  SequenceResolverInput,
  SequenceResolverResult,
  SequenceTransitionConfig,
  SequenceTransitionWeights,
} from './sequence-types';
import type { RouteSampleFit } from '../measurement/measurement-types';
import { firstAtOrAbove } from '../measurement/window-measurement';
import { unionIntervals, unionLength } from './sequence-transitions';
import type { WindowScore } from '../scoring/candidate-scoring';
import { compareText, type StageIssue, type StageStatus, type ValidationResult } from '../stage-types';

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

  /** The resolution, one step per thousand windows made nodes, per node of the search and per thousand finished chains. */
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
    const fault = windowFault(windows, distance);
    if (fault) return failed(fault);
    yield;
    const built = yield* buildNodes(windows, input.domainIdentityLookup);
    if ('issue' in built) return failed(built.issue);
    const { nodes, duplicates, unchained } = built;

    if (nodes.length === 0) {
      if (upstream === 'complete') {
        return this.emptyResult('complete', upstream, candidateCount, windows.length, [
          { code: 'no-sequence', severity: 'info', message: 'WP5 completed with zero scored candidate windows; there is no sequence to resolve.' },
        ]);
      }
      return failed({ code: 'no-usable-scored-nodes', severity: 'error', message: 'No usable scored WP5 windows were available to resolve a sequence.' });
    }

    const search = yield* searchSteps(this.config, nodes, this.options.prune ?? true);
    const tolerance = this.config.search.floatingPointTieTolerance;
    const finished: FinishedChain[] = [];
    const { states } = search;
    for (let state = 0; state < states.size; state += 1) {
      finished.push(finishChain(this.config, states, state, distance));
      if (finished.length % 1000 === 0) yield;
    }
    yield* mergeSortSteps(finished, compareSequences(tolerance, nodes, states));
    const best = finished[0] as FinishedChain;
    const bestSequence = toSequence(best, nodes, states);
    const resolvedRoadSections = groupRoadSections(bestSequence.nodes);
    yield;
    // The best, the runner-up and the alternatives are all that is read.
    const distinct = yield* distinctPathSteps(finished, nodes, states, 1 + Math.max(1, this.config.search.alternativeSequenceCount));
    const second = distinct[1];
    const alternatives: SequenceAlternative[] = [];
    for (const chain of distinct.slice(1, 1 + this.config.search.alternativeSequenceCount)) {
      yield;
      alternatives.push({ rank: alternatives.length + 2, sequence: toSequence(chain, nodes, states), scoreDeltaFromBest: best.totalScore - chain.totalScore });
    }
    yield;

    const { sourceCoverage, resolvedCoverage, unresolved } = bestChainCoverage(chainIndices(states, best.state).map((index) => nodes[index] as SequenceNode));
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
        searchStateCount: states.size,
        prunedStateCount: search.prunedStateCount,
        bestPathNodeCount: best.depth,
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
        unchainedWindowCount: unchained,
        issues,
      },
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

/** The first scored window that breaks a rule of bounds, score or band, as the stage's failure. */
function windowFault(windows: readonly WindowScore[], distance: number): StageIssue | null {
  for (const window of windows) {
    const { sourceId, routeWindowStartMeters: start, routeWindowEndMeters: end } = window;
    if (!finite(start) || !finite(end) || !(start >= 0 && start <= end && end <= distance)) {
      return {
        code: 'invalid-node-window',
        severity: 'error',
        message: `Scored window for sourceId "${sourceId}" has an invalid start/end (must satisfy 0 <= start <= end <= routeDistanceMeters).`,
        sourceId,
        routeWindowStartMeters: start,
        routeWindowEndMeters: end,
      };
    }
    if (!finite(window.totalScore) || window.totalScore < 0 || window.totalScore > 1) {
      return { code: 'invalid-node-score', severity: 'error', message: `Scored window for sourceId "${sourceId}" has an invalid totalScore (must be finite in 0..1).`, sourceId };
    }
    if (!CLASSIFICATIONS.includes(window.classification)) {
      return {
        code: 'invalid-node-classification',
        severity: 'error',
        message: `Scored window for sourceId "${sourceId}" has an invalid classification "${String(window.classification)}".`,
        sourceId,
      };
    }
  }
  return null;
}

/** The windows as nodes with their identities, each node once, in route order; or the failure of a bad identity answer. */
function* buildNodes(
  windows: readonly WindowScore[],
  lookup: DomainIdentityLookup,
): Generator<void, { nodes: SequenceNode[]; duplicates: number; unchained: number } | { issue: StageIssue }> {
  const identities = new Map<string, DomainIdentity>();
  const isTextOrNull = (value: unknown) => value === null || typeof value === 'string';
  const allNodes: SequenceNode[] = [];
  let unchained = 0;
  for (const [index, window] of windows.entries()) {
    if (index % STEP_NODES === STEP_NODES - 1) yield;
    let identity = identities.get(window.sourceId);
    if (!identity) {
      const answer = lookup(window.sourceId) as DomainIdentity | undefined;
      if (!answer || !isTextOrNull(answer.roadNumber) || !isTextOrNull(answer.roadSection)) {
        return {
          issue: {
            code: 'invalid-domain-identity',
            severity: 'error',
            message: `Domain identity lookup for sourceId "${window.sourceId}" returned a roadNumber/roadSection that is neither a string nor null.`,
            sourceId: window.sourceId,
          },
        };
      }
      identity = { roadNumber: answer.roadNumber, roadSection: answer.roadSection };
      identities.set(window.sourceId, identity);
    }
    // A window that is nowhere near the route in one direction explains none of it,
    // however much of it lies alongside: it never joins a chain.
    if (window.components?.distance === 0) {
      unchained += 1;
      continue;
    }
    allNodes.push({
      nodeId: nodeIdOf(window.sourceId, window.routeWindowStartMeters, window.routeWindowEndMeters),
      sourceId: window.sourceId,
      routeWindowStartMeters: window.routeWindowStartMeters,
      routeWindowEndMeters: window.routeWindowEndMeters,
      totalScore: window.totalScore,
      classification: window.classification,
      roadNumber: identity.roadNumber,
      roadSection: identity.roadSection,
      // Always set, so every node has one shape for the search's hot reads.
      routeSampleFit: window.routeSampleFit,
    });
  }
  const seen = new Set<string>();
  const nodes = allNodes.filter((node) => (seen.has(node.nodeId) ? false : (seen.add(node.nodeId), true)));
  const byPlace = (a: SequenceNode, b: SequenceNode) => a.routeWindowStartMeters - b.routeWindowStartMeters || a.routeWindowEndMeters - b.routeWindowEndMeters || compareText(a.sourceId, b.sourceId);
  nodes.sort(byPlace);
  yield;
  const cutNodes = (yield* yieldOverlapsToBetterFits(nodes)).sort(byPlace);
  return { nodes: cutNodes, duplicates: allNodes.length - nodes.length, unchained };
}

/** Windows made nodes, or nodes swept, between two steps of the resolution. */
const STEP_NODES = 1000;

const sameIdentity = (a: SequenceNode, b: SequenceNode) => a.roadNumber === b.roadNumber && a.roadSection === b.roadSection;

/**
 * Where the window of one road runs on over the window of another that fits the route
 * better (a slip road beside a carriageway, a turn-off), the poorer one gives the overlap
 * up: it ends where the better one starts, starts where it ends, or is cut in two around
 * it. The poorer score is what the overlap cost it, and left in place the overlap would
 * keep the better road out of every chain. Equal scores go by which lies nearer the route
 * over the overlap. Only a strong window takes route from another, and none as short as a
 * junction (a side road's window at a noisy roundabout outscores the road's own there, and
 * proves nothing); pieces as short as a junction are dropped. Where nothing tells two
 * windows apart, or nothing longer is left of one, it stays as it is. The nodes come
 * sorted by start; every cut is read from the bounds as they came.
 */
function* yieldOverlapsToBetterFits(nodes: readonly SequenceNode[]): Generator<void, SequenceNode[]> {
  const cuts = new Map<SequenceNode, Array<[number, number]>>();
  const cut = (node: SequenceNode, by: SequenceNode) => {
    if (by.classification !== 'strong' || by.routeWindowEndMeters - by.routeWindowStartMeters < JUNCTION_METERS) return;
    const list = cuts.get(node) ?? [];
    list.push([by.routeWindowStartMeters, by.routeWindowEndMeters]);
    cuts.set(node, list);
  };
  let open: SequenceNode[] = [];
  for (const [index, later] of nodes.entries()) {
    if (index % STEP_NODES === STEP_NODES - 1) yield;
    const start = later.routeWindowStartMeters;
    open = open.filter((node) => node.routeWindowEndMeters > start);
    for (const earlier of open) {
      if (sameIdentity(earlier, later) || !(later.routeWindowEndMeters > start)) continue;
      const better = betterFit(earlier, later);
      if (better === later) cut(earlier, later);
      else if (better === earlier) cut(later, earlier);
    }
    open.push(later);
  }
  if (cuts.size === 0) return [...nodes];
  yield;
  const result: SequenceNode[] = [];
  for (const node of nodes) {
    const taken = cuts.get(node);
    if (!taken) {
      result.push(node);
      continue;
    }
    const pieces: Array<[number, number]> = [];
    const keep = (a: number, b: number) => {
      if (b - a >= JUNCTION_METERS) pieces.push([a, b]);
    };
    let from = node.routeWindowStartMeters;
    for (const [a, b] of unionIntervals(taken)) {
      keep(from, Math.min(a, node.routeWindowEndMeters));
      from = Math.max(from, b);
    }
    keep(from, node.routeWindowEndMeters);
    if (pieces.length === 0) {
      result.push(node);
      continue;
    }
    for (const [a, b] of pieces) {
      result.push({
        nodeId: nodeIdOf(node.sourceId, a, b),
        sourceId: node.sourceId,
        routeWindowStartMeters: a,
        routeWindowEndMeters: b,
        totalScore: node.totalScore,
        classification: node.classification,
        roadNumber: node.roadNumber,
        roadSection: node.roadSection,
        routeSampleFit: node.routeSampleFit,
      });
    }
  }
  return result;
}

/**
 * A side road meets the route over a junction's width and fits it well there; a window that
 * short says nothing against a longer one running through, and a piece that short left of a
 * cut window would slip into a chain for free in place of the ring or road that is there.
 */
const JUNCTION_METERS = 100;

/**
 * Of two overlapping windows, the one that fits the route better: the higher score, and on
 * equal scores the one nearer the route over the overlap itself (by its mean distance
 * there); null when nothing tells them apart.
 */
function betterFit(a: SequenceNode, b: SequenceNode): SequenceNode | null {
  if (a.totalScore !== b.totalScore) return a.totalScore > b.totalScore ? a : b;
  const start = Math.max(a.routeWindowStartMeters, b.routeWindowStartMeters);
  const end = Math.min(a.routeWindowEndMeters, b.routeWindowEndMeters);
  const nearA = meanDistanceOver(a.routeSampleFit, start, end);
  const nearB = meanDistanceOver(b.routeSampleFit, start, end);
  if (nearA === null || nearB === null || nearA === nearB) return null;
  return nearA < nearB ? a : b;
}

/** Samples of the overlap needed before its distances tell two windows apart. */
const OVERLAP_SAMPLES_TO_COMPARE = 2;

function meanDistanceOver(fit: RouteSampleFit | undefined, start: number, end: number): number | null {
  if (!fit) return null;
  const { meters, distances } = fit;
  const low = firstAtOrAbove(meters, 0, start);
  let sum = 0;
  let count = 0;
  for (let index = low; index < meters.length && (meters[index] as number) <= end; index += 1) {
    sum += distances[index] as number;
    count += 1;
  }
  return count >= OVERLAP_SAMPLES_TO_COMPARE ? sum / count : null;
}

const nodeIdOf = (sourceId: string, start: number, end: number) => `${sourceId}::${start.toFixed(3)}::${end.toFixed(3)}`;

/** How much of the route the best chain's windows cover, all of them and those with a road identity. */
function bestChainCoverage(chain: readonly SequenceNode[]): { sourceCoverage: number; resolvedCoverage: number; unresolved: number } {
  const windowsOf = (filter: (node: SequenceNode) => boolean): Interval[] =>
    chain.filter(filter).map((node) => [node.routeWindowStartMeters, node.routeWindowEndMeters] as const);
  const sourceCoverage = unionLength(unionIntervals(windowsOf(() => true)));
  const resolvedCoverage = unionLength(unionIntervals(windowsOf((node) => node.roadNumber !== null && node.roadSection !== null)));
  return { sourceCoverage, resolvedCoverage, unresolved: Math.max(0, sourceCoverage - resolvedCoverage) };
}
