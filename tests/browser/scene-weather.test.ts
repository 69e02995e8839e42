// The weather in the scene: clouds, rain and snow following the published plan,
// their still forms on a slow machine and under reduced motion, and live weather.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openMeteoCurrent, scriptAkureyri, stationForecast } from '../support/weather-scenario';
import { steadySixtyFramesPerSecond, twentyFramesPerSecond } from './frame-clocks';
import { animatedViewport, animationsSettled, fixture, openApp, screenshot, type OpenedApp } from './harness';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference', viewport: animatedViewport } as const;

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  // The next file must not meet this file's scripted failures.
  await fixture.reset();
});

/** Every change of the layers' state attributes, on the page's clock. */
const layerStateLog = `
  window.__layerLog = [];
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver((records) => {
      for (const record of records) {
        window.__layerLog.push({ name: record.attributeName, value: record.target.getAttribute(record.attributeName), at: performance.now() });
      }
    }).observe(document.documentElement, { attributes: true, subtree: true, attributeFilter: ['data-rain-state', 'data-snow-state', 'data-snow-transition', 'data-cloud-transition'] });
    document.getElementById('scene').addEventListener('frerin:scene-weather-change', () => {
      window.__layerLog.push({ name: 'publication', value: null, at: performance.now() });
    });
  }, { capture: true });
`;

interface LayerLogEntry {
  name: string;
  value: string | null;
  at: number;
}

const layerLog = (page: Page) => page.evaluate(() => (window as unknown as { __layerLog: LayerLogEntry[] }).__layerLog);

async function attributes(page: Page, selector: string, names: string[]): Promise<Record<string, string | null>> {
  return page.$eval(selector, (element, list) => Object.fromEntries(list.map((name) => [name, element.getAttribute(name)])), names);
}

const rain = (page: Page, names: string[]) => attributes(page, '#scene .rain-layer', names);
const snow = (page: Page, names: string[]) => attributes(page, '#scene .snow-layer', names);

async function openSimulation(page: Page): Promise<void> {
  await page.click('#toggle-developer-panel');
  await page.check('input[name="developer-data-mode"][value="simulation"]');
}

/** Moves the simulation sliders in the given order. */
async function simulate(page: Page, values: ReadonlyArray<readonly [string, string]>): Promise<void> {
  for (const [id, value] of values) await page.fill(`#developer-${id}`, value);
}

async function closePanel(page: Page): Promise<void> {
  if (await page.locator('#developer-panel').isVisible()) await page.click('#toggle-developer-panel');
}

async function visibleClouds(page: Page): Promise<Record<string, number>> {
  return page.$$eval('#scene .frerin-cloud', (images) => {
    const counts: Record<string, number> = { cirrus: 0, stratocumulus: 0, stratus: 0 };
    for (const image of images) if (!(image as HTMLImageElement).hidden) counts[image.getAttribute('data-cloud-type')!]! += 1;
    return counts;
  });
}

/** Running animations and transitions on elements inside the master scene (or one of its layers). */
const sceneAnimations = (page: Page, within = '.master-scene') =>
  page.evaluate(
    (selector) => document.getAnimations().filter((animation) => ((animation.effect as KeyframeEffect | null)?.target as Element | null)?.closest(selector)).length,
    within,
  );

const heavyRain = [
  ['temperature', '5'],
  ['cloud-cover', '95'],
  ['wind-speed', '9'],
  ['wind-direction', '250'],
  ['precipitation', '6'],
] as const;

