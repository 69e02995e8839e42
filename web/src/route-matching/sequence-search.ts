// The beam search over the nodes in route order: every node extends every kept
// state, the candidates are ordered and the best `statesPerNode` kept. The pruned
// form skips extensions whose bound shows they could not be kept.
import { runToEnd } from '../foundation/event-loop-slices';
import { BOUND_MARGIN, BoundHeap, extensionBound, FAN_OUT, StateIndex } from './sequence-bounds';
import type { SearchOutcome, SearchState, SequenceNode, SequenceResolverConfig } from './sequence-types';
import { addToCovered, measureTransition, quality } from './sequence-transitions';
import { compareText } from './stage-types';

/** The node indices of a chain, first to last. */
export function chainIndices(state: SearchState): number[] {
  const indices: number[] = [];
  for (let at: SearchState | null = state; at; at = at.parent) indices.push(at.lastIndex);
  return indices.reverse();
}

/**
 * Two chains' keys (each node's text joined by `separator`) compared as text, from where
 * the chains part: they share their states up to there, so the common start cannot
 * decide and is never written out. Gives what comparing the whole keys gives.
 */
export function compareChainKeys(a: SearchState, b: SearchState, text: (index: number) => string, separator: string): number {
  if (a === b) return 0;
  const tailA: number[] = [];
  const tailB: number[] = [];
  let x: SearchState | null = a;
  let y: SearchState | null = b;
  while (x && (!y || x.depth > y.depth)) {
    tailA.push(x.lastIndex);
    x = x.parent;
  }
  while (y && (!x || y.depth > x.depth)) {
    tailB.push(y.lastIndex);
    y = y.parent;
  }
  while (x && y && x !== y) {
    tailA.push(x.lastIndex);
    tailB.push(y.lastIndex);
    x = x.parent;
    y = y.parent;
  }
  const write = (tail: readonly number[]): string => {
    let key = '';
    for (let position = tail.length - 1; position >= 0; position -= 1) key += (position === tail.length - 1 ? '' : separator) + text(tail[position] as number);
    return key;
  };
  return compareText(write(tailA), write(tailB));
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
      compareChainKeys(a, b, String, ',')
    );
  };
}
export function extend(config: SequenceResolverConfig, routeDistance: number, state: SearchState | null, node: SequenceNode, index: number): SearchState {
  const frontier = state ? state.frontierMeters : 0;
  const covered = state ? state.covered : null;
  const step = measureTransition(config, frontier, covered, node.routeWindowStartMeters, node.routeWindowEndMeters);
  const nextCovered = addToCovered(covered, node.routeWindowStartMeters, node.routeWindowEndMeters);
  const coveredLength = nextCovered?.lengthSoFar ?? 0;
  const depth = (state?.depth ?? 0) + 1;
  const nodeScoreSum = (state?.nodeScoreSum ?? 0) + node.totalScore;
  const transitionScoreSum = (state?.transitionScoreSum ?? 0) + step.transitionScore;
  const transitionCount = (state?.transitionCount ?? 0) + 1;
  return {
    parent: state,
    lastIndex: index,
    lastTransition: step,
    depth,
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
export function* searchSteps(config: SequenceResolverConfig, routeDistance: number, nodes: readonly SequenceNode[], prune: boolean): Generator<void, SearchOutcome> {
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
