// The hero card with live weather in a browser page: a place chosen in the popover
// is fetched through the IMO proxy path and Open-Meteo (the fixture services),
// shown in the hero and published on #scene; with every service down the page
// still shows the fixed fallback weather and names it.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { akureyriHeroTexts, akureyriLoadingAttributes, akureyriReadingAttributes, heroTextSelectors, scriptAkureyri } from '../support/weather-scenario';
import { fixture, openApp, screenshot, type OpenedApp, uncaught } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

async function sceneAttributes(opened: OpenedApp, names: string[]): Promise<Record<string, string | null>> {
  return opened.page.$eval('#scene', (scene, list) => Object.fromEntries(list.map((name) => [name, scene.getAttribute(name)])), names);
}

async function heroTexts(opened: OpenedApp) {
  return opened.page.evaluate(
    (selectors) => Object.fromEntries(Object.entries(selectors).map(([name, selector]) => [name, document.querySelector(selector)?.textContent ?? null])),
    heroTextSelectors,
  );
}

function waitForStatus(opened: OpenedApp, status: string) {
  return opened.page.waitForSelector(`#scene[data-provider-status="${status}"]`);
}

/** Records every scene event's detail in the page. */
async function recordSceneEvents(opened: OpenedApp): Promise<void> {
  await opened.page.evaluate(() => {
    const seen: unknown[] = [];
    (window as unknown as { sceneEvents: unknown[] }).sceneEvents = seen;
    document.querySelector('#scene')!.addEventListener('frerin:scene-weather-change', (event) => seen.push((event as CustomEvent).detail));
  });
}

const sceneEvents = (opened: OpenedApp) => opened.page.evaluate(() => (window as unknown as { sceneEvents: unknown[] }).sceneEvents);

describe('hero card with live weather', () => {
  it('loads and shows the weather of a place chosen in the popover', async () => {
    await scriptAkureyri(fixture, 1000);
    app = await openApp();
    await waitForStatus(app, 'ready');
    expect(await sceneAttributes(app, ['data-provider-mode', 'data-requested-location-id'])).toEqual({ 'data-provider-mode': 'live', 'data-requested-location-id': 'reykjavik' });
    // Forget the start's Reykjavík requests.
    await fixture.reset();
    await scriptAkureyri(fixture, 1000);

    // The loading state lasts only until the delayed answer, which a loaded machine may read after:
    // the page notes the attributes as it enters it.
    const requested = ['data-requested-location-id', 'data-requested-location-name', 'data-requested-latitude', 'data-requested-longitude', 'data-provider-status'];
    await app.page.evaluate((names) => {
      const scene = document.querySelector('#scene')!;
      const observer = new MutationObserver(() => {
        if (scene.getAttribute('data-provider-status') !== 'loading') return;
        (window as unknown as { loadingSeen: unknown }).loadingSeen = Object.fromEntries(names.map((name) => [name, scene.getAttribute(name)]));
        observer.disconnect();
      });
      observer.observe(scene, { attributes: true, attributeFilter: ['data-provider-status'] });
    }, requested);
    await app.page.click('#location-name');
    await app.page.fill('.production-location-search', 'Akureyri');
    await app.page.click('.production-location-result >> nth=0');

    expect((await heroTexts(app)).location).toBe('Akureyri');
    expect(
      await (await app.page.waitForFunction(() => (window as unknown as { loadingSeen?: unknown }).loadingSeen)).jsonValue(),
    ).toEqual(akureyriLoadingAttributes);

    await waitForStatus(app, 'ready');
    expect(await heroTexts(app)).toEqual(akureyriHeroTexts());
    expect(
      await sceneAttributes(app, Object.keys(akureyriReadingAttributes)),
    ).toEqual(akureyriReadingAttributes);

    const requests = await fixture.requests();
    const station = requests.find((request) => request.path === '/');
    expect(station?.query).toMatch(/^op_w=xml&type=forec&lang=is&view=xml&ids=\d+$/);
    // The hero's current-weather request; the forecast card asks /v1/forecast too, and so
    // does the aurora card (its cloud and daylight); their start requests for Reykjavík
    // can arrive after the reset on a busy machine.
    const openMeteo = requests.find((request) => {
      const query = new URLSearchParams(request.query);
      return request.path === '/v1/forecast' && query.has('current') && query.get('current') !== 'cloud_cover,is_day';
    });
    expect(new URLSearchParams(openMeteo?.query).get('latitude')).toBe('65.6885');
    expect(uncaught(app)).toEqual([]);
    await screenshot(app.page, 'hero-live-akureyri');
  });

  it('sends the scene event again with the same record when the window is resized', async () => {
    app = await openApp();
    await waitForStatus(app, 'ready');
    await recordSceneEvents(app);
    await app.page.setViewportSize({ width: 900, height: 700 });
    await app.page.waitForFunction(() => (window as unknown as { sceneEvents: unknown[] }).sceneEvents.length > 0);
    const [event] = await sceneEvents(app);
    const published = await sceneAttributes(app, ['data-weather-temperature', 'data-weather-condition', 'data-weather-visibility']);
    expect(event).toMatchObject({ condition: published['data-weather-condition'], visibilityMeters: Number(published['data-weather-visibility']) });
    await app.page.setViewportSize({ width: 700, height: 700 });
    await app.page.waitForFunction(() => (window as unknown as { sceneEvents: unknown[] }).sceneEvents.length > 1);
    const events = await sceneEvents(app);
    expect(events.at(-1)).toEqual(event);
  });

  it('still shows the fallback weather, and names it, when every outside service fails', async () => {
    await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    app = await openApp();
    await waitForStatus(app, 'ready');
    expect(await sceneAttributes(app, ['data-provider-id', 'data-provider-fallback', 'data-provider-location-name', 'data-weather-temperature'])).toEqual({
      'data-provider-id': 'mock',
      'data-provider-fallback': 'true',
      'data-provider-location-name': 'Reykjavík',
      'data-weather-temperature': '6.00',
    });
    expect(await heroTexts(app)).toMatchObject({ location: 'Reykjavík', temperature: '6', wind: '4,2\u00a0m/s', condition: 'Léttskýjað' });
    const requests = await fixture.requests();
    expect(requests.some((request) => request.path === '/')).toBe(true);
    expect(requests.some((request) => request.path === '/v1/forecast')).toBe(true);
    expect(uncaught(app)).toEqual([]);
    await screenshot(app.page, 'hero-fallback-weather');
  });
});
