// The page at the widths where its layout broke: 1920 px with three columns of
// cards, a collapsed card, re-mounting the dashboard, Alt+Down past a hidden card and
// the journey panel at start-up (the road card's and the fixed-route panel's widths are
// in their own files). Each group boots one page.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, screenshot, type OpenedApp } from './harness';
import { box, brokenWords, cutBoxes, expectRoadCardWhole, scrollsSideways } from './layout-checks';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

const cardsReady = ['forecast-panel', 'vegagerdin-panel', 'aurora-panel', 'warnings-panel', 'earth-panel', 'air-quality-panel'];

async function waitForCards(page: Page): Promise<void> {
  for (const id of cardsReady) await page.waitForSelector(`#${id}[data-status="ready"]`);
}

describe('the dashboard at 1920 px, three columns', () => {
  it('puts a narrow card\'s source under its title, breaks no word, keeps boxes inside their cards, names a collapsed card and keeps the scroll inside cards on a re-mount', async () => {
    app = await openApp({ viewport: { width: 1920, height: 1080 } });
    const { page } = app;
    await waitForCards(page);
    expect(await scrollsSideways(page)).toBe(false);

    // The source block sits below the title in the narrow cards.
    for (const [card, title, source] of [
      ['aurora-panel', '.aurora-header h2', '.aurora-provider'],
      ['earth-panel', '.earth-header h2', '.earth-provider'],
      ['air-quality-panel', '.air-quality-header h2', '.air-quality-provider'],
      ['warnings-panel', '.weather-alert-header h2', '.weather-alert-provider'],
    ]) {
      const heading = (await box(page, `#${card} ${title}`))!;
      const provider = (await box(page, `#${card} ${source}`))!;
      expect(provider.top, card).toBeGreaterThanOrEqual(heading.bottom - 1);
    }
    const headings = '#dashboard-modules h2, #dashboard-modules [class$="-subtitle"], #dashboard-modules [class$="-location"], .volcano-metric strong, .aurora-metric strong';
    expect(await brokenWords(page, headings)).toEqual([]);
    expect(await cutBoxes(page, '#dashboard-modules h2')).toEqual([]);
    const alert = (await box(page, '#warnings-panel .weather-alert-body'))!;
    const warnings = (await box(page, '#warnings-panel'))!;
    expect(alert.right).toBeLessThanOrEqual(warnings.right);
    // "16:00–19:00" on one line.
    expect(await page.$$eval('.aurora-metric strong', (values) => values.map((value) => value.getClientRects().length))).toEqual([1, 1, 1, 1]);
    await expectRoadCardWhole(page);
    await screenshot(page, 'layout-1920-dashboard');

    // Scroll inside the forecast card, then collapse another card and change the language.
    const scrolled = await page.evaluate(() => {
      const track = document.querySelector<HTMLElement>('.forecast-hourly-track')!;
      track.scrollLeft = 200;
      return track.scrollLeft;
    });
    expect(scrolled).toBeGreaterThan(0);
    await page.click('#vegagerdin-panel .dashboard-collapse-toggle');
    await page.waitForSelector('#vegagerdin-panel[data-dashboard-collapsed="true"]');
    expect(await page.evaluate(() => document.querySelector<HTMLElement>('.forecast-hourly-track')!.scrollLeft)).toBe(scrolled);
    const title = page.locator('#vegagerdin-panel > .dashboard-module-title');
    expect([await title.isVisible(), await title.textContent()]).toEqual([true, 'Vegaveður']);
    await page.locator('#vegagerdin-panel').screenshot({ path: 'build/artifacts/browser/layout-1920-road-collapsed.png' });
    await page.click('.language-selector__button[data-language="en"]');
    await page.waitForFunction(() => document.documentElement.lang === 'en' || document.querySelector('#vegagerdin-panel > .dashboard-module-title')?.textContent === 'Road weather');
    expect(await title.textContent()).toBe('Road weather');
    expect(await page.evaluate(() => document.querySelector<HTMLElement>('.forecast-hourly-track')!.scrollLeft)).toBe(scrolled);
  }, 180_000);
});

describe('start-up and keyboard moves', () => {
  it('in a tester build never shows the journey panel outside the dashboard', async () => {
    const watcher = `
      window.__journeyFloated = false;
      new MutationObserver(() => {
        const panel = document.querySelector('.scene-content > .journey-panel');
        if (panel && getComputedStyle(panel).display !== 'none') window.__journeyFloated = true;
      }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['hidden'] });`;
    app = await openApp({ initScripts: [watcher] });
    await app.page.waitForSelector('#dashboard-modules > #journey-panel:not([hidden])');
    expect(await app.page.evaluate(() => (window as unknown as { __journeyFloated: boolean }).__journeyFloated)).toBe(false);
  });

  it('in a production build moves the card above the hidden journey card past it at the first Alt+Down', async () => {
    app = await openApp({ profile: 'production' });
    const { page } = app;
    await page.waitForSelector('#forecast-panel[data-status="ready"]');
    const order = () => page.$$eval('#dashboard-modules > [data-dashboard-module]', (cards) => cards.map((card) => card.getAttribute('data-dashboard-module')));
    const before = await order();
    const journey = before.indexOf('journey');
    const above = before[journey - 1]!;
    expect(await page.isVisible('#journey-panel')).toBe(false);
    await page.focus(`[data-dashboard-module="${above}"] .dashboard-drag-handle`);
    await page.keyboard.press('Alt+ArrowDown');
    const after = await order();
    expect(after.indexOf(above)).toBe(journey + 1);
  });
});
