// The evidence measures that reduce per-sample figures to a window's summary:
// percentiles (with a selection that sorts only what it reads), the distance
// summary and the covered runs of continuity.
import type { ContinuityEvidence, DistanceSummary } from './measurement-types';

/** Value at p percent of sorted values, interpolating between neighbours. */
export function percentile(sorted: ArrayLike<number>, p: number): number {
  const count = sorted.length;
  if (count === 0) return 0;
  if (count === 1) return sorted[0] as number;
  const position = (p / 100) * (count - 1);
  const lower = Math.floor(position);
  const upper = Math.min(count - 1, lower + 1);
  const fraction = position - lower;
  return (sorted[lower] as number) + ((sorted[upper] as number) - (sorted[lower] as number)) * fraction;
}

/**
 * Moves the value a full sort would place at `rank` there, with no larger value before it
 * and no smaller one after it, looking only at [from, length). The values are never NaN.
 */
function selectRank(values: Float64Array, rank: number, from: number): void {
  let low = from;
  let high = values.length - 1;
  while (high > low) {
    const a = values[low] as number;
    const b = values[(low + high) >> 1] as number;
    const c = values[high] as number;
    const pivot = a < b ? (b < c ? b : a < c ? c : a) : a < c ? a : b < c ? c : b;
    let left = low;
    let right = high;
    while (left <= right) {
      while ((values[left] as number) < pivot) left += 1;
      while ((values[right] as number) > pivot) right -= 1;
      if (left <= right) {
        const swap = values[left] as number;
        values[left] = values[right] as number;
        values[right] = swap;
        left += 1;
        right -= 1;
      }
    }
    if (rank <= right) high = right;
    else if (rank >= left) low = left;
    else return;
  }
}

// The ranks a call reads and the values found there, reused between calls.
let ranks = new Int32Array(16);
let found = new Float64Array(16);

/**
 * What `percentile` reads from the values sorted, for each p, without sorting them all:
 * only the ranks it reads are put in place, smallest first. Reorders `values`.
 */
export function percentilesUnsorted(values: Float64Array, ps: readonly number[]): number[] {
  const count = values.length;
  if (count <= 1) return ps.map(() => (count === 0 ? 0 : (values[0] as number)));
  if (ranks.length < 2 * ps.length) {
    ranks = new Int32Array(2 * ps.length);
    found = new Float64Array(2 * ps.length);
  }
  // The distinct ranks read, ascending, by insertion (there are a handful).
  let rankCount = 0;
  const addRank = (rank: number): void => {
    let at = rankCount;
    while (at > 0 && (ranks[at - 1] as number) > rank) at -= 1;
    if (at > 0 && ranks[at - 1] === rank) return;
    ranks.copyWithin(at + 1, at, rankCount);
    ranks[at] = rank;
    rankCount += 1;
  };
  for (const p of ps) {
    const lower = Math.floor((p / 100) * (count - 1));
    addRank(lower);
    addRank(Math.min(count - 1, lower + 1));
  }
  let from = 0;
  for (let index = 0; index < rankCount; index += 1) {
    const rank = ranks[index] as number;
    selectRank(values, rank, from);
    found[index] = values[rank] as number;
    from = rank;
  }
  const valueAt = (rank: number): number => {
    let index = 0;
    while (ranks[index] !== rank) index += 1;
    return found[index] as number;
  };
  return ps.map((p) => {
    const position = (p / 100) * (count - 1);
    const lower = Math.floor(position);
    const low = valueAt(lower);
    return low + (valueAt(Math.min(count - 1, lower + 1)) - low) * (position - lower);
  });
}

export function summarizeDistances(values: Float64Array): DistanceSummary {
  const count = values.length;
  if (count === 0) return { sampleCount: 0, meanMeters: 0, p50Meters: 0, p95Meters: 0, maxMeters: 0 };
  let sum = 0;
  let max = values[0] as number;
  for (let index = 0; index < count; index += 1) {
    const value = values[index] as number;
    sum += value;
    if (value > max) max = value;
  }
  // Reorders the values: callers hand over working arrays they read no more.
  const [p50, p95] = percentilesUnsorted(values, [50, 95]) as [number, number];
  return { sampleCount: count, meanMeters: sum / count, p50Meters: p50, p95Meters: p95, maxMeters: max };
}
// Runs of equal state, reused between calls so a window allocates none.
let runLengths = new Float64Array(64);
let runCovered = new Uint8Array(64);

export function computeContinuity(coveredIntervals: ArrayLike<boolean | number>, intervalLengths: ArrayLike<number>, sliceLength: number, gapTolerance: number): ContinuityEvidence {
  if (runLengths.length < coveredIntervals.length) {
    runLengths = new Float64Array(coveredIntervals.length);
    runCovered = new Uint8Array(coveredIntervals.length);
  }
  const lengths = runLengths;
  const states = runCovered;
  let runCount = 0;
  for (let index = 0; index < coveredIntervals.length; index += 1) {
    const covered = coveredIntervals[index] ? 1 : 0;
    const length = intervalLengths[index] as number;
    if (runCount > 0 && states[runCount - 1] === covered) lengths[runCount - 1] = (lengths[runCount - 1] as number) + length;
    else {
      states[runCount] = covered;
      lengths[runCount] = length;
      runCount += 1;
    }
  }
  let count = 0;
  let longest = 0;
  for (let index = 0; index < runCount; index += 1) {
    if (states[index] !== 1) continue;
    let length = lengths[index] as number;
    while (index + 2 < runCount && (lengths[index + 1] as number) <= gapTolerance && states[index + 2] === 1) {
      length += (lengths[index + 1] as number) + (lengths[index + 2] as number);
      index += 2;
    }
    count += 1;
    if (length > longest) longest = length;
  }
  return { coveredRunCount: count, longestCoveredRunMeters: longest, longestCoveredRunRatio: sliceLength > 0 ? Math.min(1, longest / sliceLength) : 0 };
}

