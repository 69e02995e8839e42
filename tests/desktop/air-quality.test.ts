// The air-quality card in the desktop window: the Environment Agency's proxy paths
// have no relay command, so inside the shell they answer the start page and that
// step fails by itself; the card shows Open-Meteo's data, which the page asks itself.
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
  it('falls back to Open-Meteo with its line and the agency step\'s error recorded', async () => {
    app = await openDesktopApp();
    await app.waitFor(`return document.querySelector('#scene')?.getAttribute('data-air-quality-status') === 'ready';`);
    const view = await app.execute<Record<string, unknown>>(`
      const scene = document.querySelector('#scene');
      const text = (selector) => document.querySelector('#air-quality-panel ' + selector)?.textContent ?? null;
      return {
        provider: scene.getAttribute('data-air-quality-provider'),
        fallback: scene.getAttribute('data-air-quality-fallback'),
        primaryError: scene.getAttribute('data-air-quality-primary-error'),
        primary: text('.air-quality-provider-primary'),
        detail: text('.air-quality-provider-detail'),
        aqi: text('.air-quality-aqi-value'),
        metrics: [...document.querySelectorAll('#air-quality-panel .air-quality-metric strong')].map((metric) => metric.textContent),
      };`);
    expect(view).toMatchObject({
      provider: 'open-meteo-air-quality',
      fallback: 'true',
      primary: 'Open-Meteo · varaleið',
      detail: 'Íslenska loftgæðaveitan svaraði ekki',
      aqi: '18',
      metrics: ['4,1 µg/m³', '9,6 µg/m³', '6,3 µg/m³', '51,2 µg/m³'],
    });
    expect(String(view.primaryError)).not.toBe('');
    const requests = await fixture.requests();
    // The agency's paths never left the window; Open-Meteo was asked from the application's origin.
    expect(requests.some((request) => request.path.startsWith('/aq/'))).toBe(false);
    const openMeteo = requests.find((request) => request.path === '/v1/air-quality');
    expect(openMeteo?.headers.origin).toBe('frerin://localhost');
    const shown = await app.execute<{ hidden: boolean }>(`
      const card = document.getElementById('air-quality-panel');
      card.scrollIntoView();
      return { hidden: card.hidden };`);
    expect(shown.hidden).toBe(false);
    await app.screenshot('air-quality-desktop');
  });
});
