// The beam search's states in columns of typed arrays, a state being its row:
// tens of thousands of linked state objects, each chain hundreds deep, made the
// collector's young-generation pauses long; rows in a few buffers give it
// nothing to trace. A chain's covered union is a stack of interval rows shared
// between states, as the linked form shared it.
import type { SequenceNode, SequenceResolverConfig } from './sequence-types';
import { coverageSoFar, measureTransition, quality, unionIntervals } from './sequence-transitions';

/** No state, or no interval: the end of a chain or of a covered stack. */
export const NONE = -1;
// A candidate's top interval not yet written: it is written only if the candidate is kept.
const PENDING = -2;

const INTEGER_COLUMNS = ['parent', 'lastIndex', 'depth', 'transitionCount', 'covered', 'pendingBelow'] as const;
const FLOAT_COLUMNS = [
  'frontier',
  'coveredLength',
  'gap',
  'overlap',
  'backtrack',
  'nodeScoreSum',
  'nodeLengthSum',
  'transitionScoreSum',
  'score',
  'stepGap',
  'stepOverlap',
  'stepBacktrack',
  'stepScore',
  'pendingStart',
  'pendingEnd',
] as const;

/**
 * A node's weight in its chain's candidate quality: its window's length, so a short
 * window of a poorer score (a section the routed line cuts across, a ring) costs the
 * chain no more than the route length it explains; a window of no length counts as a metre.
 */
export function nodeWeight(node: SequenceNode): number {
  return Math.max(1, node.routeWindowEndMeters - node.routeWindowStartMeters);
}

function grown<T extends Int32Array | Float64Array>(column: T, size: number): T {
  const next = (column instanceof Int32Array ? new Int32Array(size) : new Float64Array(size)) as T;
  next.set(column);
  return next;
}

/** The figures the state order reads (a plain table will do in checks). */
export interface StateOrderFigures {
  readonly score: ArrayLike<number>;
  readonly gap: ArrayLike<number>;
  readonly backtrack: ArrayLike<number>;
  readonly overlap: ArrayLike<number>;
  readonly depth: ArrayLike<number>;
  readonly parent: ArrayLike<number>;
  readonly lastIndex: ArrayLike<number>;
}

/**
 * The states: rows 0 … size − 1 are the kept ones, in the order kept; a node's
 * candidates are rows past them until `keepOnly` keeps the best. Columns are replaced
 * when they grow, so read them through the store, never from a copy held across an add.
 */
export class SearchStates implements StateOrderFigures {
  size = 0;
  parent = new Int32Array(0);
  lastIndex = new Int32Array(0);
  depth = new Int32Array(0);
  transitionCount = new Int32Array(0);
  /** The top row of the covered stack (NONE: nothing covered; PENDING: in `pending*`). */
  covered = new Int32Array(0);
  pendingBelow = new Int32Array(0);
  frontier = new Float64Array(0);
  coveredLength = new Float64Array(0);
  gap = new Float64Array(0);
  overlap = new Float64Array(0);
  backtrack = new Float64Array(0);
  /** Node scores, each times its window's length; with `nodeLengthSum`, the chain's length-weighted candidate quality. */
  nodeScoreSum = new Float64Array(0);
  nodeLengthSum = new Float64Array(0);
  transitionScoreSum = new Float64Array(0);
  /** The partial objective score. */
  score = new Float64Array(0);
  /** The last step's measure. */
  stepGap = new Float64Array(0);
  stepOverlap = new Float64Array(0);
  stepBacktrack = new Float64Array(0);
  stepScore = new Float64Array(0);
  pendingStart = new Float64Array(0);
  pendingEnd = new Float64Array(0);

  private rows = 0;
  private capacity = 0;
  private intervals = 0;
  private intervalCapacity = 0;
  intervalStart = new Float64Array(0);
  intervalEnd = new Float64Array(0);
  intervalBelow = new Int32Array(0);
  /** The union's length up to and with the row, summed from the first. */
  intervalLength = new Float64Array(0);
  private readonly parts: number[] = [];

