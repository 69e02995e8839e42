import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { openApp, screenshot, type OpenedApp } from './harness';

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

const renderCount = async (page: Page) => Number(await page.getAttribute('#scene', 'data-pipeline-render-count'));
const frames = (page: Page, count: number) =>
  page.evaluate(
    (wanted) =>
      new Promise<void>((resolve) => {
        let seen = 0;
        const tick = () => (++seen >= wanted ? resolve() : requestAnimationFrame(tick));
        requestAnimationFrame(tick);
      }),
    count,
  );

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
    app = await openApp({ viewport: { width: 1280, height: 800 } });
    const { page } = app;
    const layers = await pipelineLayers(page);
    expect(layers.fog).toMatchObject({ zIndex: '40', position: 'fixed' });
    expect(layers.lighting).toMatchObject({ zIndex: '120', position: 'fixed', blend: 'multiply', opacity: '0' });
    expect(await page.getAttribute('#scene > .lighting-layer', 'data-solar-lighting')).toBe('1.000');
    // The volcano card shows 3.5 s after live mode begins and makes #scene taller, which is a
    // size change to draw for: measure once it stands.
    await page.waitForSelector('#volcano-panel[data-status="ready"], #volcano-panel[data-status="error"]', { state: 'attached', timeout: 20_000 });
    await frames(page, 10);

    const settled = await renderCount(page);
    expect(settled).toBeGreaterThanOrEqual(1);
    await frames(page, 90);
    expect(await renderCount(page)).toBe(settled);

    await page.setViewportSize({ width: 1000, height: 800 });
    await frames(page, 10);
    const afterResize = await renderCount(page);
    expect(afterResize).toBeGreaterThan(settled);
    await frames(page, 60);
    expect(await renderCount(page)).toBe(afterResize);
    expect(app.errors).toEqual([]);
  });

  it('darkens the scene by night and lifts it by day', async () => {
    // A June afternoon: the sun stands high, so the steps begin at day.
    app = await openApp({ viewport: { width: 1280, height: 800 }, fixedTime: '2026-06-21T13:00:00Z' });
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
    await page.waitForTimeout(1200);
    await screenshot(page, 'scene-night');
  });

  it('lays three valley-fog bands under the fog preset', async () => {
    app = await openApp({ viewport: { width: 1280, height: 800 }, query: 'visualScene=fog' });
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
    await page.waitForTimeout(1500);
    await screenshot(page, 'scene-fog-preset');
  });
});
