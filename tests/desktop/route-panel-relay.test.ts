// The fixed-route panel in the desktop window: its 51 road-status lookups go out
// through the relay command at once, and with every fixture answer delayed the
// panel is ready in about one request's time, not 51 of them.
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { artifactsDir, desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

const statusPath = '/arcgis/rest/services/data/faerd/FeatureServer/15/query';
const delayMs = 200;

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

/** Milliseconds from the document's parse to the panel's "ready", read in the page. */
async function timeToReady(session: DesktopSession): Promise<number> {
  return session.executeAsync<number>(`
    const done = arguments[arguments.length - 1];
    const start = performance.getEntriesByType('navigation')[0].domContentLoadedEventStart;
    const watch = (panel) => {
      if (panel.getAttribute('data-route-state') === 'ready') return done(-1);
      new MutationObserver(() => { if (panel.getAttribute('data-route-state') === 'ready') done(performance.now() - start); })
        .observe(panel, { attributes: true, attributeFilter: ['data-route-state'] });
    };
    const panel = document.querySelector('#route-panel');
    if (panel) watch(panel);
    else {
      // The panel is not built yet: watch for it.
      const built = new MutationObserver(() => {
        const found = document.querySelector('#route-panel');
        if (!found) return;
        built.disconnect();
        watch(found);
      });
      built.observe(document.documentElement, { childList: true, subtree: true });
    }`);
}

describe.skipIf(desktop().skip !== '')('fixed route through the relay', () => {
  it('reaches "ready" through 51 relay commands sent at once', async () => {
    app = await openDesktopApp('developer=1&route=1');
    await app.waitFor(`return document.querySelector('#route-panel')?.getAttribute('data-route-state') === 'ready';`);
    const summary = await app.execute<string>(`return document.querySelector('.route-panel__assessment-summary').textContent;`);
    expect(summary).toBe('Vegur lokaður á Blönduós.');
    const lookups = (await fixture.requests()).filter((request) => request.path === statusPath);
    expect(lookups).toHaveLength(51);
    // The relay's own requests: no page origin, the JSON Accept.
    expect(lookups.every((request) => request.headers.origin === undefined && request.headers.accept === 'application/json')).toBe(true);
    await app.screenshot('route-panel-ready');
  });

  it('is ready in about one delayed answer: the relay runs the lookups in parallel', async () => {
    app = await openDesktopApp();
    await fixture.delay(delayMs);
    const navigatedAt = Date.now();
    const href = await app.execute<string>('return location.href;');
    const url = new URL(href);
    url.search = '?developer=1&route=1';
    await app.navigate(url.href);
    const elapsed = await timeToReady(app);
    expect(elapsed).toBeGreaterThan(0);
    const ratio = elapsed / delayMs;
    // How far apart the 51 lookups reached the services: near 0 when they all go out at once.
    const arrivals = (await fixture.requests()).filter((request) => request.path === statusPath && Date.parse(request.at) >= navigatedAt).map((request) => Date.parse(request.at));
    expect(arrivals).toHaveLength(51);
    const spreadMs = Math.max(...arrivals) - Math.min(...arrivals);
    mkdirSync(artifactsDir, { recursive: true });
    const result = { delayMs, timeToReadyMs: Math.round(elapsed), ratio: Number(ratio.toFixed(2)), lookupArrivalSpreadMs: spreadMs };
    writeFileSync(resolve(artifactsDir, 'route-panel-bench.json'), `${JSON.stringify(result)}\n`);
    console.log(`route panel: ready ${result.timeToReadyMs} ms after parse with ${delayMs} ms per answer, ratio ${ratio.toFixed(2)}; 51 lookups arrived within ${spreadMs} ms`);
    expect(spreadMs).toBeLessThan(delayMs);
    // One after another the 51 lookups alone would take more than 50 answers' time.
    expect(ratio).toBeLessThan(10);
  });
});
