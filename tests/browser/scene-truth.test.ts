// The scene shows the weather the cards report, measured on the pixels: the aurora
// through the night, readable text in dense fog by day, a grey sky without sun glow
// under full cover, the station's rain text drawn over a zero rate, and legacy snow.
import type { Page } from 'playwright-core';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { afterEach, describe, expect, it } from 'vitest';
import { imoForecastXml } from '../../tools/fixture-services/payloads/imo-xml.mjs';
import { openMeteoForecast } from '../../tools/fixture-services/payloads/open-meteo.mjs';
import { steadySixtyFramesPerSecond as steadyFrames, twentyFramesPerSecond } from './frame-clocks';
import { animationsSettled, artifactsDir, auroraLoaded, fixture, openApp, type OpenedApp } from './harness';
import { paintedFrames } from './test-clock';

// These pages test the animated scene, not its still forms.
const animated = { reducedMotion: 'no-preference' } as const;

let app: OpenedApp | null = null;
afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const reykjavik = 'Atlantic/Reykjavik';
/** A June afternoon in Reykjavík: the sun some 49° high. */
const juneDay = { timezoneId: reykjavik, fixedTime: '2026-06-21T13:00:00Z' } as const;
/** A clear December night: the sun far below −6°. */
const winterNight = { timezoneId: reykjavik, fixedTime: '2026-12-16T23:00:00Z' } as const;

async function simulate(page: Page, values: ReadonlyArray<readonly [string, string]>): Promise<void> {
  await page.click('#toggle-developer-panel');
  await page.check('input[name="developer-data-mode"][value="simulation"]');
  for (const [id, value] of values) await page.fill(`#developer-${id}`, value);
  await page.click('#toggle-developer-panel');
}

/** Waits until no transition runs on the element (its infinite animations aside). */
async function transitionsSettled(page: Page, selector: string): Promise<void> {
  await page.waitForFunction(
    (sel) => {
      const element = document.querySelector(sel);
      return element !== null && element.getAnimations().every((animation) => !(animation instanceof CSSTransition) || animation.playState !== 'running');
    },
    selector,
  );
}

interface Rgb {
  r: number;
  g: number;
  b: number;
}

interface Picture {
  width: number;
  height: number;
  /** Three bytes a pixel, row by row. */
  rgb: Uint8Array;
}

/** The RGB pixels of an 8-bit, non-interlaced PNG (truecolour, with or without alpha). */
function decodePng(png: Buffer): Picture {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const colourType = png[25];
  const channels = colourType === 6 ? 4 : 3;
  const chunks: Buffer[] = [];
  for (let offset = 8; offset < png.length; ) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('ascii', offset + 4, offset + 8);
    if (type === 'IDAT') chunks.push(png.subarray(offset + 8, offset + 8 + length));
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  // Typed rows, not an object a pixel: a viewport's million pixels took seconds of the runner's processor.
  let previous = new Uint8Array(stride);
  let row = new Uint8Array(stride);
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y += 1) {
    const start = y * (stride + 1);
    const filter = raw[start]!;
    for (let x = 0; x < stride; x += 1) {
      const left = x >= channels ? row[x - channels]! : 0;
      const up = previous[x]!;
      const upLeft = x >= channels ? previous[x - channels]! : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      row[x] = (raw[start + 1 + x]! + predictor) & 0xff;
    }
    for (let x = 0; x < width; x += 1) {
      const at = (y * width + x) * 3;
      rgb[at] = row[x * channels]!;
      rgb[at + 1] = row[x * channels + 1]!;
      rgb[at + 2] = row[x * channels + 2]!;
    }
    [previous, row] = [row, previous];
  }
  return { width, height, rgb };
}

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The pixels of a box of a viewport picture. */
function crop(picture: Picture, box: Box): Rgb[] {
  const list: Rgb[] = [];
  for (let y = Math.max(0, Math.floor(box.y)); y < Math.min(picture.height, Math.ceil(box.y + box.height)); y += 1) {
    for (let x = Math.max(0, Math.floor(box.x)); x < Math.min(picture.width, Math.ceil(box.x + box.width)); x += 1) {
      const at = (y * picture.width + x) * 3;
      list.push({ r: picture.rgb[at]!, g: picture.rgb[at + 1]!, b: picture.rgb[at + 2]! });
    }
  }
  return list;
}

