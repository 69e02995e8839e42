import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { twentyFramesPerSecond } from './frame-clocks';
import { motionProbeWindowMs } from '../../web/src/scene/frame-rate-probe';
import { openApp, screenshot, type OpenedApp } from './harness';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference' } as const;

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

/** Notes when #scene's boot state and graphics profile change, on the page's clock. */
const sceneAttributeLog = `
  window.__sceneLog = [];
  document.addEventListener('DOMContentLoaded', () => {
    const scene = document.getElementById('scene');
    new MutationObserver((records) => {
      for (const record of records) {
        window.__sceneLog.push({ name: record.attributeName, value: scene.getAttribute(record.attributeName), at: performance.now() });
      }
    }).observe(scene, { attributes: true, attributeFilter: ['data-boot-state', 'data-graphics-profile'] });
  }, { capture: true });
`;

/** Counts animation frame requests, whoever makes them. */
const frameRequestCount = `
  (() => {
    const request = window.requestAnimationFrame.bind(window);
    window.__frameRequests = 0;
    window.requestAnimationFrame = (callback) => {
      window.__frameRequests += 1;
      return request(callback);
    };
  })();
`;

interface SceneLogEntry {
  name: string;
  value: string | null;
  at: number;
}

const masterAttribute = (page: Page, name: string) => page.getAttribute('#scene > .master-scene', name);

/** The artwork's painted box and whether it has loaded. */
async function artworkCoverage(page: Page) {
  return page.$eval('#scene > .master-scene > .master-scene-artwork', (element) => {
    const image = element as HTMLImageElement;
    const box = image.getBoundingClientRect();
    return {
      loaded: image.complete && image.naturalWidth > 0,
      naturalWidth: image.naturalWidth,
      naturalHeight: image.naturalHeight,
      left: box.left,
      top: box.top,
      right: box.right,
      bottom: box.bottom,
      windowWidth: window.innerWidth,
      windowHeight: window.innerHeight,
      objectFit: getComputedStyle(image).objectFit,
    };
  });
}

function expectCovered(coverage: Awaited<ReturnType<typeof artworkCoverage>>): void {
  expect(coverage.loaded).toBe(true);
  expect(coverage.objectFit).toBe('cover');
  expect(coverage.left).toBeLessThanOrEqual(0);
  expect(coverage.top).toBeLessThanOrEqual(0);
  expect(coverage.right).toBeGreaterThanOrEqual(coverage.windowWidth);
  expect(coverage.bottom).toBeGreaterThanOrEqual(coverage.windowHeight);
}

