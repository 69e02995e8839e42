// Fog banks in the real page: the fog preset fogs the whole view, a light fog
// lies low over the water, and the still form under legacy graphics; the valley
// fog lies in the window however tall the page grows.
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { steadySixtyFramesPerSecond, twentyFramesPerSecond } from './frame-clocks';
import { animatedViewport, animationsSettled, openApp, screenshot, sharePage, type OpenedApp } from './harness';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference', viewport: animatedViewport } as const;

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

// Steady frames keep the scene animated on a loaded machine (slow frames would give up the animated form).
const day = { timezoneId: 'Atlantic/Reykjavik', fixedTime: '2026-12-16T12:00:00Z', initScripts: [steadySixtyFramesPerSecond] };

const layer = '#scene > .master-scene > .fog-layer';

const fog = (page: Page) =>
  page.$eval(layer, (element) => Object.fromEntries(['state', 'level', 'height', 'source', 'plan', 'density', 'motion'].map((name) => [name, element.getAttribute(`data-fog-${name}`)])));

/** The painted boxes of the layer and its banks against the window, in pixels. */
const boxes = (page: Page) =>
  page.$eval(layer, (element) => {
    const box = (node: Element) => {
      const rect = node.getBoundingClientRect();
      return { top: rect.top, bottom: rect.bottom, left: rect.left, right: rect.right, display: getComputedStyle(node).display };
    };
    return { layer: box(element), low: box(element.children[0]!), high: box(element.children[1]!), width: window.innerWidth, height: window.innerHeight, opacity: Number(getComputedStyle(element).opacity) };
  });

async function settledOpacity(page: Page, expected: number): Promise<void> {
  await page.waitForFunction(
    ([selector, value]) => Math.abs(Number(getComputedStyle(document.querySelector(selector)!).opacity) - value) < 0.005,
    [layer, expected] as const,
  );
}

describe('fog banks', () => {
  it('the fog preset lays dense banks over the whole view', async () => {
    app = await openApp({ ...animated, ...day, query: 'visualScene=fog' });
    const { page } = app;
    await page.waitForSelector(`${layer}[data-fog-level="dense"]`);
    expect(await fog(page)).toMatchObject({ state: 'visible', level: 'dense', height: 'mountains', source: 'scene', plan: 'active', density: '0.92' });
    await settledOpacity(page, 0.92);
    const legacy = (await page.getAttribute('#scene', 'data-graphics-profile')) === 'legacy';
    const seen = await boxes(page);
    if (!legacy) {
      for (const bank of [seen.low, seen.high]) {
        expect(bank.top).toBeLessThanOrEqual(0);
        expect(bank.left).toBeLessThanOrEqual(0);
        expect(bank.bottom).toBeGreaterThanOrEqual(seen.height);
        expect(bank.right).toBeGreaterThanOrEqual(seen.width);
      }
    }
    await screenshot(page, 'scene-fog-dense');
    expect(app.errors).toEqual([]);
  });

  it('a light fog lies low over the water only', async () => {
    app = await openApp({ ...animated, ...day, query: 'developer=1' });
    const { page } = app;
    await page.$eval('#scene', (scene) => scene.setAttribute('data-fog-preview', 'light'));
    await page.waitForSelector(`${layer}[data-fog-level="light"]`);
    expect(await fog(page)).toMatchObject({ state: 'visible', height: 'sea', source: 'preview', density: '0.20' });
    await settledOpacity(page, 0.2);
    const seen = await boxes(page);
    // The layer begins 18% down the view; the low bank's top stays in the lower part.
    expect(seen.layer.top).toBeGreaterThan(seen.height * 0.1);
    expect(seen.low.top).toBeGreaterThan(seen.height * 0.4);
    await screenshot(page, 'scene-fog-light');
  });

  it('without a plan or a preview there is no fog, and the Performance tab reads the banks as no fog engine', async () => {
    app = await openApp({ ...animated, ...day, query: 'developer=1' });
    const { page } = app;
    expect(await fog(page)).toMatchObject({ state: 'hidden', level: 'none' });
    expect(await page.$eval(layer, (element) => Number(getComputedStyle(element).opacity))).toBe(0);
    await page.click('#toggle-developer-panel');
    await page.click('#developer-tab-performance');
    // The tab reads the banks at its next poll.
    await expect.poll(async () => [await page.textContent('#diagnostic-fog-engine'), await page.textContent('#diagnostic-fog-bands')]).toEqual(['inactive', '0']);
  });

  it('under legacy graphics one still bank lies in the lower view', async () => {
    app = await openApp({ ...animated, ...day, query: 'visualScene=fog', initScripts: [twentyFramesPerSecond] });
    const { page } = app;
    await page.waitForSelector('#scene[data-graphics-profile="legacy"]');
    await page.waitForSelector(`${layer}[data-fog-motion="static"][data-fog-level="dense"]`);
    const seen = await boxes(page);
    expect(seen.high.display).toBe('none');
    expect(seen.layer.top).toBeCloseTo(seen.height * 0.32, 0);
    expect([seen.layer.left, seen.layer.right, seen.layer.bottom]).toEqual([0, seen.width, seen.height]);
    const running = await page.evaluate(() => {
      const master = document.querySelector('#scene > .master-scene')!;
      return document
        .getAnimations()
        .filter((animation) => animation.playState === 'running')
        .map((animation) => (animation.effect as KeyframeEffect | null)?.target)
        .filter((target) => target instanceof Element && master.contains(target))
        .map((target) => (target as Element).className);
    });
    expect(running).toEqual([]);
    await screenshot(page, 'scene-fog-legacy');
  });
});

