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

  it('ends the graphics wait at once under reduced motion', async () => {
    app = await openApp({ reducedMotion: 'reduce', waitForBoot: 'none' });
    const elapsed = await app.page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          const scene = document.querySelector('#scene')!;
          const began = performance.now();
          const check = () => {
            const state = scene.getAttribute('data-boot-state');
            if (state === 'starting-ui' || state === 'ready') resolve(performance.now() - began);
            else requestAnimationFrame(check);
          };
          check();
        }),
    );
    expect(elapsed).toBeLessThan(2500);
  });
});
