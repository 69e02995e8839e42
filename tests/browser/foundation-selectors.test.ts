import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { translations } from '../../web/src/foundation/dictionaries';
import { bootThrough, fixture, openApp, screenshot, sharePage, type OpenedApp } from './harness';

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

// One page at the default options for the cases that only read it or open and fill the
// popover; after each the popover is closed and the language Icelandic again.
const sharedPage = sharePage({}, async (page) => {
  const search = page.locator('.production-location-search');
  if ((await search.count()) > 0) await search.press('Escape');
  expect(await page.locator('.production-location-popover').count()).toBe(0);
  if ((await page.getAttribute('html', 'lang')) !== 'is') await page.locator('.language-selector__button[data-language="is"]').click();
  expect(await page.getAttribute('html', 'lang')).toBe('is');
});

interface TranslatedElement {
  attribute: string;
  key: string;
  value: string | null;
}

/** Every translation attribute in the document with what its element shows now. */
async function translatedElements(page: Page): Promise<TranslatedElement[]> {
  return page.evaluate(() => {
    const found: Array<{ attribute: string; key: string; value: string | null }> = [];
    const targets: Array<[string, (element: Element) => string | null]> = [
      ['data-i18n', (element) => element.textContent],
      ['data-i18n-placeholder', (element) => element.getAttribute('placeholder')],
      ['data-i18n-aria-label', (element) => element.getAttribute('aria-label')],
    ];
    for (const [attribute, read] of targets) {
      for (const element of document.querySelectorAll(`[${attribute}]`)) {
        const key = element.getAttribute(attribute) ?? '';
        if (key) found.push({ attribute, key, value: read(element) });
      }
    }
    return found;
  });
}

function expectAllIn(elements: TranslatedElement[], language: 'is' | 'en'): void {
  const table = translations[language];
  expect(elements.length).toBeGreaterThan(0);
  for (const element of elements) {
    expect(element.key in table, `${element.key} is a dictionary key`).toBe(true);
    expect(element, `${element.attribute}="${element.key}"`).toEqual({ ...element, value: table[element.key] });
  }
}

const unitMirrors = (page: Page) =>
  page.evaluate(() =>
    ['data-temperature-unit', 'data-wind-speed-unit', 'data-distance-unit', 'data-precipitation-unit'].map((name) => document.documentElement.getAttribute(name)),
  );

describe('language selector', () => {
  it('translates every marked element on "EN", sets lang, and opens in English after a reload', async () => {
    app = await openApp();
    const { page } = app;
    expect(await page.getAttribute('html', 'lang')).toBe('is');
    expectAllIn(await translatedElements(page), 'is');
    await expect.poll(() => page.locator('.language-selector__button[data-language="is"]').getAttribute('aria-pressed')).toBe('true');

    await page.locator('.language-selector__button[data-language="en"]').click();
    expect(await page.getAttribute('html', 'lang')).toBe('en');
    expectAllIn(await translatedElements(page), 'en');
    expect(await page.locator('.language-selector__button[data-language="en"]').getAttribute('aria-pressed')).toBe('true');
    expect(await page.locator('.language-selector').first().getAttribute('aria-label')).toBe('Language');

    await page.reload();
    await bootThrough(page);
    expect(await page.getAttribute('html', 'lang')).toBe('en');
    expectAllIn(await translatedElements(page), 'en');
    expect(await page.locator('.live-badge-label').textContent()).toBe('Live scene');
    expect(app.errors).toEqual([]);
  });
});

describe('unit selector', () => {
  it('mirrors a choice on the document element and keeps it after a reload', async () => {
    app = await openApp();
    const { page } = app;
    expect(await unitMirrors(page)).toEqual(['celsius', 'meters-per-second', 'kilometers', 'millimeters']);
    await page.locator('.unit-selector button[data-wind-speed-unit="kilometers-per-hour"]').click();
    await page.locator('.unit-selector button[data-temperature-unit="fahrenheit"]').click();
    expect(await unitMirrors(page)).toEqual(['fahrenheit', 'kilometers-per-hour', 'kilometers', 'millimeters']);
    expect(await page.locator('.unit-selector button.is-active').allTextContents()).toEqual(['°F', 'km/h', 'km', 'mm']);

    await page.reload();
    await bootThrough(page);
    expect(await unitMirrors(page)).toEqual(['fahrenheit', 'kilometers-per-hour', 'kilometers', 'millimeters']);
    expect(await page.locator('.unit-selector button.is-active').allTextContents()).toEqual(['°F', 'km/h', 'km', 'mm']);
    expect(app.errors).toEqual([]);
  });

  it('sits between the language selector and the live badge', async () => {
    const page = await sharedPage({ width: 1280, height: 800 });
    const order = await page.$eval('.top-bar', (bar) => [...bar.children].map((child) => child.className));
    expect(order.slice(1)).toEqual(['language-selector', 'language-selector unit-selector', 'live-badge']);
  });
});

