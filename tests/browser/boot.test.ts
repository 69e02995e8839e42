import { afterEach, describe, expect, it } from 'vitest';
import { openApp, type OpenedApp } from './harness';

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

describe('page start-up', () => {
  it('reaches "ready" with #scene no longer busy, as a tester build', async () => {
    app = await openApp({ waitForBoot: 'none' });
    await app.page.waitForSelector('#scene[data-boot-state="ready"]', { timeout: 15_000 });
    const scene = await app.page.$eval('#scene', (element) => ({
      busy: element.getAttribute('aria-busy'),
      profile: element.getAttribute('data-runtime-profile'),
      tester: element.getAttribute('data-tester-build'),
    }));
    expect(scene).toEqual({ busy: 'false', profile: 'tester', tester: 'true' });
    expect(app.errors).toEqual([]);
  });

});
