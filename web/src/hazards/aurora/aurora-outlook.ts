// The aurora outlook's pure side: the readers of the NOAA K-index products and the
// Open-Meteo answer, darkness, the score and the best viewing window. No DOM here.
import { formatClock } from '../../foundation/clock-format';
import { roundHalfUp } from '../../foundation/number-format';
import { isFiniteNumber, isRecord, newestBy, parseIcelandTime, readNumber, readTime, type ReadingFreshness } from '../../foundation/readings';

export type AuroraOutlook = 'weak' | 'fair' | 'good' | 'excellent';

export interface AuroraQuery {
  latitude: number;
  longitude: number;
  locationId?: string;
  locationName?: string;
}

export interface KpForecastEntry {
  time: Date;
  kp: number;
}

export interface AuroraTimelinePoint {
  time: Date;
  kpIndex: number;
  /** Percent 0..100. */
  cloudCover: number;
  /** 0 or 1 from live data, a fraction in the fixed snapshot. */
  darkness: number;
  score: number;
}

/** Null values were not read: the fixed snapshot of an outlook that could not be had. */
export interface AuroraSnapshot {
  providerId: string;
  generatedAt: Date;
  kpIndex: number | null;
  /** The time of the K-index row read (its `time_tag`); null when the row gave none. */
  kpReadAt?: Date | null;
  /** "old": the newest K index is past its age, so no score was made from it. */
  kpFreshness?: ReadingFreshness;
  score: number | null;
  outlook: AuroraOutlook | null;
  /** "00:00–03:00": two 24-hour clock times joined by an en dash. */
  bestWindow: string | null;
  cloudCover: number | null;
  darkness: number | null;
  timeline: AuroraTimelinePoint[];
}

export interface AuroraScoreInput {
  kpIndex: number;
  cloudCover: number;
  darkness: number;
}

/**
 * A K value as a number: numbers stay, texts are read ("2,33" too). Blank texts, null
 * and values outside 0–9 (99 is a fault marker) are no value: never K 0, never K 99.
 */
function readKpValue(value: unknown): number | null {
  return readNumber(value, 'kIndex');
}


/** One K-index row read: its value and the start of its period. */
export interface KpReading {
  kp: number;
  readAt: Date | null;
}

/**
 * The newest usable planetary K index by its `time_tag`, whatever the rows' order,
 * from the object list or the older table form. Rows whose K cannot be read are passed
 * over; without any readable time the last usable row counts as the newest.
 */
export function readKpIndex(value: unknown): KpReading {
  if (!Array.isArray(value) || value.length === 0) throw new Error('NOAA KP response is empty.');
  const readings: KpReading[] = [];
  if (isRecord(value[0])) {
    for (const row of value as unknown[]) {
      if (!isRecord(row)) continue;
      const kp = readKpValue(row.Kp ?? row.kp);
      if (kp !== null) readings.push({ kp, readAt: readTime(row.time_tag) });
    }
  } else {
    if (value.length < 2) throw new Error('NOAA KP response is empty.');
    const header: unknown = value[0];
    if (!Array.isArray(header)) throw new Error('NOAA KP header is invalid.');
    const column = header.findIndex((cell) => typeof cell === 'string' && cell.toLowerCase() === 'kp');
    if (column < 0) throw new Error('NOAA KP column is missing.');
    const timeColumn = header.findIndex((cell) => typeof cell === 'string' && cell.toLowerCase() === 'time_tag');
    for (const row of value.slice(1) as unknown[]) {
      if (!Array.isArray(row)) continue;
      const kp = readKpValue(row[column]);
      if (kp !== null) readings.push({ kp, readAt: timeColumn < 0 ? null : readTime(row[timeColumn]) });
    }
  }
  const newest = newestBy(readings, (reading) => reading.readAt) ?? readings.at(-1);
  if (newest === undefined) throw new Error('NOAA KP response contains no numeric value.');
  return newest;
}

/** The value of the newest usable K-index row. */
export function parseKpIndex(value: unknown): number {
  return readKpIndex(value).kp;
}

/** The forecast's usable entries in the answer's order; tags without zone are UTC. */
export function parseKpForecast(value: unknown): KpForecastEntry[] {
  if (!Array.isArray(value)) throw new Error('NOAA KP forecast response is invalid.');
  const entries: KpForecastEntry[] = [];
  for (const element of value as unknown[]) {
    if (!isRecord(element) || typeof element.time_tag !== 'string') continue;
    const time = parseIcelandTime(element.time_tag);
    const kp = readKpValue(element.kp);
    if (time === null || kp === null) continue;
    entries.push({ time, kp });
  }
  if (entries.length === 0) throw new Error('NOAA KP forecast contains no usable values.');
  return entries;
}

/** An answer's object field, or an empty record when it is none. */
export function record(value: unknown): Record<string, unknown> {
  return isRecord(value) ? value : {};
}

/** An answer's list field, or an empty list when it is none. */
export function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** The place's offset east of UTC; its times come without zone. */
export function placeOffsetSeconds(answer: unknown): number {
  const offset = record(answer).utc_offset_seconds;
  return isFiniteNumber(offset) ? offset : 0;
}

