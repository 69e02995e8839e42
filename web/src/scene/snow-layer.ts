// Falling snow over the master scene: up to 760 flakes whose look is fixed by
// their index, built once. An update only chooses how many show, the wind push
// and the fall speed. While the snow drifts, each depth's shown flakes are drawn
// into one image that a sheet repeats and the style sheet moves: four compositor
// layers painted once, not 760 elements (each blurred one its own surface)
// composited every frame. The still forms show the flake elements themselves.
import '../../styles/scene-snow.css';
import { attributeNames, defineAttribute, fixedNumberFormat, shortestNumberFormat, type AnyAttributeKey } from '../foundation/attribute-key';
import { formatAttributeNumber } from '../foundation/number-format';
import { graphicsProfileAttribute, providerModeAttribute } from '../foundation/scene-attributes';
import { weatherPublication } from '../weather/weather-attributes';
import { clamp, clamp01 } from './clamp';
import { PrecipitationLayer, precipitationLayerAttributes } from './precipitation-layer';
import {
  intensityClasses,
  classForMode,
  precipitationIntensityFor,
  precipitationSource,
  precipitationTransition,
  radians,
  readPrecipitationInputs,
  snowShareForTemperature,
  temperatureText,
  windText,
  type IntensityClass,
  type PrecipitationInputs,
} from './precipitation-inputs';
import { scenePublication, snowPreviewAttribute } from './scene-weather-plan';
import { writeStyle } from './style-writer';

export const snowCrossfadeMs = 700;
export const snowFlakeTotal = 760;
export const legacySnowFlakeCap = 56;

export const snowFlakeCounts: Readonly<Record<IntensityClass, number>> = Object.freeze({ off: 0, light: 120, moderate: 280, heavy: 760 });

const flakeSizes = [1.35, 2.2, 3.5, 5.6] as const;
const flakeWindScales = [1.25, 1.05, 0.82, 0.58] as const;

/** What the snow layer's root says about it; the developer tools and the tests read it. */
export const snowAttributes = {
  ...precipitationLayerAttributes.snow,
  flakeCount: defineAttribute('data-snow-flake-count', shortestNumberFormat),
  depthLayers: defineAttribute('data-snow-depth-layers', shortestNumberFormat),
  windStrength: defineAttribute('data-snow-wind-strength', fixedNumberFormat(2)),
} as const;

export const snowObservedAttributes: readonly AnyAttributeKey[] = Object.freeze([
  snowPreviewAttribute,
  graphicsProfileAttribute,
  providerModeAttribute,
  scenePublication.precipitationMode,
  scenePublication.planSnow,
  scenePublication.transitionSnow,
  scenePublication.precipitation,
  scenePublication.temperature,
  weatherPublication.precipitation,
  weatherPublication.windSpeed,
  weatherPublication.windDirection,
  weatherPublication.temperature,
]);

export interface SnowFlakeLook {
  depth: number;
  properties: Record<string, string>;
}

/** Flake n's depth and custom properties, from its index alone. */
export function snowFlakeLook(n: number): SnowFlakeLook {
  const depth = (7 * n + Math.floor(n / 5)) % 4;
  return {
    depth,
    properties: {
      '--snow-x': `${(73 * n + 11 * n * n) % 101}%`,
      '--snow-y': `${(47 * n + 7 * n * n) % 101}%`,
      '--snow-size': `${flakeSizes[depth]}px`,
      '--snow-duration': `${formatAttributeNumber(6.8 + ((37 * n) % 82) / 10 + 0.55 * depth, 1)}s`,
      '--snow-delay': `${formatAttributeNumber(-((29 * n) % 180) / 10, 1)}s`,
      '--snow-sway': `${7 + ((17 * n) % 30) + 3 * (3 - depth)}px`,
      '--snow-flake-opacity': formatAttributeNumber(0.38 + 0.16 * depth + ((13 * n) % 9) / 100, 2),
      '--snow-wind-scale': String(flakeWindScales[depth]),
    },
  };
}

