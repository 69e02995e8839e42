// The beam search over the nodes in route order: every node extends every kept
// state, the candidates are ordered and the best `statesPerNode` kept. The pruned
// form skips extensions whose bound shows they could not be kept.
import { runToEnd } from '../../foundation/event-loop-slices';
import { BOUND_MARGIN, BoundHeap, extensionBound, FAN_OUT, StateIndex } from './sequence-bounds';
import { NONE, SearchStates, type StateOrderFigures } from './sequence-states';
import type { SequenceNode, SequenceResolverConfig } from './sequence-types';
import { compareText } from '../stage-types';

export interface SearchOutcome {
  /** The kept states, rows 0 … size − 1 in the order kept. */
  states: SearchStates;
  prunedStateCount: number;
  extensionCount: number;
}

/** The node indices of a chain, first to last. */
export function chainIndices(states: StateOrderFigures, state: number): number[] {
  const indices: number[] = [];
  for (let at = state; at !== NONE; at = states.parent[at] as number) indices.push(states.lastIndex[at] as number);
  return indices.reverse();
}

/**
 * Two chains' keys (each node's text joined by `separator`) compared as text, from where
 * the chains part: they share their states up to there, so the common start cannot
 * decide and is never written out. Gives what comparing the whole keys gives.
 */
export function compareChainKeys(states: StateOrderFigures, a: number, b: number, text: (index: number) => string, separator: string): number {
  if (a === b) return 0;
  const tailA: number[] = [];
  const tailB: number[] = [];
  const { parent, depth, lastIndex } = states;
  let x = a;
  let y = b;
  while (x !== NONE && (y === NONE || (depth[x] as number) > (depth[y] as number))) {
    tailA.push(lastIndex[x] as number);
    x = parent[x] as number;
  }
  while (y !== NONE && (x === NONE || (depth[y] as number) > (depth[x] as number))) {
    tailB.push(lastIndex[y] as number);
    y = parent[y] as number;
  }
  while (x !== NONE && y !== NONE && x !== y) {
    tailA.push(lastIndex[x] as number);
    tailB.push(lastIndex[y] as number);
    x = parent[x] as number;
    y = parent[y] as number;
  }
  const write = (tail: readonly number[]): string => {
    let key = '';
    for (let position = tail.length - 1; position >= 0; position -= 1) key += (position === tail.length - 1 ? '' : separator) + text(tail[position] as number);
    return key;
  };
  return compareText(write(tailA), write(tailB));
}

export function compareSequenceStates(tolerance: number, states: StateOrderFigures): (a: number, b: number) => number {
  const { score, gap, backtrack, overlap, depth } = states;
  return (a, b) => {
    const difference = (score[b] as number) - (score[a] as number);
    if (Math.abs(difference) > tolerance) return difference > 0 ? 1 : -1;
    return (
      (gap[a] as number) - (gap[b] as number) ||
      (backtrack[a] as number) - (backtrack[b] as number) ||
      (overlap[a] as number) - (overlap[b] as number) ||
      (depth[a] as number) - (depth[b] as number) ||
      compareChainKeys(states, a, b, String, ',')
    );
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
export function searchSequences(config: SequenceResolverConfig, nodes: readonly SequenceNode[], prune = true): SearchOutcome {
  return runToEnd(searchSteps(config, nodes, prune));
}

/** Rows past the kept states for one node's candidates and their move, as a rule enough. */
const CANDIDATE_ROWS = 256;

/** Puts `score` into `best` (descending, at most `beam` long) where it belongs, if it is among the best. */
function keepIfAmongBest(best: number[], score: number, beam: number): void {
  if (best.length < beam || score > (best[best.length - 1] as number)) {
    let at = best.length < beam ? best.length : beam - 1;
    while (at > 0 && (best[at - 1] as number) < score) {
      best[at] = best[at - 1] as number;
      at -= 1;
    }
    best[at] = score;
  }
}

/** The search, one step per node. */
export function* searchSteps(config: SequenceResolverConfig, nodes: readonly SequenceNode[], prune: boolean): Generator<void, SearchOutcome> {
  const beam = config.search.statesPerNode;
  // Each node keeps at most `beam` states; the pruned search writes a node's few
  // candidates past them (the plain search's many grow the columns as it goes).
  const states = new SearchStates(config, prune ? beam * nodes.length + CANDIDATE_ROWS : 0);
  const tolerance = config.search.floatingPointTieTolerance;
  const index = new StateIndex(config);
  const heap = new BoundHeap();
  // The candidates of a node; the built extensions' kept-state positions and their rows.
  const candidates: number[] = [];
  const positions: number[] = [];
  let rowAt = new Int32Array(1024);
  const best: number[] = [];
  const byPosition = (a: number, b: number) => a - b;
  let pruned = 0;
  let extensions = 0;
  for (let nodeIndex = 0; nodeIndex < nodes.length; nodeIndex += 1) {
    const node = nodes[nodeIndex] as SequenceNode;
    const kept = states.size;
    candidates.length = 0;
    candidates.push(states.extend(NONE, node, nodeIndex));
    const candidateCount = kept + 1;
    if (!prune) {
      for (let state = 0; state < kept; state += 1) candidates.push(states.extend(state, node, nodeIndex));
      extensions += kept;
    } else {
      // The beam's scores so far, best first, at most `beam` of them.
      best.length = 0;
      best.push(states.score[candidates[0] as number] as number);
      positions.length = 0;
      if (rowAt.length < kept) rowAt = new Int32Array(Math.max(kept, rowAt.length * 2));
      heap.clear();
      for (const [level, group] of index.roots()) {
        heap.push(level === 0 ? extensionBound(config, states, group, node) : index.groupBound(level, group, node), level, group);
      }
      while (heap.size > 0) {
        const threshold = best.length >= beam ? (best[beam - 1] as number) : Number.NEGATIVE_INFINITY;
        if (heap.topBound() < threshold - tolerance - BOUND_MARGIN) break;
        const level = heap.topLevel();
        const group = heap.topIndex();
        heap.pop();
        if (level === 0) {
          const row = states.extend(group, node, nodeIndex);
          positions.push(group);
          rowAt[group] = row;
          keepIfAmongBest(best, states.score[row] as number, beam);
          continue;
        }
        const first = group * FAN_OUT;
        const count = index.childCount(level, group);
        for (let child = first; child < first + count; child += 1) {
          heap.push(level === 1 ? extensionBound(config, states, child, node) : index.groupBound(level - 1, child, node), level - 1, child);
        }
      }
      // Extensions join in the order of the kept list, as in the plain search.
      positions.sort(byPosition);
      for (const position of positions) candidates.push(rowAt[position] as number);
      extensions += positions.length;
    }
    candidates.sort(compareSequenceStates(tolerance, states));
    const keep = candidates.length > beam ? candidates.slice(0, beam) : candidates;
    pruned += candidateCount - keep.length;
    states.keepOnly(keep);
    if (prune) for (let state = kept; state < states.size; state += 1) index.add(states, state);
    yield;
  }
  return { states, prunedStateCount: pruned, extensionCount: extensions };
}
