// What a screen reader is told and how texts hold together: the live region from
// the first paint, card moves said aloud, weekday names from the dictionaries in
// both languages, values kept on one line with their units, and the chosen
// language and units told apart under forced colours.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { capAlert, capPath } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { locationCatalogue } from '../../web/src/foundation/location-catalogue';
import { fixture, openApp, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

const region = (page: Page) =>
  page.evaluate(() => {
    const node = document.getElementById('live-announcer');
    return node ? { live: node.getAttribute('aria-live'), role: node.getAttribute('role'), text: node.textContent } : null;
  });

describe('the live region', () => {
  it('is in the page, empty, before any component starts', async () => {
    app = await openApp({ waitForBoot: 'none' });
    const { page } = app;
    await page.waitForSelector('#scene', { state: 'attached' });
    expect(await region(page)).toEqual({ live: 'polite', role: 'status', text: '' });
    await page.waitForSelector('#scene[data-boot-state="ready"]', { state: 'attached' });
    expect(await page.locator('#live-announcer').count()).toBe(1);
  });
});

describe('forced colours', () => {
  it('mark the pressed language and units apart from the others', async () => {
    app = await openApp({ query: 'provider=off' });
    const { page } = app;
    await page.emulateMedia({ forcedColors: 'active' });
    const looks = await page.$$eval('.language-selector__button', (buttons) =>
      buttons.map((button) => {
        const style = getComputedStyle(button);
        return { pressed: button.getAttribute('aria-pressed'), look: `${style.borderTopColor} ${style.color} ${style.textDecorationLine}` };
      }),
    );
    const pressed = new Set(looks.filter((button) => button.pressed === 'true').map((button) => button.look));
    const unpressed = new Set(looks.filter((button) => button.pressed === 'false').map((button) => button.look));
    // One language and four units pressed, each drawn alike, and none like an unpressed one.
    expect(looks.filter((button) => button.pressed === 'true')).toHaveLength(5);
    expect(pressed.size).toBe(1);
    expect([...pressed].some((look) => unpressed.has(look))).toBe(false);
    await page.emulateMedia({ forcedColors: 'none' });
  });
});

describe('the place name on a phone', () => {
  it.each([360, 390, 430])('every catalogue name stays inside the hero card at %i px', async (width) => {
    app = await openApp({ query: 'provider=off', viewport: { width, height: 800 } });
    const names = locationCatalogue.map((location) => location.name);
    const spilled = await app.page.evaluate((all) => {
      const name = document.getElementById('location-name')!;
      const column = document.querySelector('.hero-primary')!;
      const out: string[] = [];
      for (const text of all) {
        name.textContent = text;
        const right = Math.max(...[...name.getClientRects()].map((rect) => rect.right));
        if (name.scrollWidth > name.clientWidth + 1 || right > column.getBoundingClientRect().right + 1) out.push(text);
      }
      return out;
    }, names);
    expect(spilled).toEqual([]);
  });
});

describe('weekday names', () => {
  it('come from the dictionaries in the warnings card, in both languages', async () => {
    // A Thursday evening to a Saturday night; Chromium here has no Icelandic locale data.
    const alert = capAlert({ severity: 'Severe', event: 'storm', onset: '2026-12-17T17:00:00-00:00', expires: '2026-12-19T01:00:00-00:00', sent: '2026-12-17T09:00:00-00:00' });
    await fixture.script({ path: capPath, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify([alert]) });
    app = await openApp({ fixedTime: '2026-12-17T12:00:00Z' });
    const { page } = app;
    await page.waitForSelector('#scene[data-weather-alerts-status="ready"]');
    const period = () => page.textContent('#warnings-panel .weather-alert-period');
    expect(await period()).toBe('Fim 17:00 – Lau 01:00');
    await page.click('.language-selector__button[data-language="en"]');
    await expect.poll(period).toBe('Thu 17:00 – Sat 01:00');
  });
});

describe('the fixed-route panel', () => {
  it.each([
    { width: 1366, height: 768 },
    { width: 800, height: 600 },
  ])('at $width×$height is opaque, lies over every card and leaves the hero readable and its buttons clickable', async (viewport) => {
    app = await openApp({ query: 'developer=1&route=1&provider=off', viewport });
    const { page } = app;
    await page.waitForSelector('#route-panel[data-route-state="ready"]');
    expect(await page.$eval('#route-panel', (panel) => getComputedStyle(panel).backgroundColor)).toMatch(/^rgb\(\d+, \d+, \d+\)$/);
    const reachable = await page.evaluate(() =>
      ['#temperature-value', '#toggle-time', '#reset-scene', '#toggle-developer-panel'].filter((selector) => {
        const rect = document.querySelector(selector)!.getBoundingClientRect();
        return !document.querySelector(selector)!.contains(document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2));
      }),
    );
    expect(reachable).toEqual([]);
    // Every point of the panel in sight is the panel's, wherever the cards lie under it.
    await page.locator('#journey-panel').scrollIntoViewIfNeeded();
    const lost = await page.evaluate(() => {
      const panel = document.getElementById('route-panel')!;
      const rect = panel.getBoundingClientRect();
      const misses: string[] = [];
      for (let x = rect.left + 8; x < rect.right - 8; x += 40) {
        for (let y = Math.max(rect.top, 0) + 8; y < Math.min(rect.bottom, window.innerHeight) - 8; y += 40) {
          const hit = document.elementFromPoint(x, y);
          if (hit && !panel.contains(hit)) misses.push(hit.closest('[id]')?.id ?? hit.tagName);
        }
      }
      return [...new Set(misses)];
    });
    expect(lost).toEqual([]);
  });
});
