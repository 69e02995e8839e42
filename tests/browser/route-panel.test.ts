// The fixed Reykjavík → Akureyri route panel in a browser page against the fixture
// services: nine checkpoint weathers and 51 road-status requests, one verdict.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fixture, openApp, screenshot, type OpenedApp } from './harness';

const statusPath = '/arcgis/rest/services/data/faerd/FeatureServer/15/query';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

function waitForRoute(page: Page, state: string) {
  return page.waitForSelector(`#route-panel[data-route-state="${state}"]`);
}

async function panelTexts(page: Page) {
  return page.$eval('#route-panel', (root) => ({
    title: root.querySelector('.route-panel__assessment-title')?.textContent ?? null,
    summary: root.querySelector('.route-panel__assessment-summary')?.textContent ?? null,
    level: root.querySelector('.route-panel__assessment')?.getAttribute('data-route-assessment-level') ?? null,
    roads: [...root.querySelectorAll('[data-route-road-status]')].map((node) => node.textContent),
    weather: [...root.querySelectorAll('[data-route-weather-status]')].map((node) => node.textContent),
    text: root.textContent ?? '',
  }));
}

function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

describe('fixed route panel', () => {
  it('rates the route from 51 section lookups: closed at Blönduós', async () => {
    app = await openApp({ query: 'developer=1&route=1' });
    await waitForRoute(app.page, 'ready');
    const texts = await panelTexts(app.page);
    expect(texts).toMatchObject({ title: '🔴 Erfið skilyrði', summary: 'Vegur lokaður á Blönduós.', level: 'difficult' });
    expect(texts.roads).toEqual(['Færð: Greiðfært', 'Færð: Greiðfært', 'Færð: Greiðfært', 'Færð: Greiðfært', 'Færð: Greiðfært', 'Færð: Lokað', 'Færð: Greiðfært', 'Færð: Greiðfært']);
    expect(texts.weather.every((text) => /^Veður · .+: -?\d+\u00a0°C · \d+,\d\u00a0m\/s$/.test(text ?? ''))).toBe(true);
    const sections = (await fixture.requests()).filter((request) => request.path === statusPath).map((request) => /NRKAFLI%3D%27([a-z0-9]+)%27/.exec(request.query)?.[1]);
    expect(sections).toHaveLength(51);
    expect(new Set(sections).size).toBe(51);
    expect(uncaught(app)).toEqual([]);
    await app.page.evaluate(() => document.querySelector('#route-panel')?.scrollTo(0, 0));
    await screenshot(app.page, 'route-panel-wide');
    await app.page.setViewportSize({ width: 720, height: 900 });
    await screenshot(app.page, 'route-panel-720');
  });

  it('shows no weather, and no fixed snapshot, when the weather services fail', async () => {
    await fixture.script({ path: '/', status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    app = await openApp({ query: 'developer=1&route=1' });
    await waitForRoute(app.page, 'ready');
    const texts = await panelTexts(app.page);
    expect(texts.weather).toEqual([
      'Veður · Kjalarnes: ekki tiltækt',
      'Veður · Hafnarfjall: ekki tiltækt',
      'Veður · Borgarnes: ekki tiltækt',
      'Veður · Bifröst: ekki tiltækt',
      'Veður · Holtavörðuheiði: ekki tiltækt',
      'Veður · Blönduós: ekki tiltækt',
      'Veður · Öxnadalsheiði: ekki tiltækt',
      'Veður · Akureyri: ekki tiltækt',
    ]);
    expect(texts.text).not.toMatch(/4[,.]2 m\/s/);
    // The road status still decides.
    expect(texts.summary).toBe('Vegur lokaður á Blönduós.');
  });

  it('is "ready" without a verdict when every service fails, and throws nothing', async () => {
    await fixture.script({ path: '/', fail: 'reset' });
    await fixture.script({ path: '/v1/forecast', fail: 'reset' });
    await fixture.script({ path: statusPath, fail: 'reset' });
    app = await openApp({ query: 'developer=1&route=1' });
    await waitForRoute(app.page, 'ready');
    const texts = await panelTexts(app.page);
    expect(texts).toMatchObject({ level: 'unknown', title: 'Mat á leið', summary: 'Mat ekki tiltækt' });
    expect(texts.roads.every((text) => text === 'Færð: villa')).toBe(true);
    expect(uncaught(app)).toEqual([]);
  });

  it('stays hidden and asks for no road status without route=1', async () => {
    app = await openApp({ query: 'developer=1' });
    expect(await app.page.$eval('#route-panel', (root) => [(root as HTMLElement).hidden, root.getAttribute('data-route-state')])).toEqual([true, 'idle']);
    await app.requestsSettled();
    expect((await fixture.requests()).filter((request) => request.path === statusPath)).toEqual([]);
  });
});
