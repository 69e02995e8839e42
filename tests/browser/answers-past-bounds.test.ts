// Answers past the page's bounds. A small compressed body that unpacks to hundreds of
// megabytes, through the page server's proxy (which unpacks) or straight to the page
// (the browser unpacks): the page stops reading at its body limit (counted by the page's
// own stream reads, not by how long anything takes) and the card says what failed. A
// proxy path that never answers fails after the page's one request time-out.
import { gzipSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { bootOnHeldClock, fixture, openApp, uncaught, type FixtureScript, type OpenedApp } from './harness';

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

/** The page's body limit: the bytes one answer may unpack to. */
const bodyLimitBytes = 4 * 1024 * 1024;

// Counts, for every answer the page fetches, the bytes its scripts take out of the body
// stream, and whether they read the body whole (text, json and the like) instead.
const bodyReadLog = `
  window.__bodyReads = [];
  const tags = new WeakMap();
  const tag = (from, to) => {
    const record = tags.get(from);
    if (record && to) tags.set(to, record);
    return to;
  };
  const realFetch = window.fetch;
  window.fetch = async function (...args) {
    const response = await realFetch.apply(this, args);
    const record = { url: response.url, bytes: 0, whole: false };
    window.__bodyReads.push(record);
    tags.set(response, record);
    if (response.body) tags.set(response.body, record);
    return response;
  };
  const clone = Response.prototype.clone;
  Response.prototype.clone = function () {
    const copy = clone.call(this);
    tag(this, copy);
    if (copy.body) tag(this, copy.body);
    return copy;
  };
  const getReader = ReadableStream.prototype.getReader;
  ReadableStream.prototype.getReader = function (...args) {
    return tag(this, getReader.apply(this, args));
  };
  const read = ReadableStreamDefaultReader.prototype.read;
  ReadableStreamDefaultReader.prototype.read = async function (...args) {
    const result = await read.apply(this, args);
    const record = tags.get(this);
    if (record && result.value) record.bytes += result.value.byteLength;
    return result;
  };
  for (const name of ['text', 'json', 'arrayBuffer', 'blob', 'bytes', 'formData']) {
    const whole = Response.prototype[name];
    if (typeof whole !== 'function') continue;
    Response.prototype[name] = function (...args) {
      const record = tags.get(this);
      if (record) record.whole = true;
      return whole.apply(this, args);
    };
  }
`;

/** What the page took out of each answer from `path`. */
const bodyReads = (page: Page, path: string) =>
  page.evaluate((wanted) => (window as unknown as { __bodyReads: Array<{ url: string; bytes: number; whole: boolean }> }).__bodyReads.filter((read) => new URL(read.url).pathname === wanted), path);

const sceneAttribute = (page: Page, name: string) => page.$eval('#scene', (scene, attribute) => scene.getAttribute(attribute), name);

describe('an answer that unpacks past the body limit', () => {
  it.each([
    {
      name: 'earthquakes through the proxy path',
      scripts: [{ path: '/quakes/events', ...bomb }],
      asked: '/api/imo-quakes/events',
      shown: async (page: Page) => {
        await page.waitForSelector('#earth-panel[data-status="error"]', { state: 'attached' });
        return page.textContent('#earth-panel .earth-provider-detail');
      },
      says: 'IMO hazard response is larger than the 4 MiB limit.',
    },
    {
      name: "the Environment Agency's readings through the proxy path",
      scripts: [{ path: '/aq/a/getLatest', ...bomb }],
      asked: '/api/ust/aq/a/getLatest',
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
      asked: '/v1/air-quality',
      shown: async (page: Page) => {
        await page.waitForSelector('#scene[data-air-quality-status="ready"]', { state: 'attached' });
        return `${await sceneAttribute(page, 'data-air-quality-provider')} · ${await page.textContent('#air-quality-panel .air-quality-aqi-value')}`;
      },
      says: 'air-quality-deterministic · —',
    },
  ])('$name: the card says what failed and the page stops reading at its limit', async ({ scripts, asked, shown, says }) => {
    for (const script of scripts) await fixture.script(script);
    // The page's clock held, moved only by what the boot needs, lets no time-out fire: a loaded
    // machine takes seconds to unpack the body, and the answer, not the clock, is tested.
    app = await openApp({ waitForBoot: 'held', initScripts: [bodyReadLog] });
    await bootOnHeldClock(app.page);
    expect(await shown(app.page)).toBe(says);
    // The page asked for the answer, never read it whole and stopped a stream chunk or two
    // past its limit (a chunk is what the browser holds at the time, megabytes on a slow
    // page), far short of the whole.
    const reads = await bodyReads(app.page, asked);
    expect(reads.length).toBeGreaterThan(0);
    for (const read of reads) expect({ ...read, nearLimit: read.bytes <= 3 * bodyLimitBytes }).toMatchObject({ whole: false, nearLimit: true });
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
