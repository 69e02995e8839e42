// The forecast card in a browser page against the fixture services: station
// hours with Open-Meteo days, the Open-Meteo fallback when the station feed fails,
// the error when both fail, and the same days on a device in another zone.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, newAppContext, openApp, screenshot, type OpenedApp, uncaught } from './harness';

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

describe('forecast card', () => {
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
