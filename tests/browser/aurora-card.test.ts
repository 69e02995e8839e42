// The aurora card in a browser page against the fixture services: live data through
// the proxy paths, a card that shows no reading when NOAA fails, the 10-minute refresh, and
// the same K values at the same instants whatever the device's zone.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { BrowserContext } from 'playwright-core';
import { kIndex } from '../../tools/fixture-services/payloads/noaa-swpc.mjs';
import { fixture, newAppContext, openApp, screenshot, type OpenedApp, type RecordedRequest } from './harness';

const kpPath = '/products/noaa-planetary-k-index.json';
const forecastPath = '/products/noaa-planetary-k-index-forecast.json';
const weatherQuery =
  'latitude=64.1466&longitude=-21.9426&current=cloud_cover%2Cis_day&hourly=cloud_cover%2Cis_day&daily=sunrise%2Csunset&timezone=auto&forecast_days=2';

let app: OpenedApp | null = null;
let ownContext: BrowserContext | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await ownContext?.close();
  ownContext = null;
  await fixture.reset();
});

const isAuroraRequest = (request: RecordedRequest) =>
  request.path === kpPath || request.path === forecastPath || (request.path === '/v1/forecast' && request.query === weatherQuery);

function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

async function waitForAurora(opened: OpenedApp): Promise<void> {
  await opened.page.waitForSelector('#scene[data-aurora-status="ready"]');
}

async function card(opened: OpenedApp) {
  return opened.page.evaluate(() => {
    const scene = document.querySelector('#scene')!;
    const root = document.querySelector<HTMLElement>('#aurora-panel')!;
    const text = (selector: string) => root.querySelector(selector)?.textContent ?? null;
    return {
      hidden: root.hidden,
      status: root.getAttribute('data-status'),
      score: root.getAttribute('data-score'),
      fallback: root.getAttribute('data-fallback'),
      sceneScore: scene.getAttribute('data-aurora-score'),
      transport: scene.getAttribute('data-aurora-transport'),
      lastError: scene.getAttribute('data-aurora-last-error'),
      sceneFallback: scene.getAttribute('data-aurora-fallback'),
      primary: text('.aurora-provider-primary'),
      detail: text('.aurora-provider-detail'),
      value: text('.aurora-score-value'),
      outlook: text('.aurora-outlook'),
      metrics: [...root.querySelectorAll('.aurora-metric')].map((metric) => [metric.querySelector('span')!.textContent, metric.querySelector('strong')!.textContent]),
      points: [...root.querySelectorAll('.aurora-timeline-point')].map((point) => ({
        datetime: point.querySelector('time')!.getAttribute('datetime'),
        details: point.querySelector('.aurora-timeline-details')!.textContent,
        score: point.getAttribute('data-score'),
      })),
    };
  });
}

async function shoot(opened: OpenedApp, name: string): Promise<void> {
  await opened.page.locator('#aurora-panel').scrollIntoViewIfNeeded();
  await screenshot(opened.page, name);
}

