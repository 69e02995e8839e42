import { afterEach, describe, expect, it } from 'vitest';
import { animationsSettled, openApp, screenshot, type OpenedApp } from './harness';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference' } as const;

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
});

async function box(app: OpenedApp, selector: string) {
  const found = await app.page.locator(selector).first().boundingBox();
  if (!found) throw new Error(`${selector} has no box`);
  return found;
}

async function gridColumns(app: OpenedApp): Promise<number> {
  return app.page.$eval('.metric-grid', (grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').filter(Boolean).length);
}

describe('page shell', () => {
  it('lays out four metric columns with the place left of the temperature at 1280×800', async () => {
    app = await openApp({ ...animated, viewport: { width: 1280, height: 800 }, waitForBoot: 'none' });
    expect(await gridColumns(app)).toBe(4);
    const name = await box(app, '#location-name');
    const temperature = await box(app, '.temperature-block');
    expect(name.x + name.width).toBeLessThanOrEqual(temperature.x);
    await screenshot(app.page, 'page-shell-1280x800');
  });

  it('stacks one metric column with the temperature above the place at 430×900', async () => {
    app = await openApp({ ...animated, viewport: { width: 430, height: 900 }, waitForBoot: 'none' });
    expect(await gridColumns(app)).toBe(1);
    const name = await box(app, '#location-name');
    const temperature = await box(app, '.temperature-block');
    expect(temperature.y + temperature.height).toBeLessThanOrEqual(name.y + 1);
    await screenshot(app.page, 'page-shell-430x900');
  });

  it('shows the start texts before any data arrives, with the developer button hidden', async () => {
    app = await openApp({ ...animated, waitForBoot: 'none' });
    // The markup as served, before scripts change it.
    const html = await (await fetch(app.page.url())).text();
    for (const text of ['Reykjavík', 'Heiðskírt', '>10<', '°C', '2&nbsp;m/s', 'Ræsi Scene Engine…']) expect(html).toContain(text);
    expect(await app.page.locator('#toggle-developer-panel').isHidden()).toBe(true);
  });

  it.each([
    ['no-preference', 900],
    ['reduce', 0],
  ] as const)('fades the hero card to night (%s motion: %i ms)', async (reducedMotion, expectedMs) => {
    // A summer afternoon, so the sun has the sky at day before the steps, whatever the hour of the run.
    app = await openApp({ reducedMotion, clock: 'test', query: 'provider=off', fixedTime: '2026-06-21T13:00:00Z' });
    const { page } = app;
    const transition = await page.$eval('.hero-card', (card) => {
      const style = getComputedStyle(card);
      return { properties: style.transitionProperty, durations: style.transitionDuration };
    });
    const durations = transition.durations.split(',').map((value) => Number.parseFloat(value) * (value.trim().endsWith('ms') ? 1 : 1000));
    expect(Math.max(...durations)).toBeCloseTo(expectedMs, 0);
    // Gradients themselves do not interpolate: the card and the front ridge must still pass through in-between colours.
    const backgrounds = () => page.evaluate(() => ['.hero-card', '.mountain-front'].map((selector) => getComputedStyle(document.querySelector(selector)!).backgroundImage));
    // The silhouettes give way to the master scene once it is up; keep them shown for the check.
    await page.$eval('.horizon', (horizon) => ((horizon as HTMLElement).style.display = 'block'));
    // The phase button moves the sky, so the page's own renders (one follows every resize
    // of the scene while the cards fill in) write the phase the test chose. Day, then sunset.
    await page.click('#toggle-time');
    await page.waitForSelector('#scene[data-sky-phase="sunset"][data-time="day"]', { state: 'attached' });
    await animationsSettled(page);
    const before = await backgrounds();
    let midway: string[] | null = null;
    // To twilight, the first phase of the night, and hold the transitions halfway in one
    // step, so a busy page cannot make the sample late.
    await page.evaluate((half) => {
      document.querySelector<HTMLElement>('#toggle-time')!.click();
      if (half <= 0) return;
      for (const selector of ['.hero-card', '.mountain-front']) {
        const element = document.querySelector(selector)!;
        getComputedStyle(element).getPropertyValue('background-image'); // starts the transitions now
        for (const animation of element.getAnimations()) {
          animation.pause();
          animation.currentTime = half;
        }
      }
    }, expectedMs / 2);
    expect(await page.getAttribute('#scene', 'data-time')).toBe('night');
    if (expectedMs > 0) {
      midway = await backgrounds();
      await page.evaluate(() => document.getAnimations().forEach((animation) => animation.play()));
    }
    await animationsSettled(page);
    const after = await backgrounds();
    after.forEach((value, index) => expect(value).not.toBe(before[index]));
    midway?.forEach((value, index) => {
      expect(value).not.toBe(before[index]);
      expect(value).not.toBe(after[index]);
    });
    if (reducedMotion === 'no-preference') await screenshot(page, 'page-shell-night');
  });
});
