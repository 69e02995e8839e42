// The steps between windows of a chain: unions of covered intervals, the gap,
// overlap or backtrack of one step with its score, and the quality blend that
// rates a chain from its node scores, step scores and coverage.
import { scoreFromCurve, weightedAverage3 } from './candidate-scoring';
import type { Covered, Interval, SequenceResolverConfig, TransitionMeasure } from './sequence-types';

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

export function unionLength(merged: readonly Interval[]): number {
  let length = 0;
  for (const [start, end] of merged) length += end - start;
  return length;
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
function push(below: Covered | null, start: number, end: number): Covered {
  return { start, end, below, lengthSoFar: (below?.lengthSoFar ?? 0) + (end - start) };
}

/** The union's intervals, first to last. */
export function coveredIntervals(covered: Covered | null): Array<[number, number]> {
  const intervals: Array<[number, number]> = [];
  for (let at = covered; at; at = at.below) intervals.push([at.start, at.end]);
  return intervals.reverse();
}

/** Adds one interval, giving what `unionIntervals` gives for all of them. */
export function addToCovered(covered: Covered | null, start: number, end: number): Covered | null {
  if (!(end - start > 0)) return covered;
  if (!covered) return push(null, start, end);
  if (start >= covered.start) {
    // Past the start of the top interval, so clear of every earlier one: it joins the top or follows it.
    return start > covered.end ? push(covered, start, end) : push(covered.below, covered.start, Math.max(covered.end, end));
  }
  let rebuilt: Covered | null = null;
  for (const [a, b] of unionIntervals([...coveredIntervals(covered), [start, end]])) rebuilt = push(rebuilt, a, b);
  return rebuilt;
}

/** Length of a window's intersection with the union, summed first to last as over the list. */
function overlapWithCovered(covered: Covered | null, start: number, end: number): number {
  // The intervals are disjoint and ordered, so those ending at or before the start end the walk.
  const parts: number[] = [];
  for (let at = covered; at && at.end > start; at = at.below) {
    const low = Math.max(at.start, start);
    const high = Math.min(at.end, end);
    if (high > low) parts.push(high - low);
  }
  let length = 0;
  for (let index = parts.length - 1; index >= 0; index -= 1) length += parts[index] as number;
  return length;
}

export function measureTransition(
  config: SequenceResolverConfig,
  frontier: number,
  covered: readonly Interval[] | Covered | null,
  start: number,
  end: number,
): TransitionMeasure {
  let gap = 0;
  let overlap = 0;
  let backtrack = 0;
  if (end <= frontier) backtrack = frontier - end;
  else if (start >= frontier) gap = start - frontier;
  else overlap = Array.isArray(covered) ? intersectionLength(covered as readonly Interval[], start, end) : overlapWithCovered(covered as Covered | null, start, end);
  return { gapMeters: gap, overlapMeters: overlap, backtrackMeters: backtrack, transitionScore: transitionScoreOf(config, gap, overlap, backtrack) };
}

export function transitionScoreOf(config: SequenceResolverConfig, gap: number, overlap: number, backtrack: number): number {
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

export function quality(config: SequenceResolverConfig, candidate: number, transition: number, coverage: number): number {
  const q = config.quality;
  return weightedAverage3(candidate, transition, coverage, q.candidateQuality, q.transitionQuality, q.routeCoverage);
}
