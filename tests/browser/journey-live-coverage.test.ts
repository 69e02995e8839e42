// Live journeys never rated over what was not read, in the real page against the
// fixture services: road status for only part of Reykjavík → Akureyri, the same
// journey fully read, a closure by the prohibition sign alone, a hung warnings list
// ended by its time-out on the page's clock and by Cancel, and the routing service's
// own "no route" answer in both languages.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { capAlert, capTime } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { imoForecastXml } from '../../tools/fixture-services/payloads/imo-xml.mjs';
import { roadStatusRows } from '../../tools/fixture-services/payloads/vegagerdin.mjs';
import { capPath, scriptClosure, scriptNorthRoad, scriptSection } from '../support/hellisheidi-scenario';
import { journey } from '../../web/src/foundation/dictionaries/journey';
import { fixture, newAppContext, openApp, screenshot, type OpenedApp } from './harness';
import { armedTimeouts } from './test-clock';
import { KIND_TIME_OUT_MS } from '../../web/src/journey/journey-controller';

const panel = '#journey-panel';
const texts = { is: journey.is, en: journey.en };

async function choose(page: Page, slot: string, text: string, placeId: string): Promise<void> {
  await page.click(`#journey-${slot}-input`);
  await page.fill(`#journey-${slot}-input`, text);
  await page.click(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`);
}

/** Submits the chosen journey and waits for the state it ends in (the click itself enters "loading"). */
async function submit(page: Page, state = 'success'): Promise<void> {
  await page.click('[data-journey-submit]');
  await page.waitForSelector(`${panel}[data-journey-state="${state}"]`, { timeout: 60_000 });
}

const language = (page: Page, code: 'is' | 'en') => page.click(`.language-selector__button[data-language="${code}"]`);
const level = (page: Page) => page.getAttribute('[data-journey-assessment-level]', 'data-journey-assessment-level');
const title = async (page: Page) => (await page.textContent('[data-journey-assessment-title]')) ?? '';
const reasons = (page: Page) => page.$$eval('[data-journey-assessment-reasons] li', (items) => items.map((item) => item.textContent ?? ''));
const availability = (page: Page, kind: string) => page.getAttribute('[data-journey-result]', `data-journey-${kind}-availability`);
/** Thrown errors only: a kind that fails or times out is logged on purpose. */
const thrown = (opened: OpenedApp): string[] => opened.errors.filter((message) => message.startsWith('uncaught'));
const noWarnings = () => fixture.script({ path: capPath, status: 204, headers: {} });
/** Waits until the page has asked the warnings list (hung here), the journey's kinds all asked for. */
async function warningsAwaited(page: Page): Promise<void> {
  await fixture.waitForRequests((request) => request.path === capPath);
  await page.waitForSelector(`${panel}[data-journey-state="loading"]`);
}

let app: OpenedApp;

/** One page for the cases of a block, Reykjavík and the destination chosen; every case starts with no warnings. */
function bootJourneyPage(typed: string, destination: string): void {
  beforeAll(async () => {
    await fixture.reset();
    app = await openApp();
    await app.page.waitForSelector(`${panel}:not([hidden])`);
    await choose(app.page, 'origin', 'reyk', 'reykjavik');
    await choose(app.page, 'destination', typed, destination);
  });
  afterAll(async () => {
    await app?.close();
  });
  beforeEach(async () => {
    await fixture.reset();
    await noWarnings();
  });
}

describe('live journeys over part of the road status (Reykjavík → Akureyri)', () => {
  bootJourneyPage('akur', 'akureyri');

  it('road status for only the first sections is "Óvíst" / "Unknown", never green, and names the stretches without road data', async () => {
    const { page } = app;
    await scriptNorthRoad(fixture, 8, 2);
    await submit(page);
    expect(await page.textContent('[data-journey-heading]')).toBe('Reykjavík → Akureyri');
    expect([await availability(page, 'road-conditions'), await availability(page, 'critical-events')]).toEqual(['partial', 'partial']);
    expect(await level(page)).toBe('unknown');
    expect(await title(page)).toMatch(/^⚪ Óvíst — /);
    const checkpoints = await page.$$eval('[data-journey-checkpoint]', (nodes) =>
      nodes.map((node) => ({ name: node.querySelector('[data-journey-checkpoint-name]')?.textContent ?? '', at: node.querySelector('[data-journey-checkpoint-distance-from-start]')?.textContent ?? '' })),
    );
    const road = (await reasons(page)).find((text) => text.startsWith(texts.is['journey.assessment.missing.roadConditions']));
    // Two sections of eight read: three quarters of the route lack road data, in one
    // stretch from the last checkpoint before it to the one at its end.
    expect(road).toMatch(/ — vantar á 1\d\d\u00a0km af 2\d\d\u00a0km: Reykjavík – [^,]+ \(1\d\d\u00a0km\)$/);
    expect(checkpoints.at(-1)?.name).toBe('Akureyri');
    expect(await page.locator('[data-journey-conditions-notice]').isVisible()).toBe(true);
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-coverage-partial-is');

    await language(page, 'en');
    expect(await title(page)).toMatch(/^⚪ Unknown — /);
    expect((await reasons(page)).find((text) => text.startsWith(texts.en['journey.assessment.missing.roadConditions']))).toMatch(
      / — missing for 1\d\d\u00a0km of 2\d\d\u00a0km: Reykjavík – [^,]+ \(1\d\d\u00a0km\)$/,
    );
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-coverage-partial-en');
    await language(page, 'is');
    expect(thrown(app)).toEqual([]);
  });

  it('the same journey with every section read and calm weather is green', async () => {
    const { page } = app;
    await scriptNorthRoad(fixture, 8);
    await submit(page);
    expect([await availability(page, 'road-conditions'), await availability(page, 'weather'), await availability(page, 'official-warnings')]).toEqual([
      'available',
      'available',
      'available',
    ]);
    expect(await level(page)).toBe('green');
    expect(await title(page)).toBe(`🟢 Grænt — ${texts.is['journey.assessment.noKnownIssues']}`);
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-coverage-full');
  });
});

describe('live journeys: the closure sign, a hung warnings list and the service\'s "no route" (Reykjavík → Selfoss)', () => {
  bootJourneyPage('selfo', 'selfoss');

  it('a closure by the prohibition sign over a clear surface reads "Vegur lokaður" / "Road closed"', async () => {
    const { page } = app;
    await scriptClosure(fixture, 'e9', 'driving ban on a clear road');
    await submit(page);
    expect(await level(page)).toBe('red');
    // Section e9 runs past three checkpoints.
    expect(await title(page)).toBe('🔴 Rautt — Vegur lokaður við Hveradalir og Hellisheiði og Kambar');
    const closures = '[data-journey-checkpoint="live-road-landmark-hellisheidi"] [data-journey-future-slot="closures"]';
    expect(await page.textContent(closures)).toBe('Lokanir: Vegur lokaður');
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-coverage-driving-ban');
    await language(page, 'en');
    expect(await title(page)).toBe('🔴 Red — Road closed near Hveradalir and Hellisheiði and Kambar');
    expect(await page.textContent(closures)).toBe('Closures: Road closed');
    await language(page, 'is');
  });

  it('the routing service\'s "no route" (HTTP 400, code 442) reads as route not found in both languages', async () => {
    const { page } = app;
    const body = JSON.stringify({ error_code: 442, error: 'No path could be found for input', status_code: 400, status: 'Bad Request' });
    await fixture.script({ method: 'POST', path: '/route', status: 400, headers: { 'content-type': 'application/json;charset=utf-8' }, body });
    await submit(page, 'route-not-found');
    expect(await page.textContent('[data-journey-message-text]')).toBe(texts.is['journey.routeNotFound']);
    expect(await page.textContent('[data-journey-message-detail]')).toBe('Live Valhalla found no route (error 442: No path could be found for input).');
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-coverage-no-route-is');
    await language(page, 'en');
    expect(await page.textContent('[data-journey-message-text]')).toBe(texts.en['journey.routeNotFound']);
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-coverage-no-route-en');
    await language(page, 'is');
  });

  it('a hung warnings list ends "partial" at its time-out on the page clock, and Cancel ends a journey at once', async () => {
    const { page } = app;
    await fixture.reset();
    await fixture.script({ path: capPath, fail: 'hang' });
    await page.clock.install();
    await page.click('[data-journey-submit]');
    // Every kind has been asked for, and everything else has answered: one deadline, the warnings', is left.
    await warningsAwaited(page);
    await expect.poll(() => armedTimeouts(page, KIND_TIME_OUT_MS), { timeout: 60_000 }).toBe(1);
    await page.clock.runFor(20_000);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    expect(await availability(page, 'official-warnings')).toBe('partial');
    expect(await availability(page, 'road-conditions')).toBe('available');
    expect(await level(page)).not.toBe('green');
    expect(await reasons(page)).toContain(texts.is['journey.assessment.missing.officialWarnings']);

    await fixture.reset();
    await fixture.script({ path: capPath, fail: 'hang' });
    await page.click('[data-journey-submit]');
    await warningsAwaited(page);
    await page.click('[data-journey-cancel]');
    expect(await page.getAttribute(panel, 'data-journey-state')).toBe('aborted');
    expect(await page.textContent('[data-journey-message-text]')).toBe(texts.is['journey.aborted']);
    // Usable again at once: the next journey with an answering warnings list shows.
    await fixture.reset();
    await noWarnings();
    await submit(page);
    expect(await availability(page, 'official-warnings')).toBe('available');
    expect(thrown(app)).toEqual([]);
  });
});

/** The panel alone, kept out of the repository. */
async function shootPanel(page: Page, name: string): Promise<void> {
  mkdirSync('/tmp/shots-47r', { recursive: true });
  await page.locator(panel).scrollIntoViewIfNeeded();
  await page.locator(panel).screenshot({ path: resolve('/tmp/shots-47r', `${name}.png`) });
}

const json = (body: unknown) => ({ status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(body) });

/** Every section of the north road answering its canned row, changed as `change` says. */
async function scriptNorthRows(change: (row: Record<string, unknown>) => Record<string, unknown>): Promise<void> {
  const sections = await scriptNorthRoad(fixture, 8);
  for (const section of sections) {
    const rows = (roadStatusRows('1', section) as Array<{ attributes: Record<string, unknown> }>).map((row) => ({ attributes: change(row.attributes) }));
    await scriptSection(fixture, section, json({ objectIdFieldName: 'OBJECTID', features: rows }));
  }
}

describe.each(['UTC', 'America/New_York'])('live journeys over readings that are not current, on a device in %s (Reykjavík → Akureyri)', (timezoneId) => {
  const zone = timezoneId === 'UTC' ? 'utc' : 'new-york';
  let context: Awaited<ReturnType<typeof newAppContext>>;
  beforeAll(async () => {
    await fixture.reset();
    context = await newAppContext({ timezoneId });
    app = await openApp({ context });
    await app.page.waitForSelector(`${panel}:not([hidden])`);
    await choose(app.page, 'origin', 'reyk', 'reykjavik');
    await choose(app.page, 'destination', 'akur', 'akureyri');
  });
  afterAll(async () => {
    await app?.close();
    await context?.close();
  });
  beforeEach(async () => {
    await fixture.reset();
    await noWarnings();
  });

  it('road rows four days old are no road status: "Óvíst", never green', async () => {
    const { page } = app;
    const fourDaysAgo = Date.now() - 4 * 86_400_000;
    await scriptNorthRows((row) => ({ ...row, DB_MODIFY: fourDaysAgo, TIMIKEYRSLA: fourDaysAgo }));
    await submit(page);
    expect(await level(page)).toBe('unknown');
    expect(await title(page)).toMatch(/^⚪ Óvíst — Ekki næg gögn um færð/);
    await shootPanel(page, `journey-stale-road-rows-${zone}`);
    expect(thrown(app)).toEqual([]);
  });

  it('road rows whose sections are written in capitals are read: green', async () => {
    const { page } = app;
    await scriptNorthRows((row) => ({ ...row, NRKAFLI: ` ${String(row['NRKAFLI']).toUpperCase()}` }));
    await submit(page);
    expect(await availability(page, 'road-conditions')).toBe('available');
    expect(await level(page)).toBe('green');
  });

  it('a warning whose onset cannot be read never sits beside green', async () => {
    const { page } = app;
    // In place of the block's empty warnings list.
    await fixture.reset();
    await scriptNorthRoad(fixture, 8);
    const hour = Math.floor(Date.now() / 3_600_000) * 3_600_000;
    const alert = capAlert({ id: '2.49.0.0.352.0.IS.unknown-onset', regions: ['Norðurland vestra'], onset: 'óþekkt', expires: capTime(new Date(hour + 8 * 3_600_000)), sent: capTime(new Date(hour - 3_600_000)) });
    await fixture.script({ path: capPath, ...json([alert]) });
    await submit(page);
    expect(await level(page)).toBe('unknown');
    expect(await title(page)).toMatch(/^⚪ Óvíst — Gul viðvörun: Hvassviðri - Norðurland vestra \(Óþekkt tímasetning\)/);
    expect(await title(page)).not.toContain('Grænt');
    await shootPanel(page, `journey-unknown-onset-${zone}`);
    await language(page, 'en');
    expect(await title(page)).toMatch(/^⚪ Unknown — Yellow warning: Gale - Norðurland vestra \(Unknown timing\)/);
    await language(page, 'is');
    expect(thrown(app)).toEqual([]);
  });

  it('a station forecast weeks old is not today\'s weather: no checkpoint rated by it, never green', async () => {
    const { page } = app;
    await scriptNorthRoad(fixture, 8);
    const weeksAgo = new Date(Date.now() - 21 * 86_400_000);
    await fixture.script({ path: '/', params: { type: 'forec' }, status: 200, headers: { 'content-type': 'application/xml; charset=utf-8' }, body: imoForecastXml('1475', weeksAgo) });
    // The model forecast down too: the old station forecast is all the answers hold, and
    // it must not stand in for today's weather.
    await fixture.script({ path: '/v1/forecast', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await submit(page);
    expect(await level(page)).not.toBe('green');
    expect(await reasons(page)).toContainEqual(expect.stringMatching(/^Ekki næg gögn um veður/));
    await shootPanel(page, `journey-old-station-forecast-${zone}`);
    expect(thrown(app)).toEqual([]);
  });
});
