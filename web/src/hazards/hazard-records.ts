// Reading the IMO hazard feeds' loosely shaped records: the first present key of a
// list wins ("present": neither null nor missing), with no fall-through after it.

import { parseIcelandTime } from '../weather/iceland-time';

export type JsonRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A GeoJSON feature's `properties` when that is an object, else the item itself; an empty record for anything else. */
export function recordProperties(item: unknown): JsonRecord {
  if (!isRecord(item)) return {};
  return isRecord(item.properties) ? item.properties : item;
}

/** The value of the first key that is present, or undefined. */
export function firstPresent(record: JsonRecord, keys: readonly string[]): unknown {
  for (const key of keys) {
    const value = record[key];
    if (value !== null && value !== undefined) return value;
  }
  return undefined;
}

/** A trimmed, non-blank text; anything else is no value. */
export function readText(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  return text === '' ? null : text;
}

// More than three fractional digits ("…T00:06:34.011211Z") are cut to milliseconds,
// which every engine's date parser reads alike.
const longFraction = /^(.*T\d{2}:\d{2}:\d{2}\.\d{3})\d+(.*)$/;

/**
 * The longest date text read. The feeds' longest form ("2026-08-02T00:06:34.011211+00:00")
 * has 32 characters; a longer text is no date, and the pattern above backtracks over the
 * square of its length (a hostile 1 MB value stalled the page for close to a minute).
 */
export const maxDateTextLength = 40;

/** The value as text, read as a date; null when it is none. */
export function readDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? new Date(value.getTime()) : null;
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const text = String(value).trim();
  if (text.length > maxDateTextLength) return null;
  const cut = longFraction.exec(text);
  const candidate = cut ? `${cut[1]}${cut[2]}` : text;
  // A time without a zone is Iceland's (UTC), never the device's.
  const iceland = parseIcelandTime(candidate);
  if (iceland) return iceland;
  const time = Date.parse(candidate);
  return Number.isFinite(time) ? new Date(time) : null;
}
