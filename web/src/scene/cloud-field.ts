// The cloud field's fixed placement (seeded layouts, the same on every run) and
// the pure rules the cloud layer applies: how many clouds a cover shows and how
// they drift with the wind.
import { formatAttributeNumber } from '../foundation/number-format';
import { clamp, clamp01 } from './clamp';

export type CloudType = 'cirrus' | 'stratocumulus' | 'stratus';
export type CloudSkyLayer = 'high' | 'mid' | 'low';
export type CloudState = 'loading' | 'cirrus' | 'clear' | 'error';

/** FNV-1a over the text's UTF-16 code units, as an unsigned 32-bit integer. */
export function hashSeed(text: string): number {
  let hash = 2166136261;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

/** Mulberry32 seeded from the text's hash (1 when the hash is 0); values in [0, 1). */
export function createSeededRandom(seed: string): () => number {
  let state = hashSeed(seed) || 1;
  return () => {
    state = (state + 1831565813) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function randomBetween(random: () => number, min: number, max: number): number {
  return min + (max - min) * random();
}

export interface CloudMassLayout {
  topPercent: number;
  leftPercent: number;
  widthViewport: number;
  opacity: number;
  scale: number;
  rotationDegrees: number;
}

type Range = readonly [number, number] | number;

interface FieldRule {
  top: Range;
  left: Range;
  width: Range;
  opacity: Range;
  scale: Range;
  rotation: Range;
}

/** A fixed value draws nothing, so the later values of a cloud do not shift. */
function generateField(seed: string, count: number, rule: FieldRule): CloudMassLayout[] {
  const random = createSeededRandom(seed);
  const draw = (range: Range): number => (typeof range === 'number' ? range : randomBetween(random, range[0], range[1]));
  const layouts: CloudMassLayout[] = [];
  for (let index = 0; index < count; index += 1) {
    layouts.push({
      topPercent: draw(rule.top),
      leftPercent: draw(rule.left),
      widthViewport: draw(rule.width),
      opacity: draw(rule.opacity),
      scale: draw(rule.scale),
      rotationDegrees: draw(rule.rotation),
    });
  }
  return layouts;
}

export const cirrusFieldSeed = 'frerin-cirrus-field-v1';

export function generateCirrusField(seed = cirrusFieldSeed, count = 6): CloudMassLayout[] {
  return generateField(seed, count, { top: [-7, 22], left: [-18, 68], width: [54, 82], opacity: [0.2, 0.3], scale: [0.86, 1.1], rotation: [-5, 5] });
}

export function generateStratocumulusField(seed = 'frerin-stratocumulus-field-v1', count = 3): CloudMassLayout[] {
  return generateField(seed, count, { top: [-12, 6], left: [-12, 66], width: [32, 46], opacity: [0.42, 0.58], scale: 1, rotation: [-2, 2] });
}

export function generateStratusField(seed = 'frerin-stratus-field-v1', count = 1): CloudMassLayout[] {
  return generateField(seed, count, { top: [-5, 1], left: [-7, -2], width: [102, 110], opacity: [0.34, 0.42], scale: 1, rotation: 0 });
}

export const cloudDriftDelayStepSeconds = 17.5;
export const stratusLayerOpacities: readonly string[] = Object.freeze(['1', '0.82', '0.7']);

/** Custom properties of one cloud image; `position` is its place among all twelve. */
export function cloudElementStyle(layout: CloudMassLayout, type: CloudType, index: number, position: number): Record<string, string> {
  const style: Record<string, string> = {
    '--cloud-top': `${formatAttributeNumber(layout.topPercent, 2)}%`,
    '--cloud-left': `${formatAttributeNumber(layout.leftPercent, 2)}%`,
    '--cloud-width': `${formatAttributeNumber(layout.widthViewport, 2)}vw`,
    '--cloud-opacity': formatAttributeNumber(layout.opacity, 3),
    '--cloud-scale': formatAttributeNumber(layout.scale, 3),
    '--cloud-rotation': `${formatAttributeNumber(layout.rotationDegrees, 2)}deg`,
    '--cloud-drift-delay': `${formatAttributeNumber(-(position * cloudDriftDelayStepSeconds), 1)}s`,
  };
  if (type === 'stratus') {
    style['--cloud-scale'] = '1';
    style['--cloud-rotation'] = '0deg';
    style['--stratus-layer-opacity'] = stratusLayerOpacities[index] ?? '0.7';
  }
  return style;
}

/** How many of `count` clouds a cover shows: none up to 0.04, then at least one. */
export function cloudCoverage(cover: number, count: number): number {
  const clamped = clamp01(Number.isFinite(cover) ? cover : 0);
  if (clamped <= 0.04) return 0;
  return Math.min(count, Math.max(1, Math.ceil(clamped * count)));
}

export function stratusBandsFor(cover: number): number {
  if (cover >= 0.9) return 3;
  if (cover >= 0.78) return 2;
  if (cover >= 0.65) return 1;
  return 0;
}

export function resolveCloudState(loadedCirrus: number, cirrusTotal: number, visibleCirrus: number, failed: boolean): CloudState {
  if (failed) return 'error';
  if (loadedCirrus < cirrusTotal) return 'loading';
  return visibleCirrus > 0 ? 'cirrus' : 'clear';
}

export interface CloudDrift {
  x: number;
  y: number;
  durationSeconds: number;
  moving: boolean;
}

/** Clouds move away from where the wind comes from; the simulation shows it faster and wider. */
export function cloudWindDrift(speed: number, direction: number, simulation: boolean): CloudDrift {
  const s = clamp(Number.isFinite(speed) ? speed : 0, 0, 30);
  const d = Number.isFinite(direction) ? ((direction % 360) + 360) % 360 : 0;
  const angle = ((d + 180) * Math.PI) / 180;
  const magnitude = (8 + 1.05 * s) * (simulation ? 2.4 : 1);
  const duration = (150 - 3.8 * s) * (simulation ? 0.28 : 1);
  return {
    x: Math.sin(angle) * magnitude,
    y: -Math.cos(angle) * magnitude * 0.35,
    durationSeconds: simulation ? clamp(duration, 16, 42) : clamp(duration, 48, 150),
    moving: s >= 0.3,
  };
}

const bandDrift = [
  ['', 1, 1, 1],
  ['-cirrus', 3.2, 1.8, 0.42],
  ['-mid', 2.05, 1.2, 0.65],
  ['-low', 1.05, 0.28, 0.95],
] as const;

/** The general drift and the three bands' drifts as custom properties. */
export function cloudDriftProperties(drift: CloudDrift): Record<string, string> {
  const properties: Record<string, string> = {};
  for (const [suffix, x, y, duration] of bandDrift) {
    properties[`--cloud-drift-x${suffix}`] = `${formatAttributeNumber(drift.x * x, 2)}px`;
    properties[`--cloud-drift-y${suffix}`] = `${formatAttributeNumber(drift.y * y, 2)}px`;
    properties[`--cloud-drift-duration${suffix}`] = `${formatAttributeNumber(drift.durationSeconds * duration, 1)}s`;
  }
  return properties;
}
