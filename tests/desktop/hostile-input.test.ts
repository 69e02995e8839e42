// The desktop window under the page's Content-Security-Policy: an injected inline script,
// handler or eval does not run, while every card still loads. (The page coming back after
// its web process ends is a window test of the host: the driver drops its session then.)
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const cards = ['forecast-panel', 'national-summary-panel', 'vegagerdin-panel', 'aurora-panel', 'air-quality-panel', 'warnings-panel', 'earth-panel', 'volcano-panel'];
const cardsSettled = `return ${JSON.stringify(cards)}.every((id) => ['ready', 'error'].includes(document.getElementById(id)?.getAttribute('data-status')));`;

function cardStates(session: DesktopSession): Promise<Record<string, string | null>> {
  return session.execute(`return Object.fromEntries(arguments[0].map((id) => [id, document.getElementById(id)?.getAttribute('data-status') ?? null]));`, cards);
}

describe.skipIf(desktop().skip !== '')('hostile input in the desktop window', () => {
  it('runs no injected inline script or eval and still loads every card', async () => {
    app = await openDesktopApp();
    await app.waitFor(cardsSettled, 30_000);
    expect(Object.values(await cardStates(app)).every((state) => state === 'ready')).toBe(true);
    const seen = await app.executeAsync<Record<string, unknown>>(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener('securitypolicyviolation', (event) => violations.push(event.effectiveDirective));
      const script = document.createElement('script');
      script.textContent = 'window.__frerinInjected = true;';
      document.head.append(script);
      const handler = document.createElement('img');
      handler.setAttribute('onerror', 'window.__frerinHandler = true;');
      handler.src = 'data:,not-an-image';
      document.body.append(handler);
      // A timer given text is eval by another name.
      setTimeout('window.__frerinEval = true;', 0);
      const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? null;
      // Each refusal is reported by an event of its own: the script, the handler and eval.
      const report = () => {
        if (violations.length < 3) return requestAnimationFrame(report);
        done({ injected: window.__frerinInjected === true, handler: window.__frerinHandler === true, evalRan: window.__frerinEval === true, violations, policy });
      };
      report();
    `);
    expect(seen).toMatchObject({ injected: false, handler: false, evalRan: false });
    // The window's policy: the services the page calls itself, here all on the fixture origin.
    expect(seen.policy).toBe(`script-src 'self'; connect-src 'self' ${desktop().fixtureOrigin}; frame-src 'none'; object-src 'none'`);
  });
});
