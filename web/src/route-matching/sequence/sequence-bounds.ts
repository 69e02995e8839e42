// Bounds for the pruned beam search: an upper bound of a state's extension by a
// node without building it, the kept states indexed in groups whose figures bound
// every member's extension, and the max-heap that takes the bounds best first.
import { nodeWeight, type SearchStates } from './sequence-states';
import type { SequenceNode, SequenceResolverConfig } from './sequence-types';
import { coverageSoFar, quality, transitionScoreOf } from './sequence-transitions';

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
export function extensionBound(config: SequenceResolverConfig, states: SearchStates, state: number, node: SequenceNode): number {
  const weight = nodeWeight(node);
  const candidate = ((states.nodeScoreSum[state] as number) + node.totalScore * weight) / ((states.nodeLengthSum[state] as number) + weight);
  const start = node.routeWindowStartMeters;
  const end = node.routeWindowEndMeters;
  const frontier = states.frontier[state] as number;
  const transition = ((states.transitionScoreSum[state] as number) + stepBound(config, frontier, start, end)) / ((states.transitionCount[state] as number) + 1);
  const coverage = coverageSoFar(coveredBound(states.coveredLength[state] as number, frontier, start, end), Math.max(frontier, end));
  return quality(config, candidate, transition, coverage);
}

// Far above rounding: a bound is only trusted when it is clearly below the kept scores.
export const BOUND_MARGIN = 1e-12;

// Children per group of the state index.
export const FAN_OUT = 8;

/**
 * The candidate quality of an extension by a node of score `score` and weight `weight`,
 * at most, over states whose candidate quality is at most `candidate` and whose node
 * length is at least `length`: the extension's is the length-weighted mean of the two,
 * so the node moves a long chain's quality only a little. Bounding it by the larger of
 * the two instead let nearly every group of a long route through (its chains' scores lie
 * closer together the longer they run, and that looseness does not shrink with them).
 */
function candidateBound(candidate: number, length: number, score: number, weight: number): number {
  return candidate >= score ? candidate : (candidate * length + score * weight) / (length + weight);
}

/**
 * The kept states in groups of FAN_OUT, groups of groups and so on, each group with
 * what bounds any extension of its states whatever the node: the largest candidate
 * quality and the smallest node length (an extension's candidate quality lies between
 * the state's and the node's score, the nearer the state's the longer it is), the largest
 * of T ÷ (k + 1) (a step scoring 0) and of (T + 1) ÷ (k + 1) (a perfect step), the
 * largest covered length, and the range of frontiers. The states are only appended, so
 * a group's figures are set once, when it fills.
 */
export class StateIndex {
  /** Per level (0: the states themselves), the groups' figures. */
  private readonly candidate: number[][] = [[]];
  private readonly length: number[][] = [[]];
  private readonly low: number[][] = [[]];
  private readonly high: number[][] = [[]];
  private readonly covered: number[][] = [[]];
  private readonly frontierLow: number[][] = [[]];
  private readonly frontierHigh: number[][] = [[]];

  constructor(private readonly config: SequenceResolverConfig) {}

  get size(): number {
    return (this.low[0] as number[]).length;
  }

  add(states: SearchStates, state: number): void {
    const divisor = (states.transitionCount[state] as number) + 1;
    const transitions = states.transitionScoreSum[state] as number;
    const frontier = states.frontier[state] as number;
    const length = states.nodeLengthSum[state] as number;
    const candidate = (states.nodeScoreSum[state] as number) / length;
    this.push(0, candidate, length, transitions / divisor, (transitions + 1) / divisor, states.coveredLength[state] as number, frontier, frontier);
    // Close every group this state fills.
    for (let level = 0, count = this.size; count % FAN_OUT === 0; level += 1, count /= FAN_OUT) {
      const from = count - FAN_OUT;
      const candidate = this.candidate[level] as number[];
      const length = this.length[level] as number[];
      const low = this.low[level] as number[];
      const high = this.high[level] as number[];
      const covered = this.covered[level] as number[];
      const frontierLow = this.frontierLow[level] as number[];
      const frontierHigh = this.frontierHigh[level] as number[];
      let m = Number.NEGATIVE_INFINITY;
      let l = Number.POSITIVE_INFINITY;
      let a = Number.NEGATIVE_INFINITY;
      let b = Number.NEGATIVE_INFINITY;
      let c = Number.NEGATIVE_INFINITY;
      let f0 = Number.POSITIVE_INFINITY;
      let f1 = Number.NEGATIVE_INFINITY;
      for (let child = from; child < count; child += 1) {
        m = Math.max(m, candidate[child] as number);
        l = Math.min(l, length[child] as number);
        a = Math.max(a, low[child] as number);
        b = Math.max(b, high[child] as number);
        c = Math.max(c, covered[child] as number);
        f0 = Math.min(f0, frontierLow[child] as number);
        f1 = Math.max(f1, frontierHigh[child] as number);
      }
      if (this.low.length === level + 1) {
        this.candidate.push([]);
        this.length.push([]);
        this.low.push([]);
        this.high.push([]);
        this.covered.push([]);
        this.frontierLow.push([]);
        this.frontierHigh.push([]);
      }
      this.push(level + 1, m, l, a, b, c, f0, f1);
    }
  }

