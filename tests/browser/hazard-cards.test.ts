// The earthquake and volcano cards in a browser page against the fixture services:
// both fill in live mode and follow the language; a failing or unreadable answer
// shows the error state, never a quiet day; outside text shows as text.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { volcanoInitialDelayMs } from '../../web/src/hazards/volcanoes/volcano-provider';
import { fixture, openApp, screenshot, type OpenAppOptions, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const quakesPath = '/quakes/events';
const volcanoPath = '/epos/volcano/general-information/volcanoes-status';

/** A page on the test clock, moved past the volcano card's 3.5 s wait after live mode begins. */
async function openPastVolcanoWait(options: OpenAppOptions): Promise<OpenedApp> {
  const opened = await openApp({ ...options, clock: 'test' });
  await opened.page.clock.runFor(volcanoInitialDelayMs);
  return opened;
}

const waitForCard = (page: Page, id: string, status: string) => page.waitForSelector(`#${id}[data-status="${status}"]`, { state: 'attached' });

function cardTexts(page: Page, id: string, selectors: string[]) {
  return page.$eval(`#${id}`, (card, list) => list.map((selector) => card.querySelector(selector)?.textContent ?? null), selectors);
}

function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

const earthLines = ['.earth-provider-primary', '.earth-provider-detail', '.earthquake-count', '.earthquake-largest', '.earthquake-level', '.earthquake-region'];
const volcanoLines = ['.volcano-provider-primary', '.volcano-provider-detail', '.volcano-level', '.volcano-name', '.volcano-summary'];

describe('hazard cards', () => {
  it('fill in live mode from the fixture feeds and switch to English', async () => {
    app = await openPastVolcanoWait({ viewport: { width: 1280, height: 900 } });
    await waitForCard(app.page, 'earth-panel', 'ready');
    await waitForCard(app.page, 'volcano-panel', 'ready');
    // Nine readable quakes, two broken features (said, as they may be large); the fixture's largest is M3.1 at Grjótárvatn.
    expect(await cardTexts(app.page, 'earth-panel', earthLines)).toEqual(['Veðurstofa Íslands', 'IMO jarðskjálftagögn', '9', 'M3,1', 'Aukin virkni', 'Stærsti skjálftinn var við Grjótárvatn · Ólæsilegir skjálftar: 2']);
    const recent = await app.page.$$eval('#earth-panel .earthquake-recent li', (rows) => rows.map((row) => [...row.children].map((child) => child.textContent)));
    expect(recent).toHaveLength(5);
    expect(recent[0]![0]).toBe('M1,1');
    // The six-digit times are read: the newest event was 6 minutes before the request.
    const newest = await app.page.$eval('#earth-panel .earthquake-recent time', (time) => Date.parse(time.getAttribute('datetime')!));
    expect(Math.abs(Date.now() - 6 * 60_000 - newest)).toBeLessThan(60_000);
    expect(await cardTexts(app.page, 'volcano-panel', volcanoLines)).toEqual(['Veðurstofa Íslands', 'EPOS · eldstöðvastaða', 'Appelsínugult stig', 'Reykjanes', 'Töluvert aukin virkni']);
    const active = await app.page.$$eval('#volcano-panel .volcano-active li', (rows) => rows.map((row) => [row.getAttribute('data-level'), row.querySelector('strong')?.textContent]));
    expect(active).toEqual([
      ['orange', 'Reykjanes'],
      ['yellow', 'Askja'],
      ['yellow', 'Grímsvötn'],
    ]);
    const scene = await app.page.$eval('#scene', (element) => ['data-earthquakes-status', 'data-earthquakes-count', 'data-earthquakes-level', 'data-volcano-status', 'data-volcano-level'].map((name) => element.getAttribute(name)));
    expect(scene).toEqual(['ready', '9', 'caution', 'ready', 'orange']);
    const quakeRequest = (await fixture.requests()).find((request) => request.path === quakesPath);
    expect(quakeRequest?.headers['x-vi-api-version']).toBe('2026-07-01');
    expect(new URLSearchParams(quakeRequest?.query).get('system')).toBe('seiscomp');
    await app.page.locator('#earth-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'hazards-ready');

    await app.page.click('.language-selector__button[data-language="en"]');
    expect(await cardTexts(app.page, 'earth-panel', ['.dashboard-module-content h2', '.earth-provider-detail', '.earthquake-largest', '.earthquake-level'])).toEqual(['🌍 Earthquakes', 'IMO earthquake data', 'M3.1', 'Increased activity']);
    expect(await cardTexts(app.page, 'volcano-panel', ['.dashboard-module-content h2', '.volcano-level', '.volcano-summary'])).toEqual(['🌋 Volcanic activity', 'Orange level', 'Considerably increased activity']);
    expect(uncaught(app)).toEqual([]);
  });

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

  it('show both error states when every hazard service fails, with nothing uncaught', async () => {
    await fixture.script({ path: quakesPath, fail: 'reset' });
    await fixture.script({ path: volcanoPath, status: 503, body: 'down' });
    app = await openPastVolcanoWait({ viewport: { width: 700, height: 900 } });
    await waitForCard(app.page, 'earth-panel', 'error');
    await waitForCard(app.page, 'volcano-panel', 'error');
    expect(await cardTexts(app.page, 'volcano-panel', volcanoLines)).toEqual(['Veðurstofa Íslands svaraði ekki', 'IMO hazard request failed with HTTP 503.', 'Óþekkt', '—', 'Reynt verður aftur við næstu uppfærslu.']);
    // The border eases to its error colour; a slow page may still be on the way.
    await expect.poll(() => app!.page.$eval('#volcano-panel', (card) => getComputedStyle(card).borderTopColor)).toBe('rgba(255, 126, 109, 0.3)');
    expect(uncaught(app)).toEqual([]);
    await app.page.locator('#earth-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'hazards-error-700');
  });

  it('show a region and a name holding markup literally, creating no element', async () => {
    const markup = '<img src=x onerror="document.body.dataset.hit=1">';
    const now = new Date(Date.now() - 60_000).toISOString();
    await fixture.script({ path: quakesPath, headers: { 'content-type': 'application/json' }, body: JSON.stringify({ type: 'FeatureCollection', features: [{ properties: { time: now, magnitude: 2.2, region: markup } }] }) });
    await fixture.script({ path: volcanoPath, headers: { 'content-type': 'application/json' }, body: JSON.stringify([{ volcano_name: markup, status: 'RED', description: '<b>Gos</b>' }]) });
    app = await openPastVolcanoWait({ viewport: { width: 700, height: 900 } });
    await waitForCard(app.page, 'earth-panel', 'ready');
    await waitForCard(app.page, 'volcano-panel', 'ready');
    expect(await cardTexts(app.page, 'earth-panel', ['.earthquake-region', '.earthquake-recent span'])).toEqual([`Stærsti skjálftinn var við ${markup}`, markup]);
    expect(await cardTexts(app.page, 'volcano-panel', ['.volcano-name', '.volcano-summary'])).toEqual([markup, '<b>Gos</b>']);
    expect(await app.page.$$eval('#earth-panel img, #volcano-panel img, #volcano-panel b', (found) => found.length)).toBe(0);
    expect(await app.page.evaluate(() => document.body.dataset.hit ?? null)).toBeNull();
    await app.page.locator('#volcano-panel').scrollIntoViewIfNeeded();
    await screenshot(app.page, 'hazards-markup-700');
  });
});