describe('master scene', () => {
  it.each([
    [1920, 1080, 'wide'],
    [800, 600, 'standard'],
    [430, 900, 'compact'],
  ] as const)('fills a %i×%i window with the horizon as the first child of #scene (%s)', async (width, height, profile) => {
    app = await openApp({ ...animated, viewport: { width, height } });
    const { page } = app;
    expect(await page.$eval('#scene', (scene) => scene.firstElementChild?.className)).toBe('master-scene');
    await page.waitForFunction(() => document.querySelector<HTMLImageElement>('.master-scene-artwork')?.complete === true);
    const coverage = await artworkCoverage(page);
    expectCovered(coverage);
    expect([coverage.naturalWidth, coverage.naturalHeight]).toEqual([1536, 1024]);
    expect(await masterAttribute(page, 'data-viewport-profile')).toBe(profile);
    expect(await page.$eval('#scene > .master-scene', (element) => {
      const box = element.getBoundingClientRect();
      return [box.left, box.top, box.width, box.height];
    })).toEqual([0, 0, width, height]);
    // The silhouettes of the page shell give way to the artwork.
    expect(await page.$eval('#scene > .horizon', (element) => getComputedStyle(element).display)).toBe('none');
    await screenshot(page, `scene-master-${width}x${height}`);
    expect(app.errors).toEqual([]);
  });

  it('keeps the window\'s profile when #scene grows far taller than the window', async () => {
    app = await openApp({ ...animated, viewport: { width: 1920, height: 1080 } });
    const { page } = app;
    await page.$eval('#scene', (scene) => {
      (scene as HTMLElement).style.minHeight = '5000px';
    });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    expect(await page.$eval('#scene', (scene) => scene.getBoundingClientRect().height)).toBeGreaterThanOrEqual(5000);
    expect(await masterAttribute(page, 'data-viewport-profile')).toBe('wide');
    await page.mouse.wheel(0, 3000);
    await page.waitForFunction(() => window.scrollY > 1000);
    expectCovered(await artworkCoverage(page));
  });

  it('starts "standard" and measures its motion after 2.5 s', async () => {
    // The test clock stands still until the test runs it: 60 frames a second, whatever the machine.
    app = await openApp({ ...animated, waitForBoot: 'held' });
    const { page } = app;
    await page.waitForSelector('#scene > .master-scene');
    expect(await page.getAttribute('#scene', 'data-master-scene-ready')).toBe('true');
    const early = await page.getAttribute('#scene', 'data-graphics-profile');
    expect(early).toBe('standard');
    expect(await masterAttribute(page, 'data-motion-profile')).toBe('ambient');
    await page.clock.runFor(motionProbeWindowMs - 100);
    expect(await masterAttribute(page, 'data-measured-motion-fps')).toBeNull();
    await page.clock.runFor(200);
    const fps = (await masterAttribute(page, 'data-measured-motion-fps'))!;
    expect(fps).toMatch(/^\d+\.\d$/);
    expect(Number(fps)).toBeGreaterThanOrEqual(24);
    expect(await page.getAttribute('#scene', 'data-graphics-profile')).toBe('standard');
    expect(await masterAttribute(page, 'data-motion-profile')).toBe('ambient');
    const before = await page.$eval('#scene > .master-scene', (element) => (element as HTMLElement).style.getPropertyValue('--scene-shift-x'));
    await page.clock.runFor(800);
    const after = await page.$eval('#scene > .master-scene', (element) => (element as HTMLElement).style.getPropertyValue('--scene-shift-x'));
    expect(after).toMatch(/^-?\d+\.\d{3}%$/);
    expect(after).not.toBe(before);
  });

  it('under reduced motion is "legacy" at once and animates nothing inside the scene', async () => {
    app = await openApp({ reducedMotion: 'reduce', clock: 'test', initScripts: [sceneAttributeLog] });
    const { page } = app;
    const log = await page.evaluate(() => (window as unknown as { __sceneLog: SceneLogEntry[] }).__sceneLog);
    const profiles = log.filter((entry) => entry.name === 'data-graphics-profile').map((entry) => entry.value);
    expect(profiles.at(-1)).toBe('legacy');
    // Legacy came before the boot finished looking at the graphics.
    const legacyAt = log.find((entry) => entry.name === 'data-graphics-profile' && entry.value === 'legacy')!.at;
    const startingUiAt = log.find((entry) => entry.name === 'data-boot-state' && entry.value === 'starting-ui')!.at;
    expect(legacyAt).toBeLessThanOrEqual(startingUiAt);

    // Past the probe's window: still nothing measured, nothing moving.
    await page.clock.runFor(3000);
    expect(await masterAttribute(page, 'data-motion-profile')).toBe('static');
    expect(await masterAttribute(page, 'data-measured-motion-fps')).toBeNull();
    const running = await page.evaluate(() => {
      const master = document.querySelector('#scene > .master-scene')!;
      return document
        .getAnimations()
        .filter((animation) => animation.playState === 'running')
        .filter((animation) => {
          const target = (animation.effect as KeyframeEffect | null)?.target;
          return target instanceof Element && master.contains(target);
        }).length;
    });
    expect(running).toBe(0);
    const style = await page.$eval('#scene > .master-scene', (element) => [
      (element as HTMLElement).style.getPropertyValue('--scene-shift-x'),
      (element as HTMLElement).style.getPropertyValue('--scene-shift-y'),
    ]);
    expect(style).toEqual(['0%', '0%']);
    const coverage = await artworkCoverage(page);
    expectCovered(coverage);
    expect([coverage.left, coverage.top, coverage.right, coverage.bottom]).toEqual([0, 0, coverage.windowWidth, coverage.windowHeight]);
    await screenshot(page, 'scene-master-reduced-motion');
  });

  it('at 20 frames per second turns static and "legacy" after 2.5 s and ends the graphics wait', async () => {
    // 20 frames a second on the test clock, which moves only as the test runs it.
    app = await openApp({ ...animated, waitForBoot: 'held', initScripts: [twentyFramesPerSecond, sceneAttributeLog] });
    const { page } = app;
    await page.waitForSelector('#scene[data-boot-state="detecting-graphics"]', { state: 'attached' });
    await page.clock.runFor(motionProbeWindowMs + 500);
    expect(await page.getAttribute('#scene', 'data-graphics-profile')).toBe('legacy');
    await page.clock.resume();
    await page.waitForSelector('#scene[data-boot-state="ready"]', { state: 'attached' });
    const fps = Number(await masterAttribute(page, 'data-measured-motion-fps'));
    expect(fps).toBeGreaterThan(19);
    expect(fps).toBeLessThan(24);
    expect(await masterAttribute(page, 'data-motion-profile')).toBe('static');

    const log = await page.evaluate(() => (window as unknown as { __sceneLog: SceneLogEntry[] }).__sceneLog);
    const at = (name: string, value: string) => log.find((entry) => entry.name === name && entry.value === value)?.at ?? NaN;
    const detecting = at('data-boot-state', 'detecting-graphics');
    const legacy = at('data-graphics-profile', 'legacy');
    const startingUi = at('data-boot-state', 'starting-ui');
    expect(legacy - detecting).toBeGreaterThanOrEqual(2400);
    // The boot leaves its wait on the legacy switch, well before its 3200 ms limit.
    expect(startingUi - legacy).toBeGreaterThanOrEqual(0);
    expect(startingUi - legacy).toBeLessThan(500);

    // Still for good: the shift stays at rest.
    await page.clock.runFor(500);
    expect(await page.$eval('#scene > .master-scene', (element) => (element as HTMLElement).style.getPropertyValue('--scene-shift-x'))).toBe('0%');
  });

  it('in the still form reached by a low frame rate runs no style-sheet animation and asks for no frames', async () => {
    app = await openApp({ ...animated, waitForBoot: 'held', initScripts: [twentyFramesPerSecond, frameRequestCount] });
    const { page } = app;
    await page.waitForSelector('#scene[data-boot-state="detecting-graphics"]', { state: 'attached' });
    await page.clock.runFor(motionProbeWindowMs + 500);
    expect(await page.getAttribute('#scene', 'data-graphics-profile')).toBe('legacy');
    while ((await page.getAttribute('#scene', 'data-boot-state')) !== 'ready') await page.clock.runFor(250);
    expect(await page.getAttribute('#scene', 'data-camera-legacy-override')).toBe('active');
    const requests = () => page.evaluate(() => (window as unknown as { __frameRequests: number }).__frameRequests);
    const before = await requests();
    // Three seconds at 20 frames a second would be 60 requests from any running loop.
    await page.clock.runFor(3000);
    expect(await requests()).toBe(before);
    const running = await page.evaluate(
      () => document.getAnimations().filter((animation) => animation.playState === 'running' && !(animation instanceof CSSTransition)).length,
    );
    expect(running).toBe(0);
  });
});

