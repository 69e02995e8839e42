// The road weather card in a browser page against the fixture services: the
// nearest station to the requested place, its measurements, the road status of
// its section and a rating; the stored station choice; the failure states; whole
// values, units and names at 1280 px in other units and at 360 px; its station select
// walked by keyboard, keeping the focus through each load.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { artifactsDir, fixture, fixtureOrigin, newAppContext, openApp, type OpenedApp } from './harness';
import { expectRoadCardWhole, focusedSelector, scrollsSideways } from './layout-checks';

const catalogPath = '/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query';
const statusPath = '/arcgis/rest/services/data/faerd/FeatureServer/15/query';
const feedPath = '/graphql';
const storageKey = 'frerin.vegagerdin.station-selection.v1';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const card = (page: Page) => page.locator('#vegagerdin-panel');

function waitForCard(page: Page, status: string, extra = '') {
  return page.waitForSelector(`#vegagerdin-panel[data-status="${status}"]${extra}`);
}

async function cardTexts(page: Page) {
  return page.$eval('#vegagerdin-panel', (root) => {
    const text = (selector: string) => root.querySelector(selector)?.textContent ?? null;
    return {
      station: text('.vegagerdin-station'),
      selection: text('.vegagerdin-selection'),
      updated: text('.vegagerdin-updated'),
      roadStatus: text('.vegagerdin-road-status-label'),
      roadDetail: text('.vegagerdin-road-status-detail'),
      safety: text('.vegagerdin-safety-label'),
      tiles: [...root.querySelectorAll('.vegagerdin-metric-value')].map((node) => node.textContent),
      status: root.querySelector<HTMLElement>('.vegagerdin-status')?.hidden ? null : text('.vegagerdin-status'),
      select: (root.querySelector('select') as HTMLSelectElement).value,
    };
  });
}

const sceneAttribute = (page: Page, name: string) => page.$eval('#scene', (scene, attribute) => scene.getAttribute(attribute), name);

function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

/** The card alone. */
async function shootCard(opened: OpenedApp, name: string): Promise<void> {
  mkdirSync(artifactsDir, { recursive: true });
  await card(opened.page).scrollIntoViewIfNeeded();
  await card(opened.page).screenshot({ path: resolve(artifactsDir, `${name}.png`) });
}

async function shootBothWidths(opened: OpenedApp, name: string): Promise<void> {
  await shootCard(opened, `road-weather-${name}-wide`);
  await opened.page.setViewportSize({ width: 480, height: 900 });
  await shootCard(opened, `road-weather-${name}-480`);
}

