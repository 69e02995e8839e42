// The forecast card and the dashboard in the desktop window: the station hours come
// through the relay command `fetch_imo_xml`, the days from Open-Meteo (which the page
// asks itself), and a card moved with the keyboard stays put after the program is
// started again (the web view's storage lives in the application's data folder).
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

const waitForForecast = (session: DesktopSession) =>
  session.waitFor(`return document.getElementById('forecast-panel')?.getAttribute('data-status') === 'ready';`);

/** The grid's order of the forecast and the road weather card (other cards may sit between and around them). */
const order = (session: DesktopSession) =>
  session.execute<string[]>(
    `return [...document.querySelectorAll('#dashboard-modules > [data-dashboard-module]')].map((card) => card.getAttribute('data-dashboard-module')).filter((id) => id === 'forecast' || id === 'road-weather');`,
  );

const standInPlaced = `return document.getElementById('vegagerdin-panel')?.parentElement?.id === 'dashboard-modules';`;

/** A plain card standing in for the road weather card until that one is built. */
const addStandIn = (session: DesktopSession) =>
  session.execute(`
    if (!document.getElementById('vegagerdin-panel')) {
      const section = document.createElement('section');
      section.id = 'vegagerdin-panel';
      section.style.minHeight = '160px';
      section.textContent = 'vegagerdin-panel';
      document.querySelector('.scene-content').append(section);
    }`);

describe.skipIf(desktop().skip !== '')('forecast card and dashboard in the desktop window', () => {
  it('shows the station forecast fetched through the relay command', async () => {
    app = await openDesktopApp();
    await waitForForecast(app);
    const view = await app.execute<Record<string, string | number | null>>(`
      const card = document.getElementById('forecast-panel');
      return {
        primary: card.querySelector('.forecast-provider-primary').textContent,
        detail: card.querySelector('.forecast-provider-detail').textContent,
        station: card.getAttribute('data-imo-station-id'),
        hours: card.querySelectorAll('.forecast-hour-card').length,
        days: card.querySelectorAll('.forecast-day-card').length,
      };`);
    expect(view).toMatchObject({ primary: 'Veðurstofa Íslands', hours: 12, days: 7 });
    expect(view.detail).toMatch(new RegExp(`^IMO svaraði á \\d+\u00a0ms · stöð .+ \\(${view.station}\\)$`));

    const requests = await fixture.requests();
    const station = requests.filter((request) => request.path === '/' && request.query === `op_w=xml&type=forec&lang=is&view=xml&ids=${view.station}`);
    expect(station.length).toBeGreaterThan(0);
    // The relay command's own request: no page origin on it.
    expect(station.every((request) => request.headers.origin === undefined)).toBe(true);
    // The aurora card's cloud and daylight request (relayed) asks for days too.
    const days = requests.filter(
      (request) => request.path === '/v1/forecast' && new URLSearchParams(request.query).has('daily') && new URLSearchParams(request.query).get('current') !== 'cloud_cover,is_day',
    );
    expect(days.map((request) => new URLSearchParams(request.query).get('latitude'))).toEqual(['64.1466']);
    await app.execute(`document.getElementById('forecast-panel').scrollIntoView();`);
    await app.screenshot('forecast-desktop');
  });

  it('keeps a moved card in place after the program is started again', async () => {
    app = await openDesktopApp();
    await waitForForecast(app);
    await addStandIn(app);
    await app.waitFor(standInPlaced);
    expect(await order(app)).toEqual(['forecast', 'road-weather']);
    await app.execute(`document.querySelector('#forecast-panel .dashboard-drag-handle').focus();`);
    // Down past whatever other cards sit between them, one Alt+ArrowDown at a time.
    for (let step = 0; step < 9 && (await order(app))[0] === 'forecast'; step += 1) {
      await app.execute(`
        document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', altKey: true, bubbles: true, cancelable: true }));`);
    }
    expect(await order(app)).toEqual(['road-weather', 'forecast']);
    expect(await app.execute<boolean>(`return document.activeElement === document.querySelector('#forecast-panel .dashboard-drag-handle');`)).toBe(true);
    const stored = await app.execute<string>(`return localStorage.getItem('frerin.dashboard.preferences.v1');`);
    const storedOrder = (JSON.parse(stored) as { order: string[] }).order;
    expect(storedOrder.indexOf('road-weather')).toBeLessThan(storedOrder.indexOf('forecast'));
    await app.close();
    app = null;

    app = await openDesktopApp();
    await waitForForecast(app);
    await addStandIn(app);
    await app.waitFor(standInPlaced);
    expect(await order(app)).toEqual(['road-weather', 'forecast']);
    // Put the default back for the suite's later sessions.
    await app.execute(`document.querySelector('.dashboard-reset-button').click();`);
  });
});
