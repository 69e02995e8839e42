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

describe('the journey place fields', () => {
  const list = (slot: string) => `[data-journey-suggestions="${slot}"]`;
  const open = (slot: string) => `${list(slot)}:not([hidden]) [data-journey-suggestion]`;

  it('take the popover keys, close on focus-out and a press elsewhere, and tab in the order they are seen', async () => {
    app = await openApp();
    const { page } = app;
    await page.waitForSelector('#journey-panel:not([hidden])');

    await page.click('#journey-origin-input');
    await page.keyboard.type('Akur');
    await page.waitForSelector(open('origin'));
    const labels = await page.$$eval(`${list('origin')} [data-journey-suggestion]`, (items) => items.map((item) => item.textContent));
    const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? '');
    await page.keyboard.press('ArrowDown');
    expect(await focusedText()).toBe(labels[0]);
    await page.keyboard.press('ArrowDown');
    expect(await focusedText()).toBe(labels[1]);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    expect(await focusedSelector(page)).toBe('#journey-origin-input');
    await page.keyboard.press('Escape');
    expect([await page.isHidden(list('origin')), await focusedSelector(page)]).toEqual([true, '#journey-origin-input']);
    // The arrows open it again; Enter in the field takes the first match.
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector(open('origin'));
    await page.focus('#journey-origin-input');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#journey-origin-input[data-journey-input-status="selected"]');
    expect(await page.inputValue('#journey-origin-input')).not.toBe('Akur');
    expect(await page.getAttribute('#journey-panel', 'data-journey-state')).toBe('idle');

    // From → ⇄ → To → Via.
    await page.keyboard.press('Tab');
    expect(await focusedSelector(page)).toBe('.journey-panel__swap');
    await page.keyboard.press('Tab');
    expect(await focusedSelector(page)).toBe('#journey-destination-input');
    await page.keyboard.press('Tab');
    expect(await focusedSelector(page)).toBe('#journey-via-input');

    // Shift+Tab out of the field closes its list.
    await page.keyboard.type('Akur');
    await page.waitForSelector(open('via'));
    await page.keyboard.press('Shift+Tab');
    expect(await page.isHidden(list('via'))).toBe(true);

    // A press elsewhere closes it too.
    await page.click('#journey-destination-input');
    await page.keyboard.type('Akur');
    await page.waitForSelector(open('destination'));
    await page.click('#journey-panel .journey-panel__header h2');
    expect(await page.isHidden(list('destination'))).toBe(true);
  });
});

describe('the hero place popover', () => {
  const popover = '.production-location-popover';

  it('closes when the focus leaves it and on a press elsewhere, and the name still toggles it', async () => {
    app = await openApp({ query: 'provider=off' });
    const { page } = app;
    await page.focus('#location-name');
    await page.keyboard.press('Enter');
    await page.waitForSelector(popover);
    // From the field through the eight results, then out.
    for (let step = 0; step < 8; step += 1) await page.keyboard.press('Tab');
    expect(await page.evaluate((selector) => document.querySelector(selector)?.contains(document.activeElement) ?? false, popover)).toBe(true);
    await page.keyboard.press('Tab');
    expect(await page.locator(popover).count()).toBe(0);

    await page.click('#location-name');
    await page.waitForSelector(popover);
    await page.click('.top-bar .eyebrow');
    expect(await page.locator(popover).count()).toBe(0);

    await page.click('#location-name');
    await page.waitForSelector(popover);
    await page.click('#location-name');
    expect(await page.locator(popover).count()).toBe(0);
  });

  it('comes into view when it opens on a short, zoomed window', async () => {
    // 1280×800 at 200 %: 640×400 CSS pixels.
    app = await openApp({ query: 'provider=off', viewport: { width: 640, height: 400 } });
    const { page } = app;
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.focus('#location-name');
    await page.keyboard.press('Space');
    await page.waitForSelector('.production-location-result');
    const seen = await page.evaluate(() => {
      const inView = (selector: string) => {
        const rect = document.querySelector(selector)!.getBoundingClientRect();
        return rect.top >= 0 && rect.bottom <= window.innerHeight;
      };
      // The whole popover where it fits, else its top.
      const whole = document.querySelector('.production-location-popover')!.getBoundingClientRect();
      const fits = whole.height <= window.innerHeight ? whole.top >= 0 && whole.bottom <= window.innerHeight + 1 : whole.top >= 0;
      return { field: inView('.production-location-search'), first: inView('.production-location-result'), fits, focused: document.activeElement?.className };
    });
    expect(seen).toEqual({ field: true, first: true, fits: true, focused: 'production-location-search' });
  });
});

describe('the developer panel', () => {
  const uncovered = (page: Page, selector: string) =>
    page.evaluate((query) => {
      const target = document.querySelector(query)!;
      const rect = target.getBoundingClientRect();
      const x = rect.left + rect.width / 2;
      const y = rect.top + rect.height / 2;
      const inView = y >= 0 && y <= window.innerHeight;
      return inView && target.contains(document.elementFromPoint(x, y));
    }, selector);

  it.each([
    { width: 800, height: 600 },
    { width: 360, height: 740 },
  ])('leaves its toggle and the reset button reachable at $width×$height, and closes by its button and Escape', async (viewport) => {
    app = await openApp({ query: 'developer=1&provider=off', viewport });
    const { page } = app;
    await page.focus('#toggle-developer-panel');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#developer-panel:not([hidden])');
    expect([await uncovered(page, '#toggle-developer-panel'), await uncovered(page, '#reset-scene')]).toEqual([true, true]);

    // Escape from inside the panel closes it and hands the focus back.
    await page.focus('#developer-tab-weather');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#developer-panel[hidden]', { state: 'attached' });
    expect([await focusedSelector(page), await page.getAttribute('#toggle-developer-panel', 'aria-expanded')]).toEqual(['#toggle-developer-panel', 'false']);

    await page.keyboard.press('Enter');
    await page.waitForSelector('#developer-panel:not([hidden])');
    await page.click('.developer-panel-close');
    await page.waitForSelector('#developer-panel[hidden]', { state: 'attached' });
    expect(await focusedSelector(page)).toBe('#toggle-developer-panel');
  });
});