describe('aurora card in a browser page', () => {
  it("shows Reykjavík's live outlook from NOAA and Open-Meteo through the proxy paths", async () => {
    app = await openApp();
    await waitForAurora(app);
    const shown = await card(app);
    expect(shown).toMatchObject({ hidden: false, status: 'ready', fallback: 'false', sceneFallback: 'false', transport: 'proxy', lastError: 'none', primary: 'NOAA + Open-Meteo', detail: 'KP-spá · skýjahula · myrkur' });
    expect(shown.sceneScore).toBe(shown.score);
    expect(shown.value).toBe(shown.score);
    expect(['Litlar líkur', 'Sæmilegar líkur', 'Góðar líkur', 'Mjög góðar líkur']).toContain(shown.outlook);
    // The index's newest period, one decimal with a comma.
    const rows = kIndex(new Date()) as Array<{ Kp: number }>;
    expect(shown.metrics[0]).toEqual(['KP', rows[rows.length - 1]!.Kp.toFixed(1).replace('.', ',')]);
    expect(shown.metrics.map(([label]) => label)).toEqual(['KP', 'Besti tími', 'Skýjahula', 'Myrkur']);
    expect(shown.metrics[1]![1]).toMatch(/^\d\d:\d\d–\d\d:\d\d$/);
    expect(shown.points).toHaveLength(8);
    for (const point of shown.points) expect(point.details).toMatch(/^KP \d,\d · \d+% ský$/);

    const requests = (await fixture.requests()).filter(isAuroraRequest);
    expect(requests.map((request) => request.path).sort()).toEqual(['/v1/forecast', forecastPath, kpPath].sort());
    for (const request of requests) expect(request.headers.accept).toBe('application/json');
    expect(uncaught(app)).toEqual([]);
    await shoot(app, 'aurora-live');
  });

  it('says the outlook could not be had, with no value, time or score, when NOAA answers 503', async () => {
    await fixture.script({ path: kpPath, status: 503, headers: { 'content-type': 'text/html' }, body: '<h1>Service Unavailable</h1>' });
    app = await openApp();
    await waitForAurora(app);
    const shown = await card(app);
    expect(shown).toMatchObject({
      fallback: 'true',
      sceneFallback: 'true',
      score: null,
      sceneScore: null,
      value: '—',
      outlook: 'Óþekkt staða',
      lastError: 'Aurora kp: HTTP 503.',
    });
    expect(`${shown.primary} · ${shown.detail}`).toBe('Varagögn · Lifandi gagnaveita svaraði ekki');
    expect(shown.metrics).toEqual([
      ['KP', '—'],
      ['Besti tími', '—'],
      ['Skýjahula', '—'],
      ['Myrkur', '—'],
    ]);
    expect(shown.points).toHaveLength(0);
    expect(uncaught(app)).toEqual([]);
    await shoot(app, 'aurora-fallback');
  });

  it('asks the three resources again when the page clock moves 10 minutes on', async () => {
    ownContext = await newAppContext();
    await ownContext.clock.install();
    app = await openApp({ context: ownContext });
    await waitForAurora(app);
    const before = (await fixture.requests()).filter(isAuroraRequest).length;
    expect(before).toBe(3);
    await app.page.clock.fastForward('10:00');
    await fixture.waitForRequests(isAuroraRequest, 6);
    await app.requestsSettled();
    expect((await fixture.requests()).filter(isAuroraRequest)).toHaveLength(6);
  });

  it('pairs the same K values with the same instants in UTC and in America/New_York', async () => {
    // Fixed answers, so both pages see the same data whatever the time of the run.
    const time = Array.from({ length: 12 }, (_, index) => new Date(Date.UTC(2026, 1, 15, 18 + index)).toISOString().slice(0, 16));
    const weather = {
      utc_offset_seconds: 0,
      timezone: 'Atlantic/Reykjavik',
      current: { time: '2026-02-15T20:30', interval: 900, cloud_cover: 25, is_day: 0 },
      hourly: { time, cloud_cover: time.map((_, index) => (index * 7) % 100), is_day: time.map(() => 0) },
      daily: { time: ['2026-02-15', '2026-02-16'], sunrise: ['2026-02-15T09:12', '2026-02-16T09:09'], sunset: ['2026-02-15T17:42', '2026-02-16T17:45'] },
    };
    const forecast = [18, 21, 24, 27, 30].map((hour, index) => ({
      time_tag: new Date(Date.UTC(2026, 1, 15, hour)).toISOString().slice(0, 19),
      kp: [2, 3.33, 5.67, 4, 1.33][index],
      observed: 'predicted',
      noaa_scale: null,
    }));
    const json = { 'content-type': 'application/json' };
    await fixture.script({ path: '/v1/forecast', query: weatherQuery, headers: json, body: JSON.stringify(weather) });
    await fixture.script({ path: forecastPath, headers: json, body: JSON.stringify(forecast) });

    const seen: Array<Awaited<ReturnType<typeof card>>['points']> = [];
    for (const timezoneId of ['UTC', 'America/New_York']) {
      ownContext = await newAppContext({ timezoneId });
      app = await openApp({ context: ownContext });
      await waitForAurora(app);
      seen.push((await card(app)).points);
      await app.close();
      app = null;
      await ownContext.close();
      ownContext = null;
    }
    const pairs = seen.map((points) => points.map((point) => [point.datetime, point.details.split(' · ')[0]]));
    expect(pairs[0]).toEqual([
      ['2026-02-15T21:00:00.000Z', 'KP 3,3'],
      ['2026-02-15T22:00:00.000Z', 'KP 3,3'],
      ['2026-02-15T23:00:00.000Z', 'KP 5,7'],
      ['2026-02-16T00:00:00.000Z', 'KP 5,7'],
      ['2026-02-16T01:00:00.000Z', 'KP 5,7'],
      ['2026-02-16T02:00:00.000Z', 'KP 4,0'],
      ['2026-02-16T03:00:00.000Z', 'KP 4,0'],
      ['2026-02-16T04:00:00.000Z', 'KP 4,0'],
    ]);
    expect(pairs[1]).toEqual(pairs[0]);
    expect(seen[1]!.map((point) => point.score)).toEqual(seen[0]!.map((point) => point.score));
  });

  it.each([
    ['follow the live score', false],
    ['stay away when the outlook could not be had', true],
  ])('at night the aurora ribbons %s', async (_name, noaaDown) => {
    if (noaaDown) await fixture.script({ path: kpPath, status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    app = await openApp({ timezoneId: 'Atlantic/Reykjavik', fixedTime: '2026-12-16T23:00:00Z' });
    await waitForAurora(app);
    const shown = await card(app);
    if (noaaDown) expect([shown.score, shown.sceneScore]).toEqual([null, null]);
    const ribbons = await app.page.$eval('#scene > .master-scene > .aurora-visual-layer', (layer) => ({
      liveScore: layer.getAttribute('data-aurora-visual-live-score'),
      state: layer.getAttribute('data-aurora-visual-state'),
      phase: layer.getAttribute('data-aurora-visual-phase'),
    }));
    const score = Number(shown.score ?? 0);
    expect(ribbons).toEqual({ liveScore: `${score}.0`, state: score >= 3 ? 'visible' : 'hidden', phase: 'night' });
  });
});
