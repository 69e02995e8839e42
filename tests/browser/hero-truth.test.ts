// What the hero card claims, checked in Chromium against the fixture services: the
// chosen place kept and the fixed snapshot marked when every service fails, the place
// named for assistive technology, the layout holding where the developer panel is open
// and at the page's narrowest width, and every place name inside the card on a phone.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { locationCatalogue } from '../../web/src/foundation/location-catalogue';
import { fixture, openApp, screenshot, sharePage, type OpenedApp, uncaught } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

async function chooseAkureyri(page: Page): Promise<void> {
  await page.click('#location-name');
  await page.fill('.production-location-search', 'Akureyri');
  await page.click('.production-location-result >> nth=0');
}

async function failEveryService(): Promise<void> {
  await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
  await fixture.script({ path: '/v1/forecast', fail: 'reset' });
}

describe('the hero when every service fails', () => {
  it('keeps the chosen place in the heading and marks the fixed snapshot as fallback data', async () => {
    await failEveryService();
    app = await openApp();
    await app.page.waitForSelector('#scene[data-provider-status="ready"]');
    await chooseAkureyri(app.page);
    await app.page.waitForSelector('#scene[data-provider-status="ready"][data-requested-location-id="akureyri"]');
    await app.page.waitForFunction(() => document.querySelector('#scene')?.getAttribute('data-provider-status') === 'ready');
    const hero = await app.page.evaluate(() => ({
      heading: document.querySelector('#location-name')?.textContent,
      mark: document.querySelector<HTMLElement>('#hero-fallback')?.hidden === false ? document.querySelector('#hero-fallback')?.textContent : null,
      status: document.querySelector('#scene-status')?.textContent,
      providerId: document.querySelector('#scene')?.getAttribute('data-provider-id'),
    }));
    expect(hero).toEqual({ heading: 'Akureyri', mark: 'Varagögn', status: expect.stringContaining('Akureyri'), providerId: 'mock' });
    expect(await app.page.isVisible('#hero-fallback')).toBe(true);
    expect(uncaught(app)).toEqual([]);
    await screenshot(app.page, 'hero-fallback-akureyri');
  });
});

describe('the place for assistive technology', () => {
  it('names the hero region after the place, and the heading and its button by the place', async () => {
    app = await openApp();
    await chooseAkureyri(app.page);
    const snapshot = await app.page.locator('.hero-card').ariaSnapshot();
    expect(snapshot).toMatch(/region "Akureyri"/);
    expect(snapshot).toMatch(/heading "Akureyri" \[level=1\]/);
    // The accessibility tree as Chromium builds it: the heading holds a button named by the place, described by what it does.
    const session = await app.context.newCDPSession(app.page);
    const { nodes } = (await session.send('Accessibility.getFullAXTree')) as { nodes: Array<{ name?: { value: string }; description?: { value: string }; role?: { value: string } }> };
    const button = nodes.find((node) => node.name?.value === 'Akureyri' && node.role?.value === 'button');
    expect(button?.description?.value).toBe('Velja staðsetningu');
    expect(nodes.some((node) => node.role?.value === 'region' && node.name?.value === 'Akureyri')).toBe(true);
  });
});

interface BoxCheck {
  overflowing: string[];
  brokenWords: string[];
}

/** Metric values that spill from their cards, and heading words broken over lines. */
function measureHero(page: Page): Promise<BoxCheck> {
  return page.evaluate(() => {
    const overflowing: string[] = [];
    for (const card of document.querySelectorAll<HTMLElement>('.metric-card')) {
      const value = card.querySelector('strong')!;
      const box = card.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(value);
      const text = range.getBoundingClientRect();
      if (text.right > box.right + 0.5 || text.left < box.left - 0.5 || value.scrollWidth > value.clientWidth + 0.5) overflowing.push(value.textContent ?? '');
    }
    const brokenWords: string[] = [];
    const heading = document.querySelector('#location-name')!;
    const node = heading.firstChild as Text;
    const textValue = node.data;
    let start = 0;
    for (const word of textValue.split(/(\s+)/)) {
      if (word.trim() !== '') {
        const range = document.createRange();
        range.setStart(node, start);
        range.setEnd(node, start + word.length);
        const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
        if (lines.size > 1) brokenWords.push(word);
      }
      start += word.length;
    }
    return { overflowing, brokenWords };
  });
}

