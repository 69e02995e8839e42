// Wind, precipitation and the road station's distance in the chosen units, through
// the real boot: the hero card and the forecast, national summary and road weather cards
// write their texts, and the presenters rewrite them after every render, unit and
// language change. The page's clock stands at midday of the day before, so the national
// summary's stations have half a day of rows whatever the time the suite runs.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { feedBody } from '../../tools/fixture-services/payloads/vegagerdin.mjs';
import { loadRoutes } from '../../tools/fixture-services/server.mjs';
import { fixture, newAppContext, openApp, screenshot, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

const midday = `${new Date(Date.now() - 86_400_000).toISOString().slice(0, 10)}T12:00:00Z`;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

async function loaded(page: Page): Promise<void> {
  await page.waitForSelector('#scene[data-provider-status="ready"]');
  await page.waitForSelector('#forecast-panel[data-status="ready"]', { state: 'attached' });
  await page.waitForSelector('#vegagerdin-panel[data-status="ready"]', { state: 'attached' });
  await page.waitForSelector('#national-summary-panel[data-status="ready"]', { state: 'attached' });
}

const chooseUnit = (page: Page, attribute: string, unit: string) => page.click(`.unit-selector button[${attribute}="${unit}"]`);

function view(page: Page) {
  return page.evaluate(() => {
    const texts = (selector: string) => [...document.querySelectorAll(selector)].map((node) => node.textContent ?? '');
    return {
      hero: document.getElementById('wind-value')?.textContent ?? null,
      hourDetails: texts('.forecast-hour-card .forecast-detail'),
      hourLabels: [...document.querySelectorAll('.forecast-hour-card')].map((card) => card.getAttribute('aria-label') ?? ''),
      dayPrecipitation: texts('.forecast-day-card .forecast-precipitation'),
      dayLabels: [...document.querySelectorAll('.forecast-day-card')].map((card) => card.getAttribute('aria-label') ?? ''),
      roadTiles: texts('#vegagerdin-panel .vegagerdin-metric-value'),
      selection: document.querySelector('#vegagerdin-panel .vegagerdin-selection')?.textContent ?? null,
      windiest: document.querySelector('#national-summary-panel [data-metric="windiest"] .national-summary-value')?.textContent ?? null,
      wettest: document.querySelector('#national-summary-panel [data-metric="wettest"] .national-summary-value')?.textContent ?? null,
      gustLine: document.querySelector('#national-summary-panel [data-metric="windiest"] .national-summary-location > span')?.textContent ?? null,
    };
  });
}

function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

describe('unit presenters', () => {
  it('rewrite wind, distance and precipitation in the chosen units, through language changes and a reload', async () => {
    const context = await newAppContext({ viewport: { width: 1280, height: 900 } });
    try {
      // The road stations' readings at the page's own clock: later ones would be no current reading.
      await fixture.script({ path: '/graphql', status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(feedBody(new Date(midday))) });
      app = await openApp({ context, fixedTime: midday });
      await loaded(app.page);
      const start = await view(app.page);
      expect(start.hero).toMatch(/^\d+,\d\u00a0m\/s$/);
      expect(start.hourDetails).toHaveLength(12);
      expect(start.roadTiles.slice(2)).toEqual(['6,2\u00a0m/s', '9,8\u00a0m/s', '—']);
      expect([start.windiest, start.wettest, start.gustLine]).toEqual(['18,0\u00a0m/s', '0,6\u00a0mm', 'Hviða 24,9\u00a0m/s · ']);

      await chooseUnit(app.page, 'data-wind-speed-unit', 'kilometers-per-hour');
      let shown = await view(app.page);
      expect(shown.hero).toMatch(/^\d+,\d\u00a0km\/h$/);
      expect(shown.hourDetails.every((detail) => /^\d+,\d\u00a0km\/h( · \d+%)?$/.test(detail))).toBe(true);
      // The presenter rewrites the wind part alone: the hour's condition stays in its label.
      expect(shown.hourLabels.every((label) => /^\d\d:\d\d, (Heiðskírt|Léttskýjað|Skýjað|Rigning|Snjókoma|Óveður|Þoka), -?\d+ gráður, vindur \d+,\d kílómetrar á klukkustund$/.test(label))).toBe(true);
      // 6.2 and 9.8 m/s.
      expect(shown.roadTiles.slice(2, 4)).toEqual(['22,3\u00a0km/h', '35,3\u00a0km/h']);
      // 18.0 m/s; the gust line is the card's own, in the chosen unit.
      expect([shown.windiest, shown.gustLine]).toEqual(['64,8\u00a0km/h', 'Hviða 89,6\u00a0km/h · ']);

      await app.page.click('.language-selector__button[data-language="en"]');
      shown = await view(app.page);
      expect(shown.hero).toMatch(/^\d+\.\d\u00a0km\/h$/);
      expect(shown.hourLabels.every((label) => /^\d\d:\d\d, (Clear|Partly cloudy|Cloudy|Rain|Snow|Storm|Fog), -?\d+ degrees, wind \d+\.\d kilometers per hour$/.test(label))).toBe(true);
      expect(shown.roadTiles.slice(2, 4)).toEqual(['22.3\u00a0km/h', '35.3\u00a0km/h']);
      expect(shown.windiest).toBe('64.8\u00a0km/h');

      await chooseUnit(app.page, 'data-distance-unit', 'miles');
      expect((await view(app.page)).selection).toMatch(/^Automatic selection · 4\.\d\u00a0mi$/);
      // The road card writes its line anew in Icelandic (in km); the presenter's rewrite comes after it.
      await app.page.click('.language-selector__button[data-language="is"]');
      expect((await view(app.page)).selection).toMatch(/^Sjálfvirkt val · 4,\d\u00a0mi$/);

      await chooseUnit(app.page, 'data-precipitation-unit', 'inches');
      shown = await view(app.page);
      expect(shown.dayPrecipitation.every((text) => /^💧 \d+,\d\d\u00a0in( · \d+%)?$/.test(text))).toBe(true);
      expect(shown.dayLabels.every((label) => /^\p{L}+, (Heiðskírt|Léttskýjað|Skýjað|Rigning|Snjókoma|Óveður|Þoka), hæst -?\d+ gráður, lægst -?\d+ gráður, úrkoma \d+,\d\d tommur$/u.test(label))).toBe(true);
      // 0.6 mm: two decimals in inches, where one would show nothing.
      expect([shown.windiest, shown.wettest]).toEqual(['64,8\u00a0km/h', '0,02\u00a0in']);
      await app.page.locator('#national-summary-panel').scrollIntoViewIfNeeded();
      await screenshot(app.page, 'unit-presenters-national-summary');
      await app.page.locator('#forecast-panel').scrollIntoViewIfNeeded();
      await screenshot(app.page, 'unit-presenters-kmh-mi-in');
      await app.close();

      app = await openApp({ context, fixedTime: midday });
      await loaded(app.page);
      shown = await view(app.page);
      expect(shown.hero).toMatch(/^\d+,\d\u00a0km\/h$/);
      expect(shown.hourDetails[0]).toMatch(/\u00a0km\/h/);
      expect(shown.dayPrecipitation[0]).toMatch(/\u00a0in/);
      expect(shown.selection).toMatch(/^Sjálfvirkt val · 4,\d\u00a0mi$/);
      expect([shown.windiest, shown.wettest]).toEqual(['64,8\u00a0km/h', '0,02\u00a0in']);
      expect(uncaught(app)).toEqual([]);
    } finally {
      await app?.close();
      app = null;
      await context.close();
    }
  });

  it('throw nothing when every service fails and every unit and the language change; the fallback hero wind follows, the cards keep their error texts', async () => {
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    for (const route of (await loadRoutes()) as Array<{ path: unknown }>) {
      if (typeof route.path === 'string') await fixture.script({ path: route.path, status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    }
    app = await openApp();
    await app.page.waitForSelector('#scene[data-provider-status="ready"]');
    // Each card in its error state: where its error text stands, and its prefix in each language.
    const errorCards = [
      { card: '#forecast-panel', line: '.forecast-provider-primary', is: 'Ekki tókst að sækja veðurspá', en: 'Could not fetch weather forecast' },
      { card: '#national-summary-panel', line: '.national-summary-provider', is: 'Ekki tókst að sækja landsyfirlit', en: 'Could not fetch national summary' },
      { card: '#vegagerdin-panel', line: '.vegagerdin-status', is: 'Ekki tókst að sækja Vegaveður', en: 'Could not fetch road weather' },
    ];
    const errorLines = () => Promise.all(errorCards.map(({ card, line }) => app!.page.$eval(`${card} ${line}`, (node) => node.textContent ?? '')));
    for (const { card } of errorCards) await app.page.waitForSelector(`${card}[data-status="error"]`, { state: 'attached' });
    const icelandic = await errorLines();
    expect(icelandic.map((text, index) => text.startsWith(`${errorCards[index]!.is}: `))).toEqual(errorCards.map(() => true));
    for (const [attribute, unit] of [
      ['data-wind-speed-unit', 'miles-per-hour'],
      ['data-distance-unit', 'miles'],
      ['data-precipitation-unit', 'inches'],
      ['data-temperature-unit', 'fahrenheit'],
    ] as const) {
      await chooseUnit(app.page, attribute, unit);
    }
    // The fixed fallback weather's 4.2 m/s.
    expect(await app.page.$eval('#wind-value', (node) => node.textContent)).toBe('9,4\u00a0mph');
    expect(await errorLines()).toEqual(icelandic);
    await app.page.click('.language-selector__button[data-language="en"]');
    expect(await app.page.$eval('#wind-value', (node) => node.textContent)).toBe('9.4\u00a0mph');
    // The forecast's line names its services in the page's language; the others keep the service's own text.
    const english = await errorLines();
    expect(english[0]).toBe('Could not fetch weather forecast: Neither Veðurstofa Íslands nor Open-Meteo responded.');
    expect(english.slice(1)).toEqual(icelandic.slice(1).map((text, index) => text.replace(errorCards[index + 1]!.is, errorCards[index + 1]!.en)));
    expect(await app.page.$$eval('.forecast-hour-card, .national-summary-value, .vegagerdin-metric-value', (nodes) => nodes.length)).toBe(0);
    expect(uncaught(app)).toEqual([]);
  });
});
