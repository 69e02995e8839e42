// How many test files run at once, each against its own stack of services.
// One file per processor core (a page on the test clock computes in bursts), no more
// than memory holds (a stack is a Chromium with its pages, about 1.5 GiB at its
// peak) and at most four (each further stack builds the page twice before the first
// test); FRERIN_BROWSER_WORKERS sets another count.
// FRERIN_BROWSER_PART: "parallel" runs every file but the timing ones, "solo" only the
// timing ones, one by one; unset runs them all.
import { availableParallelism, totalmem } from 'node:os';

export const timingFiles = ['tests/browser/scene-master.test.ts', 'tests/browser/scene-pipeline.test.ts', 'tests/browser/boot.test.ts', 'tests/browser/page-shell.test.ts'];

export function browserPart(): 'parallel' | 'solo' | 'all' {
  const part = process.env.FRERIN_BROWSER_PART;
  return part === 'parallel' || part === 'solo' ? part : 'all';
}

const stackMemoryBytes = 1.5 * 1024 ** 3;

/** The worker count a machine with `cores` processors and `memoryBytes` of memory affords. */
export function fittingStackCount(cores: number, memoryBytes: number): number {
  return Math.max(1, Math.min(cores, Math.floor(memoryBytes / stackMemoryBytes), 4));
}

export function browserStackCount(): number {
  if (browserPart() === 'solo') return 1;
  const fitting = fittingStackCount(availableParallelism(), totalmem());
  const asked = Number(process.env.FRERIN_BROWSER_WORKERS ?? fitting);
  return Number.isInteger(asked) && asked >= 1 ? asked : fitting;
}

/** The stack of this worker: Vitest numbers its workers from 1 up to the worker count. */
export function stackIndex(): number {
  const worker = Number(process.env.VITEST_POOL_ID ?? '1');
  return Number.isInteger(worker) && worker >= 1 ? (worker - 1) % browserStackCount() : 0;
}