describe('the layout with the developer panel open', () => {
  const developerPage = sharePage({ query: 'developer=1' }, async (page) => {
    if (await page.locator('#developer-panel').isVisible()) await page.click('#toggle-developer-panel');
    await page.waitForSelector('#developer-panel[hidden]', { state: 'attached' });
    // The case wrote stand-in names into the heading: the booted place goes back.
    await page.evaluate(() => {
      const scene = document.querySelector('#scene')!;
      document.querySelector('#location-name')!.textContent = scene.getAttribute('data-requested-location-name') ?? scene.getAttribute('data-provider-location-name') ?? '';
    });
  });

  it.each([
    [800, 600],
    [1000, 700],
  ])('keeps every metric inside its card and the heading in whole words at %i × %i', async (width, height) => {
    const page = await developerPage({ width, height });
    await page.click('#toggle-developer-panel');
    await page.waitForSelector('#developer-panel:not([hidden])');
    for (const name of ['Akureyri', 'Egilsstaðir']) {
      await page.evaluate((place) => {
        const heading = document.querySelector('#location-name')!;
        heading.textContent = place;
      }, name);
      const check = await measureHero(page);
      expect(check, name).toEqual({ overflowing: [], brokenWords: [] });
    }
    // The panel does not cover the hero's buttons: it lies below them once scrolled to.
    const toggle = await page.evaluate(() => {
      const button = document.querySelector<HTMLElement>('#toggle-developer-panel')!;
      button.scrollIntoView({ block: 'start' });
      const box = button.getBoundingClientRect();
      return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === button;
    });
    expect(toggle).toBe(true);
    await page.evaluate(() => window.scrollTo(0, 0));
    await screenshot(page, `hero-developer-panel-${width}x${height}`);
  });
});

describe('the narrowest page', () => {
  it('leaves every unit button on screen and clickable at 320 px', async () => {
    app = await openApp({ viewport: { width: 320, height: 640 } });
    await app.page.waitForSelector('.unit-selector .language-selector__button');
    await screenshot(app.page, 'hero-320');
    const unreachable = await app.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('.unit-selector .language-selector__button, .language-selector:not(.unit-selector) .language-selector__button')]
        .filter((button) => {
          const box = button.getBoundingClientRect();
          const x = box.left + box.width / 2;
          const y = box.top + box.height / 2;
          const inside = x >= 0 && x <= window.innerWidth && y >= 0 && y <= window.innerHeight;
          return !inside || document.elementFromPoint(x, y) !== button;
        })
        .map((button) => button.textContent),
    );
    expect(unreachable).toEqual([]);
    expect(await app.page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(320);
    await app.page.click('.unit-selector .language-selector__button:text-is("in")');
    expect(await app.page.evaluate(() => document.documentElement.getAttribute('data-precipitation-unit'))).toBe('inches');
  });
});

describe('the place name on a phone', () => {
  it.each([360, 390, 430])('every catalogue name stays inside the hero card at %i px', async (width) => {
    app = await openApp({ query: 'provider=off', viewport: { width, height: 800 } });
    const names = locationCatalogue.map((location) => location.name);
    const spilled = await app.page.evaluate((all) => {
      const name = document.getElementById('location-name')!;
      const column = document.querySelector('.hero-primary')!;
      const out: string[] = [];
      for (const text of all) {
        name.textContent = text;
        const right = Math.max(...[...name.getClientRects()].map((rect) => rect.right));
        if (name.scrollWidth > name.clientWidth + 1 || right > column.getBoundingClientRect().right + 1) out.push(text);
      }
      return out;
    }, names);
    expect(spilled).toEqual([]);
  });
});
