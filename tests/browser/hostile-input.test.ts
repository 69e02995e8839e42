// The browser page under its Content-Security-Policy: the page server's header narrows
// connections to the proxy paths and the services the page calls itself, an injected
// inline script, handler, eval, frame or foreign connection is refused, and every card
// still loads.
import { afterEach, describe, expect, it } from 'vitest';
import { contentSecurityPolicy } from '../../tools/content-security-policy.mjs';
import { resolveServiceAddresses } from '../../tools/page-server/proxy-table.mjs';
import { injectionAttempts, injectionOutcome } from '../support/injection-attempts';
import { fixture, fixtureOrigin, openApp, pageOrigin, screenshot, uncaught, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const cards = ['forecast-panel', 'national-summary-panel', 'vegagerdin-panel', 'aurora-panel', 'air-quality-panel', 'warnings-panel', 'earth-panel', 'volcano-panel'];

describe('content security policy', () => {
  it('is sent with the page and allows the proxy paths and the services the page calls itself', async () => {
    const answer = await fetch(`${pageOrigin()}/`);
    const expected = contentSecurityPolicy(resolveServiceAddresses({}, fixtureOrigin()), 'browser');
    expect(answer.headers.get('content-security-policy')).toBe(expected);
    expect(expected).toBe(`script-src 'self'; connect-src 'self' ${fixtureOrigin()}; frame-src 'none'; object-src 'none'`);
    // The build's own policy for the window is in the page too; the header narrows it.
    expect(await answer.text()).toMatch(/<head>\s*<meta http-equiv="Content-Security-Policy" content="script-src 'self'; connect-src 'self' [^"]+; frame-src 'none'; object-src 'none'" \/>/);
  });

  it('refuses injected scripts, frames and foreign connections while every card loads', async () => {
    app = await openApp({ viewport: { width: 1280, height: 900 } });
    for (const id of cards) await app.page.waitForSelector(`#${id}[data-status="ready"]`, { state: 'attached' });
    await app.page.evaluate(injectionAttempts);
    const foreign = await app.page.evaluate(async () => {
      const frame = document.createElement('iframe');
      frame.src = `${location.origin}/`;
      document.body.append(frame);
      // Port 9 (discard) on the loopback: an origin the page never calls.
      return fetch('http://127.0.0.1:9/').then(
        () => 'answered',
        () => 'refused',
      );
    });
    // Every refusal is reported by an event of its own: three attempts, the frame and the connection.
    await app.page.waitForFunction(() => (window as unknown as { __frerinViolations: string[] }).__frerinViolations.length >= 5);
    const outcome = await app.page.evaluate<{ violations: string[] }>(injectionOutcome);
    const seen = { ...outcome, foreign, violations: [...new Set(outcome.violations)].sort() };
    expect(seen).toEqual({
      script: false,
      handler: false,
      eval: false,
      foreign: 'refused',
      violations: ['connect-src', 'frame-src', 'script-src', 'script-src-attr', 'script-src-elem'],
    });
    // The page's own module ran to the end, with no refusal of its own doing.
    expect(await app.page.$eval('#scene', (scene) => scene.getAttribute('data-boot-state'))).toBe('ready');
    expect(uncaught(app).filter((message) => !/Content Security Policy|Refused to/.test(message))).toEqual([]);
    await screenshot(app.page, 'hostile-input-csp');
  });
});
