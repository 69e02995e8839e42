// The developer panel's road station chooser in a browser page against the
// fixture services: a station picked there is the one the live road weather card shows;
// the chooser by keyboard alone.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { artifactsDir, fixture, openApp, screenshot, uncaught, type OpenedApp } from './harness';
import { focused, tabTo } from './layout-checks';

const storageKey = 'frerin.vegagerdin.station-selection.v1';
const catalogPath = '/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const chooser = '.developer-vegagerdin-section';

function waitForCard(page: Page, status: string, extra = '') {
  return page.waitForSelector(`#vegagerdin-panel[data-status="${status}"]${extra}`);
}

async function notes(page: Page): Promise<string[]> {
  return page.$$eval(`${chooser} .developer-panel-note`, (nodes) => nodes.map((node) => node.textContent ?? ''));
}

const stored = (page: Page) => page.evaluate((key) => localStorage.getItem(key), storageKey);

/** The developer page in live mode with the panel open, the card on its automatic station. */
async function openLiveDeveloperPage(): Promise<OpenedApp> {
  const opened = await openApp({ query: 'developer=1' });
  await opened.page.click('#toggle-developer-panel');
  await opened.page.check('input[name="developer-data-mode"][value="live"]');
  await waitForCard(opened.page, 'ready', '[data-station-id="50"]');
  return opened;
}

async function loadStations(page: Page): Promise<void> {
  await page.click(`${chooser} .secondary-button`);
  await page.waitForFunction((selector) => document.querySelector(selector)?.hasAttribute('data-resolution-source'), chooser);
}

describe('road station chooser', () => {
  it('puts a station picked from its suggestions on the live road weather card as "Handvirkt val"', async () => {
    app = await openLiveDeveloperPage();
    const { page } = app;
    const order = await page.$$eval('#developer-panel-weather > *', (children: Element[]) => children.slice(0, 3).map((child): string => child.className));
    expect(order).toEqual(['developer-mode-selector', 'developer-location-section', 'developer-location-section developer-vegagerdin-section']);
    expect(await notes(page)).toEqual(['Vegagerðar-gögn ekki hlaðin.', 'Valin Vegagerðarstöð: —']);

    await loadStations(page);
    expect(await notes(page)).toEqual(['Vegagerðarstöð og live mæling sótt.', expect.stringMatching(/^Valin Vegagerðarstöð \(Sjálfvirkt\): Vesturlandsvegur við Úlfarsá · 7,\d km$/)]);
    expect(await page.inputValue('#developer-vegagerdin-station')).toBe('Vesturlandsvegur við Úlfarsá (50)');

    await page.check(`${chooser} input[value="manual"]`);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('developer-vegagerdin-station');
    await page.fill('#developer-vegagerdin-station', 'heiði');
    const suggestions = await page.$$eval('.developer-vegagerdin-suggestion', (nodes) => nodes.map((node) => node.textContent));
    expect(suggestions).toEqual(['Hellisheiði (31)', 'Öxnadalsheiði (9)']);
    await page.locator(chooser).scrollIntoViewIfNeeded();
    await screenshot(page, 'road-station-chooser-suggestions');

    await page.click('.developer-vegagerdin-suggestion[data-station-id="31"]');
    await waitForCard(page, 'ready', '[data-station-id="31"][data-selection-source="manual"]');
    expect(await page.textContent('#vegagerdin-panel .vegagerdin-selection')).toBe('Handvirkt val');
    expect(await stored(page)).toBe('{"mode":"manual","manualStationId":"31"}');
    await page.waitForFunction((selector) => document.querySelector(selector)?.getAttribute('data-selected-station-id') === '31', chooser);
    expect(await notes(page)).toEqual(['Vegagerðarstöð og live mæling sótt.', 'Valin Vegagerðarstöð (Handvirkt): Hellisheiði']);
    await screenshot(page, 'road-station-chooser-chosen');
    await page.locator('#vegagerdin-panel').screenshot({ path: resolve(artifactsDir, 'road-station-chooser-card.png') });
    expect(uncaught(app)).toEqual([]);
  });

  it('leaves the card on its missing-station state after manual before loading, then Enter on a number chooses it', async () => {
    app = await openLiveDeveloperPage();
    const { page } = app;
    await page.check(`${chooser} input[value="manual"]`);
    expect(await notes(page)).toEqual(['Handvirkt val virkt. Hlaðið Vegagerðarstöðvum til að velja stöð.', 'Valin Vegagerðarstöð: —']);
    expect(await page.isDisabled('#developer-vegagerdin-station')).toBe(true);
    expect(await stored(page)).toBe('{"mode":"manual","manualStationId":null}');
    await waitForCard(page, 'empty');
    expect(await page.textContent('#vegagerdin-panel .vegagerdin-status')).toBe('Handvalin Vegagerðarstöð fannst ekki í stöðvaskrá.');

    await loadStations(page);
    expect(await notes(page)).toEqual(['Stöðvar sóttar. Veldu Vegagerðarstöð.', 'Valin Vegagerðarstöð (Sjálfvirkt): —']);
    await page.fill('#developer-vegagerdin-station', '3');
    await page.press('#developer-vegagerdin-station', 'Enter');
    // Kjalarnes has no live measurement in the feed.
    await waitForCard(page, 'partial', '[data-station-id="3"]');
    expect(await page.inputValue('#developer-vegagerdin-station')).toBe('Kjalarnes (3)');
    await page.waitForFunction((selector) => document.querySelector(selector)?.getAttribute('data-selected-station-id') === '3', chooser);
    expect((await notes(page))[0]).toBe('Stöð valin, en live mæling vantar.');
    expect(uncaught(app)).toEqual([]);
  });

  it('shows a catalogue failure after its prefix and loads nothing before the button', async () => {
    app = await openLiveDeveloperPage();
    const { page } = app;
    const before = (await fixture.requests()).filter((request) => request.path === catalogPath).length;
    await page.check(`${chooser} input[value="manual"]`);
    await page.check(`${chooser} input[value="automatic"]`);
    await waitForCard(page, 'ready', '[data-station-id="50"][data-selection-source="automatic"]');
    // The card reloads on each change; the chooser itself loads nothing yet.
    const cardLoads = (await fixture.requests()).filter((request) => request.path === catalogPath).length - before;
    expect(cardLoads).toBe(2);

    const error = { error: { code: 400, message: '<b>Invalid</b> input.', details: [] } };
    await fixture.script({ path: catalogPath, status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(error) });
    await page.click(`${chooser} .secondary-button`);
    await page.waitForFunction((selector) => document.querySelector(`${selector} .developer-panel-note`)?.textContent?.startsWith('Vegagerðarvilla: '), chooser);
    expect((await notes(page))[0]).toBe('Vegagerðarvilla: <b>Invalid</b> input.');
    expect(await page.$$(`${chooser} b`)).toHaveLength(0);
    expect(await page.isEnabled(`${chooser} .secondary-button`)).toBe(true);
    expect(uncaught(app)).toEqual([]);
  });
});

describe('road station chooser by keyboard alone', () => {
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
