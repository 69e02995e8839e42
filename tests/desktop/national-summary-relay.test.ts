// The "Iceland today" card in the desktop window: the hourly set and the eleven
// ten-minute regions all go through the relay command `fetch_imo_weather` with the
// browser path's query texts, and the card shows the IMO stations' summary.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

const hourPath = '/weather/observations/aws/hour';
const tenMinutePath = '/weather/observations/aws/10min';

// The stations' first hourly rows of the day come at 01:00 UTC, and before that the card
// rightly falls back: the window runs at midday of a fixed day, whatever the hour of the run.
const midday = '2026-12-16T12:00:00Z';
const today = midday.slice(0, 10);

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

describe.skipIf(desktop().skip !== '')('national summary through the relay', () => {
  it('shows the IMO summary from the stations of every region', async () => {
    app = await openDesktopApp('', { at: midday });
    await app.waitFor(`return document.querySelector('#national-summary-panel')?.getAttribute('data-status') === 'ready';`);
    const card = await app.execute<Record<string, unknown>>(`
      const root = document.querySelector('#national-summary-panel');
      root.scrollIntoView();
      return {
        provider: root.querySelector('.national-summary-provider')?.textContent ?? null,
        metrics: [...root.querySelectorAll('.national-summary-card')].map((card) => card.getAttribute('data-metric')),
        windiest: root.querySelector('[data-metric="windiest"] .national-summary-inline-location')?.textContent ?? null,
        scene: ['data-national-summary-status', 'data-national-summary-provider', 'data-national-summary-fallback'].map((name) => document.querySelector('#scene').getAttribute(name)),
      };`);
    expect(card).toEqual({
      provider: '🟢 Veðurstofa Íslands',
      metrics: ['warmest', 'coldest', 'windiest', 'wettest'],
      windiest: 'Vestmannaeyjabær',
      scene: ['ready', 'imo-observations-national-summary', 'false'],
    });

    const requests = (await fixture.requests()).filter((request) => request.path === hourPath || request.path === tenMinutePath);
    expect(requests[0]).toMatchObject({ path: hourPath, query: `region_id=12&parameters=all&format=json&order=asc&day_from=${today}&day_to=${today}` });
    const regions = requests.slice(1).map((request) => (request.path === tenMinutePath ? new URLSearchParams(request.query).get('region_id') : null));
    expect(regions.sort((a, b) => Number(a) - Number(b))).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11']);
    // Through the relay: no page origin on any of them.
    expect(requests.every((request) => request.headers.origin === undefined && request.headers.accept === 'application/json')).toBe(true);
    await app.screenshot('national-summary-ready');
  });
});
