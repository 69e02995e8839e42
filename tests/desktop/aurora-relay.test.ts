// The aurora card in the program's window: its three resources go through the relay
// command `fetch_aurora_json` to the fixture services, and the card shows them live.
import { describe, expect, it } from 'vitest';
import { desktop, fixture, shareProgram } from './webdriver';

const kpPath = '/products/noaa-planetary-k-index.json';
const forecastPath = '/products/noaa-planetary-k-index-forecast.json';
const weatherQuery =
  'latitude=64.1466&longitude=-21.9426&current=cloud_cover%2Cis_day&hourly=cloud_cover%2Cis_day&daily=sunrise%2Csunset&timezone=auto&forecast_days=2';

const program = shareProgram();

describe.skipIf(desktop().skip !== '')('aurora card through the relay', () => {
  it('loads K index, forecast and weather through the relay and shows them live', async () => {
    const session = await program();
    await session.waitFor(`return document.querySelector('#scene')?.getAttribute('data-aurora-status') === 'ready';`);
    const shown = await session.execute<Record<string, string | number | null>>(`
      const scene = document.querySelector('#scene');
      const root = document.querySelector('#aurora-panel');
      return {
        transport: scene.getAttribute('data-aurora-transport'),
        fallback: scene.getAttribute('data-aurora-fallback'),
        lastError: scene.getAttribute('data-aurora-last-error'),
        sceneScore: scene.getAttribute('data-aurora-score'),
        score: root.getAttribute('data-score'),
        primary: root.querySelector('.aurora-provider-primary').textContent,
        points: root.querySelectorAll('.aurora-timeline-point').length,
      };`);
    expect(shown).toMatchObject({ transport: 'native', fallback: 'false', lastError: 'none', primary: 'NOAA + Open-Meteo', points: 8 });
    expect(shown.sceneScore).toBe(shown.score);

    // The relay's own requests: no page origin, the command's Accept.
    const requests = (await fixture.requests()).filter(
      (request) => request.path === kpPath || request.path === forecastPath || (request.path === '/v1/forecast' && request.query === weatherQuery),
    );
    expect(requests.map((request) => request.path).sort()).toEqual(['/v1/forecast', forecastPath, kpPath].sort());
    for (const request of requests) {
      expect(request.headers.accept).toBe('application/json');
      expect(request.headers.origin).toBeUndefined();
    }
    await session.execute(`document.querySelector('#aurora-panel').scrollIntoView({ block: 'start', behavior: 'instant' });`);
    await session.paintedFrames();
    await session.screenshot('aurora-card-relay');
  });
});