/** A place time of the forecast service (local, without zone) as an instant; null when unreadable. */
export function readPlaceTime(value: unknown, offsetSeconds: number): Date | null {
  return typeof value === 'string' ? parseIcelandTime(value, offsetSeconds) : null;
}

/** The answer's `current.time`, else `now`. */
export function referenceTime(answer: unknown, now: Date): Date {
  return readPlaceTime(record(record(answer).current).time, placeOffsetSeconds(answer)) ?? now;
}

/** 1 dark, 0 daylight; null when neither `is_day` nor both sun times are known. */
function knownDarkness(answer: unknown, now: Date = new Date()): 0 | 1 | null {
  const current = record(record(answer).current);
  if (current.is_day === 0) return 1;
  if (current.is_day === 1) return 0;
  const offset = placeOffsetSeconds(answer);
  const reference = referenceTime(answer, now).getTime();
  const daily = record(record(answer).daily);
  const sunrise = readPlaceTime(list(daily.sunrise)[0], offset);
  const sunset = readPlaceTime(list(daily.sunset)[0], offset);
  if (sunrise === null || sunset === null) return null;
  return reference < sunrise.getTime() || reference > sunset.getTime() ? 1 : 0;
}

/** 1 dark, 0 daylight, 0.5 when neither `is_day` nor both sun times are known. */
export function darknessFromWeather(answer: unknown, now: Date = new Date()): number {
  return knownDarkness(answer, now) ?? 0.5;
}

/** A cloud percentage as given (a number, or a number as text); null when there is none or it is outside 0–100. */
export function readCloudPercent(value: unknown): number | null {
  return readNumber(value, 'cloudCover');
}

const unreadableWeatherMessage = 'Open-Meteo weather answer has no readable current cloud cover and daylight.';

/**
 * The present cloud cover and darkness of the forecast answer. An answer that does not
 * give both (null, an error object sent with 200, a `current` of other types) is a
 * failure of that request: a score made of stand-in values would read as a forecast.
 */
export function readCurrentSky(answer: unknown, now: Date = new Date()): { cloudCover: number; darkness: number } {
  const body = record(answer);
  if (body.error === true) {
    const reason = typeof body.reason === 'string' && body.reason.trim() !== '' ? `: ${body.reason.trim()}` : '.';
    throw new Error(`Open-Meteo weather answer is an error${reason}`);
  }
  const cloudCover = readCloudPercent(record(body.current).cloud_cover);
  const darkness = knownDarkness(answer, now);
  if (cloudCover === null || darkness === null) throw new Error(unreadableWeatherMessage);
  return { cloudCover, darkness };
}

/** One K period: a forecast entry farther than this from an hour says nothing of it. */
export const kpPeriodMs = 3 * 3_600_000;

/**
 * The K of the entry nearest in time; of equally near ones the first listed wins. With
 * no entry within `maxDistanceMs`, the fallback (null when there is none to give).
 */
export function nearestKpForecast<Fallback extends number | null>(time: Date, entries: readonly KpForecastEntry[], fallback: Fallback, maxDistanceMs = Infinity): number | Fallback {
  let best: KpForecastEntry | null = null;
  let bestDistance = Infinity;
  for (const entry of entries) {
    const distance = Math.abs(entry.time.getTime() - time.getTime());
    if (distance <= maxDistanceMs && distance < bestDistance) {
      best = entry;
      bestDistance = distance;
    }
  }
  return best === null ? fallback : best.kp;
}

const emptyAuroraWindow = '22:00–01:00';

/** Four points (three hours) around the best score, pulled back near the end; always the Icelandic clock, in Iceland time. */
export function bestAuroraWindow(timeline: readonly AuroraTimelinePoint[]): string {
  const n = timeline.length;
  if (n === 0) return emptyAuroraWindow;
  let best = 0;
  for (let index = 1; index < n; index += 1) {
    if (timeline[index]!.score > timeline[best]!.score) best = index;
  }
  const start = Math.max(0, Math.min(best - 1, n - 3));
  const end = Math.min(n - 1, start + 3);
  return `${formatClock(timeline[start]!.time, 'is')}–${formatClock(timeline[end]!.time, 'is')}`;
}

function clamp(value: number, low: number, high: number): number {
  if (Number.isNaN(value)) return low;
  return Math.min(high, Math.max(low, value));
}

function outlookForScore(score: number): AuroraOutlook {
  if (score >= 80) return 'excellent';
  if (score >= 60) return 'good';
  if (score >= 40) return 'fair';
  return 'weak';
}

/** Geomagnetic activity, clear sky and darkness weighted 45/30/25 into 0..100. */
export class AuroraScoreCalculator {
  calculate(input: AuroraScoreInput): { score: number; outlook: AuroraOutlook } {
    const kFactor = clamp(input.kpIndex / 6, 0, 1);
    const clearSky = 1 - clamp(input.cloudCover / 100, 0, 1);
    const dark = clamp(input.darkness, 0, 1);
    const score = clamp(roundHalfUp(100 * (0.45 * kFactor + 0.3 * clearSky + 0.25 * dark)), 0, 100);
    return { score, outlook: outlookForScore(score) };
  }
}
