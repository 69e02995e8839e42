// The earthquake card in a browser page against the fixture services: a failing or
// unreadable answer shows the error state, never a quiet day, and nothing is thrown.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, uncaught, type OpenedApp } from './harness';
import { cardTexts, earthLines, quakesPath, waitForCard } from './hazard-card-view';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

describe('hazard cards', () => {
  it.each([
    ['a 503', { status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' }, 'IMO hazard request failed with HTTP 503.'],
    ['an HTML page sent with 200', { status: 200, headers: { 'content-type': 'text/html' }, body: '<!doctype html><title>Viðhald</title>' }, 'IMO hazard service returned HTML instead of JSON.'],
    ['an unrecognised 200', { status: 200, headers: { 'content-type': 'application/json' }, body: '{"message":"ok"}' }, 'IMO earthquake response contains no event list.'],
  ])('show the earthquake error state for %s, never a quiet day', async (_name, answer, message) => {
    await fixture.script({ path: quakesPath, ...answer });
    app = await openApp();
    await waitForCard(app.page, 'earth-panel', 'error');
    expect(await cardTexts(app.page, 'earth-panel', earthLines)).toEqual(['Veðurstofa Íslands svaraði ekki', message, '—', '—', 'Óþekkt staða', 'Reynt verður aftur við næstu uppfærslu.']);
    expect(await app.page.$eval('#scene', (element) => element.getAttribute('data-earthquakes-status'))).toBe('error');
    expect(uncaught(app)).toEqual([]);
  });
});
