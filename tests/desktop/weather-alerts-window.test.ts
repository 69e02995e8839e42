// The national warning card in the program's window: the page asks the IMO API for
// the CAP list itself (no relay command), from the application's own origin, so
// the custom header's preflight must pass; a failing list shows "unknown".
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { capPath, sampleAlerts } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

beforeEach(async () => {
  if (desktop().skip === '') await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

async function shown(session: DesktopSession) {
  await session.waitFor(`return document.querySelector('#scene')?.getAttribute('data-weather-alerts-status') === 'ready';`);
  return session.execute<Record<string, string | null>>(`
    const root = document.querySelector('#warnings-panel');
    return {
      level: root.getAttribute('data-level'),
      fallback: root.getAttribute('data-fallback'),
      pill: root.querySelector('.weather-alert-level').textContent,
      title: root.querySelector('.weather-alert-title').textContent,
      primary: root.querySelector('.weather-alert-provider-primary').textContent,
    };`);
}

async function shoot(session: DesktopSession, name: string): Promise<void> {
  await session.execute(`document.querySelector('#warnings-panel').scrollIntoView({ block: 'start', behavior: 'instant' });`);
  // The driver's shot shows the scrolled view only once it has been painted.
  await session.paintedFrames();
  await session.screenshot(name);
}

describe.skipIf(desktop().skip !== '')('weather warnings in the desktop window', () => {
  it('fetches the list from the page through its preflight and shows the orange card', async () => {
    await fixture.script({ path: capPath, headers: { 'content-type': 'application/json' }, body: JSON.stringify(sampleAlerts(new Date())) });
    app = await openDesktopApp();
    expect(await shown(app)).toEqual({ level: 'orange', fallback: 'false', pill: 'Appelsínugul viðvörun', title: '3 virkar veðurviðvaranir á Íslandi', primary: 'Veðurstofa Íslands' });
    const gets = (await fixture.requests()).filter((request) => request.path === capPath);
    expect(gets).toHaveLength(1);
    expect(gets[0]!.headers['x-vi-api-version']).toBe('2026-04-14');
    expect(gets[0]!.headers.accept).toBe('application/json');
    expect(gets[0]!.headers.origin).toBe('frerin://localhost');
    await shoot(app, 'weather-alerts-window-orange');
  });

  it('shows the unavailable fallback when the list cannot be fetched', async () => {
    await fixture.script({ path: capPath, fail: 'reset' });
    app = await openDesktopApp();
    expect(await shown(app)).toEqual({ level: 'unknown', fallback: 'true', pill: 'Óþekkt staða', title: 'Veðurviðvaranir ekki tiltækar', primary: 'Varagögn' });
    await shoot(app, 'weather-alerts-window-unavailable');
  });
});
