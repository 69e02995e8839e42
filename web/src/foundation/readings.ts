// The one way numbers, times, names and ages are read out of service answers.
//
// Real answers are untidy: empty elements, "-" and "N/A" for a missing value, decimal
// commas, fault markers such as −9999, times without a zone, rows weeks old. A value is
// a reading only when the answer carries it and it is physically possible; anything
// else is no value (null), never a guessed or clamped one, so no score, rating or
// verdict is ever computed from it.

export type JsonRecord = Record<string, unknown>;

/** A plain object (not null, not an array). */
export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A GeoJSON feature's `properties` when that is an object, else the item itself; an empty record for anything else. */
export function recordProperties(item: unknown): JsonRecord {
  if (!isRecord(item)) return {};
  return isRecord(item.properties) ? item.properties : item;
}

/** The value of the first key that is present (neither null nor missing), or undefined. */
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

/** The first of the values that is a non-blank text (a record shown with the name it has). */
export function readFirstText(...values: readonly unknown[]): string | null {
  for (const value of values) {
    const text = readText(value);
    if (text !== null) return text;
  }
  return null;
}

// ---------------------------------------------------------------------------------
// Numbers

/** Closed range of physically possible values of one kind of reading. */
export interface ReadingRange {
  readonly min: number;
  readonly max: number;
}

/**
 * What each kind of reading can physically be. Values outside are instrument faults
 * or fault markers (−9999, 99 °C, 140 % humidity) and are no reading at all.
 */
export const readingRanges = Object.freeze({
  /** Air temperature, °C: beyond the records of any inhabited place by a margin. */
  airTemperature: { min: -60, max: 50 },
  /** Road surface temperature, °C: dark asphalt in sun runs hotter than the air. */
  roadTemperature: { min: -60, max: 70 },
  /** Relative humidity, %. */
  humidity: { min: 0, max: 100 },
  /** Mean wind and gusts, m/s: never negative; 115 m/s is above any measured gust. */
  windSpeed: { min: 0, max: 115 },
  /** Wind direction, degrees. */
  windDirection: { min: 0, max: 360 },
  /** Cloud cover, %. */
  cloudCover: { min: 0, max: 100 },
  /** Precipitation amount, mm (an hour or a day). */
  precipitation: { min: 0, max: 1000 },
  /** Probability, %. */
  probability: { min: 0, max: 100 },
  /** Planetary K index. */
  kIndex: { min: 0, max: 9 },
  /** Pollutant concentration, µg/m³: never negative. */
  pollutant: { min: 0, max: 100_000 },
  /** An air-quality index value. */
  airQualityIndex: { min: 0, max: 1000 },
  /** Sea-level pressure, hPa. */
  pressure: { min: 850, max: 1100 },
  /** Visibility, m. */
  visibility: { min: 0, max: 1_000_000 },
  /** Earthquake magnitude (local scales go below zero). */
  magnitude: { min: -3, max: 10 },
  /** Earthquake depth, km. */
  depth: { min: -5, max: 700 },
  /** Latitude and longitude, degrees. */
  latitude: { min: -90, max: 90 },
  longitude: { min: -180, max: 180 },
} satisfies Record<string, ReadingRange>);

export type ReadingKind = keyof typeof readingRanges;

// Texts services write where they have no value.
const missingMarkers = new Set(['', '-', '–', '—', 'n/a', 'na', 'null', 'nan', 'none', '--']);
const numberText = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)(?:e[+-]?\d+)?$/i;

/**
 * A number the answer carries: a finite number, or a text of one ("4,5" reads as 4.5).
 * Empty texts, "-", "N/A", null, a missing field or any other text are no value. With
 * a range (a kind or explicit bounds), a value outside it is no value either.
 */
export function readNumber(value: unknown, range?: ReadingKind | ReadingRange): number | null {
  let number: number;
  if (typeof value === 'number') {
    number = value;
  } else if (typeof value === 'string') {
    const text = value.trim();
    if (missingMarkers.has(text.toLowerCase()) || text.length > 40 || !numberText.test(text)) return null;
    number = Number(text.replace(',', '.'));
  } else {
    return null;
  }
  if (!Number.isFinite(number)) return null;
  if (range !== undefined) {
    const bounds = typeof range === 'string' ? readingRanges[range] : range;
    if (number < bounds.min || number > bounds.max) return null;
  }
  return number;
}