describe('weather layers in simulation', () => {
  it('turns heavy rain into snow with a crossfade, then fades both out when it dries', async () => {
    app = await openApp({ ...animated, query: 'developer=1', initScripts: [steadySixtyFramesPerSecond, layerStateLog] });
    const { page } = app;
    await openSimulation(page);
    await simulate(page, heavyRain);
    await page.waitForSelector('#scene .rain-layer[data-rain-state="visible"][data-rain-intensity="heavy"]');
    expect(await page.getAttribute('#scene', 'data-graphics-profile')).toBe('standard');
    expect(await rain(page, ['data-rain-source', 'data-rain-rate', 'data-rain-motion', 'data-rain-scene-mode', 'data-rain-wind'])).toEqual({
      'data-rain-source': 'simulation',
      'data-rain-rate': '6.00',
      'data-rain-motion': 'drift',
      'data-rain-scene-mode': 'rain',
      'data-rain-wind': '9.0 m/s · 250°',
    });
    await closePanel(page);
    await animationsSettled(page);
    // The streaks paint under the hero card, which stays on top.
    const heroOnTop = await page.$eval('.hero-card', (card) => {
      // The middle of the card's part in the window: a small window shows only its top.
      const box = card.getBoundingClientRect();
      return card.contains(document.elementFromPoint(box.left + box.width / 2, (Math.max(box.top, 0) + Math.min(box.bottom, window.innerHeight)) / 2));
    });
    expect(heroOnTop).toBe(true);
    await screenshot(page, 'scene-weather-heavy-rain');

    await page.click('#toggle-developer-panel');
    const before = (await layerLog(page)).length;
    await simulate(page, [['temperature', '-4']]);
    await page.waitForSelector('#scene .snow-layer[data-snow-state="visible"]');
    expect(await snow(page, ['data-snow-intensity', 'data-snow-flake-count'])).toEqual({ 'data-snow-intensity': 'heavy', 'data-snow-flake-count': '760' });
    // The hero card may republish right after (every runtime render does), which makes the next plan instant.
    const snowTransitions = (await layerLog(page)).slice(before).filter((entry) => entry.name === 'data-snow-transition');
    expect(snowTransitions[0]?.value).toBe('crossfade-in');
    await page.waitForSelector('#scene .rain-layer[data-rain-state="off"]');
    const afterSwitch = (await layerLog(page)).slice(before);
    const switchLog = afterSwitch.filter((entry) => entry.name === 'data-rain-state');
    expect(switchLog.map((entry) => entry.value)).toEqual(['transitioning', 'off']);
    const [fading, off] = switchLog as [LayerLogEntry, LayerLogEntry];
    // The fade ends after 700 ms, or sooner when the hero card publishes again first (a resize of the
    // card under the new texts does): the next plan is instant. How soon is no question for this test.
    const republished = afterSwitch.find((entry) => entry.name === 'publication' && entry.at > fading.at + 1 && entry.at <= off.at);
    if (!republished) expect(off.at - fading.at).toBeGreaterThanOrEqual(650);
    expect(await page.$$eval('#scene .snow-flake:not([hidden])', (flakes) => flakes.length)).toBe(760);
    await closePanel(page);
    await animationsSettled(page);
    await screenshot(page, 'scene-weather-heavy-snow');

    await page.click('#toggle-developer-panel');
    await simulate(page, [['precipitation', '0']]);
    await page.waitForSelector('#scene .snow-layer[data-snow-state="off"]');
    expect(await rain(page, ['data-rain-state', 'data-rain-intensity'])).toEqual({ 'data-rain-state': 'off', 'data-rain-intensity': 'off' });
    expect(await snow(page, ['data-snow-flake-count'])).toEqual({ 'data-snow-flake-count': '0' });
    expect(app.errors).toEqual([]);
  });

  it('fades the clouds in with the first record after boot', async () => {
    app = await openApp({ ...animated, initScripts: [steadySixtyFramesPerSecond, layerStateLog] });
    await app.page.waitForSelector('#scene[data-provider-status="ready"]');
    const cloudLog = (await layerLog(app.page)).filter((entry) => entry.name === 'data-cloud-transition');
    expect(cloudLog[0]?.value).toBe('fade-in');
    expect(await attributes(app.page, '#scene .frerin-cloud-layer', ['data-cloud-plan', 'data-cloud-runtime'])).toEqual({ 'data-cloud-plan': 'active', 'data-cloud-runtime': 'ready' });
  });

  it.each([
    ['day', 0],
    ['night', 3],
  ] as const)('shows cover 0.95 as six cirrus, three masses and three flat bands by %s', async (phase, steps) => {
    // A June afternoon, so the steps begin at day.
    app = await openApp({ ...animated, query: 'developer=1', initScripts: [steadySixtyFramesPerSecond], fixedTime: '2026-06-21T13:00:00Z' });
    const { page } = app;
    await openSimulation(page);
    await simulate(page, [['cloud-cover', '95']]);
    await closePanel(page);
    for (let step = 0; step < steps; step += 1) await page.click('#toggle-time');
    await page.waitForSelector('#scene .frerin-cloud-layer[data-cloud-state="cirrus"][data-cloud-cover="0.95"]');
    expect(await visibleClouds(page)).toEqual({ cirrus: 6, stratocumulus: 3, stratus: 3 });
    const skyPhase = await page.getAttribute('#scene', 'data-sky-phase');
    expect(phase === 'day' ? skyPhase : skyPhase === 'night').toBe(phase === 'day' ? 'day' : true);
    await animationsSettled(page);
    await screenshot(page, `scene-weather-clouds-095-${phase}`);
  });
  it('draws drifting heavy snow on four falling sheets, each flake where its element would rest', async () => {
    app = await openApp({ ...animated, query: 'developer=1', initScripts: [steadySixtyFramesPerSecond] });
    const { page } = app;
    await openSimulation(page);
    await simulate(page, [
      ['temperature', '-4'],
      ['precipitation', '6'],
    ]);
    await page.waitForSelector('#scene .snow-layer[data-snow-state="visible"][data-snow-intensity="heavy"][data-snow-motion="drift"]');
    await closePanel(page);
    const drawn = await page.evaluate(async () => {
      const field = document.querySelector<HTMLElement>('#scene .snow-field')!;
      const { width, height } = document.querySelector<HTMLElement>('#scene .snow-layer')!.getBoundingClientRect();
      const flakes = [...field.querySelectorAll<HTMLElement>('.snow-flake:not([hidden])')];
      const sheets = [...document.querySelectorAll<HTMLElement>('#scene .snow-sheet')];
      const perSheet = await Promise.all(
        sheets.map(async (sheet, depth) => {
          const style = getComputedStyle(sheet);
          const image = new Image();
          image.src = /^url\("(.*)"\)$/.exec(style.backgroundImage)?.[1] ?? '';
          await image.decode();
          const canvas = document.createElement('canvas');
          canvas.width = Math.round(width);
          canvas.height = Math.round(height);
          const context = canvas.getContext('2d')!;
          context.drawImage(image, 0, 0, canvas.width, canvas.height);
          const mine = flakes.filter((flake) => flake.classList.contains(`snow-flake-depth-${depth}`));
          // Around each flake's centre (its corner at x, y of the field, at least its unscaled radius in),
          // its depth's picture must be lit.
          const lit = mine.filter((flake) => {
            const radius = parseFloat(flake.style.getPropertyValue('--snow-size')) / 2;
            const x = Math.round((parseFloat(flake.style.getPropertyValue('--snow-x')) / 100) * canvas.width + radius);
            const y = Math.round((parseFloat(flake.style.getPropertyValue('--snow-y')) / 100) * canvas.height + radius);
            const around = context.getImageData(Math.min(canvas.width - 3, x - 1), Math.min(canvas.height - 3, y - 1), 3, 3).data;
            return around.some((value, index) => index % 4 === 3 && value > 0);
          });
          return { display: getComputedStyle(sheet.parentElement!.parentElement!).display, animation: style.animationName, flakes: mine.length, lit: lit.length };
        }),
      );
      return { perSheet, field: getComputedStyle(field).display };
    });
    expect(drawn.perSheet).toEqual([304, 152, 152, 152].map((flakes) => ({ display: 'block', animation: 'snow-fall', flakes, lit: flakes })));
    // The flake elements are not drawn as well.
    expect(drawn.field).toBe('none');
    expect(app.errors).toEqual([]);
    await screenshot(page, 'scene-weather-heavy-snow-sheets');
  });
});

