// The road weather card in the desktop window: the catalogue, the live feed and
// the road status all go through the relay command `fetch_vegagerdin_json`; only
// the feed request carries the operation header, with the browser path's query.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

const catalogPath = '/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query';
const statusPath = '/arcgis/rest/services/data/faerd/FeatureServer/15/query';
const feedPath = '/graphql';

// The query texts a browser page sends on the proxy paths (tests/browser/road-weather.test.ts).
const browserQueries = [
  'where=VIRK+%3D+1&outFields=NR%2CNAFN%2CVIRK%2CNRVEGUR%2CNRKAFLI%2CPNT_Z%2CVEDURSTOFUNUMER&returnGeometry=true&outSR=4326&f=json',
  new URLSearchParams([
    ['operationName', 'WeatherStations'],
    ['variables', '{"testdata":false}'],
    ['extensions', '{"persistedQuery":{"version":1,"sha256Hash":"50cc89261be8bc788bdfdadf62bf075ec26b72d9e2096a94d411a242dc521ddf"}}'],
  ]).toString(),
  'where=NRVEGUR%3D%271%27+AND+NRKAFLI%3D%27f2%27&outFields=IDBUTUR%2CNRVEGUR%2CNRKAFLI%2CNAFN_LEIDAR%2CDB_MODIFY%2CTIMIKEYRSLA%2CAST1_LITUR%2CAST1_NAFN%2CAST1_SKILTI%2CAST2_SKILTI%2CAST2_NAFN%2CAST3_SKILTI%2CAST3_NAFN%2CMOKAD&returnGeometry=false&f=json',
];

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

describe.skipIf(desktop().skip !== '')('road weather card through the relay', () => {
  it('reaches "ready" with the station, its tiles and the road status', async () => {
    app = await openDesktopApp();
    await app.waitFor(`return document.querySelector('#vegagerdin-panel')?.getAttribute('data-status') === 'ready';`);
    const card = await app.execute<Record<string, unknown>>(`
      const root = document.querySelector('#vegagerdin-panel');
      const text = (selector) => root.querySelector(selector)?.textContent ?? null;
      return {
        station: text('.vegagerdin-station'),
        roadStatus: text('.vegagerdin-road-status-label'),
        safety: text('.vegagerdin-safety-label'),
        tiles: [...root.querySelectorAll('.vegagerdin-metric-value')].map((node) => node.textContent),
        sceneStatus: document.querySelector('#scene').getAttribute('data-vegagerdin-status'),
      };`);
    expect(card).toEqual({
      station: 'Vesturlandsvegur við Úlfarsá',
      roadStatus: 'Greiðfært',
      safety: 'Góðar aðstæður',
      tiles: ['4,1\u00a0°C', '2,8\u00a0°C', '6,2\u00a0m/s', '9,8\u00a0m/s', '—'],
      sceneStatus: 'ready',
    });

    const requests = (await fixture.requests()).filter((request) => [catalogPath, statusPath, feedPath].includes(request.path));
    expect(requests.map((request) => [request.path, request.headers['x-apollo-operation-name'] ?? null, request.headers.origin ?? null])).toEqual([
      [catalogPath, null, null],
      [feedPath, 'WeatherStations', null],
      [statusPath, null, null],
    ]);
    // The same query texts the browser path sends.
    expect(requests.map((request) => request.query)).toEqual(browserQueries);
    expect(requests.every((request) => request.headers.accept === 'application/json')).toBe(true);
    await app.screenshot('road-weather-ready');
  });
});
