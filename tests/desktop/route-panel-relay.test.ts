// The fixed-route panel in the desktop window: its 51 road-status lookups go out
// through the relay command at once (how fast is the relay bench's question).
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

const statusPath = '/arcgis/rest/services/data/faerd/FeatureServer/15/query';

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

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

  it('sends the lookups at once: all 51 reach the services while none has been answered', async () => {
    // Every lookup hangs, so one sent only after another's answer would never come.
    await fixture.script({ path: statusPath, fail: 'hang' });
    app = await openDesktopApp('developer=1&route=1');
    const lookups = await fixture.waitForRequests((request) => request.path === statusPath, 51);
    expect(lookups).toHaveLength(51);
  });
});
