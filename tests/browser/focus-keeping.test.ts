// Where the focus goes when a control redraws or a list opens: the road station
// select walked with the arrows, the journey's place lists, the hero's place popover
// and the developer panel. Each case starts from the smallest page that shows it.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

const focusedSelector = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'body';
    return active.id ? `#${active.id}` : `.${[...active.classList].join('.')}`;
  });

describe('the road station select by keyboard', () => {
  it('walks the stations with the arrows and keeps the focus through each load', async () => {
    app = await openApp();
    const { page } = app;
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    await page.focus('.vegagerdin-station-select');
    const scrolled = await page.evaluate(() => window.scrollY);

    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"][data-selection-source="manual"]');
    const first = await page.inputValue('.vegagerdin-station-select');
    expect(await focusedSelector(page)).toBe('.vegagerdin-station-select');

    await page.keyboard.press('ArrowDown');
    await expect.poll(() => page.getAttribute('#vegagerdin-panel', 'data-station-id')).not.toBe(first);
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    expect(await focusedSelector(page)).toBe('.vegagerdin-station-select');
    expect(await page.inputValue('.vegagerdin-station-select')).not.toBe(first);
    // Up again to the first station walked to: the list moves both ways.
    await page.keyboard.press('ArrowUp');
    await expect.poll(() => page.getAttribute('#vegagerdin-panel', 'data-station-id')).toBe(first);
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    expect(await focusedSelector(page)).toBe('.vegagerdin-station-select');
    expect(await page.evaluate(() => window.scrollY)).toBe(scrolled);
  });

  it('stays focusable while a station loads, and says it is busy', async () => {
    app = await openApp();
    const { page } = app;
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    await page.focus('.vegagerdin-station-select');
    await fixture.script({ path: '/graphql', fail: 'hang' });
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('#vegagerdin-panel[data-status="loading"] .vegagerdin-station-select[aria-busy="true"]:not([disabled])');
    expect(await focusedSelector(page)).toBe('.vegagerdin-station-select');
  });
});
