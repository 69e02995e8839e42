// What both runs of the live-journey data benchmark share: the page-side timing of one
// submission and the summary of the figures.
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect } from 'vitest';
import { ROAD_STATUS_PATH, scriptEvenRoad } from '../../../tests/support/hellisheidi-scenario';
import type { FixtureClient } from '../../../tests/support/fixture-client';

export const sectionCounts = [1, 40] as const;
export const statusDelayMs = 200;
export const repeats = 3;

/**
 * Run in the page: clicks "submit" and answers the state the panel leaves "loading" for,
 * with the milliseconds until then. With the route's attribution cached by an earlier run
 * of the same journey, that is the routing answer and the data phase.
 */
function timeSubmission(done: (result: { state: string; ms: number }) => void): void {
  const panel = document.querySelector('#journey-panel')!;
  const start = performance.now();
  const observer = new MutationObserver(() => {
    const state = panel.getAttribute('data-journey-state') ?? '';
    if (state === 'loading') return;
    observer.disconnect();
    done({ state, ms: performance.now() - start });
  });
  observer.observe(panel, { attributes: true, attributeFilter: ['data-journey-state'] });
  document.querySelector<HTMLButtonElement>('[data-journey-submit]')!.click();
}

/** As a promise expression (for Playwright's `evaluate`). */
export const timedSubmissionExpression = `new Promise((done) => (${timeSubmission.toString()})(done))`;
/** As an asynchronous WebDriver script body. */
export const timedSubmissionScript = `(${timeSubmission.toString()})(arguments[arguments.length - 1]);`;

export interface Run {
  sections: number;
  medianMs: number;
  runsMs: number[];
  /** Road-status requests of one submission: both road kinds ask for every section. */
  statusRequests: number;
  /** First to last arrival of one road kind's requests at the fixture. */
  arrivalSpreadMs: number;
}

export const median = (values: number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

export function report(where: string, runs: Run[]): void {
  const [one, many] = runs as [Run, Run];
  const ratio = many.medianMs / one.medianMs;
  console.log(`live journey data phase in ${where}, each road-status answer after ${statusDelayMs} ms (median of ${repeats}):`);
  for (const run of runs) {
    console.log(
      `  ${String(run.sections).padStart(2)} matched sections: ${Math.round(run.medianMs)} ms, ${run.statusRequests} road-status requests, one road kind's requests arriving within ${Math.round(run.arrivalSpreadMs)} ms`,
    );
  }
  const serial = many.sections * 2 * statusDelayMs;
  console.log(`  ratio ${many.sections}/${one.sections}: ${ratio.toFixed(2)} (one at a time would add ${serial - 2 * statusDelayMs} ms)`);
  const dir = resolve('build/artifacts/bench');
  mkdirSync(dir, { recursive: true });
  writeFileSync(resolve(dir, `journey-live-data-${where === 'Chromium' ? 'chromium' : 'window'}.json`), `${JSON.stringify({ where, statusDelayMs, ratio, runs }, null, 2)}\n`);
}

/** The spread of arrival times of the first half of these requests (one road kind's). */
export function arrivalSpread(arrivals: string[]): number {
  const times = arrivals.map((at) => Date.parse(at)).sort((a, b) => a - b);
  const first = times.slice(0, Math.max(1, times.length / 2));
  return first.at(-1)! - first[0]!;
}

/** An opened program or page with Reykjavík → Selfoss chosen. */
export interface BenchJourney {
  submit(): Promise<{ state: string; ms: number }>;
  close(): Promise<void>;
}

/** For 1 and 40 sections: a warm-up submission that caches the attribution, then the timed ones. */
export async function timeRuns(fixture: FixtureClient, open: () => Promise<BenchJourney>): Promise<Run[]> {
  const runs: Run[] = [];
  for (const count of sectionCounts) {
    await fixture.reset();
    await scriptEvenRoad(fixture, count, statusDelayMs);
    const journey = await open();
    try {
      expect((await journey.submit()).state).toBe('success');
      const times: number[] = [];
      let statusRequests = 0;
      let spread = 0;
      for (let n = 0; n < repeats; n += 1) {
        const before = (await fixture.requests()).length;
        const result = await journey.submit();
        expect(result.state).toBe('success');
        times.push(result.ms);
        const status = (await fixture.requests()).slice(before).filter((request) => request.path === ROAD_STATUS_PATH);
        statusRequests = status.length;
        spread = Math.max(spread, arrivalSpread(status.map((request) => request.at)));
      }
      expect(statusRequests).toBe(2 * count);
      runs.push({ sections: count, medianMs: median(times), runsMs: times.map(Math.round), statusRequests, arrivalSpreadMs: spread });
    } finally {
      await journey.close();
    }
  }
  return runs;
}
