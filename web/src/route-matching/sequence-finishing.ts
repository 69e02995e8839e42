// Finishing and ordering: every kept state closed with the END step and rated,
// the finished chains' order, the distinct road-section paths among them, and a
// chain written out as a resolved sequence.
import type { ResolvedRoadSection, ResolvedSequence, ResolvedSequenceNode, SearchState, SequenceNode, SequenceResolverConfig, TransitionMeasure } from './sequence-types';
import { measureTransition, quality } from './sequence-transitions';
import { chainIndices } from './sequence-search';
import { compareText } from './stage-types';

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
/** A kept state finished with the END step, with what the sort compares. */
export class FinishedChain {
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

export function compareSequences(tolerance: number): (a: FinishedChain, b: FinishedChain) => number {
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

/** A kept state closed with the END step, measured as a window [route distance, route distance]. */
export function finishChain(config: SequenceResolverConfig, state: SearchState, nodes: readonly SequenceNode[], distance: number): FinishedChain {
  const end = measureTransition(config, state.frontierMeters, state.covered, distance, distance);
  const candidateQuality = state.nodeScoreSum / state.depth;
  const transitionQuality = (state.transitionScoreSum + end.transitionScore) / (state.transitionCount + 1);
  const routeCoverage = Math.min(1, state.coveredLength / distance);
  return new FinishedChain(state, end, candidateQuality, transitionQuality, routeCoverage, quality(config, candidateQuality, transitionQuality, routeCoverage), nodes);
}

/**
 * The first `wanted` chains of the sorted list whose road-section runs differ: a chain's
 * key is its runs as `groupRoadSections` forms them, written out.
 */
export function distinctPaths(finished: readonly FinishedChain[], nodes: readonly SequenceNode[], wanted: number): FinishedChain[] {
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
    if (distinct.length >= wanted) break;
    const key = pathKey(chain);
    if (keys.has(key)) continue;
    keys.add(key);
    distinct.push(chain);
  }
  return distinct;
}

export function toSequence(chain: FinishedChain, nodes: readonly SequenceNode[]): ResolvedSequence {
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
