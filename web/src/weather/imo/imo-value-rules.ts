// How the IMO forecast feed's texts become values: Icelandic compass points,
// Icelandic (and English) weather texts, visibility texts and percentages.
import type { WeatherCondition } from '../weather-types';

/** The 16 points of the Icelandic compass (A is east, V west), in degrees. */
export const imoWindDirections: Readonly<Record<string, number>> = Object.freeze({
  N: 0,
  NNA: 22.5,
  NA: 45,
  ANA: 67.5,
  A: 90,
  ASA: 112.5,
  SA: 135,
  SSA: 157.5,
  S: 180,
  SSV: 202.5,
  SV: 225,
  VSV: 247.5,
  V: 270,
  VNV: 292.5,
  NV: 315,
  NNV: 337.5,
});

/** Degrees of a compass text; calm ("Logn") and an unknown text give 0, a missing one null (no direction was sent). */
export function imoWindDirectionDegrees(text: string | null): number | null {
  if (text === null) return null;
  const key = text.toUpperCase();
  return Object.prototype.hasOwnProperty.call(imoWindDirections, key) ? imoWindDirections[key]! : 0;
}

// First row with a pattern anywhere in the lower-cased text wins. The feed is asked
// for Icelandic texts, so sleet ("Slydda", "Slydduél") is matched in Icelandic too, and
// snow showers ("Él", "Éljagangur", "Snjóél") by their "él".
const conditionRows: ReadonlyArray<readonly [readonly string[], WeatherCondition]> = [
  [['þrum', 'thunder', 'hagl', 'hail'], 'storm'],
  [['snjó', 'snow', 'sleet', 'slydd', 'skafren', 'él'], 'snow'],
  [['rigning', 'rain', 'súld', 'drizzle', 'skúr', 'shower', 'frostregn'], 'rain'],
  [['þok', 'mist', 'fog'], 'fog'],
  [['heið', 'clear', 'sunny'], 'clear'],
  [['léttskýja', 'hálfskýja', 'partly'], 'partly-cloudy'],
];

export function conditionFromImoText(text: string | null | undefined): WeatherCondition {
  const lowered = (text ?? '').toLowerCase();
  for (const [patterns, condition] of conditionRows) {
    if (patterns.some((pattern) => lowered.includes(pattern))) return condition;
  }
  return 'cloudy';
}

/** Metres from a visibility text: "800" is metres, "0,5 km" kilometres; null without a leading number. */
export function parseImoVisibility(text: string | null): number | null {
  if (text === null) return null;
  const lowered = text.toLowerCase().replace(',', '.');
  const leading = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)/.exec(lowered.trim());
  if (!leading) return null;
  const value = Number(leading[0]);
  if (!Number.isFinite(value)) return null;
  return lowered.includes('km') ? value * 1000 : value;
}

/**
 * A value above 1 is a percentage, one of 1 or less already a fraction. A value outside
 * 0..100 is an instrument fault and no value: never held to 100 %.
 */
export function imoPercentToFraction(value: number | null): number | null {
  if (value === null || value < 0 || value > 100) return null;
  return value > 1 ? value / 100 : value;
}