describe('road weather card', () => {
  it('reaches "ready" for Reykjavík with five tiles, the road status and a rating', async () => {
    app = await openApp();
    await waitForCard(app.page, 'ready');
    const texts = await cardTexts(app.page);
    expect(texts).toMatchObject({
      station: 'Vesturlandsvegur við Úlfarsá',
      selection: expect.stringMatching(/^Sjálfvirkt val · 7,\d\u00a0km$/),
      updated: expect.stringMatching(/^Uppfært \d\d:\d0$/),
      roadStatus: 'Greiðfært',
      roadDetail: 'Vesturlandsvegur: Reykjavík – Mosfellsbær',
      safety: 'Góðar aðstæður',
      // The feed carries no humidity.
      tiles: ['4,1\u00a0°C', '2,8\u00a0°C', '6,2\u00a0m/s', '9,8\u00a0m/s', '—'],
      status: null,
      select: '',
    });
    expect(await card(app.page).getAttribute('data-road-status')).toBe('open');
    expect(await card(app.page).getAttribute('data-travel-safety')).toBe('good');
    expect(await sceneAttribute(app.page, 'data-vegagerdin-status')).toBe('ready');
    expect(await sceneAttribute(app.page, 'data-vegagerdin-station-id')).toBe('50');

    // Only the feed request carries the operation header, which the page server adds.
    const requests = (await fixture.requests()).filter((request) => [catalogPath, statusPath, feedPath].includes(request.path));
    expect(requests.map((request) => [request.path, request.headers['x-apollo-operation-name'] ?? null])).toEqual([
      [catalogPath, null],
      [feedPath, 'WeatherStations'],
      [statusPath, null],
    ]);
    expect(requests[2]!.query).toBe(
      'where=NRVEGUR%3D%271%27+AND+NRKAFLI%3D%27f2%27&outFields=IDBUTUR%2CNRVEGUR%2CNRKAFLI%2CNAFN_LEIDAR%2CDB_MODIFY%2CTIMIKEYRSLA%2CAST1_LITUR%2CAST1_NAFN%2CAST1_SKILTI%2CAST2_SKILTI%2CAST2_NAFN%2CAST3_SKILTI%2CAST3_NAFN%2CMOKAD&returnGeometry=false&f=json',
    );
    // The station list offers active stations with coordinates only, sorted by name.
    const options = await app.page.$$eval('#vegagerdin-panel option', (nodes) => nodes.map((node) => (node as HTMLOptionElement).value));
    expect(options).toEqual(['', '10', '32', '31', '3', '33', '36', '50', '9']);
    expect(uncaught(app)).toEqual([]);
    await shootBothWidths(app, 'ready');
  });

  it('changes the station when Akureyri is chosen', async () => {
    app = await openApp();
    await waitForCard(app.page, 'ready', '[data-station-id="50"]');
    await app.page.click('#location-name');
    await app.page.fill('.production-location-search', 'Akureyri');
    await app.page.click('.production-location-result >> nth=0');
    await waitForCard(app.page, 'ready', '[data-station-id="10"]');
    // Akureyri is listed twice in the feed, the first time without measurements.
    expect(await cardTexts(app.page)).toMatchObject({ station: 'Akureyri – Glerárgata', roadStatus: 'Greiðfært', tiles: ['2,2\u00a0°C', '1,5\u00a0°C', '3,1\u00a0m/s', '5,2\u00a0m/s', '—'], safety: 'Aukin varúð' });
    expect(await sceneAttribute(app.page, 'data-vegagerdin-station-name')).toBe('Akureyri – Glerárgata');
  });

  it('keeps a manual choice across a reload, and "automatic" writes the default back', async () => {
    app = await openApp();
    await waitForCard(app.page, 'ready');
    await app.page.selectOption('#vegagerdin-panel select', '31');
    await waitForCard(app.page, 'ready', '[data-station-id="31"]');
    expect(await app.page.evaluate((key) => localStorage.getItem(key), storageKey)).toBe('{"mode":"manual","manualStationId":"31"}');
    // Hellisheiði has no road temperature and writes its time D.M.YYYY H:MM:SS.
    expect(await cardTexts(app.page)).toMatchObject({ station: 'Hellisheiði', selection: 'Handvirkt val', tiles: ['0,6\u00a0°C', '—', '13,4\u00a0m/s', '19,8\u00a0m/s', '—'], safety: 'Aukin varúð', updated: expect.stringMatching(/^Uppfært \d\d:\d0$/) });

    await app.page.reload();
    await waitForCard(app.page, 'ready', '[data-station-id="31"][data-selection-source="manual"]');
    expect((await cardTexts(app.page)).select).toBe('31');

    await app.page.selectOption('#vegagerdin-panel select', '');
    await waitForCard(app.page, 'ready', '[data-station-id="50"][data-selection-source="automatic"]');
    expect(await app.page.evaluate((key) => localStorage.getItem(key), storageKey)).toBe('{"mode":"automatic","manualStationId":null}');
  });

  it('shows the measurement time in Iceland time on a device in New York', async () => {
    // A reading ten minutes old, written as the feed writes zone-less times.
    const at = new Date(Math.floor(Date.now() / 60_000) * 60_000 - 600_000);
    const pad = (value: number) => String(value).padStart(2, '0');
    const dotted = `${at.getUTCDate()}.${at.getUTCMonth() + 1}.${at.getUTCFullYear()} ${at.getUTCHours()}:${pad(at.getUTCMinutes())}`;
    const feed = { data: { WeatherStations: { results: [{ id: '50', name: 'Vesturlandsvegur við Úlfarsá', wind: { speed: 6.2, gust: 9.8 }, temperature: 4.1, roadTemperature: 2.8, lastUpdate: dotted }] } } };
    await fixture.script({ path: feedPath, status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(feed) });
    const context = await newAppContext({ timezoneId: 'America/New_York' });
    try {
      app = await openApp({ context });
      await waitForCard(app.page, 'ready');
      expect(await app.page.evaluate(() => new Date(2025, 4, 12).getTimezoneOffset())).toBe(240);
      expect((await cardTexts(app.page)).updated).toBe(`Uppfært ${pad(at.getUTCHours())}:${pad(at.getUTCMinutes())}`);
      expect(await app.page.getAttribute('.vegagerdin-updated', 'datetime')).toBe(at.toISOString());
    } finally {
      await app?.close();
      app = null;
      await context.close();
    }
  });

  it('shows the stored manual station without a live measurement as "partial"', async () => {
    app = await openApp({ initScripts: [`localStorage.setItem(${JSON.stringify(storageKey)}, '{"mode":"manual","manualStationId":"3"}')`] });
    await waitForCard(app.page, 'partial', '[data-station-id="3"]');
    expect(await cardTexts(app.page)).toMatchObject({ station: 'Kjalarnes', updated: 'Live mæling vantar', tiles: [], status: 'Stöðin fannst en engin live mæling barst.' });
    expect(await sceneAttribute(app.page, 'data-vegagerdin-status')).toBe('partial');
    await shootBothWidths(app, 'partial');
  });

  it.each([
    ['a section split in two rows', '32', 'Hafnarfjarðarvegur'],
    ['a row whose colour is not known', '33', 'Reykjanesbraut við Vogastapa'],
  ])('shows no road status for %s', async (_label, id, name) => {
    app = await openApp({ initScripts: [`localStorage.setItem(${JSON.stringify(storageKey)}, '{"mode":"manual","manualStationId":"${id}"}')`] });
    await waitForCard(app.page, 'ready', `[data-station-id="${id}"]`);
    expect(await cardTexts(app.page)).toMatchObject({ station: name, roadStatus: 'Staða óþekkt', roadDetail: 'Engin örugg samsvörun við opinber færðargögn.' });
    expect(await card(app.page).getAttribute('data-road-status')).toBe('unknown');
  });

  it('shows an error object sent with HTTP 200 after the error prefix', async () => {
    const error = { error: { code: 400, message: 'Invalid or missing input parameters.', details: [] } };
    await fixture.script({ path: catalogPath, status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(error) });
    app = await openApp();
    await waitForCard(app.page, 'error');
    expect(await cardTexts(app.page)).toMatchObject({ station: 'Vegaveður ekki tiltækt', status: 'Ekki tókst að sækja Vegaveður: Invalid or missing input parameters.', tiles: [] });
    expect(await sceneAttribute(app.page, 'data-vegagerdin-status')).toBe('error');
    expect(uncaught(app)).toEqual([]);
    await shootBothWidths(app, 'error');
  });

  it('shows its error state, and throws nothing, when every road service fails', async () => {
    for (const path of [catalogPath, statusPath, feedPath]) await fixture.script({ path, fail: 'reset' });
    app = await openApp();
    await waitForCard(app.page, 'error');
    expect((await cardTexts(app.page)).status).toMatch(/^Ekki tókst að sækja Vegaveður: .+/);
    expect(uncaught(app)).toEqual([]);
  });

  it('answers an unknown persisted query with HTTP 200 and an error list', async () => {
    const answer = await fetch(`${fixtureOrigin()}${feedPath}?operationName=WeatherStations&extensions=%7B%7D`);
    expect(answer.status).toBe(200);
    expect(await answer.json()).toMatchObject({ errors: [{ message: 'PersistedQueryNotFound' }] });
  });

  describe.each(['UTC', 'America/New_York'])('readings that are not all current or possible, on a device in %s', (timezoneId) => {
    const shots = '/tmp/shots-47r';
    const zone = timezoneId === 'UTC' ? 'utc' : 'new-york';
    const json = (body: unknown) => ({ status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    const feedWith = (...results: unknown[]) => json({ data: { WeatherStations: { results } } });
    const úlfarsá = { id: '50', name: 'Vesturlandsvegur við Úlfarsá' };
    const isoMinutesAgo = (minutes: number) => new Date(Math.floor(Date.now() / 60_000) * 60_000 - minutes * 60_000).toISOString().slice(0, 19);

    let context: BrowserContext | null = null;
    afterEach(async () => {
      await app?.close();
      app = null;
      await context?.close();
      context = null;
    });

    async function openIn(name: string) {
      context = await newAppContext({ timezoneId });
      app = await openApp({ context });
      return async () => {
        mkdirSync(shots, { recursive: true });
        await card(app!.page).scrollIntoViewIfNeeded();
        await card(app!.page).screenshot({ path: resolve(shots, `road-weather-${name}-${zone}.png`) });
      };
    }

    it('a reading three days old shows its date, marked old, and gets no rating', async () => {
      const at = new Date(Date.now() - 3 * 86_400_000);
      const stamp = at.toISOString().slice(0, 16);
      await fixture.script({ path: feedPath, ...feedWith({ ...úlfarsá, wind: { speed: 6.2, gust: 9.8 }, temperature: 4.1, roadTemperature: 2.8, lastUpdate: `${stamp}:00` }) });
      const shoot = await openIn('old-reading');
      await waitForCard(app!.page, 'partial', '[data-measurement-age="old"]');
      const pad = (value: number) => String(value).padStart(2, '0');
      const icelandicMonths = ['jan.', 'feb.', 'mar.', 'apr.', 'maí', 'jún.', 'júl.', 'ágú.', 'sep.', 'okt.', 'nóv.', 'des.'];
      expect(await cardTexts(app!.page)).toMatchObject({
        updated: `Uppfært ${at.getUTCDate()}. ${icelandicMonths[at.getUTCMonth()]} ${at.getUTCFullYear()} ${pad(at.getUTCHours())}:${pad(at.getUTCMinutes())} · gömul mæling`,
        safety: 'Ófullnægjandi gögn',
        tiles: ['4,1\u00a0°C', '2,8\u00a0°C', '6,2\u00a0m/s', '9,8\u00a0m/s', '—'],
      });
      expect(await card(app!.page).getAttribute('data-travel-safety')).toBe('unknown');
      expect(uncaught(app!)).toEqual([]);
      await shoot();
    });

    it('a station listed twice shows its newest row, whichever comes first', async () => {
      await fixture.script({
        path: feedPath,
        ...feedWith(
          { ...úlfarsá, wind: { speed: 18, gust: 30 }, temperature: 1, roadTemperature: 0.5, lastUpdate: isoMinutesAgo(300) },
          { ...úlfarsá, wind: { speed: 6.2, gust: 9.8 }, temperature: 4.1, roadTemperature: 2.8, lastUpdate: isoMinutesAgo(10) },
        ),
      });
      await openIn('listed-twice');
      await waitForCard(app!.page, 'ready');
      expect(await cardTexts(app!.page)).toMatchObject({ tiles: ['4,1\u00a0°C', '2,8\u00a0°C', '6,2\u00a0m/s', '9,8\u00a0m/s', '—'], safety: 'Góðar aðstæður' });
    });

    it('impossible values are "—" and rate nothing', async () => {
      await fixture.script({ path: feedPath, ...feedWith({ ...úlfarsá, wind: { speed: -3, gust: '-1' }, temperature: 99, roadTemperature: 2.8, humidity: 140, lastUpdate: isoMinutesAgo(10) }) });
      const shoot = await openIn('impossible-values');
      await waitForCard(app!.page, 'ready');
      const texts = await cardTexts(app!.page);
      // Only the road temperature is possible: alone it rates nothing.
      expect(texts).toMatchObject({ tiles: ['—', '2,8\u00a0°C', '—', '—', '—'], safety: 'Ófullnægjandi gögn' });
      expect(await card(app!.page).innerText()).not.toMatch(/Góðar aðstæður|99|140|-3,0/);
      expect(uncaught(app!)).toEqual([]);
      await shoot();
    });

    it('a driving ban on a green row named "Greiðfært" reads "Vegur lokaður"', async () => {
      const hour = Math.floor(Date.now() / 3_600_000) * 3_600_000;
      const row = {
        IDBUTUR: 1203,
        NRVEGUR: '1',
        NRKAFLI: 'f2',
        NAFN_LEIDAR: 'Vesturlandsvegur: Reykjavík – Mosfellsbær',
        DB_MODIFY: hour - 1_800_000,
        TIMIKEYRSLA: hour,
        AST1_LITUR: '#00DF30',
        AST1_NAFN: 'Greiðfært',
        AST1_SKILTI: 'ALLUR_AKSTUR_BANN',
      };
      await fixture.script({ path: statusPath, ...json({ features: [{ attributes: row }] }) });
      const shoot = await openIn('closed-by-sign');
      await waitForCard(app!.page, 'ready', '[data-road-status="closed"]');
      expect(await cardTexts(app!.page)).toMatchObject({ roadStatus: 'Vegur lokaður', roadDetail: 'Vesturlandsvegur: Reykjavík – Mosfellsbær' });
      expect(await card(app!.page).innerText()).not.toContain('Greiðfært');
      await shoot();
    });
  });
});

const englishWithKmh = "localStorage.setItem('frerin.language', 'en'); localStorage.setItem('frerin.windSpeedUnit', 'kilometers-per-hour');";

describe('the road weather card at the widths where its layout broke', () => {
  it.each([
    ['1280 px in English with km/h', { width: 1280, height: 800 }, englishWithKmh],
    ['1280 px in English with mph and miles', { width: 1280, height: 800 }, "localStorage.setItem('frerin.language', 'en'); localStorage.setItem('frerin.windSpeedUnit', 'miles-per-hour'); localStorage.setItem('frerin.distanceUnit', 'miles'); localStorage.setItem('frerin.temperatureUnit', 'fahrenheit');"],
    ['360 px in Icelandic', { width: 360, height: 740 }, ''],
  ])('at %s keeps its header clear of the card controls and shows every value, unit and name whole', async (name, viewport, script) => {
    app = await openApp({ viewport, initScripts: script ? [script] : [] });
    const { page } = app;
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    await page.locator('#vegagerdin-panel').scrollIntoViewIfNeeded();
    await expectRoadCardWhole(page);
    expect(await scrollsSideways(page)).toBe(false);
    await page.locator('#vegagerdin-panel').screenshot({ path: `build/artifacts/browser/layout-road-${name.replace(/\W+/g, '-')}.png` });
  });
});

describe('the road station select by keyboard', () => {
  it('walks the stations with the arrows and keeps the focus through each load', async () => {
    app = await openApp();
    const { page } = app;
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    await page.focus('.vegagerdin-station-select');
    const scrolled = await page.evaluate(() => window.scrollY);

    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"][data-selection-source="manual"]');
    const first = await page.inputValue('.vegagerdin-station-select');
    expect(await focusedSelector(page)).toBe('.vegagerdin-station-select');

    await page.keyboard.press('ArrowDown');
    await expect.poll(() => page.getAttribute('#vegagerdin-panel', 'data-station-id')).not.toBe(first);
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    expect(await focusedSelector(page)).toBe('.vegagerdin-station-select');
    expect(await page.inputValue('.vegagerdin-station-select')).not.toBe(first);
    // Up again to the first station walked to: the list moves both ways.
    await page.keyboard.press('ArrowUp');
    await expect.poll(() => page.getAttribute('#vegagerdin-panel', 'data-station-id')).toBe(first);
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    expect(await focusedSelector(page)).toBe('.vegagerdin-station-select');
    expect(await page.evaluate(() => window.scrollY)).toBe(scrolled);
  });

  it('stays focusable while a station loads, and says it is busy', async () => {
    app = await openApp();
    const { page } = app;
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    await page.focus('.vegagerdin-station-select');
    await fixture.script({ path: '/graphql', fail: 'hang' });
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector('#vegagerdin-panel[data-status="loading"] .vegagerdin-station-select[aria-busy="true"]:not([disabled])');
    expect(await focusedSelector(page)).toBe('.vegagerdin-station-select');
  });
});
