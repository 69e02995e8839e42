// The desktop window under the page's Content-Security-Policy: an injected inline script,
// handler or eval does not run, while every card still loads. (The page coming back after
// its web process ends is a window test of the host: the driver drops its session then.)
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { injectionAttempts, injectionOutcome } from '../support/injection-attempts';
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
    await app.execute(injectionAttempts);
    // Each refusal is reported by an event of its own: the script, the handler and the timer.
    await app.waitFor('return window.__frerinViolations.length >= 3;');
    const seen = await app.execute<Record<string, unknown>>(`return ${injectionOutcome};`);
    const policy = await app.execute<string | null>(`return document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? null;`);
    expect(seen).toMatchObject({ script: false, handler: false, eval: false });
    // The window's policy: the services the page calls itself, here on whichever loopback port
    // the program names when the page starts (the fixture services' port of this run).
    expect(policy).toBe(`script-src 'self'; connect-src 'self' http://127.0.0.1:*; frame-src 'none'; object-src 'none'`);
  });
});
