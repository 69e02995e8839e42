// axe-core over the page in the states people meet: loaded, every service failing,
// a journey's result and the developer panel open. No serious or critical violation;
// the rule that matches a button's name to its visible text is turned on.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, screenshot, type OpenedApp } from './harness';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

interface Finding {
  id: string;
  impact: string | null;
  targets: string[];
}

async function seriousViolations(page: Page): Promise<Finding[]> {
  // The page's policy refuses inline scripts, so axe comes in through the driver, not a script tag.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(context: Document, options: object): Promise<{ violations: Array<{ id: string; impact: string | null; nodes: Array<{ target: string[] }> }> }> } }).axe;
    const result = await axe.run(document, { resultTypes: ['violations'], rules: { 'label-content-name-mismatch': { enabled: true } } });
    return result.violations
      .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
      .map((violation) => ({ id: violation.id, impact: violation.impact, targets: violation.nodes.slice(0, 6).map((node) => node.target.join(' ')) }));
  });
}

describe('accessibility', () => {
  it('has no serious or critical violation when loaded, nor with the developer panel open', async () => {
    app = await openApp({ query: 'developer=1' });
    const { page } = app;
    await page.waitForSelector('#toggle-developer-panel:not([hidden])');
    expect(await seriousViolations(page)).toEqual([]);
    await page.click('#toggle-developer-panel');
    await page.waitForSelector('#developer-panel:not([hidden])');
    expect(await seriousViolations(page)).toEqual([]);
    await screenshot(page, 'accessibility-developer-panel');
  }, 180_000);

  it('has none when every service fails', async () => {
    await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    app = await openApp();
    const { page } = app;
    await page.waitForSelector('#forecast-panel[data-status="error"], #forecast-panel[data-status="ready"]');
    await page.waitForSelector('#scene[data-provider-status="ready"]');
    expect(await seriousViolations(page)).toEqual([]);
  }, 180_000);

  it('has none with a journey\'s result, which the live region says', async () => {
    app = await openApp({ profile: 'production', query: 'developer=1&journey=1' });
    const { page } = app;
    for (const [slot, text, id] of [['origin', 'reyk', 'reykjavik'], ['destination', 'akur', 'akureyri']]) {
      await page.click(`#journey-${slot}-input`);
      await page.fill(`#journey-${slot}-input`, text!);
      await page.click(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${id}"]`);
    }
    await page.click('[data-journey-submit]');
    await page.waitForSelector('#journey-panel[data-journey-state="success"]');
    expect(await page.textContent('#live-announcer')).toMatch(/^Reykjavík → Akureyri: /);
    expect(await page.$$eval('[aria-live]', (regions) => regions.filter((region) => region.getAttribute('aria-live') !== 'off').map((region) => region.id))).toContain('live-announcer');
    expect(await seriousViolations(page)).toEqual([]);
  }, 180_000);
});
