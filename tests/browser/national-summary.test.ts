// The "Iceland today" card in a browser page against the fixture services: the IMO
// stations' summary, the Open-Meteo fallback when the hourly set fails, the error when both
// fail and the reload on a later mode change, and nothing at all in mock mode; the
// stations' rows as they really answer (no amount, a region failing) and Open-Meteo with
// one place without a precipitation.
// The page's clock stands at midday of the day before, or at a December evening the
// fixtures have whole, so the stations have rows whatever the time the suite runs.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { observationRows } from '../../tools/fixture-services/payloads/imo-observations.mjs';
import { openMeteoForecast } from '../../tools/fixture-services/payloads/open-meteo.mjs';
import { locationCatalogue } from '../../web/src/foundation/location-catalogue';
import { fixture, openApp, screenshot, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);
const midday = `${yesterday}T12:00:00Z`;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const waitForCard = (opened: OpenedApp, status: string) =>
  opened.page.waitForSelector(`#national-summary-panel[data-status="${status}"]`, { state: 'attached' });

function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

function cardView(opened: OpenedApp) {
  return opened.page.evaluate(() => {
    const card = document.getElementById('national-summary-panel')!;
    const provider = card.querySelector('.national-summary-provider');
    return {
      provider: provider?.textContent ?? null,
      tooltip: provider?.getAttribute('title') ?? null,
      cards: [...card.querySelectorAll('.national-summary-card')].map((item) => ({
        metric: item.getAttribute('data-metric'),
        value: item.querySelector('.national-summary-value')?.textContent ?? null,
        place: (item.querySelector('.national-summary-inline-location') ?? item.querySelector('.national-summary-location'))?.textContent ?? null,
        button: item.querySelector('button.national-summary-location-button') !== null,
      })),
      toggle: card.querySelector<HTMLElement>('.national-summary-more-toggle')?.hidden ?? null,
    };
  });
}

const observationPaths = ['/weather/observations/aws/hour', '/weather/observations/aws/10min'];

// A December evening in Reykjavík, long after the 15:30 sunset, on a day the fixtures have whole.
const evening = '2026-12-15T20:00:00Z';
const dayKey = evening.slice(0, 10);
const zones = ['UTC', 'America/New_York'] as const;
const summaryCurrent = 'temperature_2m,wind_speed_10m,precipitation';
const json = (value: unknown) => ({ headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) });
const waitFor = (opened: OpenedApp, selector: string, timeout = 20_000) => opened.page.waitForSelector(selector, { state: 'attached', timeout });
const scrollTo = (opened: OpenedApp, selector: string) => opened.page.locator(selector).scrollIntoViewIfNeeded();

/** The fixture's own Open-Meteo answer for these parameters at the evening, as a value to change. */
function openMeteoAnswer(params: Record<string, string>): Record<string, unknown> | Array<Record<string, unknown>> {
  return JSON.parse(openMeteoForecast(new URLSearchParams(params), new Date(evening)).body) as Record<string, unknown>;
}

function summaryCard(opened: OpenedApp) {
  return opened.page.evaluate(() => {
    const card = document.getElementById('national-summary-panel')!;
    return {
      provider: card.querySelector('.national-summary-provider')?.textContent ?? null,
      cards: [...card.querySelectorAll('.national-summary-card')].map((item) => ({
        metric: item.getAttribute('data-metric'),
        value: item.querySelector('.national-summary-value')?.textContent ?? null,
        line: (item.querySelector('.national-summary-inline-location') ?? item.querySelector('.national-summary-location'))?.textContent ?? null,
        reason: item.querySelector('.national-summary-unknown')?.getAttribute('title') ?? null,
      })),
    };
  });
}

