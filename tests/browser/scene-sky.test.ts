// Sky-phase lighting, aurora ribbons, haze, camera drift and parallax in the real
// page, with the page's clock fixed in Iceland's time zone.
import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { steadySixtyFramesPerSecond, twentyFramesPerSecond } from './frame-clocks';
import { animatedViewport, animationsSettled, auroraLoaded, openApp, screenshot, type OpenAppOptions, type OpenedApp } from './harness';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference', viewport: animatedViewport } as const;

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

// A clock time on 16 December (sunrise 11:18, sunset 15:30 in Reykjavík), or a whole instant.
// The frames come at a steady 60 a second, so the scene stays animated however loaded the
// machine (it gives up its animated form when frames come slowly).
const at = (clock: string): OpenAppOptions => ({
  timezoneId: 'Atlantic/Reykjavik',
  fixedTime: clock.includes('T') ? clock : `2026-12-16T${clock}:00Z`,
  initScripts: [steadySixtyFramesPerSecond],
});

/** Counts writes of data-camera- attributes on #scene from the first parse on. */
const cameraWriteLog = `
  window.__cameraWrites = 0;
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver((records) => {
      for (const record of records) if (record.attributeName && record.attributeName.startsWith('data-camera-')) window.__cameraWrites += 1;
    }).observe(document.getElementById('scene'), { attributes: true });
  }, { capture: true });
`;

const attributes = (page: Page, selector: string, prefix: string, names: string[]) =>
  page.$eval(selector, (element, [p, list]) => Object.fromEntries(list.map((name) => [name, element.getAttribute(`${p}${name}`)])), [prefix, names] as const);

const aurora = (page: Page) => attributes(page, '#scene > .master-scene > .aurora-visual-layer', 'data-aurora-visual-', ['state', 'reason', 'score', 'intensity', 'motion', 'phase', 'ribbon-count', 'legacy-override']);

const legacy = async (page: Page) => (await page.getAttribute('#scene', 'data-graphics-profile')) === 'legacy';

/** Waits until the element's computed opacity settles near a value. */
async function opacitySettles(page: Page, selector: string, expected: number): Promise<number> {
  await page.waitForFunction(
    ([sel, value]) => Math.abs(Number(getComputedStyle(document.querySelector(sel)!).opacity) - value) < 0.005,
    [selector, expected] as const,
  );
  return page.$eval(selector, (element) => Number(getComputedStyle(element).opacity));
}

async function runningAnimationsInMaster(page: Page): Promise<number> {
  return page.evaluate(() => {
    const master = document.querySelector('#scene > .master-scene')!;
    return document.getAnimations().filter((animation) => {
      const target = (animation.effect as KeyframeEffect | null)?.target;
      return animation.playState === 'running' && target instanceof Element && master.contains(target);
    }).length;
  });
}

describe('sky-phase lighting', () => {
  it.each([
    ['10:30', 'dawn', 'brightness(0.98) contrast(1.01) saturate(0.98)'],
    ['2026-06-21T13:00:00Z', 'day', 'brightness(1) contrast(1) saturate(1)'],
    ['16:00', 'sunset', 'brightness(0.94) contrast(1.04) saturate(1.06)'],
  ] as const)('at %s shows the %s tint over the artwork', async (clock, phase, filter) => {
    app = await openApp({ ...animated, ...at(clock) });
    const { page } = app;
    expect(await page.getAttribute('#scene > .master-scene', 'data-lighting-phase')).toBe(phase);
    expect(await page.$eval('#scene > .master-scene > .lighting-layer', (element) => getComputedStyle(element).zIndex)).toBe('2');
    // The artwork eases into the phase over 4 s.
    const expected = (await legacy(page)) ? 'none' : filter;
    await page.waitForFunction(
      (value) => getComputedStyle(document.querySelector('#scene > .master-scene > .master-scene-artwork')!).filter === value,
      expected,
    );
    await screenshot(page, `scene-sky-${phase}`);
    expect(app.errors).toEqual([]);
  });
});

