// The air-quality card in a browser page against the fixture services: the
// Environment Agency through the page's proxy paths, Open-Meteo when the agency's
// answer is no JSON, and, when both fail, a card that says so and shows no reading.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { haversineDistanceMeters } from '../../web/src/foundation/geo';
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

async function readyCard(page: Page) {
  await page.waitForSelector('#scene[data-air-quality-status="ready"]');
  return page.evaluate(() => {
    const card = document.querySelector('#air-quality-panel')!;
    const text = (selector: string) => card.querySelector(selector)?.textContent ?? null;
    return {
      primary: text('.air-quality-provider-primary'),
      detail: text('.air-quality-provider-detail'),
      location: text('.air-quality-location'),
      aqi: text('.air-quality-aqi-value'),
      level: text('.air-quality-level'),
      metrics: [...card.querySelectorAll('.air-quality-metric strong')].map((metric) => metric.textContent),
      advice: text('.air-quality-advice'),
      fallback: document.querySelector('#scene')!.getAttribute('data-air-quality-fallback'),
      primaryError: document.querySelector('#scene')!.getAttribute('data-air-quality-primary-error'),
    };
  });
}

const json = { 'content-type': 'application/json; charset=utf-8' };
const startPage = '<!doctype html><html lang="is"><head><title>Frerin Desktop</title></head><body></body></html>';

describe('air-quality card', () => {
  it('shows the nearest Icelandic station that measures, with its distance, index and the unmeasured pollutant as "—"', async () => {
    app = await openApp();
    const card = await readyCard(app.page);
    const distance = (haversineDistanceMeters({ latitude: 64.1466, longitude: -21.9426 }, { latitude: 64.1326, longitude: -21.873 }) / 1000).toFixed(1).replace('.', ',');
    expect(card).toEqual({
      primary: 'Umhverfis- og orkustofnun',
      detail: 'Næsta íslenska loftgæðastöð',
      location: `Reykjavík · Grensás (${distance}\u00a0km)`,
      aqi: '30',
      level: 'Sæmileg',
      metrics: ['6,1\u00a0µg/m³', '12,3\u00a0µg/m³', '18,4\u00a0µg/m³', '—'],
      advice: 'Loftgæði eru sæmileg; viðkvæmir geta fylgst með einkennum.',
      fallback: 'false',
      primaryError: '',
    });
    const paths = (await fixture.requests()).map((request) => request.path);
    expect(paths).toEqual(expect.arrayContaining(['/aq/a/getStations', '/aq/a/getLatest']));
    expect(paths).not.toContain('/v1/air-quality');

    await app.page.click('.language-selector:not(.unit-selector) .language-selector__button:text-is("EN")');
    await app.page.waitForFunction(() => document.querySelector('.air-quality-advice')?.textContent?.startsWith('Air quality is fair'));
    expect(await app.page.textContent('.air-quality-level')).toBe('Fair');
    expect(await app.page.textContent('.air-quality-location')).toBe(`Reykjavík · Grensás (${distance.replace(',', '.')}\u00a0km)`);
    expect(uncaught(app)).toEqual([]);
    await app.page.locator('#air-quality-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'air-quality-ust');
  });

  it('falls back to Open-Meteo when the latest readings come back as the start page', async () => {
    await fixture.script({ path: '/aq/a/getLatest', status: 200, headers: { 'content-type': 'text/html; charset=utf-8' }, body: startPage });
    app = await openApp();
    const card = await readyCard(app.page);
    expect(card).toMatchObject({
      primary: 'Open-Meteo · varaleið',
      detail: 'Íslenska loftgæðaveitan svaraði ekki',
      location: 'Reykjavík',
      aqi: '18',
      level: 'Góð',
      metrics: ['4,1\u00a0µg/m³', '9,6\u00a0µg/m³', '6,3\u00a0µg/m³', '51,2\u00a0µg/m³'],
      fallback: 'true',
    });
    expect(card.primaryError).toMatch(/JSON/);
    const openMeteo = (await fixture.requests()).find((request) => request.path === '/v1/air-quality');
    expect(openMeteo?.query).toBe('latitude=64.1466&longitude=-21.9426&current=european_aqi%2Cpm2_5%2Cpm10%2Cnitrogen_dioxide%2Cozone&timezone=auto');
    expect(uncaught(app)).toEqual([]);
  });

  it('says no service could be reached, with no index, level, advice or time, when every service fails, throwing nothing', async () => {
    await fixture.script({ path: '/aq/a/getStations', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/aq/a/getLatest', fail: 'reset' });
    await fixture.script({ path: '/v1/air-quality', fail: 'reset' });
    app = await openApp();
    const card = await readyCard(app.page);
    expect(card).toMatchObject({ primary: 'Varagögn', detail: 'Lifandi gagnaveita svaraði ekki', aqi: '—', level: 'Óþekkt staða', fallback: 'true' });
    expect(card.primaryError).not.toBe('');
    expect(uncaught(app)).toEqual([]);
    await app.page.locator('#air-quality-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'air-quality-fixed');
  });

  it('sets a station name with markup as text', async () => {
    const name = '<img src=x onerror="window.__injected=1">Grensás';
    await fixture.script({
      path: '/aq/a/getStations',
      status: 200,
      headers: json,
      body: JSON.stringify([{ local_id: 'STA-X', name, latitude: '64,1326', longitude: '-21,8730', activity_end: null }]),
    });
    await fixture.script({ path: '/aq/a/getLatest', status: 200, headers: json, body: JSON.stringify({ 'STA-X': { parameters: { PM10: { unit: 'µg/m3', 0: { value: '8,0', verification: 1 } } } } }) });
    app = await openApp();
    const card = await readyCard(app.page);
    expect(card.location).toContain(name);
    expect(await app.page.evaluate(() => ({ images: document.querySelectorAll('#air-quality-panel img').length, injected: (window as unknown as { __injected?: number }).__injected ?? null }))).toEqual({ images: 0, injected: null });
  });
});
