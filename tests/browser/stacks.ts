// How many test files run at once, each against its own stack of services.
// Chromium waits on timers and animation frames more than it computes, so two files
// at a time fit a two-core machine; FRERIN_BROWSER_WORKERS sets another count.
// FRERIN_BROWSER_PART: "parallel" runs every file but the timing ones, "solo" only the
// timing ones, one by one; unset runs them all.
export const timingFiles = ['tests/browser/scene-master.test.ts', 'tests/browser/scene-pipeline.test.ts', 'tests/browser/boot.test.ts', 'tests/browser/page-shell.test.ts'];

export function browserPart(): 'parallel' | 'solo' | 'all' {
  const part = process.env.FRERIN_BROWSER_PART;
  return part === 'parallel' || part === 'solo' ? part : 'all';
}

export function browserStackCount(): number {
  if (browserPart() === 'solo') return 1;
  const asked = Number(process.env.FRERIN_BROWSER_WORKERS ?? '2');
  return Number.isInteger(asked) && asked >= 1 ? asked : 2;
}

/** The stack of this worker: Vitest numbers its workers from 1 up to the worker count. */
export function stackIndex(): number {
  const worker = Number(process.env.VITEST_POOL_ID ?? '1');
  return Number.isInteger(worker) && worker >= 1 ? (worker - 1) % browserStackCount() : 0;
}
