// The earthquake and volcano cards in the desktop window: both load through the
// relay command `fetch_imo_hazard`, the feed's six-digit times are read by the
// window's own engine, and only the quake requests carry the API version header.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

describe.skipIf(desktop().skip !== '')('hazard cards in the desktop window', () => {
  it('load both cards through the relay command, reading six-digit times', async () => {
    app = await openDesktopApp();
    await app.waitFor(
      `return ['earth-panel', 'volcano-panel'].every((id) => document.getElementById(id)?.getAttribute('data-status') === 'ready');`,
    );
    const view = await app.execute<Record<string, unknown>>(`
      const text = (selector) => document.querySelector(selector)?.textContent ?? null;
      return {
        count: text('#earth-panel .earthquake-count'),
        largest: text('#earth-panel .earthquake-largest'),
        level: text('#volcano-panel .volcano-level'),
        name: text('#volcano-panel .volcano-name'),
        newest: document.querySelector('#earth-panel .earthquake-recent time')?.getAttribute('datetime') ?? null,
        parsed: Date.parse('2026-08-02T00:06:34.011211Z'),
      };`);
    expect(view).toMatchObject({ count: '9', largest: 'M3,1', level: 'Appelsínugult stig', name: 'Reykjanes' });
    const requests = await fixture.requests();
    const quakes = requests.filter((request) => request.path === '/quakes/events');
    // The engine reads the feed's own text, and the newest quake (6 minutes before the end
    // time the window asked for, to the millisecond) keeps its time.
    expect(view.parsed).toBe(Date.parse('2026-08-02T00:06:34.011Z'));
    const newestAnswered = quakes.map((request) => Date.parse(new URLSearchParams(request.query).get('end_time') ?? '') - 6 * 60_000);
    expect(newestAnswered).toContain(Date.parse(String(view.newest)));
    const volcano = requests.filter((request) => request.path === '/epos/volcano/general-information/volcanoes-status');
    expect([quakes.length > 0, volcano.length > 0]).toEqual([true, true]);
    // The relay command's requests: no page origin; the version header on quakes only.
    expect([...quakes, ...volcano].every((request) => request.headers.origin === undefined)).toBe(true);
    expect(quakes.every((request) => request.headers['x-vi-api-version'] === '2026-07-01')).toBe(true);
    expect(volcano.every((request) => request.headers['x-vi-api-version'] === undefined)).toBe(true);
    await app.execute(`document.getElementById('earth-panel').scrollIntoView();`);
    await app.screenshot('hazards-desktop');
  });
});
