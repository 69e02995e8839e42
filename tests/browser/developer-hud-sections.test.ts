// The developer panel's quality profile and live layer sections in a browser page:
// their place in the Weather tab, values from the running layers, the previews
// and what clears them.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { steadySixtyFramesPerSecond } from './frame-clocks';
import { animatedViewport, animationsSettled, fixture, openApp, screenshot, type OpenedApp } from './harness';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference' } as const;

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const previewAttributes = ['data-rain-preview-rate', 'data-snow-preview', 'data-fog-preview', 'data-aurora-preview', 'data-lighting-phase-override'];

async function sceneAttributes(page: Page, names: string[]): Promise<Record<string, string | null>> {
  return page.$eval('#scene', (scene, list) => Object.fromEntries(list.map((name) => [name, scene.getAttribute(name)])), names);
}

async function choose(page: Page, selector: string, value: string): Promise<void> {
  await page.selectOption(selector, value);
}

const pageErrors = (opened: OpenedApp) => opened.errors.filter((message) => !message.startsWith('Failed to load resource'));

describe('developer HUD sections', () => {
  it('fill the Weather tab in order with values from the running layers, at 1280×800 and 700×900', async () => {
    app = await openApp({ ...animated, query: 'developer=1', initScripts: [steadySixtyFramesPerSecond] });
    const { page } = app;
    await page.click('#toggle-developer-panel');
    const order = await page.$$eval('#developer-panel-weather > *', (children: Element[]) =>
      children.map((child): string => child.getAttribute('aria-labelledby') ?? child.classList.item(0) ?? ''),
    );
    expect(order).toEqual([
      'developer-mode-selector',
      'developer-location-section',
      'developer-vegagerdin-title',
      'developer-quality-heading',
      'developer-parallax-heading',
      'developer-atmosphere-heading',
      'developer-cloud-heading',
      'developer-lighting-heading',
      'developer-aurora-visual-heading',
      'developer-fog-heading',
      'developer-rain-heading',
      'developer-snow-heading',
      'developer-scene-heading',
      'developer-controls',
    ]);
    await page.waitForFunction(() => document.getElementById('rain-hud-state')?.textContent !== '—');
    const cells = await page.$$eval(['#rain-hud-state', '#snow-hud-flakes', '#cloud-hud-runtime', '#cloud-hud-state', '#scene-hud-engine', '#scene-hud-temperature', '#developer-quality-active'].join(','), (elements) =>
      Object.fromEntries(elements.map((element) => [element.id, element.textContent])),
    );
    expect(cells).toMatchObject({
      'rain-hud-state': 'off',
      'snow-hud-flakes': '0',
      'cloud-hud-runtime': 'ready',
      'scene-hud-engine': 'v1-orchestrate',
      'scene-hud-temperature': '6.0 °C',
      'developer-quality-active': 'Auto · Balanced',
    });
    await animationsSettled(page);
    await screenshot(page, 'developer-hud-sections-1280x800');

    await page.setViewportSize({ width: 700, height: 900 });
    const panel = page.locator('#developer-panel');
    await page.$eval('#developer-rain-heading', (heading) => heading.scrollIntoView({ block: 'center' }));
    const box = (await panel.boundingBox())!;
    expect(box.y + box.height).toBeLessThanOrEqual(900 + 1);
    expect(await panel.evaluate((element) => element.scrollHeight > element.clientHeight || (element.querySelector('#developer-panel-weather')?.scrollHeight ?? 0) > 0)).toBe(true);
    await screenshot(page, 'developer-hud-sections-700x900');
    expect(pageErrors(app)).toEqual([]);
  });

  it('chooses a quality profile, the scene and the Rendering tab follow', async () => {
    app = await openApp({ ...animated, viewport: animatedViewport, query: 'developer=1', initScripts: [steadySixtyFramesPerSecond] });
    const { page } = app;
    await page.click('#toggle-developer-panel');
    await choose(page, '#developer-quality-profile', 'battery-saver');
    expect(await sceneAttributes(page, ['data-quality-selection', 'data-quality-profile', 'data-quality-performance-level', 'data-quality-target-fps'])).toEqual({
      'data-quality-selection': 'battery-saver',
      'data-quality-profile': 'battery-saver',
      'data-quality-performance-level': 'low',
      'data-quality-target-fps': '24',
    });
    expect(await page.textContent('#developer-quality-active')).toBe('Battery Saver');
    await page.click('#developer-tab-rendering');
    expect(await page.textContent('#hud-v2-render-profile')).toBe(await page.getAttribute('#scene', 'data-graphics-profile'));
  });

  it('previews rain, snow, fog, aurora and lighting, and a data source change clears them', async () => {
    app = await openApp({ ...animated, viewport: animatedViewport, query: 'developer=1', initScripts: [steadySixtyFramesPerSecond] });
    const { page } = app;
    await page.click('#toggle-developer-panel');
    await choose(page, '#rain-preview-select', '5');
    await page.waitForSelector('#scene .rain-layer[data-rain-source="preview"][data-rain-intensity="heavy"]');
    await page.waitForFunction(() => document.getElementById('rain-hud-source')?.textContent === 'preview');
    expect(await page.textContent('#rain-hud-rate')).toBe('5.00 mm/klst.');
    await page.click('#toggle-developer-panel');
    await animationsSettled(page);
    await screenshot(page, 'developer-hud-rain-preview-heavy');
    await page.click('#toggle-developer-panel');

    await choose(page, '#snow-preview-select', 'heavy');
    await page.waitForSelector('#scene .snow-layer[data-snow-source="preview"]');
    const flakes = await page.getAttribute('#scene .snow-layer', 'data-snow-flake-count');
    const legacy = (await page.getAttribute('#scene', 'data-graphics-profile')) === 'legacy';
    expect(flakes).toBe(legacy ? '56' : '760');

    await choose(page, '#fog-preview-level', 'dense');
    await page.check('#aurora-visual-preview');
    await choose(page, '#lighting-phase-preview', 'night');
    // The sections read the layers' own answers at their next poll.
    const shows = (id: string, value: string) =>
      page.waitForFunction(([cell, text]) => document.getElementById(cell)?.textContent === text, [id, value] as const);
    await shows('fog-hud-level', 'dense');
    await shows('aurora-visual-hud-phase', 'preview-night');
    await shows('aurora-visual-hud-preview', 'active');
    await shows('lighting-hud-phase', 'night');
    expect(await sceneAttributes(page, previewAttributes)).toEqual({
      'data-rain-preview-rate': '5',
      'data-snow-preview': 'heavy',
      'data-fog-preview': 'dense',
      'data-aurora-preview': 'active',
      'data-lighting-phase-override': 'night',
    });
    await page.check('input[name="developer-data-mode"][value="simulation"]');
    expect(await sceneAttributes(page, [...previewAttributes, 'data-weather-preview-lifecycle'])).toMatchObject({
      'data-rain-preview-rate': null,
      'data-snow-preview': null,
      'data-fog-preview': null,
      'data-aurora-preview': null,
      'data-weather-preview-lifecycle': 'cleared-for-simulation',
    });
    const controls = await page.evaluate(() => [
      document.querySelector<HTMLSelectElement>('#rain-preview-select')!.value,
      document.querySelector<HTMLSelectElement>('#snow-preview-select')!.value,
      document.querySelector<HTMLSelectElement>('#fog-preview-level')!.value,
      document.querySelector<HTMLInputElement>('#aurora-visual-preview')!.checked,
      document.querySelector<HTMLSelectElement>('#lighting-phase-preview')!.value,
    ]);
    expect(controls).toEqual(['auto', 'auto', 'none', false, 'night']);
    await page.waitForSelector('#scene .rain-layer[data-rain-preview="inactive"]');

    await choose(page, '#rain-preview-select', '2');
    await page.evaluate(() => window.dispatchEvent(new Event('beforeunload')));
    expect(await page.$$('#developer-panel-weather .developer-quality-section')).toHaveLength(0);
    expect(await sceneAttributes(page, ['data-rain-preview-rate', 'data-lighting-phase-override'])).toEqual({ 'data-rain-preview-rate': null, 'data-lighting-phase-override': null });
    expect(pageErrors(app)).toEqual([]);
  });

  it('chooses Low under reduced motion and says why', async () => {
    app = await openApp({ query: 'developer=1', reducedMotion: 'reduce', clock: 'test' });
    const { page } = app;
    await page.click('#toggle-developer-panel');
    expect(await page.textContent('#developer-quality-active')).toBe('Auto · Low');
    await page.waitForFunction(() => document.getElementById('quality-hud-reason')?.textContent?.startsWith('Auto valdi Low vegna legacy graphics.'));
    expect(await sceneAttributes(page, ['data-quality-profile', 'data-quality-performance-level'])).toEqual({ 'data-quality-profile': 'low', 'data-quality-performance-level': 'low' });
  });

  it('runs without an error when every outside service fails', async () => {
    await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    app = await openApp({ ...animated, viewport: animatedViewport, query: 'developer=1', clock: 'test' });
    await app.page.click('#toggle-developer-panel');
    // Two of the sections' 500 ms polls over the failed answers.
    await app.requestsSettled();
    await app.page.clock.runFor(1200);
    expect(await app.page.$$('#developer-panel-weather .developer-quality-section')).toHaveLength(10);
    expect(pageErrors(app)).toEqual([]);
  });
});
