// The dashboard in a browser page: a real pointer drag of the forecast card's
// handle, keyboard moves, collapsing and reset, and the order kept across a reload.
// Cards that are not built yet are stood in for by plain sections with their ids.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, newAppContext, openApp, screenshot, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

const standInIds = ['national-summary-panel', 'vegagerdin-panel', 'aurora-panel', 'earth-panel'];

/** Adds a plain card for each id no real card has taken yet, as a late card would arrive. */
async function addStandIns(page: Page): Promise<void> {
  await page.evaluate((ids) => {
    for (const id of ids) {
      if (document.getElementById(id)) continue;
      const section = document.createElement('section');
      section.id = id;
      section.style.cssText = 'min-height:180px;padding:1.2rem;border-radius:1.4rem;border:1px solid rgb(255 255 255 / 14%);background:rgb(255 255 255 / 10%)';
      const heading = document.createElement('h2');
      heading.textContent = id;
      heading.style.margin = '0';
      section.append(heading);
      document.querySelector('.scene-content')!.append(section);
    }
  }, standInIds);
  await page.waitForFunction((ids) => ids.every((id) => document.getElementById(id)?.parentElement?.id === 'dashboard-modules'), standInIds);
}

async function ready(opened: OpenedApp): Promise<void> {
  await opened.page.waitForSelector('#forecast-panel[data-status="ready"]');
  await addStandIns(opened.page);
}

// The cards these tests arrange; real cards of other kinds may sit in the grid too.
const arranged = ['forecast', 'national-summary', 'road-weather', 'aurora', 'earth'];
const order = (page: Page) =>
  page.$$eval('#dashboard-modules > [data-dashboard-module]', (cards, ids) => cards.map((card) => card.getAttribute('data-dashboard-module')).filter((id) => ids.includes(id!)), arranged);

const focusedModule = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    return active?.classList.contains('dashboard-drag-handle') ? active.closest('[data-dashboard-module]')?.getAttribute('data-dashboard-module') : null;
  });

describe('dashboard', () => {
  it('moves the forecast card after the card whose bottom sixth it is dropped on, and keeps it there after a reload', async () => {
    const context = await newAppContext({ viewport: { width: 1280, height: 900 } });
    try {
      app = await openApp({ context });
      await ready(app);
      expect(await order(app.page)).toEqual(['forecast', 'national-summary', 'road-weather', 'aurora', 'earth']);

      const handle = app.page.locator('#forecast-panel .dashboard-drag-handle');
      await handle.scrollIntoViewIfNeeded();
      const from = (await handle.boundingBox())!;
      await app.page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await app.page.mouse.down();
      const target = app.page.locator('#national-summary-panel');
      await target.scrollIntoViewIfNeeded();
      const box = (await target.boundingBox())!;
      const drop = { x: box.x + box.width * 0.25, y: box.y + box.height - box.height / 12 };
      await app.page.mouse.move(drop.x, drop.y, { steps: 8 });
      expect(await app.page.$eval('#national-summary-panel', (card) => card.getAttribute('data-dashboard-drop-position'))).toBe('after');
      expect(await app.page.$eval('#dashboard-modules', (root) => root.getAttribute('data-drag-active'))).toBe('true');
      await screenshot(app.page, 'dashboard-dragging');
      await app.page.mouse.up();

      expect(await order(app.page)).toEqual(['national-summary', 'forecast', 'road-weather', 'aurora', 'earth']);
      expect(await app.page.$$eval('[data-dashboard-drop-position], [data-dashboard-dragging]', (marked) => marked.length)).toBe(0);
      await app.close();

      app = await openApp({ context });
      await ready(app);
      expect(await order(app.page)).toEqual(['national-summary', 'forecast', 'road-weather', 'aurora', 'earth']);
      expect(app.errors.filter((message) => !message.startsWith('Failed to load resource'))).toEqual([]);
    } finally {
      await app?.close();
      app = null;
      await context.close();
    }
  });

  it('moves with Alt+ArrowDown keeping the focus, does nothing on the last card, collapses and resets', async () => {
    app = await openApp({ viewport: { width: 1280, height: 900 } });
    await ready(app);
    const page = app.page;

    await page.focus('#forecast-panel .dashboard-drag-handle');
    await page.keyboard.press('Alt+ArrowDown');
    expect(await order(page)).toEqual(['national-summary', 'forecast', 'road-weather', 'aurora', 'earth']);
    expect(await focusedModule(page)).toBe('forecast');

    // The last card in the grid, once every card that loads has shown.
    await page.waitForSelector('#volcano-panel[data-status]');
    const everything = () => page.$$eval('#dashboard-modules > [data-dashboard-module]', (cards) => cards.map((card) => card.getAttribute('data-dashboard-module')));
    const before = await everything();
    const last = before[before.length - 1];
    await page.focus(`[data-dashboard-module="${last}"] .dashboard-drag-handle`);
    await page.keyboard.press('Alt+ArrowDown');
    expect(await everything()).toEqual(before);
    expect(await focusedModule(page)).toBe(last);

    const toggle = page.locator('#forecast-panel .dashboard-collapse-toggle');
    await toggle.click();
    expect(await toggle.evaluate((button) => [button.textContent, button.getAttribute('aria-expanded'), button.getAttribute('aria-label')])).toEqual(['▶', 'false', 'Opna Veðurspá']);
    expect(await page.locator('#dashboard-module-content-forecast').isVisible()).toBe(false);
    const collapsedHeight = (await page.locator('#forecast-panel').boundingBox())!.height;
    expect(collapsedHeight).toBeGreaterThanOrEqual(3.7 * 16 - 1);
    expect(collapsedHeight).toBeLessThan(120);
    await page.locator('#forecast-panel').scrollIntoViewIfNeeded();
    await screenshot(page, 'dashboard-collapsed');

    await page.click('.dashboard-reset-button');
    expect(await order(page)).toEqual(['forecast', 'national-summary', 'road-weather', 'aurora', 'earth']);
    expect(await toggle.evaluate((button) => [button.textContent, button.getAttribute('aria-expanded')])).toEqual(['▼', 'true']);
    expect(await page.evaluate(() => document.activeElement?.className)).toBe('dashboard-reset-button');
  });

  it('lays the cards out in one, two and three columns', async () => {
    app = await openApp({ viewport: { width: 1600, height: 1000 } });
    await ready(app);
    const columns = () => app!.page.$eval('#dashboard-modules', (root) => getComputedStyle(root).gridTemplateColumns.split(' ').length);
    const fullWidth = () =>
      app!.page.$$eval('#dashboard-modules > [data-dashboard-module]', (cards) => {
        const root = document.getElementById('dashboard-modules')!.getBoundingClientRect();
        return cards.filter((card) => Math.abs(card.getBoundingClientRect().width - root.width) < 2).map((card) => card.getAttribute('data-dashboard-module'));
      });
    expect(await columns()).toBe(3);
    expect(await fullWidth()).toEqual(['forecast', 'national-summary', 'road-weather']);
    await app.page.locator('#dashboard-modules').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'dashboard-1600');
    await app.page.setViewportSize({ width: 1280, height: 900 });
    expect(await columns()).toBe(2);
    expect(await fullWidth()).toEqual(['forecast', 'national-summary']);
    await screenshot(app.page, 'dashboard-1280');
    await app.page.setViewportSize({ width: 900, height: 900 });
    expect(await columns()).toBe(1);
  });
});
