// The weather cards and the hero against services that answer badly: the IMO stations
// sending their real, sparse rows, and services that accept a request and never answer
// (the forecast card's own bad answers: forecast-card.test.ts). No card may show a
// value nobody read, a green dot over nothing, or an uncaught error; every hung request
// ends after the page's one time-out (8 s) and the chain goes on as on any failure. The time-outs pass on the
// page's test clock.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { observationRows } from '../../tools/fixture-services/payloads/imo-observations.mjs';
import { bootThrough, fixture, openApp, screenshot, uncaught, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

// A December evening in Reykjavík, long after the 15:30 sunset, on a day the fixtures have whole.
const evening = '2026-12-15T20:00:00Z';
const dayKey = evening.slice(0, 10);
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
const json = (value: unknown) => ({ headers: { 'content-type': 'application/json' }, body: JSON.stringify(value) });

function forecastCard(opened: OpenedApp) {
  return opened.page.evaluate(() => {
    const card = document.getElementById('forecast-panel')!;
    const text = (root: Element, selector: string) => root.querySelector(selector)?.textContent ?? null;
    return {
      status: card.getAttribute('data-status'),
      primary: text(card, '.forecast-provider-primary'),
      detail: text(card, '.forecast-provider-detail'),
      dot: getComputedStyle(card.querySelector('.forecast-provider-primary')!, '::before').backgroundColor,
      hours: [...card.querySelectorAll('.forecast-hour-card')].map((hour) => ({
        hour: hour.querySelector('time')?.getAttribute('datetime')?.slice(11, 16) ?? null,
        icon: text(hour, '.forecast-icon'),
        temperature: text(hour, '.forecast-temperature'),
        detail: text(hour, '.forecast-detail'),
      })),
      days: [...card.querySelectorAll('.forecast-day-card')].map((day) => ({
        icon: text(day, '.forecast-icon'),
        maximum: text(day, '.forecast-maximum'),
        minimum: text(day, '.forecast-minimum'),
        precipitation: text(day, '.forecast-precipitation'),
      })),
    };
  });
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

describe('services that accept a request and never answer', () => {
  it('ends every hung request after the time-out: the hero reaches its labelled fixed weather, the cards their failures', async () => {
    await fixture.script({ path: '/', fail: 'hang' });
    await fixture.script({ path: '/v1/forecast', fail: 'hang' });
    await fixture.script({ path: '/weather/observations/aws/hour', status: 503, body: 'busy' });
    // Held before the boot: the hero's first request starts with the core, before it.
    app = await openApp({ viewport: { width: 1280, height: 900 }, waitForBoot: 'held' });
    // While the first reading loads, the hero says so and shows no start-up value.
    await waitFor(app, '#scene[data-provider-status="loading"]');
    const loading = await app.page.evaluate(() => ['#temperature-value', '#wind-value', '#humidity-value', '#weather-condition'].map((selector) => document.querySelector(selector)?.textContent));
    expect(loading).toEqual(['—', '—', '—', 'Sæki veður…']);
    await screenshot(app.page, 'honest-hero-loading');

    await bootThrough(app.page);
    await runClockUntil(app, '#scene[data-provider-status="ready"]');
    const hero = await app.page.evaluate(() => ({
      provider: document.getElementById('scene')!.getAttribute('data-provider-id'),
      mark: document.getElementById('hero-fallback')!.hidden,
      condition: document.getElementById('weather-condition')!.textContent,
    }));
    expect(hero).toEqual({ provider: 'mock', mark: false, condition: 'Léttskýjað' });

    await runClockUntil(app, '#forecast-panel[data-status="error"]');
    expect((await forecastCard(app)).detail).toBe('IMO forecast request timed out after 8 seconds. · Open-Meteo forecast request timed out after 8 seconds.');
    await runClockUntil(app, '#national-summary-panel[data-status="error"]');
    expect(await app.page.textContent('.national-summary-provider')).toBe('Ekki tókst að sækja landsyfirlit: Open-Meteo national summary request timed out after 8 seconds.');
    expect(uncaught(app)).toEqual([]);
  }, 90_000);
});