/** How a depth looks: size scale, blur, glow and opacity, as the style sheet draws its flakes. */
export interface SnowDepthLook {
  scale: number;
  blurPx: number;
  glowPx: number;
  /** The glow's colour and its alpha. */
  glow: readonly [string, number];
  opacity: (flakeOpacity: number) => number;
}

const softGlow = ['#d6edfb', 0x2e / 255] as const;
const plainLooks: readonly SnowDepthLook[] = [
  { scale: 1, blurPx: 0.35, glowPx: 4, glow: softGlow, opacity: (o) => o },
  { scale: 1, blurPx: 0.18, glowPx: 4, glow: softGlow, opacity: (o) => o },
  { scale: 1, blurPx: 0, glowPx: 4, glow: softGlow, opacity: (o) => o },
  { scale: 1, blurPx: 0, glowPx: 6, glow: ['#e1f2fc', 0x40 / 255], opacity: (o) => o },
];
const heavyLooks: readonly SnowDepthLook[] = [
  { scale: 0.9, blurPx: 0.55, glowPx: 4, glow: softGlow, opacity: (o) => Math.min(o, 0.5) },
  { scale: 1.08, blurPx: 0.24, glowPx: 4, glow: softGlow, opacity: (o) => Math.min(o + 0.06, 0.72) },
  { scale: 1.38, blurPx: 0, glowPx: 5, glow: ['#e1f2fc', 0x38 / 255], opacity: (o) => Math.min(o + 0.08, 0.88) },
  { scale: 1.8, blurPx: 0.16, glowPx: 9, glow: ['#e1f2fc', 0x52 / 255], opacity: (o) => Math.min(o + 0.08, 0.98) },
];

export function snowDepthLook(depth: number, heavy: boolean): SnowDepthLook {
  return (heavy ? heavyLooks : plainLooks)[depth]!;
}

const svgNumber = (value: number): string => String(Math.round(value * 1000) / 1000);

/**
 * One depth's sheet: an SVG image, as large as the field, of the flakes of that depth
 * among the first `count`, each where its element would sit and drawn as it would be.
 * A flake near the top or bottom edge is drawn again one field height away, so the
 * image repeats down the sheet without a seam.
 */
export function snowSheetImage(depth: number, count: number, heavy: boolean): string {
  const look = snowDepthLook(depth, heavy);
  const diameter = flakeSizes[depth]! * look.scale;
  const radius = svgNumber(diameter / 2);
  const circles: string[] = [];
  for (let n = 0; n < Math.min(count, snowFlakeTotal); n += 1) {
    const { depth: flakeDepth, properties } = snowFlakeLook(n);
    if (flakeDepth !== depth) continue;
    const x = parseFloat(properties['--snow-x']!);
    const y = parseFloat(properties['--snow-y']!);
    const opacity = svgNumber(look.opacity(Number(properties['--snow-flake-opacity'])));
    const rows = [y, ...(y >= 90 ? [y - 100] : []), ...(y <= 10 ? [y + 100] : [])];
    for (const row of rows) circles.push(`<circle cx="${x}%" cy="${row}%" r="${radius}" opacity="${opacity}"/>`);
  }
  const [glowColour, glowAlpha] = look.glow;
  const blur = look.blurPx > 0 ? `<feGaussianBlur stdDeviation="${look.blurPx}"/>` : '';
  // The glow is a box shadow's: blurred by half its radius, under the flake, its alpha
  // that of the flake's opacity and not of its fill's; then the flake's blur over both.
  return (
    '<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%">' +
    '<filter id="f" x="-0.1" y="-0.1" width="1.2" height="1.2" color-interpolation-filters="sRGB">' +
    `<feGaussianBlur in="SourceAlpha" stdDeviation="${look.glowPx / 2}"/>` +
    `<feComponentTransfer result="g"><feFuncA type="linear" slope="${svgNumber(glowAlpha / 0.94)}"/></feComponentTransfer>` +
    `<feFlood flood-color="${glowColour}"/><feComposite in2="g" operator="in"/>` +
    `<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge>${blur}` +
    '</filter>' +
    `<g filter="url(#f)" fill="#f4faff" fill-opacity="0.94" transform="translate(${radius} ${radius})">${circles.join('')}</g>` +
    '</svg>'
  );
}