  /**
   * `expectedRows`: the rows the search will write, if known. Taken at once, the columns
   * are never copied as they grow: on a long route each doubling was a fresh megabyte
   * or more the allocator had to map and fault in, and copying through it cost far more
   * per state than a short route's columns did.
   */
  constructor(
    private readonly config: SequenceResolverConfig,
    expectedRows = 0,
  ) {
    if (expectedRows > 0) {
      this.reserve(expectedRows);
      this.reserveIntervals(expectedRows);
    }
  }

  /** The rows written so far, kept and candidates. */
  get rowCount(): number {
    return this.rows;
  }

  private reserve(rows: number): void {
    if (rows <= this.capacity) return;
    const size = Math.max(1024, rows, this.capacity * 2);
    for (const name of INTEGER_COLUMNS) this[name] = grown(this[name], size);
    for (const name of FLOAT_COLUMNS) this[name] = grown(this[name], size);
    this.capacity = size;
  }

  private reserveIntervals(intervals: number): void {
    if (intervals <= this.intervalCapacity) return;
    const size = Math.max(1024, intervals, this.intervalCapacity * 2);
    this.intervalStart = grown(this.intervalStart, size);
    this.intervalEnd = grown(this.intervalEnd, size);
    this.intervalBelow = grown(this.intervalBelow, size);
    this.intervalLength = grown(this.intervalLength, size);
    this.intervalCapacity = size;
  }

  private pushInterval(below: number, start: number, end: number): number {
    this.reserveIntervals(this.intervals + 1);
    const row = this.intervals++;
    this.intervalStart[row] = start;
    this.intervalEnd[row] = end;
    this.intervalBelow[row] = below;
    this.intervalLength[row] = (below === NONE ? 0 : (this.intervalLength[below] as number)) + (end - start);
    return row;
  }

  /** The covered union's intervals, first to last. */
  coveredIntervals(top: number): Array<[number, number]> {
    const intervals: Array<[number, number]> = [];
    for (let at = top; at !== NONE; at = this.intervalBelow[at] as number) intervals.push([this.intervalStart[at] as number, this.intervalEnd[at] as number]);
    return intervals.reverse();
  }

  /** Length of a window's intersection with the union, summed first to last as over the list. */
  overlapWithCovered(top: number, start: number, end: number): number {
    // The intervals are disjoint and ordered, so those ending at or before the start end the walk.
    const parts = this.parts;
    parts.length = 0;
    for (let at = top; at !== NONE && (this.intervalEnd[at] as number) > start; at = this.intervalBelow[at] as number) {
      const low = Math.max(this.intervalStart[at] as number, start);
      const high = Math.min(this.intervalEnd[at] as number, end);
      if (high > low) parts.push(high - low);
    }
    let length = 0;
    for (let index = parts.length - 1; index >= 0; index -= 1) length += parts[index] as number;
    return length;
  }

  /** The step from `state` (NONE: the start) to [start, end], in the row's step columns. */
  private measureStep(row: number, state: number, start: number, end: number): void {
    const top = state === NONE ? NONE : (this.covered[state] as number);
    const step = measureTransition(this.config, state === NONE ? 0 : (this.frontier[state] as number), (from, to) => this.overlapWithCovered(top, from, to), start, end);
    this.stepGap[row] = step.gapMeters;
    this.stepOverlap[row] = step.overlapMeters;
    this.stepBacktrack[row] = step.backtrackMeters;
    this.stepScore[row] = step.transitionScore;
  }

