// The earthquakes of the last 24 hours from the IMO API: how many, the largest and
// where, an activity level and the five newest. An answer the provider cannot read
// is an error, never a quiet day.
import { isAbortError } from '../foundation/request-tracker';
import { firstPresent, isRecord, readDate, readText, recordProperties, type JsonRecord } from './hazard-records';
import { ImoHazardTransport } from './imo-hazard-transport';

export type EarthquakeLevel = 'ok' | 'caution' | 'warning' | 'danger';

export const earthquakeLevelKeys: Readonly<Record<EarthquakeLevel, string>> = Object.freeze({
  ok: 'earth.level.ok',
  caution: 'earth.level.caution',
  warning: 'earth.level.warning',
  danger: 'earth.level.danger',
});

export interface EarthquakeEvent {
  magnitude: number;
  region: string | null;
  occurredAt: Date;
}

export interface EarthquakeSnapshot {
  providerId: string;
  generatedAt: Date;
  count: number;
  largestMagnitude: number | null;
  largestRegion: string | null;
  level: EarthquakeLevel;
  recent: EarthquakeEvent[];
}

export const earthquakeProviderId = 'imo-earthquakes';
export const earthquakeWindowMs = 24 * 3_600_000;
export const earthquakeTimeoutMs = 15_000;
export const earthquakeRefreshIntervalMs = 1_800_000;
export const earthquakeTimeoutMessage = 'Jarðskjálftaþjónusta svaraði ekki innan 15 sekúndna.';
export const earthquakeNoListMessage = 'IMO earthquake response contains no event list.';
export const earthquakeUnreadableMessage = 'IMO earthquake response contains no readable events.';
export const recentEarthquakeCount = 5;

const timeKeys = ['time', 'origin_time', 'datetime', 'date_time', 'date'] as const;
const magnitudeKeys = ['magnitude', 'mag', 'size'] as const;
const regionKeys = ['region', 'region_name', 'place', 'area', 'location'] as const;

export function earthquakeLevel(largestMagnitude: number | null): EarthquakeLevel {
  if (largestMagnitude === null) return 'ok';
  if (largestMagnitude >= 5) return 'danger';
  if (largestMagnitude >= 4) return 'warning';
  if (largestMagnitude >= 3) return 'caution';
  return 'ok';
}

/** `start_time`, `end_time` (the last 24 hours, ISO UTC with milliseconds), `format`, `system`. */
export function earthquakeQuery(now: Date): [string, string][] {
  return [
    ['start_time', new Date(now.getTime() - earthquakeWindowMs).toISOString()],
    ['end_time', now.toISOString()],
    ['format', 'json'],
    ['system', 'seiscomp'],
  ];
}

/** The answer's event list, or null when it holds none (a changed feed or an error object). */
export function extractEarthquakeList(answer: unknown): unknown[] | null {
  const list = (value: unknown): unknown[] | null => (Array.isArray(value) ? (value as unknown[]) : null);
  if (Array.isArray(answer)) return answer as unknown[];
  if (!isRecord(answer)) return null;
  return list(answer.features) ?? (isRecord(answer.data) ? list(answer.data.features) : null) ?? list(answer.events);
}

export const earthquakeProperties = recordProperties;

export function readEventTime(record: JsonRecord): Date | null {
  return readDate(firstPresent(record, timeKeys));
}

/** A number, or a text with a decimal point; a blank text, a comma decimal, a boolean, list or object is none. */
export function readEventMagnitude(record: JsonRecord): number | null {
  const value = firstPresent(record, magnitudeKeys);
  let magnitude: number;
  if (typeof value === 'number') magnitude = value;
  else if (typeof value === 'string' && value.trim() !== '') magnitude = Number(value);
  else return null;
  return Number.isFinite(magnitude) ? magnitude : null;
}

export function readEventRegion(record: JsonRecord): string | null {
  return readText(firstPresent(record, regionKeys));
}

/** The snapshot of an answer's list at `now`; fails when the list holds items but none is readable. */
export function summariseEarthquakes(list: readonly unknown[], now: Date): EarthquakeSnapshot {
  const cutoff = now.getTime() - earthquakeWindowMs;
  const events: EarthquakeEvent[] = [];
  let readable = 0;
  for (const item of list) {
    const record = earthquakeProperties(item);
    const occurredAt = readEventTime(record);
    const magnitude = readEventMagnitude(record);
    if (occurredAt === null || magnitude === null) continue;
    readable += 1;
    if (occurredAt.getTime() < cutoff) continue;
    events.push({ magnitude, region: readEventRegion(record), occurredAt });
  }
  if (list.length > 0 && readable === 0) throw new Error(earthquakeUnreadableMessage);

  // Newest first; the sort is stable, so equal times keep the answer's order.
  events.sort((a, b) => b.occurredAt.getTime() - a.occurredAt.getTime());
  let largest: EarthquakeEvent | null = null;
  for (const event of events) {
    if (largest === null || event.magnitude > largest.magnitude) largest = event;
  }
  return {
    providerId: earthquakeProviderId,
    generatedAt: now,
    count: events.length,
    largestMagnitude: largest?.magnitude ?? null,
    largestRegion: largest?.region ?? null,
    level: earthquakeLevel(largest?.magnitude ?? null),
    recent: events.slice(0, recentEarthquakeCount),
  };
}

export interface HazardJsonSource {
  getJson(resource: string, query?: [string, string][], signal?: AbortSignal): Promise<unknown>;
}

export class ImoEarthquakeProvider {
  readonly id = earthquakeProviderId;

  constructor(private readonly transport: HazardJsonSource = new ImoHazardTransport()) {}

  async getEarthquakes(now: Date = new Date()): Promise<EarthquakeSnapshot> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), earthquakeTimeoutMs);
    try {
      const answer = await this.transport.getJson('earthquakes', earthquakeQuery(now), controller.signal);
      const list = extractEarthquakeList(answer);
      if (list === null) throw new Error(earthquakeNoListMessage);
      return summariseEarthquakes(list, now);
    } catch (failure) {
      if (isAbortError(failure)) throw new Error(earthquakeTimeoutMessage, { cause: failure });
      throw failure;
    } finally {
      clearTimeout(timer);
    }
  }
}
