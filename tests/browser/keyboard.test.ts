// The page by keyboard alone, one walk across its parts: a place chosen in the popover
// (type, arrows, Enter, Escape), a journey planned, a card collapsed and moved.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, type OpenedApp } from './harness';
import { focused, tabTo } from './layout-checks';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

describe('by keyboard alone', () => {
  it('chooses a place in the popover, plans a journey, and collapses and moves a card', async () => {
    app = await openApp({ profile: 'production', query: 'developer=1&journey=1' });
    const { page } = app;
    await page.waitForSelector('#forecast-panel[data-status="ready"]');

    // The popover: type, walk the list, Escape, then Enter takes the first match.
    expect(await tabTo(page, '#location-name')).toBe(true);
    await page.keyboard.press('Enter');
    expect(await focused(page)).toBe('production-location-search');
    await page.keyboard.type('akur');
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Akureyri - Krossanesbraut · veðurstöð');
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Akureyri');
    await page.keyboard.press('Escape');
    expect([await page.locator('.production-location-popover').count(), await focused(page), await page.textContent('#location-name')]).toEqual([0, 'location-name', 'Reykjavík']);
    await page.keyboard.press('Enter');
    await page.keyboard.type('Ísafjörður');
    await page.keyboard.press('Enter');
    expect([await page.locator('.production-location-popover').count(), await focused(page), await page.textContent('#location-name')]).toEqual([0, 'location-name', 'Ísafjörður']);
    await expect.poll(() => page.getAttribute('#scene', 'data-requested-location-id')).toBe('isafjordur');

    // A journey.
    expect(await tabTo(page, '#journey-origin-input')).toBe(true);
    await page.keyboard.type('reyk');
    await page.waitForSelector('[data-journey-suggestions="origin"]:not([hidden])');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    expect(await page.inputValue('#journey-origin-input')).toBe('Reykjavík');
    expect(await tabTo(page, '#journey-destination-input', 8)).toBe(true);
    await page.keyboard.type('akur');
    await page.waitForSelector('[data-journey-suggestions="destination"]:not([hidden])');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#journey-panel[data-journey-state="success"]');

    // Collapse the road card and move it down one place.
    const order = () => page.$$eval('#dashboard-modules > [data-dashboard-module]', (cards) => cards.map((card) => card.getAttribute('data-dashboard-module')));
    expect(await tabTo(page, '#vegagerdin-panel .dashboard-collapse-toggle', 200)).toBe(true);
    await page.keyboard.press('Enter');
    expect(await page.getAttribute('#vegagerdin-panel', 'data-dashboard-collapsed')).toBe('true');
    expect(await page.getAttribute('#vegagerdin-panel .dashboard-collapse-toggle', 'aria-expanded')).toBe('false');
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.activeElement?.closest('[data-dashboard-module]')?.id)).toBe('vegagerdin-panel');
    const before = await order();
    await page.keyboard.press('Alt+ArrowDown');
    const after = await order();
    expect(after.indexOf('road-weather')).toBeGreaterThan(before.indexOf('road-weather'));
    expect(await page.evaluate(() => document.activeElement?.classList.contains('dashboard-drag-handle'))).toBe(true);
  }, 240_000);
});