/** True when `value` is a finite number (already read). */
export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** A finite number inside the kind's range, or null; for values already held as numbers. */
export function withinRange(value: number | null | undefined, range: ReadingKind | ReadingRange): number | null {
  return value === null || value === undefined ? null : readNumber(value, range);
}

// ---------------------------------------------------------------------------------
// Times

const zonelessTime = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?$/;
const zonedTime = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)(Z|([+-]\d{2}):?(\d{2}))$/i;
const dateOnly = /^(\d{4})-(\d{2})-(\d{2})$/;
// Day.month.year hours:minutes[:seconds], as the road administration writes it.
const dottedTime = /^(\d{1,2})\.(\d{1,2})\.(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?$/;

/**
 * The longest date text read. The longest real form ("2026-08-02T00:06:34.011211+00:00")
 * has 32 characters; a longer text is no date, and an engine's own parser is never
 * handed an unbounded text.
 */
const maxTimeTextLength = 40;

function utcInstant(y: number, mo: number, d: number, h: number, mi: number, s: number, ms: number): Date | null {
  const utc = Date.UTC(y, mo - 1, d, h, mi, s, ms);
  const check = new Date(utc);
  // Date.UTC rolls 30 February over into March; such a text is no date.
  if (check.getUTCFullYear() !== y || check.getUTCMonth() !== mo - 1 || check.getUTCDate() !== d || h > 23 || mi > 59 || s > 59) {
    return null;
  }
  return check;
}

/**
 * An ISO date-time ("2026-02-15T08:00:00", "2026-02-15 08:00", "…Z", "…+01:00",
 * "…+0100"). A time without a zone is Iceland time, UTC all year, or `utcOffsetSeconds`
 * east of UTC when the service states its offset. Never the device's zone.
 */
export function parseIcelandTime(text: string, utcOffsetSeconds = 0): Date | null {
  if (text.length > maxTimeTextLength) return null;
  const candidate = text.trim().replace(' ', 'T');
  const parts = zonelessTime.exec(candidate);
  if (parts) {
    const [, year, month, day, hour, minute, second = '0', fraction = '0'] = parts;
    const instant = utcInstant(Number(year), Number(month), Number(day), Number(hour), Number(minute), Number(second), Number(fraction.padEnd(3, '0')));
    if (!instant) return null;
    const offset = Number.isFinite(utcOffsetSeconds) ? utcOffsetSeconds : 0;
    return new Date(instant.getTime() - offset * 1000);
  }
  const zoned = zonedTime.exec(candidate);
  if (zoned) {
    // "+hhmm" is read as "+hh:mm", the one offset form every engine parses; more than
    // three fractional digits are cut to milliseconds, which every engine reads alike.
    const [, local = '', , hours, minutes] = zoned;
    const trimmedLocal = local.replace(/(\.\d{3})\d+$/, '$1');
    const value = Date.parse(`${trimmedLocal}${hours === undefined ? 'Z' : `${hours}:${minutes}`}`);
    return Number.isFinite(value) ? new Date(value) : null;
  }
  return null;
}

/**
 * A time from an answer: a valid Date, epoch milliseconds, an ISO text with or without
 * a zone, a date alone (midnight, Iceland time), the road administration's
 * "12.5.2025 07:05", or an RFC 2822 text with its zone. Null when it is none.
 */
export function readTime(value: unknown): Date | null {
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? new Date(value.getTime()) : null;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null;
    const date = new Date(value);
    return Number.isFinite(date.getTime()) ? date : null;
  }
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (text === '' || text.length > maxTimeTextLength) return null;
  const iso = parseIcelandTime(text);
  if (iso) return iso;
  const day = dateOnly.exec(text);
  if (day) return utcInstant(Number(day[1]), Number(day[2]), Number(day[3]), 0, 0, 0, 0);
  const dotted = dottedTime.exec(text);
  if (dotted) {
    const [, d, mo, y, h, mi, s = '0'] = dotted;
    return utcInstant(Number(y), Number(mo), Number(d), Number(h), Number(mi), Number(s), 0);
  }
  // Other forms are read only when they name their zone: a zone-less text would be
  // read in the device's zone by the engine's parser.
  if (!/(?:\b(?:GMT|UTC|UT|Z)\b|[+-]\d{2}:?\d{2})\s*$/i.test(text)) return null;
  const parsed = Date.parse(text);
  return Number.isFinite(parsed) ? new Date(parsed) : null;
}