describe('still forms', () => {
  it('shows 56 still flakes and one still rain sheet at 20 frames per second', async () => {
    app = await openApp({ ...animated, query: 'developer=1', initScripts: [twentyFramesPerSecond] });
    const { page } = app;
    await page.waitForSelector('#scene[data-graphics-profile="legacy"]');
    await openSimulation(page);
    await simulate(page, [
      ['temperature', '-4'],
      ['precipitation', '6'],
    ]);
    await page.waitForSelector('#scene .snow-layer[data-snow-state="visible"]');
    expect(await snow(page, ['data-snow-intensity', 'data-snow-flake-count', 'data-snow-motion', 'data-snow-legacy-override'])).toEqual({
      'data-snow-intensity': 'heavy',
      'data-snow-flake-count': '56',
      'data-snow-motion': 'static',
      'data-snow-legacy-override': 'active',
    });
    expect(await page.$$eval('#scene .snow-flake:not([hidden])', (flakes) => flakes.length)).toBe(56);
    await closePanel(page);
    expect(await sceneAnimations(page)).toBe(0);
    await screenshot(page, 'scene-weather-legacy-snow');

    await page.click('#toggle-developer-panel');
    await simulate(page, [['temperature', '5']]);
    await page.waitForSelector('#scene .rain-layer[data-rain-state="visible"]');
    expect(await rain(page, ['data-rain-intensity', 'data-rain-motion', 'data-rain-legacy-override', 'data-rain-transition'])).toEqual({
      'data-rain-intensity': 'heavy',
      'data-rain-motion': 'static',
      'data-rain-legacy-override': 'active',
      'data-rain-transition': 'instant',
    });
    const sheets = await page.$$eval('#scene .rain-sheet', (elements) => elements.map((sheet) => getComputedStyle(sheet).display));
    expect(sheets).toEqual(['none', 'block']);
    await closePanel(page);
    expect(await sceneAnimations(page)).toBe(0);
    await screenshot(page, 'scene-weather-legacy-rain');
  });

  it('runs nothing in the scene under reduced motion', async () => {
    app = await openApp({ query: 'developer=1', reducedMotion: 'reduce', clock: 'test' });
    const { page } = app;
    await openSimulation(page);
    await simulate(page, [
      ['cloud-cover', '95'],
      ['wind-speed', '12'],
      ['temperature', '-4'],
      ['precipitation', '6'],
    ]);
    await page.waitForSelector('#scene .snow-layer[data-snow-state="visible"]');
    await closePanel(page);
    expect(await sceneAnimations(page)).toBe(0);
    await screenshot(page, 'scene-weather-reduced-motion-snow');
  });

  it('keeps the flakes in view when reduced motion is turned on mid-run', async () => {
    app = await openApp({ ...animated, query: 'developer=1', initScripts: [steadySixtyFramesPerSecond] });
    const { page } = app;
    await openSimulation(page);
    await simulate(page, [
      ['temperature', '-4'],
      ['precipitation', '6'],
    ]);
    await page.waitForSelector('#scene .snow-layer[data-snow-state="visible"]');
    await closePanel(page);
    await page.emulateMedia({ reducedMotion: 'reduce' });
    expect(await page.getAttribute('#scene', 'data-graphics-profile')).toBe('standard');
    const inView = await page.$$eval('#scene .snow-flake:not([hidden])', (flakes) => {
      const inside = flakes.filter((flake) => {
        const box = flake.getBoundingClientRect();
        return box.bottom > 0 && box.top < window.innerHeight && box.right > 0 && box.left < window.innerWidth;
      });
      return { share: inside.length / flakes.length, moved: flakes.filter((flake) => getComputedStyle(flake).transform !== 'none').length };
    });
    // They rest at their place in the layer, which reaches a little beyond the view on every side.
    expect(inView.share).toBeGreaterThan(0.7);
    expect(inView.moved).toBe(0);
    expect(await sceneAnimations(page, '.snow-layer')).toBe(0);
    expect(await snow(page, ['data-snow-state'])).toEqual({ 'data-snow-state': 'visible' });
  });
});

