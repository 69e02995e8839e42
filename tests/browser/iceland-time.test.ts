// Every clock time of the page is Iceland time: the whole page, on a device set to New
// York, shows the same times as on one set to UTC, and only there says once, in the
// top bar, that its times are Iceland time.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { volcanoInitialDelayMs } from '../../web/src/hazards/volcanoes/volcano-provider';
import { fixture, openApp, screenshot, uncaught, type OpenedApp } from './harness';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const loads = [
  'data-provider-status',
  'data-forecast-status',
  'data-national-summary-status',
  'data-aurora-status',
  'data-air-quality-status',
  'data-weather-alerts-status',
  'data-earthquakes-status',
  'data-volcano-status',
];

async function pageTimes(page: Page) {
  await page.waitForFunction(
    (names) => {
      const scene = document.querySelector('#scene');
      return names.every((name) => {
        const value = scene?.getAttribute(name);
        return value !== null && value !== undefined && value !== 'loading';
      });
    },
    loads,
    { timeout: 60_000 },
  );
  return page.evaluate(() => {
    const scene = document.querySelector('#scene')!;
    const walker = document.createTreeWalker(scene, NodeFilter.SHOW_TEXT);
    const times: string[] = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent ?? '';
      // Clock times, alone or with a weekday, wherever they stand.
      for (const match of text.matchAll(/\b\d{1,2}[:.]\d{2}\b/g)) times.push(`${node.parentElement?.className ?? ''}: ${match[0]}`);
    }
    const note = document.querySelector<HTMLElement>('.top-bar .iceland-time-note');
    return { times, note: note && !note.hidden ? note.textContent : null, notes: document.querySelectorAll('.iceland-time-note').length };
  });
}

describe('one time rule for the page', () => {
  it('shows the same clock times under America/New_York as under UTC, and the Iceland-time line only in the first', async () => {
    // One instant for both pages, so every card reads the same answers at the same time.
    const instant = new Date(Math.floor(Date.now() / 60_000) * 60_000);
    const seen: Array<Awaited<ReturnType<typeof pageTimes>>> = [];
    for (const timezoneId of ['America/New_York', 'UTC']) {
      // On the test clock the fixed Date stays put while the timers run, so the volcano card's wait passes at once.
      app = await openApp({ timezoneId, fixedTime: instant, clock: 'test', viewport: { width: 1280, height: 900 } });
      await app.page.clock.runFor(volcanoInitialDelayMs);
      seen.push(await pageTimes(app.page));
      if (timezoneId !== 'UTC') {
        await screenshot(app.page, 'iceland-time-new-york');
        await app.page.setViewportSize({ width: 430, height: 800 });
        await screenshot(app.page, 'iceland-time-new-york-430');
      }
      expect(uncaught(app)).toEqual([]);
      await app.close();
      app = null;
    }
    const [newYork, utc] = seen;
    // The hero's sun times, the cards' updated lines, the forecast hours, the aurora timeline, …
    expect(utc!.times.length).toBeGreaterThan(10);
    expect(newYork!.times).toEqual(utc!.times);
    expect([newYork!.note, newYork!.notes]).toEqual(['Tímar eru íslenskur tími (UTC)', 1]);
    expect([utc!.note, utc!.notes]).toEqual([null, 1]);
  }, 180_000);
});