describe('national summary card', () => {
  it('shows the IMO summary, the day’s extreme stations and a station’s latest observation', async () => {
    app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: midday });
    await waitForCard(app, 'ready');
    const view = await cardView(app);
    expect([view.provider, view.tooltip]).toEqual(['🟢 Veðurstofa Íslands', 'Landsyfirlit reiknað úr IMO-stöðvum']);
    expect(view.cards.map((card) => card.metric)).toEqual(['warmest', 'coldest', 'windiest', 'wettest']);
    expect(view.cards.every((card) => /^-?\d+(,\d)?\u00a0(°C|m\/s|mm)$/.test(card.value ?? ''))).toBe(true);
    expect(view.cards.find((card) => card.metric === 'windiest')).toMatchObject({ place: 'Vestmannaeyjabær', button: true });
    expect(await app.page.textContent('[data-metric="windiest"] .national-summary-location > span')).toBe('Hviða 24,9\u00a0m/s · ');

    // The requests: the hourly set, then the eleven regions, for the page's Iceland date.
    const requests = (await fixture.requests()).filter((request) => observationPaths.includes(request.path));
    expect(requests[0]?.query).toBe(`region_id=12&parameters=all&format=json&order=asc&day_from=${yesterday}&day_to=${yesterday}`);
    expect(requests.slice(1).map((request) => new URLSearchParams(request.query).get('region_id')).sort((a, b) => Number(a) - Number(b))).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11']);

    await app.page.click('.national-summary-more-toggle');
    expect(await app.page.textContent('.national-summary-more-toggle')).toBe('Sjá minna');
    expect(await app.page.$$eval('.national-summary-more-card', (cards) => cards.map((card) => card.getAttribute('data-metric')))).toEqual([
      'strongest-gust',
      'precipitation-now',
      'highest-humidity',
      'lowest-wind-chill',
      'largest-temperature-change',
    ]);
    await app.page.click('[data-metric="windiest"] button.national-summary-location-button');
    await app.page.waitForSelector('#national-summary-station-detail:not([hidden])');
    expect(await app.page.textContent('.national-summary-station-detail-header h3')).toBe('Vestmannaeyjabær');
    await app.page.locator('#national-summary-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'national-summary-1280');
    await app.page.click('.national-summary-station-detail-close');
    expect(await app.page.$$eval('.national-summary-location-button', (buttons) => buttons.map((button) => button.getAttribute('aria-expanded')))).not.toContain('true');
    expect(await app.page.isHidden('#national-summary-station-detail')).toBe(true);
    expect(uncaught(app)).toEqual([]);
  });

  it('renders a station name with markup as text', async () => {
    const rows = observationRows({ resource: 'hour', region: '12', dayKey: yesterday, now: new Date(midday) }).map((row) =>
      row.station === 705 ? { ...row, name: '<img src=x onerror="window.__injected=1">Eyjar' } : row,
    );
    await fixture.script({ path: '/weather/observations/aws/hour', headers: { 'content-type': 'application/json' }, body: JSON.stringify(rows) });
    app = await openApp({ fixedTime: midday });
    await waitForCard(app, 'ready');
    expect(await app.page.textContent('[data-metric="windiest"] .national-summary-location-button')).toBe('<img src=x onerror="window.__injected=1">Eyjar');
    expect(await app.page.evaluate(() => [document.querySelectorAll('#national-summary-panel img').length, 'injected' in window])).toEqual([0, false]);
  });

  it('falls back to Open-Meteo with plain names when the hourly set answers 500', async () => {
    await fixture.script({ path: '/weather/observations/aws/hour', status: 500, headers: { 'content-type': 'text/plain' }, body: 'Internal Server Error' });
    app = await openApp({ viewport: { width: 560, height: 1000 }, fixedTime: midday });
    await waitForCard(app, 'ready');
    const view = await cardView(app);
    expect([view.provider, view.tooltip, view.toggle]).toEqual(['🟡 Open-Meteo · varaleið', 'Veðurstofa Íslands svaraði ekki: IMO hourly observation request failed with HTTP 500.', true]);
    expect(view.cards.some((card) => card.button)).toBe(false);
    expect(await app.page.$eval('#scene', (scene) => [scene.getAttribute('data-national-summary-provider'), scene.getAttribute('data-national-summary-fallback')])).toEqual(['open-meteo-national-summary', 'true']);
    await app.page.locator('#national-summary-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'national-summary-560-fallback');
  });

  it('shows the error when both sources fail, and loads again on a later mode change', async () => {
    await fixture.script({ path: '/weather/observations/aws/hour', status: 503, body: 'busy', times: 1 });
    await fixture.script({ path: '/v1/forecast', params: { current: 'temperature_2m,wind_speed_10m,precipitation' }, status: 502, body: 'bad gateway', times: 1 });
    app = await openApp({ fixedTime: midday });
    await waitForCard(app, 'error');
    expect(await app.page.textContent('.national-summary-provider')).toBe('Ekki tókst að sækja landsyfirlit: Open-Meteo national summary request failed with HTTP 502.');
    expect(await app.page.$$eval('.national-summary-card', (cards) => cards.length)).toBe(0);
    expect(uncaught(app)).toEqual([]);
    await app.page.evaluate(() => document.getElementById('scene')!.setAttribute('data-provider-mode', 'retry'));
    await waitForCard(app, 'ready');
    expect((await cardView(app)).provider).toBe('🟢 Veðurstofa Íslands');
  });

  it('stays hidden in mock mode and asks nothing', async () => {
    app = await openApp({ query: 'developer=1', fixedTime: midday });
    await app.page.clock.runFor(500);
    await app.requestsSettled();
    expect(await app.page.$eval('#national-summary-panel', (card) => [card.hasAttribute('hidden'), card.hasAttribute('data-status')])).toEqual([true, false]);
    expect((await fixture.requests()).filter((request) => observationPaths.includes(request.path))).toEqual([]);
  });
});

