// The hazard cards in a browser page while their services answer in their real shapes
// with one field changed, as real services do: a reading weeks old, rows newest-first,
// an emptied name, a decimal comma, a fault marker, a cancelled or expired warning, an
// alert listed twice, times without a zone. Nothing old, empty or impossible is shown as
// current, in Iceland time whatever the device's zone, and nothing is thrown.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { capAlert, capPath } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { quakeTime, volcanoStatus } from '../../tools/fixture-services/payloads/imo-hazards.mjs';
import { kIndex } from '../../tools/fixture-services/payloads/noaa-swpc.mjs';
import { ustLatest } from '../../tools/fixture-services/payloads/ust-air-quality.mjs';
import { volcanoInitialDelayMs } from '../../web/src/hazards/volcanoes/volcano-provider';
import { artifactsDir, fixture, openApp, uncaught, type FixtureScript, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const json = { 'content-type': 'application/json; charset=utf-8' };
const answer = (path: string, body: unknown): FixtureScript => ({ path, status: 200, headers: json, body: JSON.stringify(body) });
const hour = 3_600_000;
const pad = (value: number) => String(value).padStart(2, '0');
/** The feed's time written without a zone: Iceland wall time, which is UTC. */
const zoneless = (ms: number) => new Date(ms).toISOString().slice(0, 19);
const clock = (ms: number) => `${pad(new Date(ms).getUTCHours())}:${pad(new Date(ms).getUTCMinutes())}`;

/** Every broken form at once, around the machine's now (the page's clock runs with it). */
function brokenForms(now: number) {
  const inForce = { ...capAlert({ id: 'in-force', severity: 'Moderate', regions: ['Faxaflói'] }), onset: zoneless(now - 2 * hour), expires: zoneless(now + 10 * hour), sent: zoneless(now - 3 * hour) };
  const cap = [
    inForce,
    // The same alert listed twice.
    { ...inForce },
    { ...capAlert({ id: 'cancelled', severity: 'Severe', event: 'storm', regions: ['Vestfirðir'] }), msgtype: 'Cancel', onset: zoneless(now - hour), expires: zoneless(now + 5 * hour) },
    { ...capAlert({ id: 'expired', severity: 'Extreme', event: 'snow', regions: ['Miðhálendið'] }), onset: zoneless(now - 11 * hour), expires: zoneless(now - 3 * hour) },
  ];
  // The agency's readings from October, every PM10 reading of the station the fault marker.
  const october = ustLatest(new Date('2026-10-02T07:30:00Z')) as Record<string, { parameters: Record<string, Record<string, unknown>> }>;
  const grensas = october['STA-IS0005A']!.parameters;
  for (const [key, reading] of Object.entries(grensas.PM10!)) {
    if (/^\d+$/.test(key)) grensas.PM10![key] = { ...(reading as object), value: '-9999' };
  }
  // The K index weeks old, newest-first, its newest row the fault marker 99.
  const weeksAgo = now - 25 * 24 * hour;
  const index = (kIndex(new Date(weeksAgo)) as { time_tag: string; Kp: number }[]).reverse();
  index[0] = { ...index[0]!, Kp: 99 };
  const quake = (id: number, minutesAgo: number, magnitude: unknown, region: string) => ({
    type: 'Feature',
    geometry: { type: 'Point', coordinates: [-21.98, 63.93, -5.1] },
    properties: { event_id: id, time: quakeTime(new Date(now - minutesAgo * 60_000)), magnitude, depth: 5.1, region, evaluation_mode: 'automatic' },
  });
  const small = quake(2026000101, 90, 1.2, 'Kleifarvatn');
  const volcanoes = volcanoStatus.map((record) => ({ ...record, status: 'GREEN' }));
  volcanoes.splice(1, 0, { volcano_name: '', volcano_name_si: 'Sundhnúksgígaröð', volcano_id: 371030, latitude: 63.88, longitude: -22.4, status: 'ORANGE', publication_date: '2026-12-16T10:00:00Z' });
  return {
    inForce,
    scripts: [
      answer(capPath, cap),
      answer('/aq/a/getLatest', october),
      answer('/products/noaa-planetary-k-index.json', index),
      answer('/quakes/events', { type: 'FeatureCollection', features: [small, small, quake(2026000102, 30, 'N/A', 'Grjótárvatn')] }),
      answer('/epos/volcano/general-information/volcanoes-status', volcanoes),
    ],
  };
}

function readCards(page: Page) {
  return page.evaluate(() => {
    const card = (id: string) => document.getElementById(id)!;
    const text = (id: string, selector: string) => card(id).querySelector(selector)?.textContent ?? null;
    const all = (id: string, selector: string) => [...card(id).querySelectorAll(selector)].map((node) => node.textContent);
    const scene = document.querySelector('#scene')!;
    return {
      warnings: { level: card('warnings-panel').getAttribute('data-level'), pill: text('warnings-panel', '.weather-alert-level'), title: text('warnings-panel', '.weather-alert-title'), period: text('warnings-panel', '.weather-alert-period') },
      airQuality: {
        aqi: text('air-quality-panel', '.air-quality-aqi-value'),
        level: text('air-quality-panel', '.air-quality-level'),
        updated: text('air-quality-panel', '.air-quality-provider-updated'),
        metrics: all('air-quality-panel', '.air-quality-metric strong'),
        advice: text('air-quality-panel', '.air-quality-advice'),
      },
      aurora: { value: text('aurora-panel', '.aurora-score-value'), outlook: text('aurora-panel', '.aurora-outlook'), kp: all('aurora-panel', '.aurora-metric strong')[0], note: text('aurora-panel', '.aurora-metric-note') },
      earth: { count: text('earth-panel', '.earthquake-count'), largest: text('earth-panel', '.earthquake-largest'), level: text('earth-panel', '.earthquake-level'), region: text('earth-panel', '.earthquake-region') },
      volcano: { level: text('volcano-panel', '.volcano-level'), name: text('volcano-panel', '.volcano-name'), active: all('volcano-panel', '.volcano-active strong') },
      scene: ['data-weather-alerts-level', 'data-air-quality-aqi', 'data-aurora-score', 'data-earthquakes-level', 'data-volcano-level', 'data-volcano-name'].map((name) => scene.getAttribute(name)),
      shown: ['warnings-panel', 'air-quality-panel', 'aurora-panel', 'earth-panel', 'volcano-panel'].map((id) => card(id).textContent ?? '').join('\n'),
    };
  });
}

const cardIds = ['warnings-panel', 'air-quality-panel', 'aurora-panel', 'earth-panel', 'volcano-panel'];
// Good news no broken answer supports: an all-clear, a "good" level, a quiet day.
const allClear = /Engar viðvaranir|Engar veðurviðvaranir|Engin eldstöðvakerfi eru yfir|Góð|Sæmileg|líkur|Rólegt/;

describe('hazard cards reading answers with one field changed', () => {
  it.each(['UTC', 'America/New_York'])('in %s: nothing old, empty or impossible is shown as current', async (timezoneId) => {
    const now = Date.now();
    const { inForce, scripts } = brokenForms(now);
    for (const script of scripts) await fixture.script(script);
    app = await openApp({ viewport: { width: 1280, height: 900 }, clock: 'test', timezoneId });
    await app.page.clock.runFor(volcanoInitialDelayMs);
    for (const attribute of ['data-weather-alerts-status', 'data-aurora-status', 'data-air-quality-status', 'data-earthquakes-status', 'data-volcano-status']) {
      await app.page.waitForSelector(`#scene[${attribute}="ready"]`, { state: 'attached', timeout: 30_000 });
    }
    const cards = await readCards(app.page);

    // One alert in force, counted once; the cancelled and the expired ones are no warnings; its period in Iceland time.
    expect(cards.warnings).toMatchObject({ level: 'yellow', pill: 'Gul viðvörun', title: inForce.headline_is });
    expect(cards.warnings.period).toContain(clock(Date.parse(`${inForce.onset}Z`)));
    expect(cards.warnings.period).toContain(clock(Date.parse(`${inForce.expires}Z`)));
    // October's reading with its date, marked old: no index, level or advice; the fault marker is no value.
    expect(cards.airQuality).toEqual({ aqi: '—', level: 'Óþekkt staða', updated: 'Gömul mæling frá 2. okt. 2026 07:00', metrics: ['6,1\u00a0µg/m³', '—', '18,4\u00a0µg/m³', '—'], advice: '' });
    // The newest readable K row weeks old: shown with its time, no score.
    expect(cards.aurora).toMatchObject({ value: '—', outlook: 'Óþekkt staða' });
    expect(cards.aurora.kp).toMatch(/^\d,\d$/);
    expect(cards.aurora.note).toMatch(/^Gömul mæling frá \d{1,2}\. \S+ \d{4} \d\d:\d\d$/);
    // One event counted once; one that could not be read keeps the day from being called quiet.
    expect(cards.earth).toEqual({ count: '1', largest: 'M1,2', level: 'Óþekkt staða', region: 'Stærsti skjálftinn var við Kleifarvatn · Ólæsilegir skjálftar: 1' });
    // The ORANGE system named only in Icelandic sets the card's level.
    expect(cards.volcano).toEqual({ level: 'Appelsínugult stig', name: 'Sundhnúksgígaröð', active: ['Sundhnúksgígaröð'] });
    expect(cards.scene).toEqual(['yellow', null, null, 'unknown', 'orange', 'Sundhnúksgígaröð']);
    expect(cards.shown).not.toMatch(allClear);

    const zone = timezoneId === 'UTC' ? 'utc' : 'new-york';
    for (const id of cardIds) {
      const card = app.page.locator(`#${id}`);
      await card.scrollIntoViewIfNeeded();
      await card.screenshot({ path: resolve(artifactsDir, `hazard-readings-${zone}-${id}.png`) });
    }
    await app.page.click('.language-selector__button[data-language="en"]');
    const english = await readCards(app.page);
    expect([english.airQuality.updated, english.earth.level]).toEqual(['Old reading from 2 Oct 2026 07:00', 'Unknown status']);
    expect(english.aurora.note).toMatch(/^Old reading from \d{1,2} [A-Z][a-z]{2} \d{4} \d\d:\d\d$/);
    expect(uncaught(app)).toEqual([]);
  }, 120_000);

  it('an Open-Meteo air-quality answer without its time shows no "Uppfært"; PM10 -9999 is no value and gives no level; "4,5" is read', async () => {
    await fixture.script({ path: '/aq/a/getLatest', status: 200, headers: { 'content-type': 'text/html' }, body: '<!doctype html><title>Frerin Desktop</title>' });
    await fixture.script(answer('/v1/air-quality', { latitude: 64.1, longitude: -21.9, utc_offset_seconds: 0, current: { interval: 3600, european_aqi: 18, pm2_5: 4.1, pm10: -9999, nitrogen_dioxide: 6.3, ozone: 51.2 } }));
    await fixture.script({
      ...answer('/quakes/events', { type: 'FeatureCollection', features: [{ type: 'Feature', properties: { event_id: 7, time: quakeTime(new Date(Date.now() - 600_000)), magnitude: '4,5', region: 'Bárðarbunga' } }] }),
    });
    app = await openApp({ viewport: { width: 1280, height: 900 } });
    await app.page.waitForSelector('#scene[data-air-quality-status="ready"]');
    await app.page.waitForSelector('#earth-panel[data-status="ready"]', { state: 'attached' });
    const cards = await readCards(app.page);
    expect(cards.airQuality).toEqual({ aqi: '—', level: 'Óþekkt staða', updated: '', metrics: ['4,1\u00a0µg/m³', '—', '6,3\u00a0µg/m³', '51,2\u00a0µg/m³'], advice: '' });
    expect(await app.page.$eval('#air-quality-panel .air-quality-provider-updated', (time) => time.hasAttribute('datetime'))).toBe(false);
    expect(cards.earth).toMatchObject({ count: '1', largest: 'M4,5', level: 'Talsverð virkni' });
    for (const id of ['air-quality-panel', 'earth-panel']) {
      const card = app.page.locator(`#${id}`);
      await card.scrollIntoViewIfNeeded();
      await card.screenshot({ path: resolve(artifactsDir, `hazard-readings-open-meteo-${id}.png`) });
    }
    expect(uncaught(app)).toEqual([]);
  }, 120_000);
});
