// The steps between windows of a chain: unions of intervals, the gap,
// overlap or backtrack of one step with its score, and the quality blend that
// rates a chain from its node scores, step scores and coverage.
import { scoreFromCurve, weightedAverage3 } from '../scoring/candidate-scoring';
import type { Interval, SequenceResolverConfig, TransitionMeasure } from './sequence-types';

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
export function measureTransition(
  config: SequenceResolverConfig,
  frontier: number,
  covered: readonly Interval[] | ((start: number, end: number) => number),
  start: number,
  end: number,
): TransitionMeasure {
  let gap = 0;
  let overlap = 0;
  let backtrack = 0;
  if (end <= frontier) backtrack = frontier - end;
  else if (start >= frontier) gap = start - frontier;
  else overlap = typeof covered === 'function' ? covered(start, end) : intersectionLength(covered, start, end);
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

/**
 * A chain's share of the route it has reached so far (up to its frontier): what a
 * stretch of road adds is weighed against the route up to it, never against the rest of
 * the route, so the chain kept for a stretch does not depend on how long the route runs on.
 */
export function coverageSoFar(coveredLength: number, reach: number): number {
  return reach > 0 ? Math.min(1, coveredLength / reach) : 0;
}