describe('aurora ribbons', () => {
  it('show at 23:00 with a published score of 60, in the upper sky', async () => {
    app = await openApp({ ...animated, ...at('23:00') });
    const { page } = app;
    await auroraLoaded(page);
    await page.$eval('#scene', (scene) => scene.setAttribute('data-aurora-score', '60'));
    await page.waitForSelector('.aurora-visual-layer[data-aurora-visual-state="visible"]');
    const isLegacy = await legacy(page);
    expect(await aurora(page)).toMatchObject({ state: 'visible', reason: 'visible', score: '60.0', intensity: '1.00', phase: 'night', motion: isLegacy ? 'static' : 'drift' });
    expect(await opacitySettles(page, '#scene > .master-scene > .aurora-visual-layer', isLegacy ? 0.4 : 0.62)).toBeCloseTo(isLegacy ? 0.4 : 0.62, 2);
    const box = await page.$eval('#scene > .master-scene > .aurora-visual-layer', (element) => {
      const rect = element.getBoundingClientRect();
      return { top: rect.top, bottom: rect.bottom, height: window.innerHeight };
    });
    expect(box.bottom).toBeLessThanOrEqual(box.height * 0.6);
    expect(await page.$eval('#scene > .master-scene > .lighting-layer', (element) => getComputedStyle(element).mixBlendMode)).toBe(isLegacy ? 'normal' : 'soft-light');
    // The ribbons ease in over 4 s.
    await animationsSettled(page);
    await screenshot(page, 'scene-sky-night-aurora');
    expect(app.errors).toEqual([]);
  });

  it('stay away at 12:00 whatever the score says', async () => {
    app = await openApp({ ...animated, ...at('12:00') });
    const { page } = app;
    await auroraLoaded(page);
    await page.$eval('#scene', (scene) => scene.setAttribute('data-aurora-score', '60'));
    await page.waitForSelector('.aurora-visual-layer[data-aurora-visual-reason="daylight"]');
    expect(await aurora(page)).toMatchObject({ state: 'hidden', intensity: '0.00' });
    expect(await page.$eval('#scene > .master-scene > .aurora-visual-layer', (element) => Number(getComputedStyle(element).opacity))).toBe(0);
  });

  it('show the simulation\'s score when the phase button reaches the night', async () => {
    app = await openApp({ ...animated, ...at('12:00'), query: 'developer=1' });
    const { page } = app;
    await page.click('#toggle-developer-panel');
    await page.check('input[name="developer-data-mode"][value="simulation"]');
    for (let step = 0; step < 4; step += 1) {
      if ((await page.getAttribute('#scene', 'data-lighting-phase-override')) === 'night') break;
      await page.click('#toggle-time');
    }
    expect(await page.getAttribute('#scene', 'data-lighting-phase-override')).toBe('night');
    expect(await page.getAttribute('#scene', 'data-aurora-score')).toBe('6');
    await page.waitForSelector('.lighting-layer[data-lighting-source="preview"][data-lighting-phase="night"]');
    expect(await aurora(page)).toMatchObject({ state: 'visible', score: '6.0', intensity: '0.60' });
  });
});

