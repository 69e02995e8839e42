// The forecast card in a browser page against the fixture services: station
// hours with Open-Meteo days, the Open-Meteo fallback when the station feed fails,
// the error when both fail, and the same days on a device in another zone; Open-Meteo
// answers with holes (a dash for each value nobody read, no colour over nothing) and
// hours delivered newest-first. Waits past a time-out run on the page's test clock.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openMeteoForecast } from '../../tools/fixture-services/payloads/open-meteo.mjs';
import { fixture, newAppContext, openApp, screenshot, type OpenedApp, uncaught } from './harness';
import { forecastCard } from './forecast-card-view';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

interface CardView {
  status: string | null;
  location: string | null;
  primary: string | null;
  detail: string | null;
  quality: string | null;
  stationId: string | null;
  hours: { datetime: string | null; time: string | null; temperature: string | null; detail: string | null }[];
  days: { datetime: string | null; weekday: string | null }[];
}

function cardView(opened: OpenedApp): Promise<CardView> {
  return opened.page.evaluate(() => {
    const card = document.getElementById('forecast-panel')!;
    const text = (selector: string) => card.querySelector(selector)?.textContent ?? null;
    return {
      status: card.getAttribute('data-status'),
      location: text('.forecast-location'),
      primary: text('.forecast-provider-primary'),
      detail: text('.forecast-provider-detail'),
      quality: card.getAttribute('data-provider-quality'),
      stationId: card.getAttribute('data-imo-station-id'),
      hours: [...card.querySelectorAll('.forecast-hour-card')].map((hour) => ({
        datetime: hour.querySelector('time')?.getAttribute('datetime') ?? null,
        time: hour.querySelector('time')?.textContent ?? null,
        temperature: hour.querySelector('.forecast-temperature')?.textContent ?? null,
        detail: hour.querySelector('.forecast-detail')?.textContent ?? null,
      })),
      days: [...card.querySelectorAll('.forecast-day-card')].map((day) => ({
        datetime: day.querySelector('time')?.getAttribute('datetime') ?? null,
        weekday: day.querySelector('time')?.textContent ?? null,
      })),
    };
  });
}

const waitForCard = (opened: OpenedApp, status: string, extra = '') =>
  opened.page.waitForSelector(`#forecast-panel[data-status="${status}"]${extra}`, { state: 'attached' });

const stationLine = /^IMO svaraði á \d+\u00a0ms · stöð .+ \((\d+)\)$/;

// A December evening in Reykjavík, long after the 15:30 sunset, on a day the fixtures have whole.
const evening = '2026-12-15T20:00:00Z';
// Longer than the page's time-out plus a chain behind it; only a real hang reaches these.
const afterTimeouts = 45_000;

const waitFor = (opened: OpenedApp, selector: string, timeout = 20_000) => opened.page.waitForSelector(selector, { state: 'attached', timeout });

/**
 * Moves the page's test clock a second at a time until `selector` is in the page: a
 * time-out's failure starts the next request of its chain with real time, so one big
 * step would jump over the next time-out's start.
 */
async function runClockUntil(opened: OpenedApp, selector: string): Promise<void> {
  for (let ran = 0; ran < afterTimeouts && !(await opened.page.$(selector)); ran += 1000) await opened.page.clock.runFor(1000);
  await waitFor(opened, selector, afterTimeouts);
}
const scrollTo = (opened: OpenedApp, selector: string) => opened.page.locator(selector).scrollIntoViewIfNeeded();
// The forecast card's request, told apart from the aurora card's on the same path.
const forecastHourly = 'temperature_2m,precipitation,precipitation_probability,weather_code,cloud_cover,wind_speed_10m,wind_direction_10m';
const json = (value: unknown) => ({ headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) });

/** The fixture's own Open-Meteo answer for these parameters at the evening, as a value to change. */
function openMeteoAnswer(params: Record<string, string>): Record<string, unknown> | Array<Record<string, unknown>> {
  return JSON.parse(openMeteoForecast(new URLSearchParams(params), new Date(evening)).body) as Record<string, unknown>;
}

