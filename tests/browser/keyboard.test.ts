// The page by keyboard alone: a place chosen in the popover (type, arrows, Enter,
// Escape), a journey planned, a card collapsed and moved, and a road station chosen
// in the developer panel's chooser.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, type OpenedApp } from './harness';
import { tabTo } from './layout-checks';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

const focused = (page: Page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.className || document.activeElement?.tagName);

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

  it('chooses a road station in the developer panel, and the list closes when the focus leaves it', async () => {
    app = await openApp({ query: 'developer=1' });
    const { page } = app;
    expect(await tabTo(page, '#toggle-developer-panel')).toBe(true);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#developer-panel:not([hidden])');
    // Load the stations by the section's button, then back to the mode radios.
    expect(await tabTo(page, '.developer-vegagerdin-section .secondary-button', 80)).toBe(true);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.developer-vegagerdin-section[data-resolution-source]', { state: 'attached' });
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('name'))).toBe('developer-vegagerdin-mode');
    // Radios move by the arrows; the manual one puts the focus in the station field.
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.activeElement?.id === 'developer-vegagerdin-station');
    await page.keyboard.type('Kjal');
    await page.waitForSelector('#developer-vegagerdin-suggestions:not([hidden]) .developer-vegagerdin-suggestion');
    // Tab passes the list by and closes it, choosing nothing.
    const stored = () => page.evaluate(() => localStorage.getItem('frerin.vegagerdin.station-selection.v1'));
    const storedBefore = await stored();
    await page.keyboard.press('Tab');
    expect(await page.isHidden('#developer-vegagerdin-suggestions')).toBe(true);
    expect(await stored()).toBe(storedBefore);
    await page.keyboard.press('Shift+Tab');
    expect(await focused(page)).toBe('developer-vegagerdin-station');
    await page.keyboard.press('ArrowDown');
    const wanted = await page.getAttribute('.developer-vegagerdin-suggestion[aria-selected="true"]', 'data-station-id');
    await page.keyboard.press('Enter');
    expect(await stored()).toContain(`"manualStationId":"${wanted}"`);
    expect([await focused(page), await page.isHidden('#developer-vegagerdin-suggestions')]).toEqual(['developer-vegagerdin-station', true]);
  }, 180_000);
});