  private push(level: number, candidate: number, length: number, low: number, high: number, covered: number, frontierLow: number, frontierHigh: number): void {
    (this.candidate[level] as number[]).push(candidate);
    (this.length[level] as number[]).push(length);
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
  groupBound(level: number, group: number, node: SequenceNode): number {
    return level === 1 ? this.memberBound(group, node) : this.figureBound(level, group, node);
  }

  /**
   * For a group of states: each state's own bound, but with the best step of the group
   * for all of them, so only two steps are scored (the curves fall away from the window,
   * so the best step is at the frontier nearest below it or nearest above it).
   */
  private memberBound(group: number, node: SequenceNode): number {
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
    const candidate = this.candidate[0] as number[];
    const length = this.length[0] as number[];
    const weight = nodeWeight(node);
    let best = Number.NEGATIVE_INFINITY;
    for (let member = from; member < to; member += 1) {
      const a = low[member] as number;
      const coverage = coverageSoFar(coveredBound(covered[member] as number, frontiers[member] as number, start, end), Math.max(frontiers[member] as number, end));
      const transition = a + step * ((high[member] as number) - a);
      const candidateQuality = candidateBound(candidate[member] as number, length[member] as number, node.totalScore, weight);
      best = Math.max(best, q.candidateQuality * candidateQuality + q.transitionQuality * transition + q.routeCoverage * coverage);
    }
    return best / (q.candidateQuality + q.transitionQuality + q.routeCoverage);
  }

  /** For a group of groups: from the figures kept for the whole group. */
  private figureBound(level: number, group: number, node: SequenceNode): number {
    const q = this.config.quality;
    const start = node.routeWindowStartMeters;
    const end = node.routeWindowEndMeters;
    const low = (this.low[level] as number[])[group] as number;
    const high = (this.high[level] as number[])[group] as number;
    const frontierLow = (this.frontierLow[level] as number[])[group] as number;
    const frontierHigh = (this.frontierHigh[level] as number[])[group] as number;
    // The best step over the group's frontiers: the curves fall away from the window.
    const step = frontierHigh <= start ? stepBound(this.config, frontierHigh, start, end) : frontierLow >= end ? stepBound(this.config, frontierLow, start, end) : 1;
    // Each state's transition term is a mix of its two figures by the step, so at most the
    // same mix of the group's largest figures; its candidate term at most the group's best
    // quality weighed with the node's against the group's shortest chain.
    const candidate = candidateBound((this.candidate[level] as number[])[group] as number, (this.length[level] as number[])[group] as number, node.totalScore, nodeWeight(node));
    const candidateAndTransition = q.candidateQuality * candidate + q.transitionQuality * (low + step * (high - low));
    // The smallest reach of the group's extensions gives the largest share.
    const coverage = coverageSoFar(coveredBound((this.covered[level] as number[])[group] as number, frontierHigh, start, end), Math.max(frontierLow, end));
    return (candidateAndTransition + q.routeCoverage * coverage) / (q.candidateQuality + q.transitionQuality + q.routeCoverage);
  }
}

/** A max-heap of (bound, level, index) entries. */
export class BoundHeap {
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

  topLevel(): number {
    return this.levels[0] as number;
  }

  topIndex(): number {
    return this.indices[0] as number;
  }

  /** Removes the top entry. */
  pop(): void {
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