describe('still forms', () => {
  it('at 20 fps after 2.5 s: camera at rest, parallax static, haze static, three still ribbons', async () => {
    app = await openApp({ ...animated, ...at('23:00'), initScripts: [twentyFramesPerSecond] });
    const { page } = app;
    await page.waitForSelector('#scene[data-graphics-profile="legacy"]');
    await auroraLoaded(page);
    await page.$eval('#scene', (scene) => scene.setAttribute('data-aurora-score', '60'));
    await page.waitForSelector('.aurora-visual-layer[data-aurora-visual-ribbon-count="3"]');
    await page.clock.runFor(200);
    expect(await attributes(page, '#scene', 'data-camera-', ['state', 'motion', 'position-x', 'position-y', 'legacy-override'])).toEqual({
      state: 'active',
      motion: 'static',
      'position-x': '0.000',
      'position-y': '0.000',
      'legacy-override': 'active',
    });
    const parallax = await page.$eval('#scene > .master-scene', (master) => ({
      state: master.getAttribute('data-parallax-state'),
      offsets: ['artwork-x', 'artwork-y', 'atmosphere-x', 'atmosphere-y'].map((name) => (master as HTMLElement).style.getPropertyValue(`--parallax-${name}`)),
    }));
    expect(parallax).toEqual({ state: 'static', offsets: ['0.000%', '0.000%', '0.000%', '0.000%'] });
    expect(await page.getAttribute('#scene > .master-scene > .atmosphere-layer', 'data-atmosphere-state')).toBe('static');
    expect(await aurora(page)).toMatchObject({ state: 'visible', motion: 'static', 'ribbon-count': '3', 'legacy-override': 'active' });
    const ribbons = await page.$$eval('#scene > .master-scene > .aurora-visual-layer > .aurora-ribbon', (list) => list.map((ribbon) => getComputedStyle(ribbon).display));
    expect(ribbons).toEqual(['block', 'block', 'block', 'none', 'none', 'none']);
    expect(await runningAnimationsInMaster(page)).toBe(0);
    expect(await page.$eval('#scene > .master-scene > .lighting-layer', (element) => [getComputedStyle(element).mixBlendMode, getComputedStyle(element).opacity])).toEqual(['normal', '0.72']);
    expect(await page.$eval('#scene > .master-scene > .master-scene-artwork', (element) => getComputedStyle(element).filter)).toBe('none');
    await screenshot(page, 'scene-sky-legacy-night');
  });

  it('under reduced motion nothing runs in the master scene and the camera writes nothing on #scene', async () => {
    app = await openApp({ ...at('23:00'), reducedMotion: 'reduce', clock: 'test', initScripts: [cameraWriteLog] });
    const { page } = app;
    await auroraLoaded(page);
    await page.$eval('#scene', (scene) => scene.setAttribute('data-aurora-score', '60'));
    await page.waitForSelector('.aurora-visual-layer[data-aurora-visual-state="visible"]');
    const before = await page.evaluate(() => (window as unknown as { __cameraWrites: number }).__cameraWrites);
    await page.clock.runFor(2000);
    const after = await page.evaluate(() => (window as unknown as { __cameraWrites: number }).__cameraWrites);
    expect(after).toBe(before);
    expect(await page.getAttribute('#scene', 'data-camera-state')).toBe('active');
    expect(await page.getAttribute('#scene > .master-scene', 'data-parallax-state')).toBe('static');
    expect(await runningAnimationsInMaster(page)).toBe(0);
    expect(app.errors).toEqual([]);
  });

  it('with motion, the camera drifts and the parallax follows', async () => {
    app = await openApp({ ...animated, clock: 'test' });
    const { page } = app;
    if (await legacy(page)) return; // a machine too slow for motion shows the still form, tested above
    const first = await page.getAttribute('#scene', 'data-camera-position-x');
    await page.clock.runFor(700);
    const state = await page.$eval('#scene', (scene) => ({
      x: scene.getAttribute('data-camera-position-x'),
      motion: scene.getAttribute('data-camera-motion'),
      parallax: scene.querySelector('.master-scene')!.getAttribute('data-parallax-state'),
      artworkX: (scene.querySelector('.master-scene') as HTMLElement).style.getPropertyValue('--parallax-artwork-x'),
      haze: scene.querySelector('.atmosphere-layer')!.getAttribute('data-atmosphere-state'),
    }));
    if (state.motion === 'static') return; // turned legacy meanwhile
    expect(state).toMatchObject({ motion: 'drift', parallax: 'active', haze: 'active' });
    expect(state.x).not.toBe(first);
    expect(state.artworkX).toBe(`${state.x}%`);
  });
});
