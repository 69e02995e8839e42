// The hero (and the forecast card beside it) against real service answers with one
// field changed, the way real services change them: station forecasts with empty
// elements or weeks old, Open-Meteo values outside what is physically possible. No card
// may show a value nobody read, an old reading as current, or an uncaught error,
// whatever the device's zone.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { imoForecastXml } from '../../tools/fixture-services/payloads/imo-xml.mjs';
import { openMeteoForecast } from '../../tools/fixture-services/payloads/open-meteo.mjs';
import { bootOnHeldClock, fixture, openApp, screenshot, uncaught, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

// A December evening in Reykjavík, long after sunset.
const evening = '2026-12-15T20:00:00Z';
const zones = ['UTC', 'America/New_York'] as const;
const heroCurrent = 'temperature_2m,relative_humidity_2m,dew_point_2m,precipitation,weather_code,cloud_cover,wind_speed_10m,wind_direction_10m,visibility';
const json = (value: unknown) => ({ headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) });
const xml = (body: string) => ({ headers: { 'content-type': 'text/xml; charset=utf-8' }, body });

/** The fixture's own Open-Meteo answer for these parameters at the evening, as a value to change. */
function openMeteoAnswer(params: Record<string, string>): Record<string, unknown> | Array<Record<string, unknown>> {
  return JSON.parse(openMeteoForecast(new URLSearchParams(params), new Date(evening)).body) as Record<string, unknown>;
}

const waitFor = (opened: OpenedApp, selector: string) => opened.page.waitForSelector(selector, { state: 'attached' });

function hero(opened: OpenedApp) {
  return opened.page.evaluate(() => {
    const scene = document.getElementById('scene')!;
    const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
    return {
      provider: scene.getAttribute('data-provider-id'),
      fallback: scene.getAttribute('data-provider-fallback'),
      observedAt: scene.getAttribute('data-provider-observed-at'),
      temperature: text('#temperature-value'),
      wind: text('#wind-value'),
      humidity: text('#humidity-value'),
      condition: text('#weather-condition'),
    };
  });
}

function forecastCard(opened: OpenedApp) {
  return opened.page.evaluate(() => {
    const card = document.getElementById('forecast-panel')!;
    const text = (root: Element, selector: string) => root.querySelector(selector)?.textContent ?? null;
    return {
      hours: [...card.querySelectorAll('.forecast-hour-card')].map((hour) => ({
        time: hour.querySelector('time')?.getAttribute('datetime') ?? null,
        icon: text(hour, '.forecast-icon'),
        temperature: text(hour, '.forecast-temperature'),
        detail: text(hour, '.forecast-detail'),
      })),
      days: [...card.querySelectorAll('.forecast-day-card')].map((day) => ({ icon: text(day, '.forecast-icon'), precipitation: text(day, '.forecast-precipitation') })),
    };
  });
}

/** The station forecast as the service really sends it, with the elements given emptied, some as `<X />`. */
function stationWithEmpty(names: readonly string[]): string {
  let index = 0;
  return imoForecastXml('1477', new Date(evening), { rich: true }).replace(new RegExp(`<(${names.join('|')})>[^<]*</\\1>`, 'g'), (_match, name: string) => (index++ % 2 === 0 ? `<${name}></${name}>` : `<${name} />`));
}

describe('a station forecast with empty elements', () => {
  it.each(zones)('in %s: an empty weather text, wind or precipitation is "—", never ☁️ "Skýjað", "0,0 m/s" or "💧 0,0 mm"', async (timezoneId) => {
    await fixture.script({ path: '/', params: { type: 'forec' }, ...xml(stationWithEmpty(['W', 'F', 'D', 'R'])) });
    // Open-Meteo down: nothing fills the station's gaps, and the days are the station's own.
    await fixture.script({ path: '/v1/forecast', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    // On a held clock the station's answer is waited for: past the page's time-out on a
    // loaded machine the hero would fall to its fixed snapshot.
    app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: evening, timezoneId, waitForBoot: 'held' });
    await bootOnHeldClock(app.page);
    await waitFor(app, '#scene[data-provider-status="ready"]');
    await waitFor(app, '#forecast-panel[data-status="ready"]');

    const shown = await hero(app);
    expect(shown).toMatchObject({ provider: 'imo-auto', wind: '—', condition: '—' });
    expect(shown.temperature).toMatch(/^-?\d+$/);
    const card = await forecastCard(app);
    expect(card.hours.length).toBeGreaterThan(0);
    for (const hour of card.hours) expect(hour).toMatchObject({ icon: '—', detail: '—\u00a0m/s' });
    expect(card.days.length).toBeGreaterThanOrEqual(5);
    for (const day of card.days) expect(day).toEqual({ icon: '—', precipitation: '💧 —\u00a0mm' });
    expect(uncaught(app)).toEqual([]);
    await screenshot(app.page, `readings-hero-station-empty-${timezoneId.replace('/', '-')}`);
    await app.page.locator('#forecast-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, `readings-forecast-station-empty-${timezoneId.replace('/', '-')}`);
  });

  it.each([
    ['every temperature empty', () => stationWithEmpty(['T'])],
    ['a recorded answer from weeks ago', () => imoForecastXml('1477', new Date('2026-11-20T12:00:00Z'))],
  ])('with %s, the hero takes no reading from it: Open-Meteo answers, and the forecast card refuses it too', async (_label, body) => {
    await fixture.script({ path: '/', params: { type: 'forec' }, ...xml(body()) });
    app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: evening, timezoneId: 'America/New_York' });
    await waitFor(app, '#scene[data-provider-status="ready"]');
    await waitFor(app, '#forecast-panel[data-status="ready"]');
    const shown = await hero(app);
    // The fixture's Open-Meteo answers at the real clock; the station's weeks-old points never stand.
    expect(shown).toMatchObject({ provider: 'open-meteo', fallback: 'true' });
    expect(shown.observedAt).not.toMatch(/^2026-11-/);
    expect(await app.page.$eval('#forecast-panel', (card) => card.getAttribute('data-provider-quality'))).toBe('fallback');
    expect(uncaught(app)).toEqual([]);
  });
});

describe('Open-Meteo answers with impossible values', () => {
  it.each(zones)('in %s: humidity and cloud cover of 140 per cent and a negative wind show "—", never "Raki 100%" or "0,0 m/s"', async (timezoneId) => {
    await fixture.script({ path: '/', params: { type: 'forec' }, status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    const answer = openMeteoAnswer({ latitude: '64.1466', longitude: '-21.9426', current: heroCurrent, wind_speed_unit: 'ms', timezone: 'auto' }) as Record<string, Record<string, unknown>>;
    answer.current = { ...answer.current, relative_humidity_2m: 140, cloud_cover: 140, wind_speed_10m: -3 };
    await fixture.script({ path: '/v1/forecast', params: { current: heroCurrent }, ...json(answer) });
    app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: evening, timezoneId });
    await waitFor(app, '#scene[data-provider-status="ready"]');
    const shown = await hero(app);
    expect(shown).toMatchObject({ provider: 'open-meteo', humidity: '—', wind: '—' });
    expect(shown.temperature).toMatch(/^-?\d+$/);
    expect(uncaught(app)).toEqual([]);
    await screenshot(app.page, `readings-hero-impossible-${timezoneId.replace('/', '-')}`);
  });
});
