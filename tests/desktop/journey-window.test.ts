// The journey planner in the program's window (a tester build, 800×600, so live):
// shown at once, a live journey planned by keyboard through WebDriver against the
// fixture routing service, and the traffic link handed to the system's browser
// while the window stays on the page; and the live sources' paths in the window:
// road data through the relay, route and warnings from the page, and a hung road-status
// request ended by the relay's time-out.
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { capPath, ROAD_NETWORK_PATH, ROAD_STATUS_PATH, scriptHellisheidiCap, scriptNorthRoad, scriptSection, sectionWhere } from '../support/hellisheidi-scenario';
import { desktop, fixture, openDesktopApp, stateLimitMs, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});

const keys = { tab: '\uE004', enter: '\uE007' };

/** Types into a place field and clicks the suggestion. */
async function chooseBy(session: DesktopSession, slot: string, typed: string, placeId: string): Promise<void> {
  await (await session.find(`#journey-${slot}-input`)).type(typed);
  await session.waitFor(`return !document.querySelector('[data-journey-suggestions="${slot}"]').hidden;`);
  await (await session.find(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`)).click();
}

const text = (session: DesktopSession, selector: string) => session.execute<string | null>('return document.querySelector(arguments[0])?.textContent ?? null;', selector);

describe.skipIf(desktop().skip !== '')('journey planner in the desktop window', () => {
  it('shows at once, plans a live journey by keyboard, and opens the traffic site in the system browser', async () => {
    app = await openDesktopApp();
    const shown = await app.execute<{ hidden: boolean; state: string | null; mode: string | null; width: number; windowWidth: number }>(`
      const panel = document.querySelector('#journey-panel');
      const box = panel.getBoundingClientRect();
      return { hidden: panel.hidden, state: panel.getAttribute('data-journey-state'), mode: panel.getAttribute('data-journey-mode'), width: box.right, windowWidth: window.innerWidth };`);
    expect(shown).toMatchObject({ hidden: false, state: 'idle', mode: 'live' });
    expect(shown.windowWidth).toBeLessThanOrEqual(900);
    expect(shown.width).toBeLessThanOrEqual(shown.windowWidth);

    const origin = await app.find('#journey-origin-input');
    await origin.type('reyk');
    await app.waitFor(`return !document.querySelector('[data-journey-suggestions="origin"]').hidden;`);
    await origin.type(keys.tab);
    // One entry per name: the town stands for its forecast station, at the station's rank.
    expect(await app.execute('return document.activeElement.getAttribute("data-journey-suggestion");')).toBe('reykjavik');
    await (await app.find('[data-journey-suggestions="origin"] [data-journey-suggestion="reykjavik"]')).type(keys.enter);
    expect(await app.execute('return [document.activeElement.id, document.activeElement.value];')).toEqual(['journey-origin-input', 'Reykjavík']);

    const destination = await app.find('#journey-destination-input');
    await destination.type('selfo');
    await app.waitFor(`return !document.querySelector('[data-journey-suggestions="destination"]').hidden;`);
    await (await app.find('[data-journey-suggestions="destination"] [data-journey-suggestion="selfoss"]')).type(' ');
    await destination.type(keys.enter);
    await app.waitFor(`return document.querySelector('#journey-panel').getAttribute('data-journey-state') === 'success';`);

    expect(await text(app, '[data-journey-heading]')).toBe('Reykjavík → Selfoss');
    expect(await text(app, '[data-journey-total-distance]')).toBe('52,7\u00a0km');
    const checkpoints = await app.execute<string[]>('return [...document.querySelectorAll("[data-journey-checkpoint]")].map((node) => node.getAttribute("data-journey-checkpoint"));');
    expect(checkpoints).toContain('live-road-landmark-hellisheidi');
    await app.execute('document.querySelector("#journey-panel [data-journey-heading]").scrollIntoView();');
    await app.screenshot('journey-window');

    const pageAddress = await app.execute<string>('return location.href;');
    const link = await app.execute<string>('return document.querySelector(".journey-panel__external-link").href;');
    await app.execute('document.querySelector(".journey-panel__external-link").scrollIntoView();');
    await (await app.find('.journey-panel__external-link')).click();
    const opened = desktop().openedLinksFile;
    // The stand-in browser notes the address once the system has handed it over.
    const deadline = Date.now() + stateLimitMs;
    while (!readFileSync(opened, 'utf8').includes(link) && Date.now() < deadline) await new Promise((next) => setTimeout(next, 50));
    expect(readFileSync(opened, 'utf8').split('\n')).toContain(link);
    expect(await app.execute('return location.href;')).toBe(pageAddress);
    expect(await text(app, '[data-journey-heading]')).toBe('Reykjavík → Selfoss');
  });

  it('asks for road data through the relay and for route and warnings from the page; a hung road-status request ends at the relay time-out', async () => {
    const relayTimeoutMs = 2500;
    await fixture.reset();
    await scriptHellisheidiCap(fixture);
    await scriptSection(fixture, 'e9', { fail: 'hang' });
    app = await openDesktopApp('', { relayTimeoutMs });
    const choose = (slot: string, typed: string, placeId: string) => chooseBy(app!, slot, typed, placeId);
    await choose('origin', 'reyk', 'reykjavik');
    await choose('destination', 'selfo', 'selfoss');
    const started = Date.now();
    await (await app.find('[data-journey-submit]')).click();
    await app.waitFor(`return document.querySelector('#journey-panel').getAttribute('data-journey-state') === 'success';`);
    const elapsed = Date.now() - started;

    const availability = await app.execute<Record<string, string | null>>(`
      const node = document.querySelector('[data-journey-result]');
      return Object.fromEntries(['road-conditions', 'critical-events', 'weather', 'official-warnings'].map((kind) => [kind, node.getAttribute('data-journey-' + kind + '-availability')]));`);
    expect(availability).toEqual({ 'road-conditions': 'partial', 'critical-events': 'partial', weather: 'available', 'official-warnings': 'available' });
    // The road kinds waited for their hung request until the relay gave up on it (how soon is no question for this test).
    expect(elapsed).toBeGreaterThanOrEqual(relayTimeoutMs);
    expect(await app.execute('return document.querySelector("[data-journey-assessment-level]").getAttribute("data-journey-assessment-level");')).not.toBe('green');

    const requests = await fixture.requests();
    const on = (path: string) => requests.filter((request) => request.path === path);
    const hung = on(ROAD_STATUS_PATH).filter((request) => new URLSearchParams(request.query).get('where') === sectionWhere('e9'));
    expect(hung).toHaveLength(2);
    for (const path of [ROAD_NETWORK_PATH, ROAD_STATUS_PATH]) {
      expect(on(path).length, path).toBeGreaterThan(0);
      expect(on(path).filter((request) => request.headers.origin !== undefined), path).toEqual([]);
    }
    for (const path of ['/route', capPath]) {
      expect(on(path).length, path).toBeGreaterThan(0);
      for (const request of on(path)) expect(request.headers.origin, path).toBeDefined();
    }
    await app.execute('document.querySelector("#journey-panel [data-journey-assessment-level]").scrollIntoView();');
    await app.screenshot('journey-window-road-status-hung');
  });

  it('Reykjavík → Akureyri with road status for only its first sections is not green and says where road data is missing', async () => {
    await fixture.reset();
    await fixture.script({ path: capPath, status: 204, headers: {} });
    await scriptNorthRoad(fixture, 8, 2);
    app = await openDesktopApp();
    const choose = (slot: string, typed: string, placeId: string) => chooseBy(app!, slot, typed, placeId);
    await choose('origin', 'reyk', 'reykjavik');
    await choose('destination', 'akur', 'akureyri');
    await (await app.find('[data-journey-submit]')).click();
    await app.waitFor(`return document.querySelector('#journey-panel').getAttribute('data-journey-state') === 'success';`, 60_000);
    const shown = await app.execute<{ level: string | null; roads: string | null; title: string | null; reasons: string[] }>(`
      return {
        level: document.querySelector('[data-journey-assessment-level]').getAttribute('data-journey-assessment-level'),
        roads: document.querySelector('[data-journey-result]').getAttribute('data-journey-road-conditions-availability'),
        title: document.querySelector('[data-journey-assessment-title]').textContent,
        reasons: [...document.querySelectorAll('[data-journey-assessment-reasons] li')].map((item) => item.textContent),
      };`);
    expect(shown.level).toBe('unknown');
    expect(shown.roads).toBe('partial');
    expect(shown.title).toMatch(/^⚪ Óvíst — /);
    expect(shown.reasons[0]).toMatch(/^Ekki næg gögn um færð — vantar á 1\d\d\u00a0km af 2\d\d\u00a0km: Reykjavík – /);
    await app.execute('document.querySelector("#journey-panel [data-journey-assessment-level]").scrollIntoView();');
    await app.screenshot('journey-window-partial-road-status');
  });
});
