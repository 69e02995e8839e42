// Finishing and ordering: every kept state closed with the END step and rated,
// the finished chains' order, the distinct road-section paths among them, and a
// chain written out as a resolved sequence.
import type { ResolvedRoadSection, ResolvedSequence, ResolvedSequenceNode, SequenceNode, SequenceResolverConfig, TransitionMeasure } from './sequence-types';
import { measureTransition, quality } from './sequence-transitions';
import { chainIndices, compareChainKeys } from './sequence-search';
import { NONE, type SearchStates } from './sequence-states';

function chainTransitions(states: SearchStates, state: number): TransitionMeasure[] {
  const steps: TransitionMeasure[] = [];
  for (let at = state; at !== NONE; at = states.parent[at] as number) {
    steps.push({ gapMeters: states.stepGap[at] as number, overlapMeters: states.stepOverlap[at] as number, backtrackMeters: states.stepBacktrack[at] as number, transitionScore: states.stepScore[at] as number });
  }
  return steps.reverse();
}
/** A kept state finished with the END step, with what the sort compares. */
export class FinishedChain {
  constructor(
    states: SearchStates,
    /** The kept state's row. */
    readonly state: number,
    readonly end: TransitionMeasure,
    readonly candidateQuality: number,
    readonly transitionQuality: number,
    readonly routeCoverage: number,
    readonly totalScore: number,
  ) {
    this.gapMeters = (states.gap[state] as number) + end.gapMeters;
    this.backtrackMeters = (states.backtrack[state] as number) + end.backtrackMeters;
    this.overlapMeters = (states.overlap[state] as number) + end.overlapMeters;
    this.depth = states.depth[state] as number;
  }

  /** The chain's totals with the END step, worked out once for the sort. */
  readonly gapMeters: number;
  readonly backtrackMeters: number;
  readonly overlapMeters: number;
  readonly depth: number;

}

export function compareSequences(tolerance: number, nodes: readonly SequenceNode[], states: SearchStates): (a: FinishedChain, b: FinishedChain) => number {
  const nodeId = (index: number) => (nodes[index] as SequenceNode).nodeId;
  return (a, b) => {
    const difference = b.totalScore - a.totalScore;
    if (Math.abs(difference) > tolerance) return difference > 0 ? 1 : -1;
    return (
      b.routeCoverage - a.routeCoverage ||
      a.gapMeters - b.gapMeters ||
      a.backtrackMeters - b.backtrackMeters ||
      a.overlapMeters - b.overlapMeters ||
      a.depth - b.depth ||
      compareChainKeys(states, a.state, b.state, nodeId, '|')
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
export function finishChain(config: SequenceResolverConfig, states: SearchStates, state: number, distance: number): FinishedChain {
  // An empty window never overlaps, so the covered union is not read.
  const end = measureTransition(config, states.frontier[state] as number, [], distance, distance);
  const candidateQuality = (states.nodeScoreSum[state] as number) / (states.nodeLengthSum[state] as number);
  const transitionQuality = ((states.transitionScoreSum[state] as number) + end.transitionScore) / ((states.transitionCount[state] as number) + 1);
  const routeCoverage = Math.min(1, (states.coveredLength[state] as number) / distance);
  return new FinishedChain(states, state, end, candidateQuality, transitionQuality, routeCoverage, quality(config, candidateQuality, transitionQuality, routeCoverage));
}

/**
 * The first `wanted` chains of the sorted list whose road-section runs differ: a chain's
 * key is its runs as `groupRoadSections` forms them, written out. A step per 64 chains
 * read: thousands of chains can share the best one's path.
 */
export function* distinctPathSteps(finished: readonly FinishedChain[], nodes: readonly SequenceNode[], states: SearchStates, wanted: number): Generator<void, FinishedChain[]> {
  // Each node's run written once, not once per chain through it.
  const runOf = nodes.map((node) => (node.roadNumber === null || node.roadSection === null ? null : `${node.roadNumber}|${node.roadSection}`));
  const pathKey = (chain: FinishedChain) => {
    const runs: string[] = [];
    let current: string | null = null;
    for (const index of chainIndices(states, chain.state)) {
      const run = runOf[index] as string | null;
      if (run === null) {
        current = null;
        continue;
      }
      if (run !== current) runs.push(run);
      current = run;
    }
    return runs.join('>>');
  };
  const distinct: FinishedChain[] = [];
  const keys = new Set<string>();
  for (let read = 0; read < finished.length; read += 1) {
    if (distinct.length >= wanted) break;
    if (read > 0 && read % 64 === 0) yield;
    const chain = finished[read] as FinishedChain;
    const key = pathKey(chain);
    if (keys.has(key)) continue;
    keys.add(key);
    distinct.push(chain);
  }
  return distinct;
}

export function toSequence(chain: FinishedChain, nodes: readonly SequenceNode[], states: SearchStates): ResolvedSequence {
  const chainNodes = chainIndices(states, chain.state).map((index) => nodes[index] as SequenceNode);
  const ids = ['START', ...chainNodes.map((node) => node.nodeId), 'END'];
  const steps = [...chainTransitions(states, chain.state), chain.end];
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

/**
 * A stable merge sort in steps: a turn after every `comparisonsPerStep` comparisons, so a
 * long list is sorted in slices. It finishes whatever the comparison does, even where the
 * tie tolerance makes it non-transitive.
 */
export function* mergeSortSteps<T>(items: T[], compare: (a: T, b: T) => number, comparisonsPerStep = 1024): Generator<void, void> {
  const count = items.length;
  let source = items;
  let target: T[] = new Array<T>(count);
  let budget = comparisonsPerStep;
  for (let width = 1; width < count; width *= 2) {
    for (let low = 0; low < count; low += 2 * width) {
      const middle = Math.min(low + width, count);
      const high = Math.min(low + 2 * width, count);
      let left = low;
      let right = middle;
      let at = low;
      while (left < middle && right < high) {
        // The left one first unless the right one is strictly before it: stable.
        target[at++] = compare(source[right] as T, source[left] as T) < 0 ? (source[right++] as T) : (source[left++] as T);
        budget -= 1;
        if (budget === 0) {
          budget = comparisonsPerStep;
          yield;
        }
      }
      while (left < middle) target[at++] = source[left++] as T;
      while (right < high) target[at++] = source[right++] as T;
    }
    [source, target] = [target, source];
  }
  if (source !== items) for (let index = 0; index < count; index += 1) items[index] = source[index] as T;
}
