// The live-journey data phase in headless Chromium (the browser suite's harness).
import type { Page } from 'playwright-core';
import { expect, it } from 'vitest';
import { ROAD_STATUS_PATH, scriptEvenRoad } from '../../../tests/support/hellisheidi-scenario';
import { fixture, openApp } from '../../../tests/browser/harness';
import { arrivalSpread, median, repeats, report, sectionCounts, statusDelayMs, timedSubmissionExpression, type Run } from './shared';

async function choose(page: Page, slot: string, text: string, placeId: string): Promise<void> {
  await page.click(`#journey-${slot}-input`);
  await page.fill(`#journey-${slot}-input`, text);
  await page.click(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`);
}

const submit = (page: Page): Promise<{ state: string; ms: number }> => page.evaluate<{ state: string; ms: number }>(timedSubmissionExpression);

it('times the data phase with 1 and 40 matched sections', async () => {
  const runs: Run[] = [];
  for (const count of sectionCounts) {
    await fixture.reset();
    await scriptEvenRoad(fixture, count, statusDelayMs);
    const app = await openApp();
    try {
      const { page } = app;
      await choose(page, 'origin', 'reyk', 'reykjavik');
      await choose(page, 'destination', 'selfo', 'selfoss');
      // The first submission resolves and caches the route's attribution.
      expect((await submit(page)).state).toBe('success');
      const times: number[] = [];
      let statusRequests = 0;
      let spread = 0;
      for (let n = 0; n < repeats; n += 1) {
        const before = (await fixture.requests()).length;
        const result = await submit(page);
        expect(result.state).toBe('success');
        times.push(result.ms);
        const status = (await fixture.requests()).slice(before).filter((request) => request.path === ROAD_STATUS_PATH);
        statusRequests = status.length;
        spread = Math.max(spread, arrivalSpread(status.map((request) => request.at)));
      }
      expect(statusRequests).toBe(2 * count);
      runs.push({ sections: count, medianMs: median(times), runsMs: times.map(Math.round), statusRequests, arrivalSpreadMs: spread });
    } finally {
      await app.close();
    }
  }
  report('Chromium', runs);
});
