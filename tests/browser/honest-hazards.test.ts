// The hazard cards and the fixed route in a browser page while their services answer
// in broken forms: no card turns green, says "good" or shows a number it did not read,
// and nothing is thrown. One page per group of broken answers; screenshots of the
// warnings, aurora and air-quality cards in both languages.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { capPath } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { ROAD_STATUS_PATH } from '../../tools/fixture-services/payloads/vegagerdin.mjs';
import { volcanoInitialDelayMs } from '../../web/src/hazards/volcanoes/volcano-provider';
import { routeSegmentSections } from '../../web/src/roads/route/route-definition';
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
const answer = (path: string, body: unknown, extra: Partial<FixtureScript> = {}): FixtureScript => ({ path, status: 200, headers: json, body: JSON.stringify(body), ...extra });
const volcanoPath = '/epos/volcano/general-information/volcanoes-status';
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

describe('hazard cards whose services answer in broken forms', () => {
  it.each(groups.map((group) => [group.name, group] as const))('%s: nothing green, nothing good, no number that was not read', async (_name, group) => {
    for (const script of group.scripts) await fixture.script(script);
    app = await openApp({ viewport: { width: 1280, height: 900 }, clock: 'test' });
    // The volcano card asks 3.5 s into live mode: the test clock passes it at once.
    await app.page.clock.runFor(volcanoInitialDelayMs);
    for (const attribute of ['data-weather-alerts-status', 'data-aurora-status', 'data-air-quality-status', 'data-volcano-status']) {
      await app.page.waitForSelector(`#scene[${attribute}="ready"]`, { state: 'attached', timeout: 30_000 });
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

describe('the fixed route whose road rows say nothing of the road', () => {
  it('gives no verdict, never "good": no rows, "not in service" rows, unknown-condition rows, a GeoJSON answer', async () => {
    const row = (id: number, colour: string, text: string) => ({ attributes: { IDBUTUR: id, NAFN_LEIDAR: 'Hringvegur', NRVEGUR: '1', AST1_LITUR: colour, AST1_NAFN: text, DB_MODIFY: Date.now() } });
    const forLeg = (leg: string, body: unknown) =>
      (routeSegmentSections[leg] ?? []).map((section) => answer(ROAD_STATUS_PATH, body, { params: { where: `NRVEGUR='1' AND NRKAFLI='${section}'` } }));
    const scripts = [
      ...forLeg('kjalarnes-hafnarfjall', { features: [row(7, '#8C8A88', 'Ekki í þjónustu')] }),
      ...forLeg('hafnarfjall-borgarnes', { features: [row(8, '#6E670D', 'Óþekkt')] }),
      ...forLeg('borgarnes-bifrost', { type: 'FeatureCollection', features: [{ type: 'Feature', geometry: null, properties: row(9, '#00DF30', 'Greiðfært').attributes }] }),
      // Every other section: no rows.
      answer(ROAD_STATUS_PATH, { objectIdFieldName: 'OBJECTID', features: [] }),
    ];
    for (const script of scripts) await fixture.script(script);
    app = await openApp({ query: 'developer=1&route=1' });
    await app.page.waitForSelector('#route-panel[data-route-state="ready"]', { timeout: 30_000 });
    const shown = await app.page.$eval('#route-panel', (root) => ({
      level: root.querySelector('.route-panel__assessment')?.getAttribute('data-route-assessment-level'),
      title: root.querySelector('.route-panel__assessment-title')?.textContent,
      summary: root.querySelector('.route-panel__assessment-summary')?.textContent,
      roads: [...root.querySelectorAll('[data-route-road-status]')].map((span) => span.getAttribute('data-route-road-level')),
    }));
    expect(shown).toEqual({ level: 'unknown', title: 'Mat á leið', summary: 'Ekki næg gögn: færð lesin á 0 af 51 vegköflum, veður við 9 af 9 stöðum.', roads: Array.from({ length: 8 }, () => 'unknown') });
    expect(uncaught(app)).toEqual([]);
  }, 120_000);
});