/** A sheet image as a `background-image` value. */
export function snowSheetBackground(svg: string): string {
  return `url("data:image/svg+xml,${encodeURIComponent(svg).replace(/[()']/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`)}")`;
}

export function createSnowFlake(n: number, doc: Document = document): HTMLSpanElement {
  const { depth, properties } = snowFlakeLook(n);
  const flake = doc.createElement('span');
  flake.className = `snow-flake snow-flake-depth-${depth}`;
  for (const [name, value] of Object.entries(properties)) flake.style.setProperty(name, value);
  return flake;
}

/** How many flakes a class shows under a graphics profile. */
export function snowFlakeCount(intensity: IntensityClass, graphicsProfile: string): number {
  const cap = graphicsProfile === 'legacy' ? legacySnowFlakeCap : intensity === 'heavy' ? 760 : 500;
  return Math.min(snowFlakeCounts[intensity], cap);
}

export function snowWind(speed: number, directionDegrees: number): { strength: number; pushPx: number; speedFactor: number } {
  const strength = clamp01(speed / 22);
  return {
    strength,
    pushPx: Math.sin(radians(directionDegrees)) * strength * 138,
    speedFactor: clamp(0.72 + speed / 18, 0.72, 2.05),
  };
}

/** The snow preview class, or null for anything else. */
export function readSnowPreview(scene: Element): IntensityClass | null {
  const value = snowPreviewAttribute.text(scene);
  return (intensityClasses as readonly string[]).includes(value ?? '') ? (value as IntensityClass) : null;
}

/** The snow the scene asks for at `rate`: a preview shows its own class, else the plan and the scene's mode decide. */
function snowTarget(preview: IntensityClass | null, rate: number, inputs: PrecipitationInputs): IntensityClass {
  if (preview !== null) return preview;
  const mode = inputs.mode;
  if (!inputs.planActive || mode === 'rain' || mode === 'none') return 'off';
  return classForMode(precipitationIntensityFor(rate), mode, 'snow');
}

export class SnowLayer extends PrecipitationLayer {
  readonly flakes: readonly HTMLSpanElement[];
  /** Per depth, the sheet that repeats that depth's image while the snow drifts. */
  readonly sheets: readonly HTMLDivElement[];
  private sheetImagesKey = '';
  private shownFlakes = 0;
  private lastVisible: IntensityClass = 'off';
  private lastVisibleCount = 0;

  constructor(doc: Document = document) {
    const root = doc.createElement('div');
    root.className = 'snow-layer';
    snowAttributes.state.write(root, 'idle');
    snowAttributes.transition.write(root, 'instant');
    snowAttributes.transitionPhase.write(root, 'idle');
    const field = doc.createElement('div');
    field.className = 'snow-field';
    const flakes: HTMLSpanElement[] = [];
    for (let n = 0; n < snowFlakeTotal; n += 1) {
      const flake = createSnowFlake(n, doc);
      flake.hidden = true;
      flakes.push(flake);
    }
    field.append(...flakes);
    // Per depth: a drift element (wind slant and sway) around a sheet that falls.
    const drifts = doc.createElement('div');
    drifts.className = 'snow-drifts';
    const sheets = flakeSizes.map((_, depth) => {
      const drift = doc.createElement('div');
      drift.className = `snow-drift snow-drift-depth-${depth}`;
      const sheet = doc.createElement('div');
      sheet.className = 'snow-sheet';
      drift.append(sheet);
      drifts.append(drift);
      return sheet;
    });
    root.append(field, drifts);
    super(root, 'snow', attributeNames(snowObservedAttributes), snowCrossfadeMs);
    this.flakes = flakes;
    this.sheets = sheets;
  }