// ---------------------------------------------------------------------------------
// Ages

const minute = 60_000;
const hour = 60 * minute;

/**
 * How old each kind of reading may be and still be shown as current. Past its age a
 * reading is shown with its date, marked old, and feeds no score, rating or verdict.
 */
export const readingAges = Object.freeze({
  /** The road administration's station data are "most often 2 to 15 minutes old but can possibly be up to 95 minutes old". */
  roadWeatherStation: 95 * minute,
  /** Road condition rows are renewed through the day; three hours covers a quiet night shift. */
  roadStatus: 3 * hour,
  /** A K index row comes every 3 hours; one missed row is allowed for. */
  kIndex: 6 * hour,
  /** Station forecast points come every 1–3 hours: the current point lies within 3 hours of now. */
  stationForecastPoint: 3 * hour,
  /** Automatic weather stations report every 10 minutes to an hour; two missed hours is stale. */
  weatherObservation: 3 * hour,
  /** Air-quality stations publish hourly means; three missed hours is no longer current. */
  airQuality: 3 * hour,
  /** A model's current-conditions slot is an hour wide (Open-Meteo writes 15-minute slots). */
  modelCurrent: 2 * hour,
} satisfies Record<string, number>);

export type ReadingAgeKind = keyof typeof readingAges;

/** Clock skew allowed for a reading stamped slightly after the device's now. */
const futureSkewMs = 10 * minute;

/**
 * True when a reading taken at `readAt` is current at `now` for its kind: not older
 * than the kind's age and not from the future (beyond a small clock skew).
 */
export function isCurrentReading(readAt: Date | null, now: Date, kind: ReadingAgeKind | number): boolean {
  if (readAt === null) return false;
  const age = now.getTime() - readAt.getTime();
  const limit = typeof kind === 'number' ? kind : readingAges[kind];
  return Number.isFinite(age) && age <= limit && age >= -futureSkewMs;
}

/** "current", "old" or "unknown" (no time read) for a reading of that kind at `now`. */
export type ReadingFreshness = 'current' | 'old' | 'unknown';

export function readingFreshness(readAt: Date | null, now: Date, kind: ReadingAgeKind | number): ReadingFreshness {
  if (readAt === null || !Number.isFinite(readAt.getTime())) return 'unknown';
  return isCurrentReading(readAt, now, kind) ? 'current' : 'old';
}

/** The row with the newest time; rows without a time never win. */
export function newestBy<T>(rows: readonly T[], timeOf: (row: T) => Date | null): T | null {
  let best: T | null = null;
  let bestTime = -Infinity;
  for (const row of rows) {
    const time = timeOf(row)?.getTime();
    if (time !== undefined && Number.isFinite(time) && time > bestTime) {
      best = row;
      bestTime = time;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------
// Keys

/** A key compared as services write it in different cases and spacing ("Nrkafli " and "nrkafli"). */
export function foldKey(value: unknown): string | null {
  const text = typeof value === 'number' && Number.isFinite(value) ? String(value) : readText(value);
  return text === null ? null : text.toLocaleLowerCase('en-US').replace(/\s+/g, ' ');
}

// ---------------------------------------------------------------------------------
// Weather standing for now

/**
 * True when weather stamped `at` can stand for the weather now: within the kind's age
 * of now on either side. The nearest station forecast point may lie a little ahead of
 * now and is still today's weather; a point weeks old, or days ahead, is not.
 */
export function isNearNow(at: Date | null, now: Date, kind: ReadingAgeKind | number): boolean {
  if (at === null) return false;
  const distance = Math.abs(now.getTime() - at.getTime());
  const limit = typeof kind === 'number' ? kind : readingAges[kind];
  return Number.isFinite(distance) && distance <= limit;
}
