// The live-journey data phase in headless Chromium (the browser suite's harness).
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { fixture, openApp } from '../../../tests/browser/harness';
import { report, timedSubmissionExpression, timeRuns } from './shared';

async function choose(page: Page, slot: string, text: string, placeId: string): Promise<void> {
  await page.click(`#journey-${slot}-input`);
  await page.fill(`#journey-${slot}-input`, text);
  await page.click(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`);
}

it('times the data phase with 1 and 40 matched sections', async () => {
  const runs = await timeRuns(fixture, async () => {
    const app = await openApp();
    await choose(app.page, 'origin', 'reyk', 'reykjavik');
    await choose(app.page, 'destination', 'selfo', 'selfoss');
    return { submit: () => app.page.evaluate<{ state: string; ms: number }>(timedSubmissionExpression), close: () => app.close() };
  });
  report('Chromium', runs);
});
