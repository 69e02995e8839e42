// The developer panel in a browser page: only with `developer=1`, its tabs, the
// simulated weather its sliders publish, its live place search, and on small windows
// its toggle left reachable and the focus handed back when it closes.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, screenshot, sharePage, type OpenedApp } from './harness';
import { focusedSelector } from './layout-checks';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

// One developer page for the cases that open the panel, look and close it again; after
// each the panel is put back as booted (closed, weather tab).
const sharedPage = sharePage({ query: 'developer=1' }, async (page) => {
  if ((await page.getAttribute('#developer-panel', 'data-active-hud-tab')) !== 'weather' && (await page.locator('#developer-panel').isVisible())) await page.click('#developer-tab-weather');
  if (await page.locator('#developer-panel').isVisible()) await page.click('#toggle-developer-panel');
  expect(await page.locator('#developer-panel').isHidden()).toBe(true);
  expect(await page.getAttribute('#developer-panel', 'data-active-hud-tab')).toBe('weather');
});

async function sceneAttributes(opened: OpenedApp, names: string[]): Promise<Record<string, string | null>> {
  return opened.page.$eval('#scene', (scene, list) => Object.fromEntries(list.map((name) => [name, scene.getAttribute(name)])), names);
}

describe('developer panel', () => {
  it('stays hidden without developer=1', async () => {
    app = await openApp();
    expect(await app.page.locator('#toggle-developer-panel').isHidden()).toBe(true);
    expect(await app.page.locator('#developer-panel').isHidden()).toBe(true);
    expect(await app.page.$eval('#developer-tab-weather', (tab) => tab.hasAttribute('data-hud-tab'))).toBe(false);
  });

  it('opens from the hero button; its sliders drive the published weather in simulation', async () => {
    app = await openApp({ query: 'developer=1' });
    await app.page.waitForSelector('#scene[data-provider-status="ready"]');
    expect(await sceneAttributes(app, ['data-developer-mode', 'data-provider-id'])).toEqual({ 'data-developer-mode': 'mock', 'data-provider-id': 'mock' });
    await app.page.click('#toggle-developer-panel');
    expect(await app.page.locator('#developer-panel').isVisible()).toBe(true);
    expect(await app.page.getAttribute('#toggle-developer-panel', 'aria-expanded')).toBe('true');
    // The tabs are a deferred start; the boot reached "ready", so they are running.
    expect(await app.page.getAttribute('#developer-panel', 'data-active-hud-tab')).toBe('weather');

    await app.page.check('input[name="developer-data-mode"][value="simulation"]');
    expect(await sceneAttributes(app, ['data-provider-status', 'data-aurora-score'])).toEqual({ 'data-provider-status': 'simulation', 'data-aurora-score': '6' });
    await app.page.evaluate(() => {
      const seen: unknown[] = [];
      (window as unknown as { sceneEvents: unknown[] }).sceneEvents = seen;
      document.querySelector('#scene')!.addEventListener('frerin:scene-weather-change', (event) => seen.push((event as CustomEvent).detail));
    });
    await app.page.fill('#developer-precipitation', '6');
    await app.page.fill('#developer-temperature', '-4');
    expect(await sceneAttributes(app, ['data-weather-condition', 'data-weather-precipitation', 'data-weather-temperature', 'data-provider-id'])).toEqual({
      'data-weather-condition': 'snow',
      'data-weather-precipitation': '6.000',
      'data-weather-temperature': '-4.00',
      'data-provider-id': 'simulation',
    });
    const last = await app.page.evaluate(() => (window as unknown as { sceneEvents: unknown[] }).sceneEvents.at(-1));
    expect(last).toMatchObject({ condition: 'snow', precipitationIntensity: 6, temperatureCelsius: -4 });
    expect(await app.page.textContent('#weather-condition')).toBe('Snjókoma');
    expect(await app.page.textContent('#developer-temperature-value')).toBe('-4.0 °C');
    await screenshot(app.page, 'devtools-panel-simulation');

    await app.page.click('#developer-tab-debug');
    expect(await app.page.textContent('#hud-v2-provider')).toBe('simulation');
    expect(await app.page.textContent('#hud-v2-build-version')).toBe('0.1.0');
    expect(await app.page.textContent('#hud-v2-build-runtime')).toBe('web · linux');
    await screenshot(app.page, 'devtools-panel-debug');
    await app.page.keyboard.press('Home');
    expect(await app.page.evaluate(() => document.activeElement?.id)).toBe('developer-tab-scene');
    expect(app.errors).toEqual([]);
  });

  it.each([
    [1280, 800, 'side'],
    [430, 900, 'bottom'],
  ] as const)('at %i×%i floats at the %s and leaves its toggle reachable', async (width, height, place) => {
    const page = await sharedPage({ width, height });
    await page.click('#toggle-developer-panel');
    const panel = (await page.locator('#developer-panel').boundingBox())!;
    if (place === 'side') {
      expect(panel.x + panel.width).toBeCloseTo(width - 16, 0);
      expect(panel.width).toBeLessThanOrEqual(420);
      expect(panel.y).toBeCloseTo(16, 0);
    } else {
      expect(panel.y + panel.height).toBeCloseTo(height - 16, 0);
      expect(panel.height).toBeLessThanOrEqual(height * 0.72 + 1);
      expect(panel.width).toBeCloseTo(width - 32, 0);
    }
    // Every tab name fits its column.
    const clipped = await page.$$eval('.developer-tab', (tabs) => tabs.filter((tab) => tab.scrollWidth > tab.clientWidth).map((tab) => tab.textContent));
    expect(clipped).toEqual([]);
    await screenshot(page, `devtools-panel-open-${width}x${height}`);
    // Playwright clicks only what is on top: a covered toggle would fail here.
    await page.locator('#toggle-developer-panel').click();
    expect(await page.locator('#developer-panel').isHidden()).toBe(true);
  });

  it('measures frames on the Performance tab', async () => {
    const page = await sharedPage({ width: 1280, height: 800 });
    await page.click('#toggle-developer-panel');
    await page.click('#developer-tab-performance');
    await page.waitForSelector('#developer-panel[data-diagnostics-ready="true"]');
    const fps = Number(await page.getAttribute('#developer-panel', 'data-diagnostics-fps'));
    expect(fps).toBeGreaterThan(0);
    expect(await page.textContent('#diagnostic-frame-time')).toMatch(/^\d+\.\d ms$/);
    await screenshot(page, 'devtools-panel-performance');
  });

  it('names the fallback provider on the Debug tab when the live services fail', async () => {
    await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    app = await openApp({ query: 'developer=1' });
    await app.page.click('#toggle-developer-panel');
    await app.page.check('input[name="developer-data-mode"][value="live"]');
    await app.page.waitForSelector('#scene[data-provider-status="ready"][data-provider-mode="live"]');
    expect(await sceneAttributes(app, ['data-provider-id', 'data-provider-fallback'])).toEqual({ 'data-provider-id': 'mock', 'data-provider-fallback': 'true' });
    await app.page.click('#developer-tab-debug');
    expect(await app.page.textContent('#hud-v2-provider')).toBe('mock');
    expect(await app.page.textContent('#hud-v2-provider-status')).toBe('ready');
    expect(app.errors.filter((message) => !message.startsWith('Failed to load resource'))).toEqual([]);
  });

  it('switches to live and loads the place picked in the panel', async () => {
    app = await openApp({ query: 'developer=1' });
    await app.page.click('#toggle-developer-panel');
    await app.page.check('input[name="developer-data-mode"][value="live"]');
    await app.page.waitForSelector('#scene[data-provider-status="ready"][data-provider-mode="live"]');
    await app.page.fill('#developer-location-search', 'Egilsstaðir');
    await app.page.press('#developer-location-search', 'Enter');
    expect(await sceneAttributes(app, ['data-requested-location-id', 'data-requested-latitude'])).toEqual({
      'data-requested-location-id': 'egilsstadir',
      'data-requested-latitude': '65.2669',
    });
    await app.page.waitForSelector('#scene[data-provider-status="ready"][data-provider-location-id="egilsstadir"]');
    expect(await app.page.textContent('#location-name')).toBe('Egilsstaðir');
    expect(await app.page.getAttribute('#scene', 'data-provider-id')).toBe('imo-auto');

    // Escape in the search field gives back the chosen place, whatever the field's own Escape does.
    await app.page.fill('#developer-location-search', 'Hús');
    expect(await app.page.locator('#developer-location-results').isVisible()).toBe(true);
    await app.page.press('#developer-location-search', 'Escape');
    expect(await app.page.inputValue('#developer-location-search')).toBe('Egilsstaðir');
    expect(await app.page.locator('#developer-location-results').isHidden()).toBe(true);
    expect(await app.page.getAttribute('#developer-location-search', 'aria-expanded')).toBe('false');
    expect(app.errors).toEqual([]);
  });
});

describe('the developer panel on small windows', () => {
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
