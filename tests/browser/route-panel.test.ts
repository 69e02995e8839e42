// The fixed Reykjavík → Akureyri route panel in a browser page against the fixture
// services: nine checkpoint weathers and 51 road-status requests, one verdict; road
// rows that say nothing of the road give none; at 1280 and 800 px it stays below the
// top bar and folds away from the hero's buttons; where it lies over the cards it is
// opaque and leaves the hero's buttons clickable.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { ROAD_STATUS_PATH, roadStatusRows } from '../../tools/fixture-services/payloads/vegagerdin.mjs';
import { reykjavikAkureyriRoute, routeSegmentSections } from '../../web/src/roads/route/route-definition';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bootOnHeldClock, fixture, newAppContext, openApp, screenshot, sharePage, type FixtureScript, type OpenAppOptions, type OpenedApp } from './harness';
import { box, brokenWords } from './layout-checks';

const statusPath = '/arcgis/rest/services/data/faerd/FeatureServer/15/query';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

/**
 * The route page on a held clock: its 51 road lookups and nine checkpoints, all asked at
 * once, wait for their answers, not for the page's request time-out to pass on a loaded machine.
 */
async function openRoute(options: OpenAppOptions): Promise<OpenedApp> {
  const opened = await openApp({ ...options, waitForBoot: 'held' });
  await bootOnHeldClock(opened.page);
  return opened;
}

function waitForRoute(page: Page, state: string) {
  return page.waitForSelector(`#route-panel[data-route-state="${state}"]`);
}

async function panelTexts(page: Page) {
  return page.$eval('#route-panel', (root) => ({
    title: root.querySelector('.route-panel__assessment-title')?.textContent ?? null,
    summary: root.querySelector('.route-panel__assessment-summary')?.textContent ?? null,
    level: root.querySelector('.route-panel__assessment')?.getAttribute('data-route-assessment-level') ?? null,
    roads: [...root.querySelectorAll('[data-route-road-status]')].map((node) => node.textContent),
    weather: [...root.querySelectorAll('[data-route-weather-status]')].map((node) => node.textContent),
    text: root.textContent ?? '',
  }));
}

function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

