// The hero and the weather cards against services that accept a request and never
// answer: no card may show a value nobody read, a green dot over nothing, or an
// uncaught error; every hung request ends after the page's one time-out (8 s) and the
// chain goes on as on any failure. The time-outs pass on the page's test clock.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bootThrough, fixture, openApp, screenshot, uncaught, type OpenedApp } from './harness';
import { forecastCard } from './forecast-card-view';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

// Longer than the page's time-out plus a chain behind it; only a real hang reaches these.
const afterTimeouts = 45_000;

const waitFor = (opened: OpenedApp, selector: string, timeout = 20_000) => opened.page.waitForSelector(selector, { state: 'attached', timeout });

/**
 * Moves the page's test clock a second at a time until `selector` is in the page: a
 * time-out's failure starts the next request of its chain with real time, so one big
 * step would jump over the next time-out's start.
 */
async function runClockUntil(opened: OpenedApp, selector: string): Promise<void> {
  for (let ran = 0; ran < afterTimeouts && !(await opened.page.$(selector)); ran += 1000) await opened.page.clock.runFor(1000);
  await waitFor(opened, selector, afterTimeouts);
}

describe('services that accept a request and never answer', () => {
  it('ends every hung request after the time-out: the hero reaches its labelled fixed weather, the cards their failures', async () => {
    await fixture.script({ path: '/', fail: 'hang' });
    await fixture.script({ path: '/v1/forecast', fail: 'hang' });
    await fixture.script({ path: '/weather/observations/aws/hour', status: 503, body: 'busy' });
    // Held before the boot: the hero's first request starts with the core, before it.
    app = await openApp({ viewport: { width: 1280, height: 900 }, waitForBoot: 'held' });
    // While the first reading loads, the hero says so and shows no start-up value.
    await waitFor(app, '#scene[data-provider-status="loading"]');
    const loading = await app.page.evaluate(() => ['#temperature-value', '#wind-value', '#humidity-value', '#weather-condition'].map((selector) => document.querySelector(selector)?.textContent));
    expect(loading).toEqual(['—', '—', '—', 'Sæki veður…']);
    await screenshot(app.page, 'honest-hero-loading');

    await bootThrough(app.page);
    await runClockUntil(app, '#scene[data-provider-status="ready"]');
    const hero = await app.page.evaluate(() => ({
      provider: document.getElementById('scene')!.getAttribute('data-provider-id'),
      mark: document.getElementById('hero-fallback')!.hidden,
      condition: document.getElementById('weather-condition')!.textContent,
    }));
    expect(hero).toEqual({ provider: 'mock', mark: false, condition: 'Léttskýjað' });

    await runClockUntil(app, '#forecast-panel[data-status="error"]');
    expect((await forecastCard(app)).detail).toBe('IMO forecast request timed out after 8 seconds. · Open-Meteo forecast request timed out after 8 seconds.');
    await runClockUntil(app, '#national-summary-panel[data-status="error"]');
    expect(await app.page.textContent('.national-summary-provider')).toBe('Ekki tókst að sækja landsyfirlit: Open-Meteo national summary request timed out after 8 seconds.');
    expect(uncaught(app)).toEqual([]);
  }, 90_000);
});