/** An Open-Meteo forecast answer from the evening's hour on, with the given holes. */
function openMeteoWithHoles() {
  const start = Date.parse(evening);
  const hours = Array.from({ length: 30 }, (_, index) => new Date(start + index * 3_600_000).toISOString().slice(0, 16));
  const days = Array.from({ length: 7 }, (_, index) => new Date(start + index * 86_400_000).toISOString().slice(0, 10));
  const list = (length: number, value: (index: number) => unknown) => Array.from({ length }, (_, index) => value(index));
  return {
    latitude: 64.14,
    longitude: -21.94,
    utc_offset_seconds: 0,
    hourly: {
      time: hours,
      // Hour 1 has no temperature; hour 2 no weather code; hour 3 no wind; hour 4 no precipitation.
      temperature_2m: list(30, (index) => (index === 1 ? null : 6)),
      weather_code: list(30, (index) => (index === 2 ? null : 0)),
      wind_speed_10m: list(30, (index) => (index === 3 ? null : 4.2)),
      precipitation: list(30, (index) => (index === 4 ? null : 0.2)),
      precipitation_probability: list(30, () => null),
      cloud_cover: list(30, () => 10),
      wind_direction_10m: list(30, () => 120),
    },
    daily: {
      time: days,
      weather_code: list(7, (index) => (index === 1 ? null : 3)),
      temperature_2m_max: list(7, (index) => (index === 0 ? null : 4)),
      temperature_2m_min: list(7, () => 2),
      precipitation_sum: list(7, (index) => (index === 2 ? null : 1.5)),
      precipitation_probability_max: list(7, () => null),
      wind_speed_10m_max: list(7, () => 9),
      sunrise: list(7, () => null),
      sunset: list(7, () => null),
    },
  };
}