describe('national summary from the IMO stations as they really answer', () => {
  it('reads the default rows (r, no r_raw, tx, tn, fx or p) into four measured extremes, in inches with two decimals everywhere', async () => {
    app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: evening, initScripts: ['localStorage.setItem("frerin.precipitationUnit", "inches")'] });
    await waitFor(app, '#national-summary-panel[data-status="ready"]');
    const view = await summaryCard(app);
    expect(view.provider).toBe('🟢 Veðurstofa Íslands');
    expect(view.cards.map((card) => card.value)).toEqual([expect.stringMatching(/^-?\d+\u00a0°C$/), expect.stringMatching(/^-?\d+\u00a0°C$/), expect.stringMatching(/^\d+,\d\u00a0m\/s$/), '0,02\u00a0in']);
    expect(view.cards[3]).toMatchObject({ line: 'Vestmannaeyjabær', reason: null });
    await app.page.click('.national-summary-more-toggle');
    await app.page.click('[data-metric="wettest"] button.national-summary-location-button');
    await waitFor(app, '#national-summary-station-detail:not([hidden])');
    const texts = await app.page.evaluate(() => ({
      more: document.querySelector('[data-metric="precipitation-now"] .national-summary-more-value')?.textContent,
      tile: [...document.querySelectorAll('.national-summary-station-metric')].find((tile) => tile.textContent?.includes('Úrkoma'))?.querySelector('strong')?.textContent,
    }));
    expect(texts).toEqual({ more: '0,02\u00a0in', tile: '0,02\u00a0in' });
    expect(uncaught(app)).toEqual([]);
    await scrollTo(app, '#national-summary-panel');
    await screenshot(app.page, 'honest-national-summary-inches');
  });

  it.each([
    [
      'ten-minute rows without any amount',
      async () => {
        const rows = observationRows({ resource: '10min', region: '2', dayKey, now: new Date(evening) }).map((row: Record<string, unknown>) => ({ ...row, r: null }));
        await fixture.script({ path: '/weather/observations/aws/10min', ...json(rows) });
      },
      'Engin nothæf 10 mínútna úrkomumæling',
      'IMO 10-minute observations did not contain a usable current precipitation interval.',
    ],
    [
      'region 7 answering 500',
      () => fixture.script({ path: '/weather/observations/aws/10min', params: { region_id: '7' }, status: 500, headers: { 'content-type': 'text/plain' }, body: 'Internal Server Error' }),
      '10 mínútna mælingar bárust ekki',
      'IMO 10-minute region 7 observation request failed with HTTP 500.',
    ],
  ])('keeps the stations\u2019 summary with %s: the wettest is "—" with its reason', async (name, script, line, reason) => {
    await script();
    app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: evening });
    await waitFor(app, '#national-summary-panel[data-status="ready"]');
    const view = await summaryCard(app);
    expect(view.provider).toBe('🟢 Veðurstofa Íslands');
    expect(view.cards.slice(0, 3).every((card) => card.reason === null && /\d/.test(card.value ?? ''))).toBe(true);
    expect(view.cards[3]).toEqual({ metric: 'wettest', value: '—', line, reason });
    expect(await app.page.$eval('#scene', (scene) => scene.getAttribute('data-national-summary-provider'))).toBe('imo-observations-national-summary');
    expect(uncaught(app)).toEqual([]);
    await scrollTo(app, '#national-summary-panel');
    await screenshot(app.page, `honest-national-summary-${name.split(' ')[0]}`);
  });
});

describe('the national summary from Open-Meteo with one place without a precipitation', () => {
  it.each(zones)('in %s: the other places still give all four extremes', async (timezoneId) => {
    await fixture.script({ path: '/weather/observations/aws/hour', status: 503, headers: { 'content-type': 'text/plain' }, body: 'busy' });
    const places = locationCatalogue;
    const answer = openMeteoAnswer({
      latitude: places.map((place) => String(place.latitude)).join(','),
      longitude: places.map((place) => String(place.longitude)).join(','),
      current: summaryCurrent,
    }) as Array<Record<string, Record<string, unknown>>>;
    answer[17]!.current!.precipitation = null;
    await fixture.script({ path: '/v1/forecast', params: { current: summaryCurrent }, ...json(answer) });
    app = await openApp({ viewport: { width: 1280, height: 900 }, fixedTime: evening, timezoneId });
    await waitFor(app, '#national-summary-panel[data-status="ready"]', 30_000);
    const view = await app.page.evaluate(() => ({
      provider: document.querySelector('.national-summary-provider')?.textContent ?? null,
      values: [...document.querySelectorAll('.national-summary-card .national-summary-value')].map((value) => value.textContent),
    }));
    expect(view.provider).toBe('🟡 Open-Meteo · varaleið');
    expect(view.values).toHaveLength(4);
    for (const value of view.values) expect(value).toMatch(/\d/);
    expect(uncaught(app)).toEqual([]);
    await app.page.locator('#national-summary-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, `readings-national-summary-one-place-null-${timezoneId.replace('/', '-')}`);
  });
});
