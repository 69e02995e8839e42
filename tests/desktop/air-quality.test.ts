// The air-quality card in the desktop window: the window has no proxy paths (its
// "/api/" answers the start page) and no relay command for the Environment Agency, so
// the page asks the agency at its own address; the card shows the nearest station.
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

describe.skipIf(desktop().skip !== '')('air-quality card in the desktop window', () => {
  it("shows the Environment Agency's nearest station, asked at the agency's own address", async () => {
    app = await openDesktopApp();
    await app.waitFor(`return document.querySelector('#scene')?.getAttribute('data-air-quality-status') === 'ready';`);
    const view = await app.execute<Record<string, unknown>>(`
      const scene = document.querySelector('#scene');
      const text = (selector) => document.querySelector('#air-quality-panel ' + selector)?.textContent ?? null;
      return {
        provider: scene.getAttribute('data-air-quality-provider'),
        fallback: scene.getAttribute('data-air-quality-fallback'),
        primaryError: scene.getAttribute('data-air-quality-primary-error'),
        station: scene.getAttribute('data-air-quality-station-name'),
        primary: text('.air-quality-provider-primary'),
        detail: text('.air-quality-provider-detail'),
        aqi: text('.air-quality-aqi-value'),
        level: text('.air-quality-level'),
        metrics: [...document.querySelectorAll('#air-quality-panel .air-quality-metric strong')].map((metric) => metric.textContent),
      };`);
    // The fixture's nearest station that measures is Grensás: PM10 12,3, PM2.5 6,1 and NO2 18,4, no ozone reading.
    expect(view).toEqual({
      provider: 'ust-air-quality',
      fallback: 'false',
      primaryError: '',
      station: 'Grensás',
      primary: 'Umhverfis- og orkustofnun',
      detail: 'Næsta íslenska loftgæðastöð',
      aqi: '30',
      level: 'Sæmileg',
      metrics: ['6,1\u00a0µg/m³', '12,3\u00a0µg/m³', '18,4\u00a0µg/m³', '—'],
    });
    const requests = await fixture.requests();
    // Both of the agency's resources were asked from the application's origin; Open-Meteo was not needed.
    for (const path of ['/aq/a/getStations', '/aq/a/getLatest']) {
      expect(requests.find((request) => request.path === path)?.headers.origin).toBe('frerin://localhost');
    }
    expect(requests.some((request) => request.path === '/v1/air-quality')).toBe(false);
    const shown = await app.execute<{ hidden: boolean }>(`
      const card = document.getElementById('air-quality-panel');
      card.scrollIntoView();
      return { hidden: card.hidden };`);
    expect(shown.hidden).toBe(false);
    await app.screenshot('air-quality-desktop');
  });
});
