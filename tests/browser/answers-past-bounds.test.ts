// Answers past the page's bounds. A small compressed body that unpacks to hundreds of
// megabytes, through the page server's proxy (which unpacks) or straight to the page
// (the browser unpacks): the page stops reading at its body limit, the card says what
// failed, and the page's thread never stops for as long as a second (by the page's own
// long-task observer from the end of the boot on, not by the time the test takes). A proxy path that never answers
// fails after the page's one request time-out.
import { gzipSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, uncaught, type FixtureScript, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

// 256 MiB of blanks after "[" in about 250 kB of gzip.
const bomb: Partial<FixtureScript> = {
  status: 200,
  headers: { 'content-type': 'application/json; charset=utf-8', 'content-encoding': 'gzip' },
  bodyBase64: gzipSync(Buffer.concat([Buffer.from('['), Buffer.alloc(256 * 1024 * 1024, 0x20)]), { level: 9 }).toString('base64'),
};

// Long tasks from the end of the boot on: the boot's own tasks are no answer's doing
// (and grow with the machine's load), while the answer is read and refused after it.
const longTaskObserver = `
  window.__longTasks = [];
  window.__readyAt = Infinity;
  new MutationObserver(() => {
    if (document.querySelector('#scene')?.getAttribute('data-boot-state') === 'ready') window.__readyAt = Math.min(window.__readyAt, performance.now());
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-boot-state'] });
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push([entry.startTime, entry.duration]);
  }).observe({ type: 'longtask', buffered: true });
`;

const longestTaskAfterBoot = (page: Page) =>
  page.evaluate(() => {
    const { __longTasks: tasks, __readyAt: readyAt } = window as unknown as { __longTasks: Array<[number, number]>; __readyAt: number };
    return Math.max(0, ...tasks.filter(([start, duration]) => start + duration >= readyAt).map(([, duration]) => duration));
  });

const sceneAttribute = (page: Page, name: string) => page.$eval('#scene', (scene, attribute) => scene.getAttribute(attribute), name);

describe('an answer that unpacks past the body limit', () => {
  it.each([
    {
      name: 'earthquakes through the proxy path',
      scripts: [{ path: '/quakes/events', ...bomb }],
      shown: async (page: Page) => {
        await page.waitForSelector('#earth-panel[data-status="error"]', { state: 'attached' });
        return page.textContent('#earth-panel .earth-provider-detail');
      },
      says: 'IMO hazard response is larger than the 4 MiB limit.',
    },
    {
      name: "the Environment Agency's readings through the proxy path",
      scripts: [{ path: '/aq/a/getLatest', ...bomb }],
      shown: async (page: Page) => {
        await page.waitForSelector('#scene[data-air-quality-status="ready"]', { state: 'attached' });
        return sceneAttribute(page, 'data-air-quality-primary-error');
      },
      says: 'UST air quality response is larger than the 4 MiB limit.',
    },
    {
      // The browser unpacks this one itself; with the agency down the card falls to its snapshot.
      name: 'Open-Meteo air quality straight to the page',
      scripts: [{ path: '/aq/a/getStations', status: 503, headers: { 'content-type': 'text/plain' }, body: 'down' }, { path: '/v1/air-quality', ...bomb }],
      shown: async (page: Page) => {
        await page.waitForSelector('#scene[data-air-quality-status="ready"]', { state: 'attached' });
        return `${await sceneAttribute(page, 'data-air-quality-provider')} · ${await page.textContent('#air-quality-panel .air-quality-aqi-value')}`;
      },
      says: 'air-quality-deterministic · —',
    },
  ])('$name: the card says what failed and the page thread keeps running', async ({ scripts, shown, says }) => {
    for (const script of scripts) await fixture.script(script);
    app = await openApp({ initScripts: [longTaskObserver] });
    expect(await shown(app.page)).toBe(says);
    expect(await longestTaskAfterBoot(app.page)).toBeLessThan(1000);
    expect(uncaught(app)).toEqual([]);
  });
});

describe('a proxy path that never answers', () => {
  it.each([
    {
      name: 'the aurora K index',
      path: '/products/noaa-planetary-k-index.json',
      shown: async (page: Page) => {
        await page.waitForSelector('#scene[data-aurora-status="ready"]', { state: 'attached' });
        return sceneAttribute(page, 'data-aurora-last-error');
      },
      says: 'Aurora kp: NOAA SWPC request timed out after 8 seconds.',
    },
    {
      name: 'the road weather stations',
      path: '/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query',
      shown: async (page: Page) => {
        await page.waitForSelector('#vegagerdin-panel[data-status="error"]', { state: 'attached' });
        return page.textContent('#vegagerdin-panel .vegagerdin-status');
      },
      says: 'Ekki tókst að sækja Vegaveður: Vegagerdin request timed out after 8 seconds.',
    },
  ])('$name: the card fails after the page time-out', async ({ path, shown, says }) => {
    await fixture.script({ path, fail: 'hang' });
    app = await openApp({ clock: 'test' });
    await fixture.waitForRequests((request) => request.path === path);
    await app.page.clock.runFor(8000);
    expect(await shown(app.page)).toBe(says);
    expect(uncaught(app)).toEqual([]);
  });
});
