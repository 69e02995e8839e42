// The first steps in the desktop window: a place chosen in the location popover is
// fetched through the relay command (the station forecast) and Open-Meteo (which
// the page asks itself), shown in the hero and published on #scene.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { akureyriHeroTexts, akureyriLoadingAttributes, akureyriReadingAttributes, heroTextSelectors, scriptAkureyri } from '../support/weather-scenario';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

function sceneAttributes(session: DesktopSession, names: string[]): Promise<Record<string, string | null>> {
  return session.execute(`const scene = document.querySelector('#scene'); return Object.fromEntries(arguments[0].map((name) => [name, scene.getAttribute(name)]));`, names);
}

function heroTexts(session: DesktopSession) {
  return session.execute<Record<string, string | null>>(
    `return Object.fromEntries(Object.entries(arguments[0]).map(([name, selector]) => [name, document.querySelector(selector)?.textContent ?? null]));`,
    heroTextSelectors,
  );
}

function waitForStatus(session: DesktopSession, status: string): Promise<void> {
  return session.waitFor(`return document.querySelector('#scene').getAttribute('data-provider-status') === ${JSON.stringify(status)};`);
}

/** From now on the page keeps every provider status written on #scene and every uncaught error. */
function recordPage(session: DesktopSession): Promise<void> {
  return session.execute(`
    const seen = { statuses: [], errors: [] };
    window.__desktopTest = seen;
    const scene = document.querySelector('#scene');
    new MutationObserver(() => seen.statuses.push(scene.getAttribute('data-provider-status')))
      .observe(scene, { attributes: true, attributeFilter: ['data-provider-status'] });
    // An error event without an error is the browser's notice that resize notifications
    // waited for the next frame, which a loaded machine's slow frames bring about; a
    // script's own error always carries one.
    window.addEventListener('error', (event) => { if (event.error !== null) seen.errors.push(String(event.message)); });
    window.addEventListener('unhandledrejection', (event) => seen.errors.push('unhandled: ' + String(event.reason)));`);
}

const recorded = (session: DesktopSession) => session.execute<{ statuses: string[]; errors: string[] }>('return window.__desktopTest;');

describe.skipIf(desktop().skip !== '')('first steps in the desktop window', () => {
  it('loads and shows the weather of a place chosen in the popover, the station forecast through the relay command', async () => {
    await scriptAkureyri(fixture, 2000);
    app = await openDesktopApp();
    await waitForStatus(app, 'ready');
    expect(await sceneAttributes(app, ['data-provider-mode', 'data-requested-location-id'])).toEqual({ 'data-provider-mode': 'live', 'data-requested-location-id': 'reykjavik' });
    // Forget the start's Reykjavík requests.
    await fixture.reset();
    await scriptAkureyri(fixture, 2000);
    await recordPage(app);

    await (await app.find('#location-name')).click();
    await (await app.find('.production-location-search')).type('Akureyri');
    const first = await app.find('.production-location-result');
    expect(await first.text()).toBe('Akureyri');
    await first.click();

    expect((await heroTexts(app)).location).toBe('Akureyri');
    expect(
      await sceneAttributes(app, ['data-requested-location-id', 'data-requested-location-name', 'data-requested-latitude', 'data-requested-longitude', 'data-provider-status']),
    ).toEqual(akureyriLoadingAttributes);

    await waitForStatus(app, 'ready');
    expect(await heroTexts(app)).toEqual(akureyriHeroTexts());
    expect(
      await sceneAttributes(app, Object.keys(akureyriReadingAttributes)),
    ).toEqual(akureyriReadingAttributes);
    expect(await recorded(app)).toEqual({ statuses: ['loading', 'ready'], errors: [] });

    const requests = await fixture.requests();
    // The station forecast came through fetch_imo_xml: no page origin, the command's Accept.
    const station = requests.filter((request) => request.path === '/');
    expect(station.length).toBeGreaterThan(0);
    for (const request of station) {
      expect(request.query).toMatch(/^op_w=xml&type=forec&lang=is&view=xml&ids=\d+$/);
      expect(request.headers.origin).toBeUndefined();
      expect(request.headers.accept).toBe('application/xml,text/xml');
    }
    // Open-Meteo the page asks itself, from the application's origin: the hero's current
    // conditions (the forecast card asks the same path for hours and days, and the aurora
    // card's cloud and daylight request goes through the relay).
    const openMeteo = requests.find((request) => {
      const query = new URLSearchParams(request.query);
      return request.path === '/v1/forecast' && query.has('current') && query.get('current') !== 'cloud_cover,is_day';
    });
    expect(new URLSearchParams(openMeteo?.query).get('latitude')).toBe('65.6885');
    expect(openMeteo?.headers.origin).toBe('frerin://localhost');
    await app.screenshot('first-steps-akureyri');
  });
});