  /** A candidate row: `state` (NONE for a chain of one) extended by the node at `index`. */
  extend(state: number, node: SequenceNode, index: number): number {
    this.reserve(this.rows + 1);
    const row = this.rows++;
    const start = node.routeWindowStartMeters;
    const end = node.routeWindowEndMeters;
    this.measureStep(row, state, start, end);
    this.addToCovered(row, state === NONE ? NONE : (this.covered[state] as number), start, end);
    const has = state !== NONE;
    const depth = (has ? (this.depth[state] as number) : 0) + 1;
    const weight = nodeWeight(node);
    const nodeScoreSum = (has ? (this.nodeScoreSum[state] as number) : 0) + node.totalScore * weight;
    const nodeLengthSum = (has ? (this.nodeLengthSum[state] as number) : 0) + weight;
    const transitionScoreSum = (has ? (this.transitionScoreSum[state] as number) : 0) + (this.stepScore[row] as number);
    const transitionCount = (has ? (this.transitionCount[state] as number) : 0) + 1;
    const frontier = has ? (this.frontier[state] as number) : 0;
    this.parent[row] = state;
    this.lastIndex[row] = index;
    this.depth[row] = depth;
    this.frontier[row] = Math.max(frontier, end);
    this.gap[row] = (has ? (this.gap[state] as number) : 0) + (this.stepGap[row] as number);
    this.overlap[row] = (has ? (this.overlap[state] as number) : 0) + (this.stepOverlap[row] as number);
    this.backtrack[row] = (has ? (this.backtrack[state] as number) : 0) + (this.stepBacktrack[row] as number);
    this.nodeScoreSum[row] = nodeScoreSum;
    this.nodeLengthSum[row] = nodeLengthSum;
    this.transitionScoreSum[row] = transitionScoreSum;
    this.transitionCount[row] = transitionCount;
    this.score[row] = quality(this.config, nodeScoreSum / nodeLengthSum, transitionScoreSum / transitionCount, coverageSoFar(this.coveredLength[row] as number, this.frontier[row]));
    return row;
  }

  /** The row's covered union: the union below `top` with [start, end], as `unionIntervals` gives it. */
  private addToCovered(row: number, top: number, start: number, end: number): void {
    if (!(end - start > 0)) {
      this.covered[row] = top;
      this.coveredLength[row] = top === NONE ? 0 : (this.intervalLength[top] as number);
    } else if (top === NONE) this.pending(row, NONE, start, end);
    else if (start >= (this.intervalStart[top] as number)) {
      // Past the start of the top interval, so clear of every earlier one: it joins the top or follows it.
      const topEnd = this.intervalEnd[top] as number;
      if (start > topEnd) this.pending(row, top, start, end);
      else this.pending(row, this.intervalBelow[top] as number, this.intervalStart[top] as number, Math.max(topEnd, end));
    } else {
      let rebuilt = NONE;
      for (const [a, b] of unionIntervals([...this.coveredIntervals(top), [start, end]])) rebuilt = this.pushInterval(rebuilt, a, b);
      this.covered[row] = rebuilt;
      this.coveredLength[row] = rebuilt === NONE ? 0 : (this.intervalLength[rebuilt] as number);
    }
  }

  /** A new top interval [from, to] on `below`, written only if the row is kept. */
  private pending(row: number, below: number, from: number, to: number): void {
    this.covered[row] = PENDING;
    this.pendingBelow[row] = below;
    this.pendingStart[row] = from;
    this.pendingEnd[row] = to;
    this.coveredLength[row] = (below === NONE ? 0 : (this.intervalLength[below] as number)) + (to - from);
  }

  /**
   * Keeps the candidates `rows` (all past `size`), in that order, as the next kept
   * states, and drops the other candidates.
   */
  keepOnly(rows: readonly number[]): void {
    const end = this.rows;
    this.reserve(end + rows.length);
    // Through rows past the end, so no kept row is overwritten before it is moved.
    for (let at = 0; at < rows.length; at += 1) this.copyRow(rows[at] as number, end + at);
    for (let at = 0; at < rows.length; at += 1) {
      const row = this.size + at;
      this.copyRow(end + at, row);
      if (this.covered[row] === PENDING) this.covered[row] = this.pushInterval(this.pendingBelow[row] as number, this.pendingStart[row] as number, this.pendingEnd[row] as number);
    }
    this.size += rows.length;
    this.rows = this.size;
  }

  private copyRow(from: number, to: number): void {
    for (const name of INTEGER_COLUMNS) this[name][to] = this[name][from] as number;
    for (const name of FLOAT_COLUMNS) this[name][to] = this[name][from] as number;
  }
}