/** The whole viewport as pixels, kept as an artifact too. (Screenshots are slow on a loaded machine: one per look.) */
async function grab(page: Page, name: string): Promise<Picture> {
  mkdirSync(artifactsDir, { recursive: true });
  return decodePng(await page.screenshot({ path: resolve(artifactsDir, `${name}.png`) }));
}

function mean(list: Rgb[]): Rgb {
  const sum = list.reduce((total, pixel) => ({ r: total.r + pixel.r, g: total.g + pixel.g, b: total.b + pixel.b }), { r: 0, g: 0, b: 0 });
  return { r: sum.r / list.length, g: sum.g / list.length, b: sum.b / list.length };
}

const brightness = (color: Rgb) => (color.r + color.g + color.b) / 3;

function luminance({ r, g, b }: Rgb): number {
  const channel = (value: number) => {
    const c = value / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

const ratio = (a: Rgb, b: Rgb) => {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
};

interface TextLook {
  selector: string;
  box: Box;
  color: { r: number; g: number; b: number; a: number };
}

/** Where each element's text is and its colour; then the texts are hidden, so one picture shows what lies behind them. */
async function hideTexts(page: Page, selectors: string[]): Promise<TextLook[]> {
  const looks = await page.evaluate((list) => {
    return list.map((selector) => {
      const element = document.querySelector<HTMLElement>(selector)!;
      const rect = element.getBoundingClientRect();
      const parts = getComputedStyle(element).color.match(/[\d.]+/g)!.map(Number);
      // No easing, or a picture at once may still show the text.
      element.style.setProperty('transition', 'none', 'important');
      element.style.setProperty('color', 'transparent', 'important');
      element.style.setProperty('text-shadow', 'none', 'important');
      return { selector, box: { x: rect.x, y: rect.y, width: rect.width, height: rect.height }, color: { r: parts[0]!, g: parts[1]!, b: parts[2]!, a: parts[3] ?? 1 } };
    });
  }, selectors);
  await paintedFrames(page, 2);
  return looks;
}

/** The contrast of the text against the background pixel behind it that contrasts least. */
function textContrast(look: TextLook, behind: Picture): number {
  const { color } = look;
  return Math.min(
    ...crop(behind, look.box).map((pixel) => {
      const text = { r: color.r * color.a + pixel.r * (1 - color.a), g: color.g * color.a + pixel.g * (1 - color.a), b: color.b * color.a + pixel.b * (1 - color.a) };
      return ratio(text, pixel);
    }),
  );
}

/**
 * Waits until the sky shows the simulated cover as a picture would: the cloud layer has
 * taken the cover, every cloud it shows is decoded (a cloud just shown is drawn only
 * once its image is) and nothing in the master scene is still easing.
 */
async function skyDrawn(page: Page, cover: string): Promise<void> {
  await page.waitForSelector(`#scene .frerin-cloud-layer[data-cloud-cover="${cover}"][data-cloud-transition-phase="idle"]`, { state: 'attached' });
  await page.evaluate(() => Promise.all([...document.querySelectorAll<HTMLImageElement>('#scene .frerin-cloud:not([hidden])')].map((image) => image.decode().catch(() => undefined))));
  await animationsSettled(page, '#scene > .master-scene');
  await paintedFrames(page, 2);
}

/**
 * Hides the cards (or shows them again) for a picture of the scene behind them. Not by
 * visibility: under reduced motion every property eases for 0.01 ms, and a visibility
 * easing out shows the element on its first frame, so a picture taken at once still had
 * the cards in it. Opacity with no transition hides the whole column, its glass included.
 */
async function hideCards(page: Page, hidden: boolean): Promise<void> {
  await page.$eval(
    '.scene-content',
    (element, value) => {
      const style = (element as HTMLElement).style;
      if (value) {
        style.setProperty('transition', 'none', 'important');
        style.setProperty('opacity', '0', 'important');
      } else {
        style.removeProperty('opacity');
        style.removeProperty('transition');
      }
    },
    hidden,
  );
  await paintedFrames(page, 2);
}
const upperSkyBox: Box = { x: 0, y: 0, width: 1280, height: 180 };

describe('the scene tells the truth', () => {
  // Each look is one screenshot, which a loaded two-core machine can take many seconds to draw.
  const slow = 240_000;

  it('shows the aurora ribbons through a clear winter night', { timeout: slow }, async () => {
    app = await openApp({ ...animated, ...winterNight, initScripts: [steadyFrames] });
    const { page } = app;
    page.setDefaultTimeout(90_000);
    await page.waitForSelector('#scene > .master-scene[data-lighting-phase="night"]');
    expect(await page.getAttribute('#scene', 'data-sky-phase')).toBe('night');
    await auroraLoaded(page);
    await page.$eval('#scene', (scene) => scene.setAttribute('data-aurora-score', '0'));
    await page.waitForSelector('.aurora-visual-layer[data-aurora-visual-state="hidden"]');
    await transitionsSettled(page, '#scene > .master-scene > .aurora-visual-layer');
    await transitionsSettled(page, '#scene > .master-scene > .master-scene-artwork');
    await hideCards(page, true);
    const without = mean(crop(await grab(page, 'scene-truth-winter-night-no-aurora'), upperSkyBox));
    await page.$eval('#scene', (scene) => scene.setAttribute('data-aurora-score', '60'));
    await page.waitForSelector('.aurora-visual-layer[data-aurora-visual-state="visible"]');
    await transitionsSettled(page, '#scene > .master-scene > .aurora-visual-layer');
    const withRibbons = mean(crop(await grab(page, 'scene-truth-winter-night-aurora-sky'), upperSkyBox));
    // The ribbons' green shows plainly: brighter overall and greener than the night sky alone.
    expect({ without, withRibbons, brighter: brightness(withRibbons) > brightness(without) * 1.4, greener: withRibbons.g - without.g > 12 }).toMatchObject({ brighter: true, greener: true });
    await hideCards(page, false);
    await grab(page, 'scene-truth-winter-night-aurora');
    expect(app.errors).toEqual([]);
  });

  it('keeps the hero and the top bar readable in dense fog by day', { timeout: slow }, async () => {
    app = await openApp({ ...animated, ...juneDay, query: 'developer=1', initScripts: [steadyFrames] });
    const { page } = app;
    page.setDefaultTimeout(90_000);
    await simulate(page, [['visibility', '2'], ['humidity', '99'], ['cloud-cover', '100'], ['precipitation', '0']]);
    await page.waitForSelector('#scene > .master-scene > .fog-layer[data-fog-level="dense"][data-fog-state="visible"]');
    expect(await page.getAttribute('#scene > .master-scene', 'data-lighting-phase')).toBe('day');
    await transitionsSettled(page, '#scene > .master-scene > .fog-layer');
    await transitionsSettled(page, '.hero-card');
    await grab(page, 'scene-truth-dense-fog-day');
    const looks = await hideTexts(page, ['#weather-condition', '.location-kicker', '#scene-status', '#location-name', '#temperature-value', '.top-bar .eyebrow', '.top-bar .provider-label', '.metric-card p']);
    const behind = await grab(page, 'scene-truth-dense-fog-day-behind-text');
    const contrasts = Object.fromEntries(looks.map((look) => [look.selector, Number(textContrast(look, behind).toFixed(2))]));
    expect(Object.entries(contrasts).filter(([, contrast]) => contrast < 4.5)).toEqual([]);
  });

  // Reduced motion gives the still form, whose flatter veil must grey the sky all the same.
  it.each(['no-preference', 'reduce'] as const)('greys the sky and drops the sun glow under full cover in heavy rain (motion: %s)', { timeout: slow }, async (reducedMotion) => {
    app = await openApp({ ...juneDay, reducedMotion, clock: 'test', query: 'developer=1', initScripts: [steadyFrames] });
    const { page } = app;
    page.setDefaultTimeout(90_000);
    await simulate(page, [['cloud-cover', '40'], ['precipitation', '0'], ['temperature', '12'], ['visibility', '200']]);
    await page.waitForSelector('#scene[data-scene-cloud-cover="0.40"]');
    await transitionsSettled(page, '#scene > .master-scene > .master-scene-effects');
    await skyDrawn(page, '0.40');
    await hideCards(page, true);
    const clear = mean(crop(await grab(page, `scene-truth-partly-cloudy-sky-${reducedMotion}`), upperSkyBox));
    await hideCards(page, false);
    await simulate(page, [['cloud-cover', '100'], ['precipitation', '6']]);
    await page.waitForSelector('#scene .rain-layer[data-rain-intensity="heavy"]');
    expect(await page.$eval('#scene > .master-scene', (master) => (master as HTMLElement).style.getPropertyValue('--sky-overcast'))).toBe('1.000');
    await transitionsSettled(page, '#scene > .master-scene > .master-scene-effects');
    const glow = await page.$eval('#scene > .master-scene > .atmosphere-layer > .atmosphere-layer-glow', (element) => getComputedStyle(element).backgroundImage);
    expect(glow).toContain('rgba(255, 248, 220, 0)');
    await skyDrawn(page, '1.00');
    await hideCards(page, true);
    const overcast = mean(crop(await grab(page, `scene-truth-overcast-sky-${reducedMotion}`), upperSkyBox));
    // Grey: the blue's lead over red shrinks to a third or less.
    expect({ clear, overcast, grey: overcast.b - overcast.r < (clear.b - clear.r) / 3 }).toMatchObject({ grey: true });
    await hideCards(page, false);
    await grab(page, `scene-truth-overcast-heavy-rain-${reducedMotion}`);
  });

  it('draws light rain under the station\'s rain text when the rate says 0', { timeout: slow }, async () => {
    const now = new Date();
    const rainy = imoForecastXml('1475', now).replace(/<W>[^<]*<\/W>/g, '<W>Rigning</W>');
    await fixture.script({ path: '/', params: { type: 'forec' }, status: 200, headers: { 'content-type': 'application/xml; charset=utf-8' }, body: rainy });
    const current = 'temperature_2m,relative_humidity_2m,dew_point_2m,precipitation,weather_code,cloud_cover,wind_speed_10m,wind_direction_10m,visibility';
    const canned = openMeteoForecast(new URLSearchParams({ latitude: '64.1466', longitude: '-21.9426', current }), now) as { body: string };
    const dry = JSON.parse(canned.body) as { current: Record<string, unknown> };
    dry.current.precipitation = 0;
    dry.current.temperature_2m = 6;
    await fixture.script({ path: '/v1/forecast', params: { current }, status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(dry) });
    app = await openApp({ ...animated, timezoneId: reykjavik, initScripts: [steadyFrames] });
    const { page } = app;
    page.setDefaultTimeout(90_000);
    await page.waitForSelector('#scene[data-provider-status="ready"]');
    expect(await page.textContent('#weather-condition')).toBe('Rigning');
    expect(await page.getAttribute('#scene', 'data-scene-precipitation')).toBe('0.00');
    await page.waitForSelector('#scene .rain-layer[data-rain-state="visible"][data-rain-intensity="light"]');
    await grab(page, 'scene-truth-rain-text-zero-rate');
  });

  it('shows legacy heavy snow as its still profile says', { timeout: slow }, async () => {
    app = await openApp({ ...animated, ...juneDay, query: 'developer=1', initScripts: [twentyFramesPerSecond] });
    const { page } = app;
    page.setDefaultTimeout(90_000);
    await page.waitForSelector('#scene[data-graphics-profile="legacy"]');
    await simulate(page, [['temperature', '-4'], ['cloud-cover', '95'], ['precipitation', '6']]);
    await page.waitForSelector('#scene .snow-layer[data-snow-intensity="heavy"][data-snow-flake-count="56"]');
    const looks = await page.$$eval('#scene .snow-flake:not([hidden])', (flakes) =>
      flakes.map((flake) => {
        const style = getComputedStyle(flake);
        return { depth3: flake.classList.contains('snow-flake-depth-3'), width: style.width, size: flake.style.getPropertyValue('--snow-size'), filter: style.filter, shadow: style.boxShadow, opacity: Number(style.opacity), transform: style.transform };
      }),
    );
    expect(looks).toHaveLength(56);
    expect(looks.some((look) => look.depth3)).toBe(true);
    for (const look of looks) {
      // Depth scale 1: the flake's own size (layout rounds to 1/64 px).
      expect(Math.abs(Number.parseFloat(look.width) - Number.parseFloat(look.size))).toBeLessThan(0.02);
      expect([look.filter, look.shadow, look.transform]).toEqual(['none', 'none', 'none']);
      expect(look.opacity).toBeLessThanOrEqual(0.72);
    }
    await grab(page, 'scene-truth-legacy-heavy-snow');
    expect(app.errors).toEqual([]);
  });
});
