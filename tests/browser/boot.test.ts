import { afterEach, describe, expect, it } from 'vitest';
import { openApp, type OpenedApp } from './harness';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference' } as const;

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

describe('page start-up', () => {
  it('reaches "ready" with #scene no longer busy, as a tester build', async () => {
    app = await openApp(animated);
    expect(await app.page.getAttribute('#scene', 'data-boot-state')).toBe('ready');
    const scene = await app.page.$eval('#scene', (element) => ({
      busy: element.getAttribute('aria-busy'),
      profile: element.getAttribute('data-runtime-profile'),
      tester: element.getAttribute('data-tester-build'),
    }));
    expect(scene).toEqual({ busy: 'false', profile: 'tester', tester: 'true' });
    expect(app.errors).toEqual([]);
  });

  it('ends the graphics wait at once under reduced motion', async () => {
    // The test clock stands still: the wait ends without a frame or a millisecond passing.
    app = await openApp({ reducedMotion: 'reduce', waitForBoot: 'held' });
    await app.page.waitForSelector('#scene[data-boot-state="starting-ui"]', { state: 'attached' });
    expect(await app.page.getAttribute('#scene', 'data-graphics-profile')).toBe('legacy');
  });
});
