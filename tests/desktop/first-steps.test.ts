// The first steps in the desktop window: a place chosen in the location popover is
// fetched through the relay command (the station forecast) and Open-Meteo (which
// the page asks itself), shown in the hero and published on #scene.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
// @ts-expect-error plain ES module without types
import { imoTime } from '../../tools/fixture-services/payloads/imo-xml.mjs';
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

/** A station forecast whose points around now all carry the same weather, so any "nearest point" gives it. */
function stationForecast(stationId: string, name: string): string {
  const hour = Math.floor(Date.now() / 3_600_000) * 3_600_000;
  const points = [-1, 0, 1, 2, 3].map((offset) => {
    const time = imoTime(new Date(hour + offset * 3_600_000));
    return `<forecast><ftime>${time}</ftime><F>7</F><D>SA</D><T>-3,4</T><W>Skýjað</W><N>90</N><TD>-5,1</TD><R>0</R><RH>86</RH><P>1002</P><V>10 km</V></forecast>`;
  });
  return `<?xml version="1.0" encoding="utf-8"?>\n<forecasts><station id="${stationId}" valid="1"><name>${name}</name><atime>${imoTime(new Date(hour))}</atime><err></err>${points.join('')}</station></forecasts>`;
}

function openMeteoCurrent(latitude: number, longitude: number): string {
  return JSON.stringify({
    latitude,
    longitude,
    elevation: 10,
    current: {
      time: '2026-02-15T09:00',
      temperature_2m: -2,
      relative_humidity_2m: 80,
      dew_point_2m: -4,
      precipitation: 0.4,
      weather_code: 71,
      cloud_cover: 95,
      wind_speed_10m: 6,
      wind_direction_10m: 140,
      visibility: 9000,
    },
  });
}

/** The station answers late, so the loading state can be seen across the driver's round trips. */
async function scriptAkureyri(): Promise<void> {
  await fixture.script({ path: '/', status: 200, headers: { 'content-type': 'text/xml; charset=utf-8' }, body: stationForecast('3471', 'Akureyri - Krossanesbraut'), delayMs: 1000 });
  await fixture.script({ path: '/v1/forecast', status: 200, headers: { 'content-type': 'application/json' }, body: openMeteoCurrent(65.69, -18.13) });
}

function sceneAttributes(session: DesktopSession, names: string[]): Promise<Record<string, string | null>> {
  return session.execute(`const scene = document.querySelector('#scene'); return Object.fromEntries(arguments[0].map((name) => [name, scene.getAttribute(name)]));`, names);
}

function heroTexts(session: DesktopSession) {
  return session.execute<Record<string, string | null>>(`
    const text = (selector) => document.querySelector(selector)?.textContent ?? null;
    return {
      location: text('#location-name'),
      temperature: text('#temperature-value'),
      unit: text('#temperature-unit'),
      wind: text('#wind-value'),
      condition: text('#weather-condition'),
      status: text('#scene-status'),
    };`);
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
    window.addEventListener('error', (event) => seen.errors.push(String(event.message)));
    window.addEventListener('unhandledrejection', (event) => seen.errors.push('unhandled: ' + String(event.reason)));`);
}

const recorded = (session: DesktopSession) => session.execute<{ statuses: string[]; errors: string[] }>('return window.__desktopTest;');

describe.skipIf(desktop().skip !== '')('first steps in the desktop window', () => {
  it('loads and shows the weather of a place chosen in the popover, the station forecast through the relay command', async () => {
    await scriptAkureyri();
    app = await openDesktopApp();
    await waitForStatus(app, 'ready');
    expect(await sceneAttributes(app, ['data-provider-mode', 'data-requested-location-id'])).toEqual({ 'data-provider-mode': 'live', 'data-requested-location-id': 'reykjavik' });
    // Forget the start's Reykjavík requests.
    await fixture.reset();
    await scriptAkureyri();
    await recordPage(app);

    await (await app.find('#location-name')).click();
    await (await app.find('.production-location-search')).type('Akureyri');
    const first = await app.find('.production-location-result');
    expect(await first.text()).toBe('Akureyri');
    await first.click();

    expect((await heroTexts(app)).location).toBe('Akureyri');
    expect(
      await sceneAttributes(app, ['data-requested-location-id', 'data-requested-location-name', 'data-requested-latitude', 'data-requested-longitude', 'data-provider-status']),
    ).toEqual({
      'data-requested-location-id': 'akureyri',
      'data-requested-location-name': 'Akureyri',
      'data-requested-latitude': '65.6885',
      'data-requested-longitude': '-18.1262',
      'data-provider-status': 'loading',
    });

    await waitForStatus(app, 'ready');
    expect(await heroTexts(app)).toEqual({
      location: 'Akureyri',
      temperature: '-3',
      unit: '°C',
      wind: '7,0 m/s',
      condition: 'Skýjað',
      status: expect.stringMatching(/^[^·]+ · Akureyri · [^·]+$/),
    });
    expect(
      await sceneAttributes(app, ['data-provider-id', 'data-provider-fallback', 'data-provider-location-id', 'data-provider-location-name', 'data-weather-temperature', 'data-weather-wind-speed', 'data-weather-precipitation']),
    ).toEqual({
      'data-provider-id': 'imo-auto',
      'data-provider-fallback': 'false',
      'data-provider-location-id': 'akureyri',
      'data-provider-location-name': 'Akureyri',
      'data-weather-temperature': '-3.40',
      'data-weather-wind-speed': '7.00',
      // Open-Meteo's precipitation at the place stands in for the station's.
      'data-weather-precipitation': '0.400',
    });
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
    // Open-Meteo the page asks itself, from the application's origin.
    const openMeteo = requests.find((request) => request.path === '/v1/forecast');
    expect(new URLSearchParams(openMeteo?.query).get('latitude')).toBe('65.6885');
    expect(openMeteo?.headers.origin).toBe('frerin://localhost');
    await app.screenshot('first-steps-akureyri');
  });
});