describe('weather layers with live weather', () => {
  // 1 mm in the quarter hour is 4 mm/h.
  it('shows heavy rain for a rainy station forecast with 4 mm/h at the place', async () => {
    await fixture.script({
      path: '/',
      status: 200,
      headers: { 'content-type': 'text/xml; charset=utf-8' },
      body: stationForecast('1475', 'Reykjavík', { temperature: '5,0', text: 'Rigning' }),
    });
    await fixture.script({
      path: '/v1/forecast',
      status: 200,
      headers: { 'content-type': 'application/json' },
      body: openMeteoCurrent(64.1466, -21.9426, { temperature_2m: 5, dew_point_2m: 3.9, precipitation: 1, weather_code: 63 }),
    });
    app = await openApp(animated);
    await app.page.waitForSelector('#scene .rain-layer[data-rain-intensity="heavy"]');
    expect(await rain(app.page, ['data-rain-state', 'data-rain-source', 'data-rain-raw-rate'])).toEqual({
      'data-rain-state': 'visible',
      'data-rain-source': 'live',
      'data-rain-raw-rate': '4.00',
    });
    expect(await snow(app.page, ['data-snow-state'])).toEqual({ 'data-snow-state': 'off' });
  });

  // 0.4 mm in the quarter hour is 1.6 mm/h: moderate snow at -3.4 °C.
  it('shows moderate snow for the Akureyri scenario', async () => {
    await scriptAkureyri(fixture, 0);
    app = await openApp({ ...animated, initScripts: [steadySixtyFramesPerSecond] });
    await app.page.click('#location-name');
    await app.page.fill('.production-location-search', 'Akureyri');
    await app.page.click('.production-location-result >> nth=0');
    await app.page.waitForSelector('#scene[data-provider-location-id="akureyri"][data-provider-status="ready"]');
    await app.page.waitForSelector('#scene .snow-layer[data-snow-state="visible"]');
    expect(await snow(app.page, ['data-snow-intensity', 'data-snow-flake-count', 'data-snow-rate'])).toEqual({
      'data-snow-intensity': 'moderate',
      'data-snow-flake-count': '280',
      'data-snow-rate': '1.60',
    });
    expect(await rain(app.page, ['data-rain-state'])).toEqual({ 'data-rain-state': 'off' });
  });

  it('shows the fallback sky, dry, when every outside service fails', async () => {
    await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    app = await openApp(animated);
    await app.page.waitForSelector('#scene[data-provider-id="mock"][data-provider-status="ready"]');
    expect(await visibleClouds(app.page)).toEqual({ cirrus: 4, stratocumulus: 2, stratus: 0 });
    expect(await rain(app.page, ['data-rain-state'])).toEqual({ 'data-rain-state': 'off' });
    expect(await snow(app.page, ['data-snow-state', 'data-snow-flake-count'])).toEqual({ 'data-snow-state': 'off', 'data-snow-flake-count': '0' });
    expect(app.errors.filter((message) => !message.startsWith('Failed to load resource'))).toEqual([]);
  });
});
