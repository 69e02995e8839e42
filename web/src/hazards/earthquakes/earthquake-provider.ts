// The earthquakes of the last 24 hours from the IMO API: how many, the largest and
// where, an activity level and the five newest. An answer the provider cannot read
// is an error, never a quiet day.
import { firstPresent, foldKey, isRecord, readNumber, readText, readTime, recordProperties, type JsonRecord } from '../../foundation/readings';
import { ImoHazardTransport, readWithin, type HazardJsonSource } from '../hazard-transport';

/** "unknown": nothing read was large, but some events could not be read, so no all-clear. */
export type EarthquakeLevel = 'ok' | 'caution' | 'warning' | 'danger' | 'unknown';

export const earthquakeLevelKeys: Readonly<Record<EarthquakeLevel, string>> = Object.freeze({
  ok: 'earth.level.ok',
  caution: 'earth.level.caution',
  warning: 'earth.level.warning',
  danger: 'earth.level.danger',
  unknown: 'earth.level.unknown',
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
  /** Items of the answer that may fall in the window but whose time or magnitude could not be read. */
  unreadable: number;
}

export const earthquakeProviderId = 'imo-earthquakes';
export const earthquakeWindowMs = 24 * 3_600_000;
export const earthquakeTimeoutMs = 15_000;
export const earthquakeRefreshIntervalMs = 1_800_000;
export const earthquakeTimeoutMessage = 'Jarðskjálftaþjónusta svaraði ekki innan 15 sekúndna.';
const earthquakeNoListMessage = 'IMO earthquake response contains no event list.';
const earthquakeUnreadableMessage = 'IMO earthquake response contains no readable events.';
const recentEarthquakeCount = 5;

const timeKeys = ['time', 'origin_time', 'datetime', 'date_time', 'date'] as const;
const magnitudeKeys = ['magnitude', 'mag', 'size'] as const;
const regionKeys = ['region', 'region_name', 'place', 'area', 'location'] as const;
const eventIdKeys = ['event_id', 'eventid', 'eventID', 'publicid', 'public_id', 'id'] as const;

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
  return readTime(firstPresent(record, timeKeys));
}

/** A magnitude the record carries ("4,5" reads as 4.5); "N/A", "-", a blank text or an impossible value is none. */
export function readEventMagnitude(record: JsonRecord): number | null {
  return readNumber(firstPresent(record, magnitudeKeys), 'magnitude');
}

/** The event's identity: its id when it has one, else its time and magnitude, so a listing twice counts once. */
function eventKey(item: unknown, record: JsonRecord, occurredAt: Date, magnitude: number): string {
  const id = foldKey(firstPresent(record, eventIdKeys) ?? (isRecord(item) ? item.id : undefined));
  if (id !== null) return `id:${id}`;
  return `at:${occurredAt.getTime()}:${magnitude}`;
}

export function readEventRegion(record: JsonRecord): string | null {
  return readText(firstPresent(record, regionKeys));
}

/** The strongest event; of equal magnitudes the first listed. */
function largestEvent(events: readonly EarthquakeEvent[]): EarthquakeEvent | null {
  let largest: EarthquakeEvent | null = null;
  for (const event of events) {
    if (largest === null || event.magnitude > largest.magnitude) largest = event;
  }
  return largest;
}

/** The snapshot of an answer's list at `now`; fails when the list holds items but none is readable. */
function summariseEarthquakes(list: readonly unknown[], now: Date): EarthquakeSnapshot {
  const cutoff = now.getTime() - earthquakeWindowMs;
  const events: EarthquakeEvent[] = [];
  const seen = new Set<string>();
  let readable = 0;
  let unreadable = 0;
  for (const item of list) {
    const record = earthquakeProperties(item);
    const occurredAt = readEventTime(record);
    const magnitude = readEventMagnitude(record);
    // An event known to be older than the window says nothing about today.
    if (occurredAt !== null && occurredAt.getTime() < cutoff) {
      if (magnitude !== null) readable += 1;
      continue;
    }
    if (occurredAt === null || magnitude === null) {
      unreadable += 1;
      continue;
    }
    readable += 1;
    const key = eventKey(item, record, occurredAt, magnitude);
    if (seen.has(key)) continue;
    seen.add(key);
    events.push({ magnitude, region: readEventRegion(record), occurredAt });
  }
  if (list.length > 0 && readable === 0) throw new Error(earthquakeUnreadableMessage);

  // Newest first; the sort is stable, so equal times keep the answer's order.
  events.sort((a, b) => b.occurredAt.getTime() - a.occurredAt.getTime());
  const largest = largestEvent(events);
  const level = earthquakeLevel(largest?.magnitude ?? null);
  return {
    providerId: earthquakeProviderId,
    generatedAt: now,
    count: events.length,
    largestMagnitude: largest?.magnitude ?? null,
    largestRegion: largest?.region ?? null,
    level: level === 'ok' && unreadable > 0 ? 'unknown' : level,
    recent: events.slice(0, recentEarthquakeCount),
    unreadable,
  };
}

export class ImoEarthquakeProvider {
  readonly id = earthquakeProviderId;

  constructor(private readonly transport: HazardJsonSource = new ImoHazardTransport()) {}

  /** `signal` ends the read early, as when the card stops. */
  getEarthquakes(now: Date = new Date(), signal?: AbortSignal): Promise<EarthquakeSnapshot> {
    return readWithin(earthquakeTimeoutMs, earthquakeTimeoutMessage, signal, async (within) => {
      const answer = await this.transport.getJson('earthquakes', earthquakeQuery(now), within);
      const list = extractEarthquakeList(answer);
      if (list === null) throw new Error(earthquakeNoListMessage);
      return summariseEarthquakes(list, now);
    });
  }
}