interface BandBox {
  id: string;
  top: number;
  bottom: number;
  visibleShare: number;
}

function fogBands(page: Page): Promise<{ innerHeight: number; bands: BandBox[] }> {
  return page.evaluate(() => ({
    innerHeight: window.innerHeight,
    bands: [...document.querySelectorAll<HTMLElement>('.fog-band')].map((band) => {
      const box = band.getBoundingClientRect();
      const visible = Math.max(0, Math.min(box.bottom, window.innerHeight) - Math.max(box.top, 0));
      return { id: band.dataset.fogBand ?? '', top: box.top, bottom: box.bottom, visibleShare: visible / box.height };
    }),
  }));
}

function expectInWindow(measured: { innerHeight: number; bands: BandBox[] }): void {
  expect(measured.bands.map((band) => band.id)).toEqual(['rear-valley', 'central-valley', 'near-valley']);
  for (const band of measured.bands) {
    expect(band.top, band.id).toBeGreaterThanOrEqual(0);
    expect(band.top, band.id).toBeLessThan(measured.innerHeight);
    // The near band reaches a little below the window's edge, as the valley floor does.
    expect(band.visibleShare, band.id).toBeGreaterThan(0.8);
  }
}

describe('the valley fog', () => {
  const fogPage = sharePage({ query: 'visualScene=fog' }, async (page) => {
    await page.evaluate(() => {
      document.querySelector('.stand-in-card')?.remove();
      window.scrollTo(0, 0);
    });
  });

  it('lies in the window on a tall narrow window', async () => {
    const page = await fogPage({ width: 430, height: 900 });
    await page.waitForSelector('.fog-band-near-valley');
    expectInWindow(await fogBands(page));
    await screenshot(page, 'fog-430x900');
  });

  it('stays in the window below a tall card, scrolled or not, and shows no hard edge', async () => {
    const page = await fogPage({ width: 1280, height: 800 });
    await page.waitForSelector('.fog-band-near-valley');
    await page.evaluate(() => {
      const card = document.createElement('section');
      card.className = 'stand-in-card';
      card.style.height = '1400px';
      document.querySelector('.scene-content')!.append(card);
    });
    // The fog's transitions settle before it is looked at.
    await animationsSettled(page);
    expectInWindow(await fogBands(page));
    await screenshot(page, 'fog-1280x800-tall-card');
    await page.evaluate(() => window.scrollTo(0, 900));
    expectInWindow(await fogBands(page));
    expect(await page.evaluate(() => document.querySelector('#scene > .scene-layer.fog-layer')!.getBoundingClientRect().height)).toBe(800);
  });
});