describe('fixed route panel', () => {
  it('rates the route from 51 section lookups: closed at Blönduós', async () => {
    app = await openRoute({ query: 'developer=1&route=1' });
    await waitForRoute(app.page, 'ready');
    const texts = await panelTexts(app.page);
    expect(texts).toMatchObject({ title: '🔴 Erfið skilyrði', summary: 'Vegur lokaður á Blönduós.', level: 'difficult' });
    expect(texts.roads).toEqual(['Færð: Greiðfært', 'Færð: Greiðfært', 'Færð: Greiðfært', 'Færð: Greiðfært', 'Færð: Greiðfært', 'Færð: Lokað', 'Færð: Greiðfært', 'Færð: Greiðfært']);
    expect(texts.weather.every((text) => /^Veður · .+: -?\d+\u00a0°C · \d+,\d\u00a0m\/s$/.test(text ?? ''))).toBe(true);
    const sections = (await fixture.requests()).filter((request) => request.path === statusPath).map((request) => /NRKAFLI%3D%27([a-z0-9]+)%27/.exec(request.query)?.[1]);
    expect(sections).toHaveLength(51);
    expect(new Set(sections).size).toBe(51);
    expect(uncaught(app)).toEqual([]);
    await app.page.evaluate(() => document.querySelector('#route-panel')?.scrollTo(0, 0));
    await screenshot(app.page, 'route-panel-wide');
    await app.page.setViewportSize({ width: 720, height: 900 });
    await screenshot(app.page, 'route-panel-720');
  });

  it('shows no weather, and no fixed snapshot, when the weather services fail', async () => {
    await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    app = await openRoute({ query: 'developer=1&route=1' });
    await waitForRoute(app.page, 'ready');
    const texts = await panelTexts(app.page);
    expect(texts.weather).toEqual([
      'Veður · Kjalarnes: ekki tiltækt',
      'Veður · Hafnarfjall: ekki tiltækt',
      'Veður · Borgarnes: ekki tiltækt',
      'Veður · Bifröst: ekki tiltækt',
      'Veður · Holtavörðuheiði: ekki tiltækt',
      'Veður · Blönduós: ekki tiltækt',
      'Veður · Öxnadalsheiði: ekki tiltækt',
      'Veður · Akureyri: ekki tiltækt',
    ]);
    expect(texts.text).not.toMatch(/4[,.]2 m\/s/);
    // The road status still decides.
    expect(texts.summary).toBe('Vegur lokaður á Blönduós.');
  });

  it('is "ready" without a verdict when every service fails, and throws nothing', async () => {
    await fixture.script({ path: '/', fail: 'reset' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    await fixture.script({ path: statusPath, fail: 'reset' });
    app = await openRoute({ query: 'developer=1&route=1' });
    await waitForRoute(app.page, 'ready');
    const texts = await panelTexts(app.page);
    expect(texts).toMatchObject({ level: 'unknown', title: 'Mat á leið', summary: 'Ekki næg gögn: færð lesin á 0 af 51 vegköflum, veður við 0 af 9 stöðum.' });
    expect(texts.roads.every((text) => text === 'Færð: villa')).toBe(true);
    expect(uncaught(app)).toEqual([]);
  });

  it('stays hidden and asks for no road status without route=1', async () => {
    app = await openApp({ query: 'developer=1' });
    expect(await app.page.$eval('#route-panel', (root) => [(root as HTMLElement).hidden, root.getAttribute('data-route-state')])).toEqual([true, 'idle']);
    await app.requestsSettled();
    expect((await fixture.requests()).filter((request) => request.path === statusPath)).toEqual([]);
  });
});

describe.each(['UTC', 'America/New_York'])('fixed route coverage, on a device in %s', (timezoneId) => {
  const zone = timezoneId === 'UTC' ? 'utc' : 'new-york';
  const json = (body: unknown) => ({ status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  const where = (section: string) => `NRVEGUR='1' AND NRKAFLI='${section}'`;
  const firstOfLeg = new Set(reykjavikAkureyriRoute.segments.map((segment) => segment.roadSections[0]));

  /** Every section clear (the closed one at Blönduós too); with `onlyFirst`, only a leg's first section answers. */
  async function scriptClearRoute(onlyFirst = false): Promise<void> {
    for (const segment of reykjavikAkureyriRoute.segments) {
      for (const section of segment.roadSections) {
        const rows = (roadStatusRows('1', section) as Array<{ attributes: Record<string, unknown> }>).map((row) => ({
          attributes: { ...row.attributes, AST1_LITUR: '#00DF30', AST1_NAFN: 'Greiðfært', AST1_SKILTI: null },
        }));
        await fixture.script({ path: statusPath, params: { where: where(section) }, ...json({ features: onlyFirst && !firstOfLeg.has(section) ? [] : rows }) });
      }
    }
  }

  async function open(name: string) {
    const context = await newAppContext({ timezoneId });
    app = await openRoute({ context, query: 'developer=1&route=1' });
    const opened = app;
    await waitForRoute(opened.page, 'ready');
    return {
      texts: await panelTexts(opened.page),
      shoot: async () => {
        mkdirSync('/tmp/shots-47r', { recursive: true });
        await opened.page.evaluate(() => document.querySelector('#route-panel')?.scrollTo(0, 0));
        await opened.page.locator('#route-panel').screenshot({ path: resolve('/tmp/shots-47r', `route-panel-${name}-${zone}.png`) });
      },
      close: () => context.close(),
    };
  }

  it('every section and every checkpoint read, all clear: "🟢 Góð skilyrði"', async () => {
    await scriptClearRoute();
    const { texts, close } = await open('all-read');
    expect(texts).toMatchObject({ level: 'good', title: '🟢 Góð skilyrði' });
    await close();
  });

  it('weather failing at all nine checkpoints is no "good"', async () => {
    await scriptClearRoute();
    await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    const { texts, shoot, close } = await open('no-weather');
    expect(texts).toMatchObject({ level: 'unknown', title: 'Mat á leið', summary: 'Ekki næg gögn: færð lesin á 51 af 51 vegköflum, veður við 0 af 9 stöðum.' });
    expect(texts.text).not.toContain('Góð skilyrði');
    expect(uncaught(app!)).toEqual([]);
    await shoot();
    await close();
  });

  it('one section of each leg answering (8 of 51) is no "good"', async () => {
    await scriptClearRoute(true);
    const { texts, shoot, close } = await open('one-section-per-leg');
    expect(texts).toMatchObject({ level: 'unknown', title: 'Mat á leið', summary: 'Ekki næg gögn: færð lesin á 8 af 51 vegköflum, veður við 9 af 9 stöðum.' });
    expect(texts.roads.every((text) => text === 'Færð: Greiðfært')).toBe(true);
    expect(uncaught(app!)).toEqual([]);
    await shoot();
    await close();
  });
});

describe('the fixed route whose road rows say nothing of the road', () => {
  const json = { 'content-type': 'application/json; charset=utf-8' };
  const answer = (path: string, body: unknown, extra: Partial<FixtureScript> = {}): FixtureScript => ({ path, status: 200, headers: json, body: JSON.stringify(body), ...extra });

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
    app = await openRoute({ query: 'developer=1&route=1' });
    await app.page.waitForSelector('#route-panel[data-route-state="ready"]');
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

describe('the fixed-route panel at the widths where its layout broke', () => {
  const routePage = sharePage({ query: 'developer=1&route=1' }, async (page) => {
    if ((await page.getAttribute('.route-panel__collapse', 'aria-expanded')) === 'false') await page.click('.route-panel__collapse');
    expect(await page.getAttribute('.route-panel__collapse', 'aria-expanded')).toBe('true');
    await page.evaluate(() => window.scrollTo(0, 0));
  });

  it.each([
    [{ width: 1280, height: 800 }],
    [{ width: 800, height: 600 }],
  ])('at %o starts below the top bar, folds away from the hero\'s buttons and keeps names and units whole', async (viewport) => {
    const page = await routePage(viewport);
    await page.waitForSelector('#route-panel[data-route-state="ready"]');
    const panel = (await box(page, '#route-panel'))!;
    const topBar = (await box(page, '.top-bar'))!;
    expect(panel.top).toBeGreaterThanOrEqual(topBar.bottom);
    expect(await brokenWords(page, '#route-panel .route-panel__checkpoint-name, #route-panel h3')).toEqual([]);
    expect(await page.$$eval('[data-route-weather-status]', (spans) => spans.every((span) => !/\d [°m]/.test(span.textContent ?? '')))).toBe(true);
    expect(await page.getAttribute('#route-panel', 'tabindex')).toBe('0');
    await screenshot(page, `layout-route-${viewport.width}`);

    await page.click('.route-panel__collapse');
    expect(await page.getAttribute('.route-panel__collapse', 'aria-expanded')).toBe('false');
    // The hero's buttons take a click where they show.
    for (const selector of ['#toggle-time', '#reset-scene', '#toggle-developer-panel']) {
      const target = page.locator(selector);
      await target.scrollIntoViewIfNeeded();
      const { x, y, width, height } = (await target.boundingBox())!;
      expect(await page.evaluate(([px, py, query]) => document.elementFromPoint(px as number, py as number)?.closest(query as string) !== null, [x + width / 2, y + height / 2, selector])).toBe(true);
    }
    await screenshot(page, `layout-route-${viewport.width}-folded`);
  });
});

describe('the fixed-route panel over the cards', () => {
  it.each([
    { width: 1366, height: 768 },
    { width: 800, height: 600 },
  ])('at $width×$height is opaque, lies over every card and leaves the hero readable and its buttons clickable', async (viewport) => {
    app = await openApp({ query: 'developer=1&route=1&provider=off', viewport });
    const { page } = app;
    await page.waitForSelector('#route-panel[data-route-state="ready"]');
    expect(await page.$eval('#route-panel', (panel) => getComputedStyle(panel).backgroundColor)).toMatch(/^rgb\(\d+, \d+, \d+\)$/);
    const reachable = await page.evaluate(() =>
      ['#temperature-value', '#toggle-time', '#reset-scene', '#toggle-developer-panel'].filter((selector) => {
        const rect = document.querySelector(selector)!.getBoundingClientRect();
        return !document.querySelector(selector)!.contains(document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2));
      }),
    );
    expect(reachable).toEqual([]);
    // Every point of the panel in sight is the panel's, wherever the cards lie under it.
    await page.locator('#journey-panel').scrollIntoViewIfNeeded();
    const lost = await page.evaluate(() => {
      const panel = document.getElementById('route-panel')!;
      const rect = panel.getBoundingClientRect();
      const misses: string[] = [];
      for (let x = rect.left + 8; x < rect.right - 8; x += 40) {
        for (let y = Math.max(rect.top, 0) + 8; y < Math.min(rect.bottom, window.innerHeight) - 8; y += 40) {
          const hit = document.elementFromPoint(x, y);
          if (hit && !panel.contains(hit)) misses.push(hit.closest('[id]')?.id ?? hit.tagName);
        }
      }
      return [...new Set(misses)];
    });
    expect(lost).toEqual([]);
  });
});
