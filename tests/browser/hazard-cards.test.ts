// The hazard cards read together in a browser page against the fixture services. The
// earthquake and volcano cards fill in live mode and follow the language; both show
// their error state when every service fails; outside text shows as text. While
// the services answer in broken forms, no card turns green, says "good" or shows a
// number it did not read (one page per group of broken answers; screenshots of the
// warnings, aurora and air-quality cards in both languages). With one field of a real
// answer changed, as real services do (a reading weeks old, rows newest-first, an
// emptied name, a decimal comma, a fault marker, a cancelled or expired warning, an
// alert listed twice, times without a zone), nothing old, empty or impossible is shown
// as current, in Iceland time whatever the device's zone. Nothing is thrown.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { capAlert, capPath } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { quakeTime, volcanoStatus } from '../../tools/fixture-services/payloads/imo-hazards.mjs';
import { kIndex } from '../../tools/fixture-services/payloads/noaa-swpc.mjs';
import { ustLatest } from '../../tools/fixture-services/payloads/ust-air-quality.mjs';
import { volcanoInitialDelayMs } from '../../web/src/hazards/volcanoes/volcano-provider';
import { artifactsDir, fixture, openApp, screenshot, uncaught, type FixtureScript, type OpenAppOptions, type OpenedApp } from './harness';
import { cardTexts, earthLines, quakesPath, volcanoLines, volcanoPath, waitForCard } from './hazard-card-view';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

/** A page on the test clock, moved past the volcano card's 3.5 s wait after live mode begins. */
async function openPastVolcanoWait(options: OpenAppOptions): Promise<OpenedApp> {
  const opened = await openApp({ ...options, clock: 'test' });
  await opened.page.clock.runFor(volcanoInitialDelayMs);
  return opened;
}

