// Live journeys in the real page (a tester build always runs live), against the
// fixture services: the routed journey over Hellisheiði with its road sections,
// weather and warnings, and each live source failing in the ways the real ones do.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  capPath,
  hellisheidiSections,
  hellisheidiWarningTitles,
  ROAD_NETWORK_PATH,
  ROAD_STATUS_PATH,
  scriptClosure,
  scriptHellisheidiCap,
  scriptSection,
  sectionWhere,
  warnedCheckpoint,
  type ClosureKind,
} from '../support/hellisheidi-scenario';
import { journey } from '../../web/src/foundation/dictionaries/journey';
import { fixture, openApp, screenshot, uncaught, type OpenedApp } from './harness';

let app: OpenedApp | null = null;
beforeEach(async () => {
  await fixture.reset();
});
afterEach(async () => {
  await app?.close();
  app = null;
});

const panel = '#journey-panel';
const resultKinds = ['road-conditions', 'critical-events', 'weather', 'official-warnings', 'route-quality', 'vegagerdin-validation'] as const;
type ResultKind = (typeof resultKinds)[number];

async function choose(page: Page, slot: string, text: string, placeId: string): Promise<void> {
  await page.click(`#journey-${slot}-input`);
  await page.fill(`#journey-${slot}-input`, text);
  await page.click(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`);
}

async function openLive(): Promise<Page> {
  app = await openApp();
  const { page } = app;
  await page.waitForSelector(`${panel}:not([hidden])`);
  return page;
}

async function submitReykjavikSelfoss(page: Page): Promise<void> {
  await choose(page, 'origin', 'reyk', 'reykjavik');
  await choose(page, 'destination', 'selfo', 'selfoss');
  await page.click('[data-journey-submit]');
}

/** Submits the chosen journey again and waits for its result (the click itself enters "loading"). */
async function resubmit(page: Page, state = 'success'): Promise<void> {
  await page.click('[data-journey-submit]');
  await page.waitForSelector(`${panel}[data-journey-state="${state}"]`);
}

async function availability(page: Page): Promise<Record<ResultKind, string | null>> {
  return page.$eval(
    '[data-journey-result]',
    (node, kinds) => Object.fromEntries(kinds.map((kind) => [kind, node.getAttribute(`data-journey-${kind}-availability`)])),
    [...resultKinds],
  ) as Promise<Record<ResultKind, string | null>>;
}

const level = (page: Page): Promise<string | null> => page.getAttribute('[data-journey-assessment-level]', 'data-journey-assessment-level');
const reasonCategories = (page: Page): Promise<Array<string | null>> =>
  page.$$eval('[data-journey-assessment-reasons] li', (items) => items.map((item) => item.getAttribute('data-journey-assessment-reason-category')));
const chips = (page: Page): Promise<Array<string | null>> =>
  page.$$eval('[data-journey-route-quality-chip], [data-journey-vegagerdin-validation-chip]', (nodes) => nodes.map((node) => node.getAttribute('data-journey-verdict-status')));

/** Each checkpoint's id with the text of one kind of its slots. */
async function slotTexts(page: Page, kind: string): Promise<Record<string, string>> {
  const pairs = await page.$$eval(
    '[data-journey-checkpoint]',
    (nodes, slot) => nodes.map((node): [string, string] => [node.getAttribute('data-journey-checkpoint') ?? '', node.querySelector(`[data-journey-future-slot="${slot}"]`)?.textContent ?? '']),
    kind,
  );
  return Object.fromEntries(pairs);
}

/** Thrown errors only: a failing source is logged on purpose. */
const thrown = (opened: OpenedApp): string[] => opened.errors.filter((message) => message.startsWith('uncaught'));

async function requestsTo(path: string): Promise<Array<{ query: string; headers: Record<string, string> }>> {
  return (await fixture.requests()).filter((request) => request.path === path);
}

describe('live journeys', () => {
  it('routes Reykjavík → Selfoss over Hellisheiði: landmarks, road status of every matched section, weather, the warning for its area and both chips', async () => {
    await scriptHellisheidiCap(fixture);
    const page = await openLive();
    expect(await page.getAttribute(panel, 'data-journey-mode')).toBe('live');
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    expect(await page.textContent('[data-journey-heading]')).toBe('Reykjavík → Selfoss');
    expect(await page.textContent('[data-journey-total-distance]')).toBe('52,7\u00a0km');
    const checkpoints = await page.$$eval('[data-journey-checkpoint]', (nodes) => nodes.map((node) => node.getAttribute('data-journey-checkpoint')));
    for (const landmark of ['sandskeid', 'hveradalir', 'hellisheidi', 'kambar']) expect(checkpoints).toContain(`live-road-landmark-${landmark}`);
    const routed = await requestsTo('/route');
    expect(routed).toHaveLength(1);
    expect((await fixture.requests()).find((request) => request.path === '/route')?.body).toBe(
      '{"locations":[{"lat":64.1466,"lon":-21.9426},{"lat":63.9331,"lon":-20.9971}],"costing":"auto"}',
    );
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-reykjavik-selfoss');

    expect(await availability(page)).toEqual({
      'road-conditions': 'available',
      'critical-events': 'available',
      weather: 'available',
      'official-warnings': 'available',
      'route-quality': 'available',
      'vegagerdin-validation': 'available',
    });
    expect(await chips(page)).toEqual(['ok', 'pass']);
    // Each road kind asks for every matched section once, both at the same time (the road-weather card asks for its own).
    const once = hellisheidiSections.map(sectionWhere).sort();
    const wheres = (await requestsTo(ROAD_STATUS_PATH)).map((request) => new URLSearchParams(request.query).get('where') ?? '').filter((where) => once.includes(where));
    expect(wheres.sort()).toEqual(once.flatMap((where) => [where, where]));
    // Every checkpoint lies on a matched section, whose row is "Greiðfært".
    const roads = await slotTexts(page, 'road-condition');
    for (const text of Object.values(roads)) expect(text).toMatch(/Greiðfært/);
    const weather = await slotTexts(page, 'weather');
    expect(Object.values(weather).filter((text) => /°C/.test(text)).length).toBeGreaterThan(2);

    // The checkpoint's own warning at that checkpoint; the regional one over the whole
    // route but still to come; the geological notice nowhere.
    const warnings = await slotTexts(page, 'warnings');
    expect(warnings[warnedCheckpoint.id]).toContain(hellisheidiWarningTitles.checkpoint);
    const elsewhere = Object.entries(warnings).filter(([id]) => id !== warnedCheckpoint.id);
    for (const [, text] of elsewhere) {
      expect(text).toContain(hellisheidiWarningTitles.regional);
      expect(text).not.toContain(hellisheidiWarningTitles.checkpoint);
    }
    expect(Object.values(warnings).join()).not.toMatch(/Jarðskjálft/);
    expect(await page.getAttribute(`[data-journey-checkpoint="${warnedCheckpoint.id}"] [data-journey-future-slot="warnings"]`, 'data-journey-warning-confidence')).toBe('confirmed');
    expect(await level(page)).toBe('yellow');
    expect((await page.textContent('[data-journey-assessment-title]')) ?? '').toContain(hellisheidiWarningTitles.checkpoint);
    expect(uncaught(app!)).toEqual([]);
  });

  it('shows each routing failure with its translated line and the service\'s text under it, and a hung request ends with Cancel', async () => {
    const texts = journey.is;
    const failures = [
      [
        '500 HTML',
        { status: 500, headers: { 'content-type': 'text/html' }, body: '<html><body>Bad gateway</body></html>' },
        'provider-failure',
        texts['journey.failure.routing'],
        'Live Valhalla routing request failed with HTTP 500.',
      ],
      [
        'an empty trip',
        { status: 200, headers: { 'content-type': 'application/json' }, body: '{"trip":{}}' },
        'route-not-found',
        texts['journey.routeNotFound'],
        'Live Valhalla route response contained no usable distance/duration/legs.',
      ],
      [
        '200 with an error',
        { status: 200, headers: { 'content-type': 'application/json' }, body: '{"error":"No suitable edges near location"}' },
        'route-not-found',
        texts['journey.routeNotFound'],
        'No suitable edges near location',
      ],
    ] as const;
    const page = await openLive();
    await choose(page, 'origin', 'reyk', 'reykjavik');
    await choose(page, 'destination', 'selfo', 'selfoss');
    for (const [name, answer, state, line, detail] of failures) {
      await fixture.script({ method: 'POST', path: '/route', times: 1, ...answer });
      await resubmit(page, state);
      expect(await page.textContent('[data-journey-message-text]'), name).toBe(line);
      expect(await page.textContent('[data-journey-message-detail]'), name).toBe(detail);
      expect(await page.locator('[data-journey-result]').isHidden(), name).toBe(true);
    }
    await fixture.script({ method: 'POST', path: '/route', fail: 'hang' });
    await resubmit(page, 'loading');
    await page.click('[data-journey-cancel]');
    await page.waitForSelector(`${panel}[data-journey-state="aborted"]`);
    expect(await page.textContent('[data-journey-message-text]')).toBe(texts['journey.aborted']);
    expect(await page.textContent('[data-journey-message-detail]')).toBe('Live Valhalla route request was aborted.');
    expect(uncaught(app!)).toEqual([]);
  });

  it('rates a closed section red with the closure first, and a failing road-status answer makes both road kinds partial', async () => {
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    const closures: ClosureKind[] = ['closed colour', 'driving ban'];
    for (const kind of closures) {
      await fixture.reset();
      await scriptClosure(fixture, 'e9', kind);
      await resubmit(page);
      expect(await level(page), kind).toBe('red');
      expect((await reasonCategories(page))[0], kind).toBe('critical-event');
      const closuresAt = await slotTexts(page, 'closures');
      expect(closuresAt['live-road-landmark-hellisheidi'], kind).toMatch(/Lokað|Ófært|Vegur lokaður/);
      expect(closuresAt['live-road-landmark-sandskeid'], kind).not.toMatch(/Lokað|Ófært|Vegur lokaður/);
      expect(await page.getAttribute('[data-journey-checkpoint="live-road-landmark-hellisheidi"] [data-journey-future-slot="closures"]', 'data-journey-critical-event-type'), kind).toBe('road-closed');
    }
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-closure');

    const failing = [
      ['503', { status: 503, headers: { 'content-type': 'text/html' }, body: '<html><body>Service Unavailable</body></html>' }],
      ['an ArcGIS error inside HTTP 200', { status: 200, headers: { 'content-type': 'application/json' }, body: '{"error":{"code":500,"message":"Unable to complete operation.","details":[]}}' }],
    ] as const;
    for (const [name, answer] of failing) {
      await fixture.reset();
      await scriptSection(fixture, 'e8', answer);
      await resubmit(page);
      const kinds = await availability(page);
      expect([kinds['road-conditions'], kinds['critical-events']], name).toEqual(['partial', 'partial']);
      expect(await level(page), name).not.toBe('green');
      // The attribution still stands: the verdicts do not depend on road status.
      expect(await chips(page), name).toEqual(['ok', 'pass']);
    }
    expect(thrown(app!)).toEqual([]);
  });

  it('with the road network failing every chunk, both road kinds are partial and both chips unknown', async () => {
    await fixture.script({ path: ROAD_NETWORK_PATH, status: 503, headers: { 'content-type': 'text/html' }, body: '<html><body>Service Unavailable</body></html>' });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    const kinds = await availability(page);
    expect([kinds['road-conditions'], kinds['critical-events']]).toEqual(['partial', 'partial']);
    expect(await chips(page)).toEqual(['unknown', 'unknown']);
    expect(await level(page)).not.toBe('green');
    // No section was matched, so road 1's status was never asked for.
    const asked = (await requestsTo(ROAD_STATUS_PATH)).map((request) => new URLSearchParams(request.query).get('where'));
    expect(asked.filter((where) => hellisheidiSections.map(sectionWhere).includes(where ?? ''))).toEqual([]);
  });

  it('with the station forecast and Open-Meteo down, no checkpoint gets invented weather and the journey is not green', async () => {
    await fixture.script({ method: 'GET', path: '/', status: 503, body: 'Service Unavailable' });
    await fixture.script({ method: 'GET', path: '/v1/forecast', status: 503, body: 'Service Unavailable' });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    expect((await availability(page)).weather).toBe('partial');
    expect(await level(page)).not.toBe('green');
    const weatherSlots = Object.values(await slotTexts(page, 'weather'));
    expect(weatherSlots.length).toBeGreaterThan(2);
    for (const slot of weatherSlots) expect(slot).not.toMatch(/°C/);
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-weather-down');
  });

  it('with an empty road network no road section is matched: both road kinds partial, not green', async () => {
    const empty = { displayFieldName: 'NRVEGUR', geometryType: 'esriGeometryPolyline', spatialReference: { wkid: 4326, latestWkid: 4326 }, fields: [], features: [] };
    await fixture.script({ method: 'GET', path: ROAD_NETWORK_PATH, status: 200, headers: { 'content-type': 'text/plain;charset=utf-8' }, body: JSON.stringify(empty) });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    const kinds = await availability(page);
    expect([kinds['road-conditions'], kinds['critical-events']]).toEqual(['partial', 'partial']);
    expect(await level(page)).not.toBe('green');
  });

  it('reads CAP 204 as no warning and 503 as partial; a hung CAP keeps the journey loading and a second journey shows alone', async () => {
    await fixture.script({ path: capPath, status: 204, headers: {}, times: 1 });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    expect((await availability(page))['official-warnings']).toBe('available');
    expect(Object.values(await slotTexts(page, 'warnings')).join()).not.toMatch(/viðvörun:/);

    await fixture.script({ path: capPath, status: 503, headers: { 'content-type': 'text/html' }, body: '<html><body>Service Unavailable</body></html>', times: 1 });
    await resubmit(page);
    expect((await availability(page))['official-warnings']).toBe('partial');
    expect(await level(page)).toBe('unknown');

    const capCalls = (await requestsTo(capPath)).length;
    await fixture.script({ path: capPath, fail: 'hang', times: 1 });
    await scriptHellisheidiCap(fixture);
    await page.click('[data-journey-submit]');
    await expect.poll(async () => (await requestsTo(capPath)).length).toBe(capCalls + 1);
    // Everything else has answered; the hung warnings hold the data phase.
    expect(await page.getAttribute(panel, 'data-journey-state')).toBe('loading');
    await page.click('[data-journey-swap]');
    await resubmit(page);
    expect(await page.textContent('[data-journey-heading]')).toBe('Selfoss → Reykjavík');
    expect((await availability(page))['official-warnings']).toBe('available');
    expect((await slotTexts(page, 'warnings'))[warnedCheckpoint.id]).toContain(hellisheidiWarningTitles.checkpoint);
    expect(thrown(app!)).toEqual([]);
  });

  it('with every service but routing failing: "unknown", four missing-data reasons, three notices, nothing thrown', async () => {
    const down = { status: 503, headers: { 'content-type': 'text/html' }, body: '<html><body>Service Unavailable</body></html>' };
    for (const path of [ROAD_NETWORK_PATH, ROAD_STATUS_PATH, capPath, '/', '/v1/forecast']) await fixture.script({ path, ...down });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    expect(await availability(page)).toEqual({
      'road-conditions': 'partial',
      'critical-events': 'partial',
      weather: 'partial',
      'official-warnings': 'partial',
      'route-quality': 'available',
      'vegagerdin-validation': 'available',
    });
    expect(await level(page)).toBe('unknown');
    expect(await reasonCategories(page)).toEqual(['data-completeness', 'data-completeness', 'data-completeness', 'data-completeness']);
    const notice = (await page.textContent('[data-journey-conditions-notice]')) ?? '';
    expect(await page.locator('[data-journey-conditions-notice]').isVisible()).toBe(true);
    const texts = journey.is;
    expect(notice).toBe([texts['journey.notice.partialData'], texts['journey.notice.routeQualityUncertain'], texts['journey.notice.vehicleValidationUncertain']].join(' '));
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-all-down');
    expect(thrown(app!)).toEqual([]);
  });
});
