import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { animatedViewport, animationsSettled, openApp, screenshot, type OpenedApp } from './harness';
import { holdClock, paintedFrames } from './test-clock';
import { countPipelineDraws, pipelineDraws } from '../../tools/bench/lib/pipeline-draws.mjs';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference' } as const;

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

const renderCount = async (page: Page) => Number(await pipelineDraws(page));

/** Every card that can change the page's height once its answer is in. */
const cardStatuses = ['provider', 'forecast', 'national-summary', 'vegagerdin', 'aurora', 'weather-alerts', 'air-quality', 'earthquakes', 'volcano'];

async function pipelineLayers(page: Page) {
  return page.$eval('#scene', (scene) => {
    const layer = (selector: string) => {
      const element = scene.querySelector<HTMLElement>(`:scope > ${selector}`);
      if (!element) return null;
      const style = getComputedStyle(element);
      return { zIndex: style.zIndex, position: style.position, display: style.display, opacity: element.style.opacity, blend: style.mixBlendMode };
    };
    return { fog: layer('.scene-layer.fog-layer'), lighting: layer('.scene-layer.lighting-layer') };
  });
}

describe('render pipeline in the page', () => {
  it('draws on demand only: nothing across idle frames, once for a window resize', async () => {
    // A summer afternoon: the lighting layer stays clear by day, whatever the hour of the run.
    app = await openApp({
      ...animated,
      viewport: animatedViewport,
      clock: 'test',
      fixedTime: '2026-06-21T13:00:00Z',
      initScripts: [countPipelineDraws],
    });
    const { page } = app;
    const layers = await pipelineLayers(page);
    expect(layers.fog).toMatchObject({ zIndex: '40', position: 'fixed' });
    expect(layers.lighting).toMatchObject({ zIndex: '120', position: 'fixed', blend: 'multiply', opacity: '0' });
    expect(await page.getAttribute('#scene > .lighting-layer', 'data-solar-lighting')).toBe('1.000');
    // Idle means every card has its answer: the volcano card asks 3.5 s after live mode begins,
    // and a card that fills makes #scene taller, which is a size change to draw for.
    await page.clock.runFor(4000);
    await page.waitForFunction(
      (names) => names.every((name) => !['loading', null].includes(document.querySelector('#scene')!.getAttribute(`data-${name}-status`))),
      cardStatuses,
    );
    await app.requestsSettled();
    // From here on the page's time moves only with the test clock; the browser still paints.
    await holdClock(page);
    await paintedFrames(page, 10);

    const settled = await renderCount(page);
    expect(settled).toBeGreaterThanOrEqual(1);
    // 90 idle frames of the page's clock, with its timers, and 90 painted frames.
    await page.clock.runFor(1500);
    await paintedFrames(page, 90);
    expect(await renderCount(page)).toBe(settled);

    // Narrower, in the same viewport profile.
    await page.setViewportSize({ width: 880, height: 560 });
    await paintedFrames(page, 10);
    const afterResize = await renderCount(page);
    expect(afterResize).toBeGreaterThan(settled);
    await page.clock.runFor(1000);
    await paintedFrames(page, 60);
    expect(await renderCount(page)).toBe(afterResize);
    expect(app.errors).toEqual([]);
  });

  it('darkens the scene by night and lifts it by day', async () => {
    // A June afternoon: the sun stands high, so the steps begin at day.
    app = await openApp({ ...animated, viewport: { width: 1280, height: 800 }, fixedTime: '2026-06-21T13:00:00Z' });
    const { page } = app;
    await screenshot(page, 'scene-day');
    for (let step = 0; step < 5 && (await page.getAttribute('#scene', 'data-time')) !== 'night'; step += 1) {
      await page.locator('#toggle-time').click();
    }
    expect(await page.getAttribute('#scene', 'data-time')).toBe('night');
    expect(await page.getAttribute('#scene', 'data-sky-phase')).toBe('twilight');
    await page.locator('#toggle-time').click();
    expect(await page.getAttribute('#scene', 'data-sky-phase')).toBe('night');
    expect((await pipelineLayers(page)).lighting?.opacity).toBe('0.82');
    expect(await page.getAttribute('#scene > .lighting-layer', 'data-solar-lighting')).toBe('0.000');
    // Let the 700 ms opacity transition finish before the picture.
    await animationsSettled(page);
    await screenshot(page, 'scene-night');
  });

  it('lays three valley-fog bands under the fog preset', async () => {
    app = await openApp({ ...animated, viewport: { width: 1280, height: 800 }, query: 'visualScene=fog' });
    const { page } = app;
    await expect.poll(() => page.getAttribute('#scene', 'data-visual-scene')).toBe('fog');
    const fog = await page.$eval('#scene > .fog-layer', (root) => ({
      phase: root.getAttribute('data-fog-lifecycle-phase'),
      factor: root.getAttribute('data-fog-lifecycle-factor'),
      opacity: root.querySelector<HTMLElement>('.fog-renderer')!.style.opacity,
      bands: [...root.querySelectorAll<HTMLElement>('.fog-band')].map((band) => [band.dataset.fogBand, band.dataset.fogBandOpacity]),
    }));
    expect(fog).toEqual({
      phase: 'morning',
      factor: '1.000',
      opacity: '0.863',
      bands: [
        ['rear-valley', '0.452'],
        ['central-valley', '0.618'],
        ['near-valley', '0.737'],
      ],
    });
    await animationsSettled(page);
    await screenshot(page, 'scene-fog-preset');
  });
});