describe('hazard cards', () => {
  it('fill in live mode from the fixture feeds and switch to English', async () => {
    app = await openPastVolcanoWait({ viewport: { width: 1280, height: 900 } });
    await waitForCard(app.page, 'earth-panel', 'ready');
    await waitForCard(app.page, 'volcano-panel', 'ready');
    // Nine readable quakes, two broken features (said, as they may be large); the fixture's largest is M3.1 at Grjótárvatn.
    expect(await cardTexts(app.page, 'earth-panel', earthLines)).toEqual(['Veðurstofa Íslands', 'IMO jarðskjálftagögn', '9', 'M3,1', 'Aukin virkni', 'Stærsti skjálftinn var við Grjótárvatn · Ólæsilegir skjálftar: 2']);
    const recent = await app.page.$$eval('#earth-panel .earthquake-recent li', (rows) => rows.map((row) => [...row.children].map((child) => child.textContent)));
    expect(recent).toHaveLength(5);
    expect(recent[0]![0]).toBe('M1,1');
    // The six-digit times are read: the newest event was 6 minutes before the end time the page asked for, to the millisecond.
    const newest = await app.page.$eval('#earth-panel .earthquake-recent time', (time) => Date.parse(time.getAttribute('datetime')!));
    const asked = (await fixture.requests()).filter((request) => request.path === '/quakes/events');
    expect(asked.map((request) => Date.parse(new URLSearchParams(request.query).get('end_time') ?? '') - 6 * 60_000)).toContain(newest);
    expect(await cardTexts(app.page, 'volcano-panel', volcanoLines)).toEqual(['Veðurstofa Íslands', 'EPOS · eldstöðvastaða', 'Appelsínugult stig', 'Reykjanes', 'Töluvert aukin virkni']);
    const active = await app.page.$$eval('#volcano-panel .volcano-active li', (rows) => rows.map((row) => [row.getAttribute('data-level'), row.querySelector('strong')?.textContent]));
    expect(active).toEqual([
      ['orange', 'Reykjanes'],
      ['yellow', 'Askja'],
      ['yellow', 'Grímsvötn'],
    ]);
    const scene = await app.page.$eval('#scene', (element) => ['data-earthquakes-status', 'data-earthquakes-count', 'data-earthquakes-level', 'data-volcano-status', 'data-volcano-level'].map((name) => element.getAttribute(name)));
    expect(scene).toEqual(['ready', '9', 'caution', 'ready', 'orange']);
    const quakeRequest = (await fixture.requests()).find((request) => request.path === quakesPath);
    expect(quakeRequest?.headers['x-vi-api-version']).toBe('2026-07-01');
    expect(new URLSearchParams(quakeRequest?.query).get('system')).toBe('seiscomp');
    await app.page.locator('#earth-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'hazards-ready');

    await app.page.click('.language-selector__button[data-language="en"]');
    expect(await cardTexts(app.page, 'earth-panel', ['.dashboard-module-content h2', '.earth-provider-detail', '.earthquake-largest', '.earthquake-level'])).toEqual(['🌍 Earthquakes', 'IMO earthquake data', 'M3.1', 'Increased activity']);
    expect(await cardTexts(app.page, 'volcano-panel', ['.dashboard-module-content h2', '.volcano-level', '.volcano-summary'])).toEqual(['🌋 Volcanic activity', 'Orange level', 'Considerably increased activity']);
    expect(uncaught(app)).toEqual([]);
  });

  it('show both error states when every hazard service fails, with nothing uncaught', async () => {
    await fixture.script({ path: quakesPath, fail: 'reset' });
    await fixture.script({ path: volcanoPath, status: 503, body: 'down' });
    app = await openPastVolcanoWait({ viewport: { width: 700, height: 900 } });
    await waitForCard(app.page, 'earth-panel', 'error');
    await waitForCard(app.page, 'volcano-panel', 'error');
    expect(await cardTexts(app.page, 'volcano-panel', volcanoLines)).toEqual(['Veðurstofa Íslands svaraði ekki', 'IMO hazard request failed with HTTP 503.', 'Óþekkt', '—', 'Reynt verður aftur við næstu uppfærslu.']);
    // The border eases to its error colour; a slow page may still be on the way.
    await expect.poll(() => app!.page.$eval('#volcano-panel', (card) => getComputedStyle(card).borderTopColor)).toBe('rgba(255, 126, 109, 0.3)');
    expect(uncaught(app)).toEqual([]);
    await app.page.locator('#earth-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'hazards-error-700');
  });

  it('show a region and a name holding markup literally, creating no element', async () => {
    const markup = '<img src=x onerror="document.body.dataset.hit=1">';
    const now = new Date(Date.now() - 60_000).toISOString();
    await fixture.script({ path: quakesPath, headers: { 'content-type': 'application/json' }, body: JSON.stringify({ type: 'FeatureCollection', features: [{ properties: { time: now, magnitude: 2.2, region: markup } }] }) });
    await fixture.script({ path: volcanoPath, headers: { 'content-type': 'application/json' }, body: JSON.stringify([{ volcano_name: markup, status: 'RED', description: '<b>Gos</b>' }]) });
    app = await openPastVolcanoWait({ viewport: { width: 700, height: 900 } });
    await waitForCard(app.page, 'earth-panel', 'ready');
    await waitForCard(app.page, 'volcano-panel', 'ready');
    expect(await cardTexts(app.page, 'earth-panel', ['.earthquake-region', '.earthquake-recent span'])).toEqual([`Stærsti skjálftinn var við ${markup}`, markup]);
    expect(await cardTexts(app.page, 'volcano-panel', ['.volcano-name', '.volcano-summary'])).toEqual([markup, '<b>Gos</b>']);
    expect(await app.page.$$eval('#earth-panel img, #volcano-panel img, #volcano-panel b', (found) => found.length)).toBe(0);
    expect(await app.page.evaluate(() => document.body.dataset.hit ?? null)).toBeNull();
    await app.page.locator('#volcano-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'hazards-markup-700');
  });
});

describe('hazard cards whose services answer in broken forms', () => {
  const json = { 'content-type': 'application/json; charset=utf-8' };
  const answer = (path: string, body: unknown, extra: Partial<FixtureScript> = {}): FixtureScript => ({ path, status: 200, headers: json, body: JSON.stringify(body), ...extra });
  const auroraWeather = { path: '/v1/forecast', params: { current: 'cloud_cover,is_day' } };
  const volcano = (name: string, status: unknown) => ({ volcano_name: name, volcano_id: name.length, latitude: 64, longitude: -19, status, publication_date: '2026-12-01T09:00:00Z' });

  interface BrokenServices {
    name: string;
    scripts: FixtureScript[];
    /** Whether the CAP list was read (its alerts unreadable) or not understood (the fallback). */
    warningsRead: boolean;
    warningsTitle: string;
  }

  const groups: BrokenServices[] = [
    {
      name: 'unreadable',
      warningsRead: false,
      warningsTitle: 'Veðurviðvaranir ekki tiltækar',
      scripts: [
        answer(capPath, [
          { identifier: 'a', category: null, severity: 'Severe', headline_is: 'Appelsínugul viðvörun' },
          { identifier: 'b', category: 3 },
          { identifier: 'c', category: { code: 'Met' } },
        ]),
        answer(auroraWeather.path, { error: true }, { params: auroraWeather.params }),
        { path: '/aq/a/getStations', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' },
        { path: '/aq/a/getLatest', fail: 'reset' },
        answer('/v1/air-quality', { error: true, reason: 'Internal error' }, { status: 500 }),
        answer(volcanoPath, [volcano('Hekla', 'GREEN'), volcano('Katla', null), volcano('Askja', 'GREEN')]),
      ],
    },
    {
      name: 'outside-the-table',
      warningsRead: true,
      warningsTitle: '4 virkar veðurviðvaranir á Íslandi',
      scripts: [
        answer(
          capPath,
          [null, 3, 'Minor', 'Unknown'].map((severity, index) => ({ identifier: `s${index}`, category: ['Met'], severity, event_is: 'Þoka', geocode_is: { region: ['Faxaflói'] } })),
        ),
        answer(auroraWeather.path, null, { params: auroraWeather.params }),
        // What the desktop window's own origin answers on a path it does not have.
        { path: '/aq/a/getStations', status: 200, headers: { 'content-type': 'text/html' }, body: '<!doctype html><title>Frerin Desktop</title>' },
        answer('/v1/air-quality', { error: true, reason: 'Parameter current is invalid' }),
        answer(volcanoPath, [volcano('Katla', 'PURPLE'), volcano('Hekla', 'GREEN')]),
      ],
    },
    {
      name: 'wrong-types',
      warningsRead: false,
      warningsTitle: 'Veðurviðvaranir ekki tiltækar',
      scripts: [
        answer(capPath, [{ identifier: 'x', category: [4, null, {}], severity: 'Extreme' }]),
        answer(auroraWeather.path, { utc_offset_seconds: 0, current: { time: 5, cloud_cover: 'skýjað', is_day: 'já' }, hourly: {}, daily: {} }, { params: auroraWeather.params }),
        answer('/aq/a/getLatest', {}),
        answer('/v1/air-quality', { utc_offset_seconds: 0, current: { time: '2026-12-16T12:00', european_aqi: null, pm2_5: 4.1 } }),
        answer(volcanoPath, { data: { items: [volcano('Askja', ''), volcano('Grímsvötn', { level: 2 })] } }),
      ],
    },
  ];

  function readCards(page: Page) {
    return page.evaluate(() => {
      const card = (id: string) => document.getElementById(id)!;
      const text = (id: string, selector: string) => card(id).querySelector(selector)?.textContent ?? null;
      const all = (id: string, selector: string) => [...card(id).querySelectorAll(selector)].map((node) => node.textContent);
      const scene = document.querySelector('#scene')!;
      return {
        warnings: {
          level: card('warnings-panel').getAttribute('data-level'),
          fallback: card('warnings-panel').getAttribute('data-fallback'),
          pill: text('warnings-panel', '.weather-alert-level'),
          title: text('warnings-panel', '.weather-alert-title'),
          updated: text('warnings-panel', '.weather-alert-provider-updated'),
        },
        aurora: {
          outlook: card('aurora-panel').getAttribute('data-outlook'),
          score: card('aurora-panel').getAttribute('data-score'),
          value: text('aurora-panel', '.aurora-score-value'),
          outlookText: text('aurora-panel', '.aurora-outlook'),
          metrics: all('aurora-panel', '.aurora-metric strong'),
          points: card('aurora-panel').querySelectorAll('.aurora-timeline-point').length,
          updated: text('aurora-panel', '.aurora-provider-updated'),
          lastError: scene.getAttribute('data-aurora-last-error'),
        },
        airQuality: {
          level: card('air-quality-panel').getAttribute('data-level'),
          aqi: text('air-quality-panel', '.air-quality-aqi-value'),
          levelText: text('air-quality-panel', '.air-quality-level'),
          metrics: all('air-quality-panel', '.air-quality-metric strong'),
          advice: text('air-quality-panel', '.air-quality-advice'),
          updated: text('air-quality-panel', '.air-quality-provider-updated'),
        },
        volcano: {
          level: card('volcano-panel').getAttribute('data-level'),
          levelText: text('volcano-panel', '.volcano-level'),
          summary: text('volcano-panel', '.volcano-summary'),
        },
        scene: {
          auroraScore: scene.getAttribute('data-aurora-score'),
          airQualityIndex: scene.getAttribute('data-air-quality-aqi'),
          warningsLevel: scene.getAttribute('data-weather-alerts-level'),
          volcanoLevel: scene.getAttribute('data-volcano-level'),
        },
        shown: ['warnings-panel', 'aurora-panel', 'air-quality-panel', 'volcano-panel'].map((id) => card(id).textContent ?? '').join('\n'),
      };
    });
  }

  async function shootCards(page: Page, group: string, language: string): Promise<void> {
    for (const id of ['warnings-panel', 'aurora-panel', 'air-quality-panel']) {
      const card = page.locator(`#${id}`);
      await card.scrollIntoViewIfNeeded();
      await card.screenshot({ path: resolve(artifactsDir, `honest-${group}-${id}-${language}.png`) });
    }
  }

  // Claims of good news that no broken answer supports, in either language.
  const allClear = /Engar viðvaranir|Engar veðurviðvaranir|Engin eldstöðvakerfi eru yfir|Góð|Sæmileg|líkur|No warnings|No volcanic systems are above|Good|Fair|chance/;

  it.each(groups.map((group) => [group.name, group] as const))('%s: nothing green, nothing good, no number that was not read', async (_name, group) => {
    for (const script of group.scripts) await fixture.script(script);
    app = await openApp({ viewport: { width: 1280, height: 900 }, clock: 'test' });
    // The volcano card asks 3.5 s into live mode: the test clock passes it at once.
    await app.page.clock.runFor(volcanoInitialDelayMs);
    for (const attribute of ['data-weather-alerts-status', 'data-aurora-status', 'data-air-quality-status', 'data-volcano-status']) {
      await app.page.waitForSelector(`#scene[${attribute}="ready"]`, { state: 'attached' });
    }
    const cards = await readCards(app.page);

    expect(cards.warnings).toMatchObject({ level: 'unknown', fallback: String(!group.warningsRead), pill: 'Óþekkt staða', title: group.warningsTitle });
    // A list that was read has its time; the fallback has none.
    if (group.warningsRead) expect(cards.warnings.updated).toMatch(/^Uppfært \d\d:\d\d$/);
    else expect(cards.warnings.updated).toBe('');

    expect(cards.aurora).toMatchObject({ outlook: 'unknown', score: null, value: '—', outlookText: 'Óþekkt staða', metrics: ['—', '—', '—', '—'], points: 0, updated: '' });
    expect(cards.aurora.lastError).toMatch(/^Open-Meteo weather answer (is an error|has no readable current cloud cover and daylight)/);
    expect(cards.airQuality).toEqual({ level: 'unknown', aqi: '—', levelText: 'Óþekkt staða', metrics: ['—', '—', '—', '—'], advice: '', updated: '' });
    expect(cards.volcano).toEqual({ level: 'unknown', levelText: expect.stringMatching(/^Óþekkt/), summary: 'Staða eins eða fleiri eldstöðvakerfa er óþekkt; ekkert kerfi er skráð yfir grænu stigi.' });
    // Nothing reaches the scene that was not read: no ribbons, no index.
    expect(cards.scene).toEqual({ auroraScore: null, airQualityIndex: null, warningsLevel: 'unknown', volcanoLevel: 'unknown' });
    expect(cards.shown).not.toMatch(allClear);
    await shootCards(app.page, group.name, 'is');

    await app.page.click('.language-selector__button[data-language="en"]');
    const english = await readCards(app.page);
    expect([english.warnings.pill, english.aurora.outlookText, english.airQuality.levelText]).toEqual(['Unknown status', 'Unknown status', 'Unknown status']);
    expect(english.shown).not.toMatch(allClear);
    await shootCards(app.page, group.name, 'en');
    expect(uncaught(app)).toEqual([]);
  }, 120_000);
});

describe('hazard cards reading answers with one field changed', () => {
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

  it.each(['UTC', 'America/New_York'])('in %s: nothing old, empty or impossible is shown as current', async (timezoneId) => {
    const now = Date.now();
    const { inForce, scripts } = brokenForms(now);
    for (const script of scripts) await fixture.script(script);
    app = await openApp({ viewport: { width: 1280, height: 900 }, clock: 'test', timezoneId });
    await app.page.clock.runFor(volcanoInitialDelayMs);
    for (const attribute of ['data-weather-alerts-status', 'data-aurora-status', 'data-air-quality-status', 'data-earthquakes-status', 'data-volcano-status']) {
      await app.page.waitForSelector(`#scene[${attribute}="ready"]`, { state: 'attached' });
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