  protected render(scene: HTMLElement): void {
    const inputs = readPrecipitationInputs(scene, scenePublication.planSnow.name);
    const preview = readSnowPreview(scene);
    const previewing = preview !== null;
    const share = snowShareForTemperature(inputs.temperatureCelsius);
    const rate = inputs.rate * share;
    const mode = inputs.mode;
    const target = snowTarget(preview, rate, inputs);
    const profile = inputs.graphicsProfile ?? 'adaptive';
    const transition = precipitationTransition(previewing, inputs, scenePublication.transitionSnow.text(scene));

    this.crossfade.cancel();
    const fadingOut = transition === 'crossfade-out';
    const shown = fadingOut ? this.lastVisible : target;
    const count = fadingOut && this.lastVisibleCount > 0 ? this.lastVisibleCount : snowFlakeCount(shown, profile);
    const wind = snowWind(inputs.windSpeed, inputs.windDirection);
    if (shown !== 'off' && !fadingOut) {
      this.lastVisible = shown;
      this.lastVisibleCount = count;
    }
    this.showFlakes(count);

    const root = this.root;
    const moving = shown !== 'off' && !inputs.legacy && !inputs.reducedMotion;
    if (moving) this.drawSheets(count, shown === 'heavy');
    const keys = snowAttributes;
    keys.state.write(root, shown === 'off' ? 'off' : fadingOut ? 'transitioning' : 'visible');
    keys.intensity.write(root, shown);
    keys.source.write(root, precipitationSource(previewing, inputs));
    keys.transition.write(root, transition);
    keys.motion.write(root, moving ? 'drift' : 'static');
    keys.legacyOverride.write(root, inputs.legacy ? 'active' : 'inactive');
    keys.preview.write(root, previewing ? 'active' : 'inactive');
    keys.plan.write(root, inputs.planActive ? 'active' : 'inactive');
    keys.rate.write(root, rate);
    keys.rawRate.write(root, inputs.rate);
    keys.share.write(root, share);
    keys.sceneMode.write(root, mode ?? 'legacy-auto');
    keys.temperature.write(root, temperatureText(inputs.temperatureCelsius));
    keys.wind.write(root, windText(inputs.windSpeed, inputs.windDirection));
    keys.flakeCount.write(root, count);
    keys.depthLayers.write(root, flakeSizes.length);
    keys.windStrength.write(root, wind.strength);
    writeStyle(root, '--snow-opacity', shown === 'off' ? '0' : '1');
    writeStyle(root, '--snow-wind-x', `${formatAttributeNumber(wind.pushPx, 1)}px`);
    writeStyle(root, '--snow-speed-factor', formatAttributeNumber(wind.speedFactor, 2));

    this.crossfade.run(transition, shown !== 'off', () => this.endFadeOut());
    if (!fadingOut && shown === 'off') {
      this.lastVisible = 'off';
      this.lastVisibleCount = 0;
    }
  }

  /** The sheets' images for `count` flakes, drawn again only when the count or the look changes. */
  private drawSheets(count: number, heavy: boolean): void {
    const key = `${count}:${heavy}`;
    if (key === this.sheetImagesKey) return;
    this.sheetImagesKey = key;
    this.sheets.forEach((sheet, depth) => {
      sheet.style.backgroundImage = snowSheetBackground(snowSheetImage(depth, count, heavy));
    });
  }

  /** Toggles only the flakes whose visibility changes. */
  private showFlakes(count: number): void {
    const previous = this.shownFlakes;
    if (count > previous) for (let n = previous; n < count; n += 1) this.flakes[n]!.hidden = false;
    else for (let n = count; n < previous; n += 1) this.flakes[n]!.hidden = true;
    this.shownFlakes = count;
  }

  private endFadeOut(): void {
    const root = this.root;
    snowAttributes.state.write(root, 'off');
    snowAttributes.intensity.write(root, 'off');
    snowAttributes.flakeCount.write(root, 0);
    snowAttributes.transitionPhase.write(root, 'idle');
    writeStyle(root, '--snow-opacity', '0');
    writeStyle(root, '--snow-crossfade-opacity', '1');
    this.showFlakes(0);
    this.lastVisible = 'off';
    this.lastVisibleCount = 0;
  }
}
