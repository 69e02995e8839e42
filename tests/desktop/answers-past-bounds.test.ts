// A small compressed answer that unpacks to 256 MiB, asked by the page in the desktop
// window at the service's own address (the web view unpacks it): the page stops reading
// at its body limit and the card says what failed.
import { gzipSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop, fixture, shareProgram, type FixtureScript } from './webdriver';

const program = shareProgram();

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await fixture.reset();
});

const bomb: Partial<FixtureScript> = {
  status: 200,
  headers: { 'content-type': 'application/json; charset=utf-8', 'content-encoding': 'gzip' },
  bodyBase64: gzipSync(Buffer.concat([Buffer.from('['), Buffer.alloc(256 * 1024 * 1024, 0x20)]), { level: 9 }).toString('base64'),
};

describe.skipIf(desktop().skip !== '')('an answer that unpacks past the body limit, in the desktop window', () => {
  it.each([
    {
      name: "the Environment Agency's readings",
      location: 'akureyri',
      scripts: [{ path: '/aq/a/getLatest', ...bomb }],
      read: `return document.querySelector('#scene').getAttribute('data-air-quality-primary-error');`,
      says: 'UST air quality response is larger than the 4 MiB limit.',
    },
    {
      name: 'Open-Meteo air quality, with the agency down',
      location: 'isafjordur',
      scripts: [{ path: '/aq/a/getStations', status: 503, headers: { 'content-type': 'text/plain' }, body: 'down' }, { path: '/v1/air-quality', ...bomb }],
      read: `return document.querySelector('#scene').getAttribute('data-air-quality-provider') + ' · ' + document.querySelector('#air-quality-panel .air-quality-aqi-value').textContent;`,
      says: 'air-quality-deterministic · —',
    },
  ])('$name: the card says what failed', async ({ location, scripts, read, says }) => {
    const app = await program();
    await app.waitFor(`return document.querySelector('#scene').getAttribute('data-air-quality-status') === 'ready';`);
    for (const script of scripts) await fixture.script(script);
    // A new place makes the card ask again, now of the scripted answers.
    await app.execute(`document.querySelector('#scene').setAttribute('data-requested-location-id', arguments[0]);`, location);
    await app.waitFor(`const scene = document.querySelector('#scene');
      return scene.getAttribute('data-air-quality-location-id') === ${JSON.stringify(location)} && scene.getAttribute('data-air-quality-status') === 'ready';`);
    expect(await app.execute<string>(read)).toBe(says);
  });
});
