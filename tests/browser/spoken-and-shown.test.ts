// What a screen reader is told and how texts hold together across the cards: the live
// region from the first paint, card moves said aloud, values kept on one line with
// their units, the chosen language and units told apart under forced colours, and
// small texts legible over the scene.
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openMeteoForecast } from '../../tools/fixture-services/payloads/open-meteo.mjs';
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

  it('says where a card moved by keyboard, in both languages, and the handle describes its keys', async () => {
    app = await openApp({ query: 'provider=off' });
    const { page } = app;
    const handle = '#forecast-panel .dashboard-drag-handle';
    await page.waitForSelector('#dashboard-modules[data-dashboard-ready="true"]');
    const description = () => page.$eval(handle, (node) => document.getElementById(node.getAttribute('aria-describedby') ?? '')?.textContent ?? null);
    expect(await description()).toBe('Dragðu til eða notaðu Alt + ör upp/niður');
    await page.focus(handle);
    await page.keyboard.press('Alt+ArrowDown');
    await expect.poll(async () => (await region(page))?.text).toMatch(/^Veðurspá færð niður, 2 af \d+$/);
    await page.click('.language-selector__button[data-language="en"]');
    expect(await description()).toBe('Drag to move or use Alt + Up/Down Arrow');
    await page.focus(handle);
    await page.keyboard.press('Alt+ArrowUp');
    await expect.poll(async () => (await region(page))?.text).toMatch(/^Weather forecast moved up, 1 of \d+$/);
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

describe('values and their units', () => {
  it.each([
    ['is', 'kilometers'],
    ['en', 'miles'],
  ])('are held together by a no-break space at 360 px (%s, %s)', async (language, distance) => {
    app = await openApp({ viewport: { width: 360, height: 800 } });
    const { page } = app;
    if (language === 'en') await page.click('.language-selector__button[data-language="en"]');
    await page.click(`.language-selector__button[data-distance-unit="${distance}"]`);
    await page.waitForSelector('#forecast-panel[data-status="ready"]');
    await page.waitForSelector('#vegagerdin-panel[data-status="ready"]');
    await page.waitForSelector('#scene[data-air-quality-status="ready"]');
    await page.waitForSelector('#national-summary-panel[data-status="ready"]', { state: 'attached' });
    const texts = await page.$$eval(
      '.forecast-detail, .forecast-precipitation, .forecast-provider-detail, .vegagerdin-selection, .vegagerdin-metric-value, #wind-value, .air-quality-metric, .national-summary-value, .national-summary-location',
      (nodes) => nodes.map((node) => node.textContent ?? ''),
    );
    const unitAfterSpace = /\d (km\/h|km|mi|m\/s|mph|mm|in|ms|°C|°F|µg\/m³)(?![\w/])/;
    expect(texts.filter((text) => unitAfterSpace.test(text))).toEqual([]);
    expect(texts.some((text) => /\d\u00a0(km|mi)\b/.test(text))).toBe(true);
  });
});

/**
 * The contrast of an element's text over what is drawn behind it: the box shot with
 * and without its text, and the backdrop judged where the glyphs land (the pixels the
 * text changes), the darkest-reading twentieth of them counted.
 */
async function contrastOverBackdrop(page: Page, selector: string): Promise<number> {
  const target = page.locator(selector).first();
  await target.scrollIntoViewIfNeeded();
  const colour = await target.evaluate((node) => getComputedStyle(node).color);
  const shown = (await target.screenshot()).toString('base64');
  await target.evaluate((node) => ((node as HTMLElement).style.color = 'transparent'));
  const hidden = (await target.screenshot()).toString('base64');
  await target.evaluate((node) => ((node as HTMLElement).style.color = ''));
  return page.evaluate(
    async ({ withText, backdrop, text }) => {
      const pixelsOf = async (png: string) => {
        const image = new Image();
        image.src = `data:image/png;base64,${png}`;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d')!;
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height).data;
      };
      const [glyphs, pixels] = [await pixelsOf(withText), await pixelsOf(backdrop)];
      const linear = (value: number) => {
        const c = value / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      };
      const luminance = (r: number, g: number, b: number) => 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
      const [tr, tg, tb, ta = 1] = text.match(/[\d.]+/g)!.map(Number) as [number, number, number, number?];
      const ratios: number[] = [];
      for (let index = 0; index < pixels.length; index += 4) {
        const [r, g, b] = [pixels[index]!, pixels[index + 1]!, pixels[index + 2]!];
        const changed = Math.abs(glyphs[index]! - r) + Math.abs(glyphs[index + 1]! - g) + Math.abs(glyphs[index + 2]! - b);
        if (changed < 24) continue;
        // The text's own colour as it lands on this pixel (a translucent colour mixes with it).
        const fore = luminance(tr * ta + r * (1 - ta), tg * ta + g * (1 - ta), tb * ta + b * (1 - ta));
        const back = luminance(r, g, b);
        ratios.push((Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05));
      }
      if (ratios.length === 0) throw new Error('no text drawn in the shot');
      ratios.sort((a, b) => a - b);
      return ratios[Math.floor(ratios.length * 0.05)]!;
    },
    { withText: shown, backdrop: hidden, text: colour },
  );
}

describe('small texts over the scene', () => {
  // A midsummer afternoon: the sky's brightest, whatever the fixture's own clock says.
  const afternoon = '2026-06-21T13:00:00Z';
  const heroCurrent = 'temperature_2m,relative_humidity_2m,dew_point_2m,precipitation,weather_code,cloud_cover,wind_speed_10m,wind_direction_10m,visibility';

  it.each([
    { sky: 'clear', weather: { weather_code: 0, cloud_cover: 0, precipitation: 0, visibility: 40000 } },
    { sky: 'overcast', weather: { weather_code: 3, cloud_cover: 100, precipitation: 0, visibility: 20000 } },
  ])('the hero status line by day under a $sky sky and the aurora timeline details read at 4.5:1 or more', async ({ weather }) => {
    const answer = JSON.parse(openMeteoForecast(new URLSearchParams({ latitude: '64.1466', longitude: '-21.9426', current: heroCurrent }), new Date(afternoon)).body) as { current: Record<string, unknown> };
    Object.assign(answer.current, weather);
    await fixture.script({ path: '/v1/forecast', params: { current: heroCurrent }, headers: { 'content-type': 'application/json' }, body: JSON.stringify(answer) });
    app = await openApp({ fixedTime: afternoon });
    const { page } = app;
    await page.waitForSelector('#scene[data-time="day"]');
    await page.waitForSelector(`#scene[data-weather-cloud-cover="${(weather.cloud_cover / 100).toFixed(3)}"]`);
    await page.waitForSelector('#aurora-panel[data-status="ready"] .aurora-timeline-details');
    expect(await contrastOverBackdrop(page, '#scene-status')).toBeGreaterThanOrEqual(4.5);
    expect(await contrastOverBackdrop(page, '.aurora-timeline-details')).toBeGreaterThanOrEqual(4.5);
  });
});