describe('location popover', () => {
  it('opens from the place name, filters while typing, and puts the choice in the heading', async () => {
    app = await openApp();
    const { page } = app;
    await page.locator('#location-name').click();
    const popover = page.locator('.production-location-popover');
    await expect.poll(() => popover.isVisible()).toBe(true);
    expect(await page.locator('.production-location-result').count()).toBe(8);
    await page.locator('.production-location-search').fill('akur');
    expect(await page.locator('.production-location-result').allTextContents()).toEqual(['Akureyri - Krossanesbraut · veðurstöð', 'Akureyri']);
    await page.locator('.production-location-result', { hasText: /^Akureyri$/ }).click();
    expect(await popover.count()).toBe(0);
    expect(await page.locator('#location-name').textContent()).toBe('Akureyri');
    await expect.poll(() => page.getAttribute('#scene', 'data-requested-location-id')).toBe('akureyri');
  });

  it('is operable by keyboard alone, without scrolling the page', async () => {
    app = await openApp({ viewport: { width: 1280, height: 600 } });
    const { page } = app;
    // Tab from the start of the page until the place name has the focus.
    let focused = '';
    for (let step = 0; step < 40 && focused !== 'location-name'; step += 1) {
      await page.keyboard.press('Tab');
      focused = await page.evaluate(() => document.activeElement?.id ?? '');
    }
    expect(focused).toBe('location-name');
    const scrollBefore = await page.evaluate(() => window.scrollY);
    await page.keyboard.press('Space');
    expect(await page.evaluate(() => window.scrollY)).toBe(scrollBefore);
    expect(await page.evaluate(() => document.activeElement?.className)).toBe('production-location-search');
    await page.keyboard.type('Akureyri');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Akureyri');
    await page.keyboard.press('Enter');
    expect(await page.locator('.production-location-popover').count()).toBe(0);
    expect(await page.locator('#location-name').textContent()).toBe('Akureyri');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('location-name');

    // Enter on the name opens it again, and again closes it.
    await page.keyboard.press('Enter');
    expect(await page.locator('.production-location-popover').count()).toBe(1);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    expect(await page.locator('.production-location-popover').count()).toBe(0);
  });

  it('labels itself in the current language', async () => {
    const page = await sharedPage({ width: 1280, height: 800 });
    await page.locator('.language-selector__button[data-language="en"]').click();
    await page.locator('#location-name').click();
    expect(await page.locator('.production-location-popover').getAttribute('aria-label')).toBe('Choose location');
    expect(await page.locator('.production-location-search').getAttribute('placeholder')).toBe('Search for a place or weather station…');
    await page.locator('.production-location-search').fill('hella');
    expect(await page.locator('.production-location-result').allTextContents()).toEqual(['Hella', 'Hella · weather station']);
  });

  it.each([
    [1280, 800, 496],
    [700, 900, 448],
    [430, 900, 398],
  ])('lies over the content column below the name at %i×%i, %i px wide', async (width, height, popoverWidth) => {
    const page = await sharedPage({ width, height });
    await page.locator('#location-name').click();
    await page.locator('.production-location-search').fill('vik');
    const popover = await page.locator('.production-location-popover').boundingBox();
    const name = await page.locator('#location-name').boundingBox();
    expect(popover && name).toBeTruthy();
    expect(popover!.width).toBeCloseTo(popoverWidth, 0);
    expect(Math.abs(popover!.y - (name!.y + name!.height + 12.8))).toBeLessThan(1.5);
    expect(popover!.x).toBeGreaterThanOrEqual(0);
    expect(popover!.x + popover!.width).toBeLessThanOrEqual(width);
    // Whatever lies under the middle of the popover belongs to it.
    const onTop = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x!, y!)?.closest('.production-location-popover') !== null,
      [popover!.x + popover!.width / 2, popover!.y + popover!.height - 8],
    );
    expect(onTop).toBe(true);
    await screenshot(page, `foundation-location-popover-${width}x${height}`);
  });
});

describe('the hero place popover', () => {
  beforeEach(async () => {
    await fixture.reset();
  });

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

describe('selectors at narrow and wide windows', () => {
  it.each([
    [1280, 800],
    [430, 900],
  ])('keep the top bar inside the window at %i×%i', async (width, height) => {
    const page = await sharedPage({ width, height });
    for (const selector of ['.language-selector:not(.unit-selector)', '.unit-selector', '.live-badge']) {
      const found = await page.locator(selector).boundingBox();
      expect(found, selector).toBeTruthy();
      expect(found!.x, selector).toBeGreaterThanOrEqual(0);
      expect(found!.x + found!.width, selector).toBeLessThanOrEqual(width);
    }
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    await screenshot(page, `foundation-selectors-${width}x${height}`);
  });
});