describe('forecast card', () => {
  describe('from its live sources', () => {
    it("shows Reykjavík's 12 hours and 7 days with the station line, then Akureyri's", async () => {
      const loadStarted = Date.now();
      app = await openApp({ viewport: { width: 1280, height: 900 } });
      await waitForCard(app, 'ready');
      const reykjavik = await cardView(app);
      expect(reykjavik).toMatchObject({ status: 'ready', location: 'Reykjavík', primary: 'Veðurstofa Íslands', quality: 'mixed' });
      expect(reykjavik.detail).toMatch(stationLine);
      expect(stationLine.exec(reykjavik.detail!)![1]).toBe(reykjavik.stationId);
      expect([reykjavik.hours.length, reykjavik.days.length]).toEqual([12, 7]);
      // Station hours start at the last whole hour, on the hour, every hour.
      const first = Date.parse(reykjavik.hours[0]!.datetime!);
      // An hour may turn during the load.
      expect(first).toBeGreaterThanOrEqual(loadStarted - 3_600_000);
      expect(first).toBeLessThanOrEqual(Date.now());
      expect(reykjavik.hours.every((hour, index) => Date.parse(hour.datetime!) === first + index * 3_600_000)).toBe(true);
      expect(reykjavik.hours[0]!.detail).toMatch(/^\d+,\d\u00a0m\/s$/);
      const scene = await app.page.$eval('#scene', (element) => ['data-forecast-status', 'data-forecast-hourly-provider', 'data-forecast-daily-provider', 'data-imo-forecast-health'].map((name) => element.getAttribute(name)));
      expect(scene).toEqual(['ready', 'imo-auto-forecast', 'open-meteo-forecast', 'healthy']);
      await app.page.locator('#forecast-panel').scrollIntoViewIfNeeded();
      await screenshot(app.page, 'forecast-reykjavik-1280');

      await fixture.reset();
      await app.page.click('#location-name');
      await app.page.fill('.production-location-search', 'Akureyri');
      await app.page.click('.production-location-result >> nth=0');
      await waitForCard(app, 'ready', '[data-location-name="Akureyri"]');
      const akureyri = await cardView(app);
      expect(akureyri).toMatchObject({ location: 'Akureyri', primary: 'Veðurstofa Íslands' });
      expect(akureyri.stationId).not.toBe(reykjavik.stationId);
      expect([akureyri.hours.length, akureyri.days.length]).toEqual([12, 7]);

      const requests = await fixture.requests();
      const station = requests.find((request) => request.path === '/' && request.query.endsWith(`ids=${akureyri.stationId}`));
      expect(station?.query).toBe(`op_w=xml&type=forec&lang=is&view=xml&ids=${akureyri.stationId}`);
      // The aurora card's cloud and daylight request asks for days too (sunrise, sunset).
      const days = requests.filter(
        (request) => request.path === '/v1/forecast' && new URLSearchParams(request.query).has('daily') && new URLSearchParams(request.query).get('current') !== 'cloud_cover,is_day',
      );
      expect(days.map((request) => new URLSearchParams(request.query).get('latitude'))).toEqual(['65.6885']);
      expect(uncaught(app)).toEqual([]);

      await app.page.setViewportSize({ width: 1600, height: 900 });
      await app.page.locator('#forecast-panel').scrollIntoViewIfNeeded();
      await screenshot(app.page, 'forecast-akureyri-1600');
    });

    it('falls back to Open-Meteo when the station feed answers 503, with a yellow dot and hours at most an hour old', async () => {
      await fixture.script({ path: '/', params: { type: 'forec' }, status: 503, headers: { 'content-type': 'text/html' }, body: '<html><body>Service Unavailable</body></html>' });
      // The page picks its hours at some moment of the load; an hour may turn meanwhile.
      const loadStarted = Date.now();
      app = await openApp();
      await waitForCard(app, 'ready');
      const view = await cardView(app);
      expect(view).toMatchObject({ primary: 'Open-Meteo · varaleið', detail: 'IMO svaraði ekki · IMO forecast request failed with HTTP 503.', quality: 'fallback', stationId: '' });
      const firstHour = Date.parse(view.hours[0]!.datetime!);
      expect(firstHour).toBeGreaterThanOrEqual(loadStarted - 3_600_000);
      expect(firstHour).toBeLessThanOrEqual(Date.now());
      expect(view.hours[0]!.detail).toMatch(/^\d+,\d\u00a0m\/s · \d+%$/);
      const dot = await app.page.$eval('.forecast-provider-primary', (element) => getComputedStyle(element, '::before').backgroundColor);
      expect(dot).toBe('rgb(250, 204, 21)');
      const scene = await app.page.$eval('#scene', (element) => ['data-forecast-fallback', 'data-imo-forecast-health', 'data-imo-forecast-fallback-reason'].map((name) => element.getAttribute(name)));
      expect(scene).toEqual(['true', 'fallback', 'IMO forecast request failed with HTTP 503.']);
      await app.page.locator('#forecast-panel').scrollIntoViewIfNeeded();
      await screenshot(app.page, 'forecast-fallback');
    });

    it('shows the error line and a red border when both sources fail, with nothing uncaught', async () => {
      await fixture.script({ path: '/', params: { type: 'forec' }, status: 503, body: 'down' });
      await fixture.script({ path: '/v1/forecast', params: { daily: true }, status: 500, headers: { 'content-type': 'application/json' }, body: '{"error":true,"reason":"busy"}' });
      app = await openApp();
      await waitForCard(app, 'error');
      const view = await cardView(app);
      expect(view).toMatchObject({
        primary: 'Ekki tókst að sækja veðurspá: Hvorki Veðurstofa Íslands né Open-Meteo svaraði.',
        detail: 'IMO forecast request failed with HTTP 503. · Open-Meteo forecast request failed with HTTP 500.',
        hours: [],
        days: [],
      });
      // The border eases into red.
      await app.page.waitForFunction(() => getComputedStyle(document.getElementById('forecast-panel')!).borderTopColor === 'rgba(248, 113, 113, 0.25)');
      expect(await app.page.$eval('#scene', (element) => [element.getAttribute('data-forecast-status'), element.getAttribute('data-imo-forecast-health')])).toEqual(['error', 'error']);
      expect(uncaught(app)).toEqual([]);
      await app.page.locator('#forecast-panel').scrollIntoViewIfNeeded();
      await screenshot(app.page, 'forecast-error');
    });

    it('shows the same hours and days on a device in America/New_York as in UTC', async () => {
      const views: CardView[] = [];
      for (const timezoneId of ['UTC', 'America/New_York']) {
        const context = await newAppContext({ viewport: { width: 1280, height: 900 }, timezoneId });
        const opened = await openApp({ context });
        try {
          await waitForCard(opened, 'ready');
          views.push(await cardView(opened));
        } finally {
          await opened.close();
          await context.close();
        }
      }
      const [utc, newYork] = views;
      expect(newYork!.days).toEqual(utc!.days);
      expect(newYork!.hours.map((hour) => hour.time)).toEqual(utc!.hours.map((hour) => hour.time));
      // The first day is today in Iceland.
      expect(utc!.days[0]!.datetime!.slice(0, 10)).toBe(new Date().toISOString().slice(0, 10));
    });
  });

  describe('with Open-Meteo holes', () => {
    it('shows a dash for each missing value, leaves out the hour without temperature, and draws the night icon after sunset', async () => {
      await fixture.script({ path: '/', params: { type: 'forec' }, status: 503, body: 'down' });
      await fixture.script({ path: '/v1/forecast', params: { hourly: forecastHourly }, ...json(openMeteoWithHoles()) });
      app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: evening });
      await waitFor(app, '#forecast-panel[data-status="ready"]');
      const view = await forecastCard(app);
      // 21:00 had no temperature: the hours run 20:00, 22:00, 23:00, … with nothing invented between.
      expect(view.hours.slice(0, 4).map((hour) => hour.hour)).toEqual(['20:00', '22:00', '23:00', '00:00']);
      expect(view.hours.some((hour) => hour.temperature === '0°')).toBe(false);
      expect(view.hours[0]).toMatchObject({ icon: '\u{1F319}', temperature: '6°', detail: '4,2\u00a0m/s' });
      expect(view.hours[1]!.icon).toBe('—');
      expect(view.hours[2]!.detail).toBe('—\u00a0m/s');
      expect(view.days.slice(0, 3)).toEqual([
        { icon: '\u2601\uFE0F', maximum: '—', minimum: '2°', precipitation: '💧 1,5\u00a0mm' },
        { icon: '—', maximum: '4°', minimum: '2°', precipitation: '💧 1,5\u00a0mm' },
        { icon: '\u2601\uFE0F', maximum: '4°', minimum: '2°', precipitation: '💧 —\u00a0mm' },
      ]);
      expect(uncaught(app)).toEqual([]);
      await scrollTo(app, '#forecast-panel');
      await screenshot(app.page, 'honest-forecast-missing-values');

      // The unit presenters keep the dashes in another unit and language.
      await app.page.evaluate(() => {
        localStorage.setItem('frerin.precipitationUnit', 'inches');
        localStorage.setItem('frerin.windSpeedUnit', 'kilometers-per-hour');
      });
      await app.page.reload();
      await waitFor(app, '#forecast-panel[data-status="ready"]');
      await app.page.waitForFunction(() => document.querySelector('.forecast-hour-card .forecast-detail')?.textContent?.includes('km/h'));
      const converted = await forecastCard(app);
      expect([converted.hours[2]!.detail, converted.days[2]!.precipitation]).toEqual(['—\u00a0km/h', '💧 —\u00a0in']);
      expect(uncaught(app)).toEqual([]);
    });

    it('shows no colour while loading and a red dot on the error, the translated line first and the technical text after', async () => {
      // The station forecast never answers: the card waits, with a neutral dot, until the time-out.
      await fixture.script({ path: '/', params: { type: 'forec' }, fail: 'hang' });
      await fixture.script({ path: '/v1/forecast', params: { hourly: forecastHourly }, fail: 'reset' });
      app = await openApp({ viewport: { width: 1280, height: 900 }, clock: 'test' });
      await waitFor(app, '#forecast-panel[data-status="loading"]');
      expect((await forecastCard(app)).dot).toBe('rgba(0, 0, 0, 0)');
      await scrollTo(app, '#forecast-panel');
      await screenshot(app.page, 'honest-forecast-loading');

      await runClockUntil(app, '#forecast-panel[data-status="error"]');
      // The dot may take its colour a frame after the status (a 0.01 ms transition under reduced motion).
      await expect.poll(async () => (await forecastCard(app!)).dot).toBe('rgb(248, 113, 113)');
      const view = await forecastCard(app);
      expect(view).toMatchObject({ primary: 'Ekki tókst að sækja veðurspá: Hvorki Veðurstofa Íslands né Open-Meteo svaraði.', dot: 'rgb(248, 113, 113)', hours: [], days: [] });
      expect(view.detail).toMatch(/^IMO forecast request timed out after 8 seconds\. · .+/);
      expect(view.primary).not.toContain('Failed to fetch');
      const sizes = await app.page.evaluate(() => ['.forecast-provider-primary', '.forecast-provider-detail'].map((selector) => parseFloat(getComputedStyle(document.querySelector(selector)!).fontSize)));
      expect(sizes[1]).toBeLessThan(sizes[0]!);
      expect(uncaught(app)).toEqual([]);
      await scrollTo(app, '#forecast-panel');
      await screenshot(app.page, 'honest-forecast-error');
    });
  });

  describe('with Open-Meteo hours delivered newest-first', () => {
    it('are shown from the evening hour on, in time order', async () => {
      await fixture.script({ path: '/', params: { type: 'forec' }, status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
      const answer = openMeteoAnswer({ latitude: '64.1466', longitude: '-21.9426', hourly: forecastHourly, daily: 'weather_code,temperature_2m_min,temperature_2m_max,precipitation_sum,precipitation_probability_max,wind_speed_10m_max,sunrise,sunset', forecast_days: '7' }) as Record<string, Record<string, unknown[]>>;
      for (const name of Object.keys(answer.hourly!)) answer.hourly![name] = [...answer.hourly![name]!].reverse();
      await fixture.script({ path: '/v1/forecast', params: { hourly: forecastHourly }, ...json(answer) });
      app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: evening, timezoneId: 'America/New_York' });
      await waitFor(app, '#forecast-panel[data-status="ready"]', 30_000);
      const times = (await cardView(app)).hours.map((hour) => hour.datetime);
      expect(times[0]).toBe('2026-12-15T19:00:00.000Z');
      expect(times).toEqual([...times].sort());
      expect(uncaught(app)).toEqual([]);
    });
  });
});
