// Live journeys in the real page (a tester build always runs live), against the
// fixture routing service: the route, its checkpoints and the routing failures.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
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

describe('live journeys', () => {
  it('routes Reykjavík → Selfoss over Hellisheiði with its landmarks as checkpoints', async () => {
    const page = await openLive();
    expect(await page.getAttribute(panel, 'data-journey-mode')).toBe('live');
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`, { timeout: 30_000 });
    expect(await page.textContent('[data-journey-heading]')).toBe('Reykjavík → Selfoss');
    expect(await page.textContent('[data-journey-total-distance]')).toBe('52,7 km');
    const checkpoints = await page.$$eval('[data-journey-checkpoint]', (nodes) => nodes.map((node) => node.getAttribute('data-journey-checkpoint')));
    for (const landmark of ['sandskeid', 'hveradalir', 'hellisheidi', 'kambar']) expect(checkpoints).toContain(`live-road-landmark-${landmark}`);
    const routed = (await fixture.requests()).filter((request) => request.path === '/route');
    expect(routed).toHaveLength(1);
    expect(routed[0]!.method).toBe('POST');
    expect(routed[0]!.body).toBe('{"locations":[{"lat":64.1466,"lon":-21.9426},{"lat":63.9331,"lon":-20.9971}],"costing":"auto"}');
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-reykjavik-selfoss');
    const kinds = ['road-conditions', 'critical-events', 'weather'];
    const availability = await page.$eval(panel, (node, names) => names.map((name) => node.querySelector(`[data-journey-${name}-availability]`)?.getAttribute(`data-journey-${name}-availability`)), kinds);
    expect(availability).toEqual(['available', 'available', 'available']);
    expect(await page.$$eval('[data-journey-future-slot="weather"]', (slots) => slots.filter((slot) => /°C/.test(slot.textContent ?? '')).length)).toBeGreaterThan(2);
    expect(uncaught(app!)).toEqual([]);
  });

  it.each([
    [
      '400 with the service\'s error body',
      { status: 400, headers: { 'content-type': 'application/json' }, body: '{"error_code":442,"error":"No path could be found for input","status_code":400}' },
      'provider-failure',
      'Live Valhalla routing request failed with HTTP 400.',
    ],
    ['500 HTML', { status: 500, headers: { 'content-type': 'text/html' }, body: '<html><body>Bad gateway</body></html>' }, 'provider-failure', 'Live Valhalla routing request failed with HTTP 500.'],
    [
      'an empty trip',
      { status: 200, headers: { 'content-type': 'application/json' }, body: '{"trip":{}}' },
      'route-not-found',
      'Live Valhalla route response contained no usable distance/duration/legs.',
    ],
    ['200 with an error', { status: 200, headers: { 'content-type': 'application/json' }, body: '{"error":"No suitable edges near location"}' }, 'route-not-found', 'No suitable edges near location'],
  ] as const)('shows routing failure: %s', async (_name, answer, state, message) => {
    await fixture.script({ method: 'POST', path: '/route', ...answer });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="${state}"]`);
    expect(await page.textContent('[data-journey-message]')).toBe(message);
    expect(await page.locator('[data-journey-result]').isHidden()).toBe(true);
  });

  it('with the station forecast and Open-Meteo down, no checkpoint gets invented weather and the journey is not green', async () => {
    await fixture.script({ method: 'GET', path: '/', status: 503, body: 'Service Unavailable' });
    await fixture.script({ method: 'GET', path: '/v1/forecast', status: 503, body: 'Service Unavailable' });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`, { timeout: 30_000 });
    const availability = await page.$eval('[data-journey-weather-availability]', (node) => node.getAttribute('data-journey-weather-availability'));
    expect(availability).toBe('partial');
    expect(await page.getAttribute('[data-journey-assessment-level]', 'data-journey-assessment-level')).not.toBe('green');
    const weatherSlots = await page.$$eval('[data-journey-future-slot="weather"]', (slots) => slots.map((slot) => slot.textContent ?? ''));
    expect(weatherSlots.length).toBeGreaterThan(2);
    for (const slot of weatherSlots) expect(slot).not.toMatch(/°C/);
    await page.locator(panel).scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-live-weather-down');
  });

  it('with an empty road network no road section is matched: both road kinds partial, not green', async () => {
    const empty = { displayFieldName: 'NRVEGUR', geometryType: 'esriGeometryPolyline', spatialReference: { wkid: 4326, latestWkid: 4326 }, fields: [], features: [] };
    await fixture.script({ method: 'GET', path: '/arcgis/rest/services/data/vegakerfi/MapServer/6/query', status: 200, headers: { 'content-type': 'text/plain;charset=utf-8' }, body: JSON.stringify(empty) });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`, { timeout: 30_000 });
    const kinds = ['road-conditions', 'critical-events'];
    const availability = await page.$eval(panel, (node, names) => names.map((name) => node.querySelector(`[data-journey-${name}-availability]`)?.getAttribute(`data-journey-${name}-availability`)), kinds);
    expect(availability).toEqual(['partial', 'partial']);
    expect(await page.getAttribute('[data-journey-assessment-level]', 'data-journey-assessment-level')).not.toBe('green');
  });

  it('a hung routing request ends with Cancel', async () => {
    await fixture.script({ method: 'POST', path: '/route', fail: 'hang' });
    const page = await openLive();
    await submitReykjavikSelfoss(page);
    await page.waitForSelector(`${panel}[data-journey-state="loading"]`);
    await page.click('[data-journey-cancel]');
    await page.waitForSelector(`${panel}[data-journey-state="aborted"]`);
    expect(await page.textContent('[data-journey-message]')).toBe('Live Valhalla route request was aborted.');
    expect(uncaught(app!)).toEqual([]);
  });
});
