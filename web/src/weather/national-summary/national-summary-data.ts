// The national summary computed from the IMO automatic stations' observations since
// midnight: plausible values only, the first of equal values wins, and every time is
// read in its own zone or as UTC (Iceland time), never in the device's zone.
import { isRecord, parseIcelandTime, readNumber, readingRanges, readText } from '../../foundation/readings';

/** One element of the IMO API's observation array (only the keys read). */
export interface ImoObservation {
  readonly station?: unknown;
  readonly name?: unknown;
  readonly time?: unknown;
  readonly [key: string]: unknown;
}

export interface NationalExtreme {
  locationId: string;
  locationName: string;
  value: number;
  gustMetersPerSecond?: number;
}

export interface DailyExtremes {
  strongestGust: NationalExtreme | null;
  /** The same extreme as `wettest`: null when no station gave a usable ten-minute amount. */
  precipitationNow: NationalExtreme | null;
  highestHumidity: NationalExtreme | null;
  lowestWindChill: NationalExtreme | null;
  largestTemperatureChange: NationalExtreme | null;
}

export interface StationObservationDetail {
  locationId: string;
  locationName: string;
  observedAt: Date;
  temperatureCelsius?: number;
  windSpeedMetersPerSecond?: number;
  gustMetersPerSecond?: number;
  humidityPercent?: number;
  pressureHectopascals?: number;
  precipitationMillimeters?: number;
  precipitationObservedAt?: Date;
}

export type HeadlineMetric = 'warmest' | 'coldest' | 'windiest' | 'wettest';

/** Why a headline extreme could not be read: what the card says, and the technical text. */
export interface UnknownExtreme {
  reason: 'no-temperature' | 'no-wind' | 'no-precipitation-interval' | 'no-precipitation' | 'ten-minute-failed';
  detail: string;
}

export interface NationalSummary {
  providerId: string;
  generatedAt: Date;
  /** Each headline extreme stands on its own: null when nothing usable was read for it. */
  warmest: NationalExtreme | null;
  coldest: NationalExtreme | null;
  windiest: NationalExtreme | null;
  wettest: NationalExtreme | null;
  /** The reason of every headline extreme that is null. */
  unknown?: Partial<Record<HeadlineMetric, UnknownExtreme>>;
  dailyExtremes?: DailyExtremes;
  stationDetails?: StationObservationDetail[];
}

export interface NationalSummaryResult {
  summary: NationalSummary;
  usedFallback: boolean;
  primaryError: string | null;
}

export const hourlyObservationRegionId = '12';
export const tenMinuteObservationRegionIds: readonly string[] = Object.freeze(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11']);
export const tenMinuteRequestConcurrency = 3;
export const icelandTimeZone = 'Atlantic/Reykjavik';

const minute = 60_000;
const futureTolerance = 5 * minute;
const shortestPrecipitationStep = 5 * minute;
const longestPrecipitationStep = 15 * minute;
const precipitationLagLimit = 20 * minute;
const shortestChangeGap = 45 * minute;
const longestChangeGap = 75 * minute;

// --- Values -------------------------------------------------------------------------

/** A finite number, or a text with an optional decimal comma ("12,5"); "", "-", "N/A" and the rest give null. */
export function parseObservationNumber(value: unknown): number | null {
  return readNumber(value);
}

function within(value: unknown, accept: (number: number) => boolean): number | null {
  const number = parseObservationNumber(value);
  return number !== null && accept(number) ? number : null;
}

const air = readingRanges.airTemperature;
export const plausibleTemperature = (value: unknown): number | null => readNumber(value, air);
export const plausibleHumidity = (value: unknown): number | null => readNumber(value, 'humidity');
export const plausiblePressure = (value: unknown): number | null => readNumber(value, 'pressure');
export const plausibleWindSpeed = (value: unknown): number | null => within(value, (n) => n >= 0 && n < 100);
export const plausibleRawPrecipitation = (value: unknown): number | null => within(value, (n) => n >= 0 && n < 1_000_000);

export function plausiblePrecipitationStep(value: number): number | null {
  return Number.isFinite(value) && value >= 0 && value < 100 ? value : null;
}

/** A reported amount (`r`, a number or a text with a decimal comma) within the same bounds as a step. */
function plausibleObservationStep(value: unknown): number | null {
  const number = parseObservationNumber(value);
  return number === null ? null : plausiblePrecipitationStep(number);
}

/** Wind chill (°C) from `t` and `f`; none above 10 °C or at 4.8 km/h or less. */
export function windChillCelsius(row: ImoObservation): number | null {
  const temperature = plausibleTemperature(row.t);
  const wind = plausibleWindSpeed(row.f);
  if (temperature === null || wind === null) return null;
  const kilometersPerHour = wind * 3.6;
  if (temperature > 10 || kilometersPerHour <= 4.8) return null;
  const factor = kilometersPerHour ** 0.16;
  return 13.12 + 0.6215 * temperature - 11.37 * factor + 0.3965 * temperature * factor;
}

export function observationStationId(row: ImoObservation): string | null {
  const station = row.station;
  if (typeof station === 'number') return Number.isFinite(station) ? String(station) : null;
  return readText(station);
}

export interface ObservationIdentity {
  locationId: string;
  locationName: string;
}

export function observationIdentity(row: ImoObservation, names?: ReadonlyMap<string, string>): ObservationIdentity | null {
  const locationId = observationStationId(row);
  if (locationId === null) return null;
  return { locationId, locationName: readText(row.name) ?? names?.get(locationId) ?? `Veðurstöð ${locationId}` };
}

/** "Z" or an offset keeps its zone; a time without one is UTC. */
export function parseObservationTime(value: unknown): Date | null {
  const text = readText(value);
  return text === null ? null : parseIcelandTime(text);
}

const dateKeyFormat = new Intl.DateTimeFormat('en-CA', { timeZone: icelandTimeZone, year: 'numeric', month: '2-digit', day: '2-digit' });

/** Iceland's calendar date of the instant, "YYYY-MM-DD". */
export function icelandDateKey(instant: Date): string {
  const parts = dateKeyFormat.formatToParts(instant);
  const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((entry) => entry.type === type)?.value;
  const year = part('year');
  const month = part('month');
  const day = part('day');
  if (!year || !month || !day) throw new Error('Could not resolve the current Icelandic calendar date.');
  return `${year}-${month}-${day}`;
}

/** 00:00:00 UTC of the date key, built from the key itself. */
export function midnightOf(dateKey: string): Date {
  return new Date(`${dateKey}T00:00:00Z`);
}

// --- Responses ------------------------------------------------------------------------

export interface ObservationResponse {
  status: number;
  body: string;
}

export function parseObservationResponse(response: ObservationResponse, label: string): ImoObservation[] {
  if (response.status < 200 || response.status > 299) throw new Error(`IMO ${label} observation request failed with HTTP ${response.status}.`);
  let parsed: unknown;
  try {
    parsed = JSON.parse(response.body);
  } catch (error) {
    throw new Error(`IMO ${label} observation response was not valid JSON.`, { cause: error });
  }
  if (!Array.isArray(parsed)) throw new Error(`IMO ${label} observation response was not an array.`);
  return parsed.filter((row): row is ImoObservation => isRecord(row));
}

export interface TimedObservation {
  row: ImoObservation;
  time: Date;
}

/** Rows at or after midnight and at most five minutes past now, in their order. */
export function observationsSinceMidnight(rows: readonly ImoObservation[], midnight: Date, now: Date): TimedObservation[] {
  const latest = now.getTime() + futureTolerance;
  const kept: TimedObservation[] = [];
  for (const row of rows) {
    const time = parseObservationTime(row.time);
    // The 00:00 row is today's: until 01:00 it is the only hourly one.
    if (time && time.getTime() >= midnight.getTime() && time.getTime() <= latest) kept.push({ row, time });
  }
  return kept;
}

/** One row per station and time text; the later row's content in the earlier one's place. */
export function dedupeObservations(rows: readonly ImoObservation[]): ImoObservation[] {
  const kept: ImoObservation[] = [];
  const slots = new Map<string, number>();
  for (const row of rows) {
    const station = observationStationId(row);
    if (station === null || row.time === undefined || row.time === null || row.time === '') continue;
    const time = typeof row.time === 'string' || typeof row.time === 'number' ? String(row.time) : JSON.stringify(row.time);
    const key = `${station}:${time}`;
    const slot = slots.get(key);
    if (slot === undefined) {
      slots.set(key, kept.length);
      kept.push(row);
    } else {
      kept[slot] = row;
    }
  }
  return kept;
}

// --- Extremes ---------------------------------------------------------------------------

export type ExtremeKind = 'maximum' | 'minimum';

function beats(value: number, kept: number, kind: ExtremeKind): boolean {
  return kind === 'maximum' ? value > kept : value < kept;
}

export function findExtreme(rows: readonly ImoObservation[], accessor: (row: ImoObservation) => number | null, kind: ExtremeKind): NationalExtreme | null {
  let best: NationalExtreme | null = null;
  for (const row of rows) {
    const value = accessor(row);
    if (value === null) continue;
    const identity = observationIdentity(row);
    if (!identity) continue;
    if (best === null || beats(value, best.value, kind)) best = { ...identity, value };
  }
  return best;
}

export function requireNationalExtreme(rows: readonly ImoObservation[], accessor: (row: ImoObservation) => number | null, kind: ExtremeKind): NationalExtreme {
  const extreme = findExtreme(rows, accessor, kind);
  if (!extreme) throw new Error('IMO hourly observations did not contain a usable national extreme.');
  return extreme;
}

/** Highest `fx` (else `f`), with that row's gust when it is plausible; null when no row has a usable wind. */
export function findWindiest(rows: readonly ImoObservation[]): NationalExtreme | null {
  let best: NationalExtreme | null = null;
  for (const row of rows) {
    const value = plausibleWindSpeed(row.fx) ?? plausibleWindSpeed(row.f);
    if (value === null) continue;
    const identity = observationIdentity(row);
    if (!identity || (best !== null && !(value > best.value))) continue;
    best = { ...identity, value };
    const gust = plausibleWindSpeed(row.fg);
    if (gust !== null) best.gustMetersPerSecond = gust;
  }
  return best;
}

function groupByStation<T>(entries: readonly T[], station: (entry: T) => string | null): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  for (const entry of entries) {
    const id = station(entry);
    if (id === null) continue;
    const group = groups.get(id);
    if (group) group.push(entry);
    else groups.set(id, [entry]);
  }
  return groups;
}

const byTime = (a: { time: Date }, b: { time: Date }) => a.time.getTime() - b.time.getTime();

/** The largest hour-on-hour temperature change (signed), pairs 45 to 75 minutes apart. */
export function findLargestTemperatureChange(rows: readonly TimedObservation[]): NationalExtreme | null {
  const usable = rows.filter((entry) => plausibleTemperature(entry.row.t) !== null);
  let best: NationalExtreme | null = null;
  for (const [locationId, group] of groupByStation(usable, (entry) => observationStationId(entry.row))) {
    const sorted = [...group].sort(byTime);
    for (let index = 1; index < sorted.length; index += 1) {
      const earlier = sorted[index - 1]!;
      const later = sorted[index]!;
      const gap = later.time.getTime() - earlier.time.getTime();
      if (gap < shortestChangeGap || gap > longestChangeGap) continue;
      const change = plausibleTemperature(later.row.t)! - plausibleTemperature(earlier.row.t)!;
      if (best === null || Math.abs(change) > Math.abs(best.value)) {
        best = { locationId, locationName: observationIdentity(later.row)?.locationName ?? `Veðurstöð ${locationId}`, value: change };
      }
    }
  }
  return best;
}

export function collectStationNames(rows: readonly ImoObservation[]): Map<string, string> {
  const names = new Map<string, string>();
  for (const row of rows) {
    const id = observationStationId(row);
    const name = readText(row.name);
    if (id !== null && name !== null) names.set(id, name);
  }
  return names;
}

export interface PrecipitationStep {
  locationId: string;
  locationName: string;
  value: number;
  observedAt: Date;
}

/**
 * Each station's latest ten-minute amount. Where both rows carry the gauge's running
 * total (`r_raw`) the amount is its step; where they do not (the service's usual answer)
 * it is the last row's own `r`, the amount of the ten minutes ending at its time. Either
 * way the station's two latest rows must lie 5 to 15 minutes apart, so an amount is only
 * read as ten minutes' worth when the rows show a ten-minute interval.
 */
export function currentPrecipitationByStation(rows: readonly TimedObservation[], names?: ReadonlyMap<string, string>): Map<string, PrecipitationStep> {
  interface Entry {
    locationId: string;
    locationName: string;
    time: Date;
    total: number | null;
    amount: number | null;
  }
  const entries: Entry[] = [];
  for (const { row, time } of rows) {
    const total = plausibleRawPrecipitation(row.r_raw);
    const amount = plausibleObservationStep(row.r);
    const identity = observationIdentity(row, names);
    if ((total !== null || amount !== null) && identity) entries.push({ ...identity, time, total, amount });
  }
  const newest = entries.reduce((latest, entry) => Math.max(latest, entry.time.getTime()), Number.NEGATIVE_INFINITY);
  const steps = new Map<string, PrecipitationStep>();
  for (const [locationId, group] of groupByStation(entries, (entry) => entry.locationId)) {
    if (group.length < 2) continue;
    const sorted = [...group].sort(byTime);
    const last = sorted[sorted.length - 1]!;
    const before = sorted[sorted.length - 2]!;
    const step = last.time.getTime() - before.time.getTime();
    if (step < shortestPrecipitationStep || step > longestPrecipitationStep || newest - last.time.getTime() > precipitationLagLimit) continue;
    const amount = last.total !== null && before.total !== null ? plausiblePrecipitationStep(last.total - before.total) : last.amount;
    if (amount === null) continue;
    steps.set(locationId, { locationId, locationName: last.locationName, value: amount, observedAt: last.time });
  }
  return steps;
}

const noPrecipitationIntervalMessage = 'IMO 10-minute observations did not contain a usable current precipitation interval.';
const noTemperatureExtremeMessage = 'IMO hourly observations did not contain a usable national extreme.';
const noWindExtremeMessage = 'IMO hourly observations did not contain a usable national wind extreme.';
const noTenMinuteRowsMessage = 'IMO returned no 10-minute observations for today yet.';

/** The station with most precipitation now; null when no station gave a usable amount. */
export function selectWettestNow(steps: ReadonlyMap<string, PrecipitationStep>): NationalExtreme | null {
  let best: PrecipitationStep | null = null;
  for (const step of steps.values()) {
    if (best === null || step.value > best.value) best = step;
  }
  return best === null ? null : { locationId: best.locationId, locationName: best.locationName, value: best.value };
}

export function latestObservationByStation(rows: readonly TimedObservation[]): Map<string, TimedObservation> {
  const latest = new Map<string, TimedObservation>();
  for (const entry of rows) {
    const id = observationStationId(entry.row);
    if (id === null) continue;
    const kept = latest.get(id);
    if (!kept || entry.time.getTime() > kept.time.getTime()) latest.set(id, entry);
  }
  return latest;
}

export function buildStationDetails(
  rows: readonly TimedObservation[],
  precipitation: ReadonlyMap<string, PrecipitationStep>,
  names?: ReadonlyMap<string, string>,
): StationObservationDetail[] {
  const details: StationObservationDetail[] = [];
  const seen = new Set<string>();
  for (const [locationId, { row, time }] of latestObservationByStation(rows)) {
    const identity = observationIdentity(row, names);
    if (!identity) continue;
    const detail: StationObservationDetail = { ...identity, observedAt: time };
    const fields: ReadonlyArray<[keyof StationObservationDetail, number | null]> = [
      ['temperatureCelsius', plausibleTemperature(row.t)],
      ['windSpeedMetersPerSecond', plausibleWindSpeed(row.f)],
      ['gustMetersPerSecond', plausibleWindSpeed(row.fg)],
      ['humidityPercent', plausibleHumidity(row.rh)],
      // Some answers carry the pressure under `ps` instead of `p`.
      ['pressureHectopascals', plausiblePressure(row.p) ?? plausiblePressure(row.ps)],
    ];
    for (const [field, value] of fields) if (value !== null) (detail as unknown as Record<string, number>)[field] = value;
    const step = precipitation.get(locationId);
    if (step) {
      detail.precipitationMillimeters = step.value;
      detail.precipitationObservedAt = step.observedAt;
    }
    details.push(detail);
    seen.add(locationId);
  }
  for (const step of precipitation.values()) {
    if (seen.has(step.locationId)) continue;
    details.push({ locationId: step.locationId, locationName: step.locationName, observedAt: step.observedAt, precipitationObservedAt: step.observedAt, precipitationMillimeters: step.value });
  }
  return details;
}

/** The ten-minute rows of one call, or why there are none. */
export type TenMinuteRows = readonly ImoObservation[] | { failure: string };

/**
 * The whole IMO computation over the parsed rows of one call. Each headline extreme
 * stands on its own: one that cannot be read is null with its reason, and the summary
 * fails only when none of the four can be read.
 */
export function computeImoSummary(hourlyRows: readonly ImoObservation[], tenMinuteRows: TenMinuteRows, midnight: Date, now: Date): NationalSummary {
  const hourly = observationsSinceMidnight(hourlyRows, midnight, now);
  if (hourly.length === 0) throw new Error('IMO returned no hourly observations for today yet.');
  const tenMinute = Array.isArray(tenMinuteRows) ? observationsSinceMidnight(dedupeObservations(tenMinuteRows as readonly ImoObservation[]), midnight, now) : [];

  const rows = hourly.map((entry) => entry.row);
  const names = collectStationNames(rows);
  const precipitation = currentPrecipitationByStation(tenMinute, names);
  const wettest = selectWettestNow(precipitation);
  let latest = Number.NEGATIVE_INFINITY;
  for (const entry of [...hourly, ...tenMinute]) latest = Math.max(latest, entry.time.getTime());
  const generatedAt = new Date(latest);

  const warmest = findExtreme(rows, (row) => plausibleTemperature(row.tx) ?? plausibleTemperature(row.t), 'maximum');
  const coldest = findExtreme(rows, (row) => plausibleTemperature(row.tn) ?? plausibleTemperature(row.t), 'minimum');
  const windiest = findWindiest(rows);

  const unknown: Partial<Record<HeadlineMetric, UnknownExtreme>> = {};
  if (!warmest) unknown.warmest = { reason: 'no-temperature', detail: noTemperatureExtremeMessage };
  if (!coldest) unknown.coldest = { reason: 'no-temperature', detail: noTemperatureExtremeMessage };
  if (!windiest) unknown.windiest = { reason: 'no-wind', detail: noWindExtremeMessage };
  if (!wettest) {
    if (!Array.isArray(tenMinuteRows)) unknown.wettest = { reason: 'ten-minute-failed', detail: (tenMinuteRows as { failure: string }).failure };
    else unknown.wettest = { reason: 'no-precipitation-interval', detail: tenMinute.length === 0 ? noTenMinuteRowsMessage : noPrecipitationIntervalMessage };
  }
  if (!warmest && !coldest && !windiest && !wettest) {
    throw new Error([...new Set(Object.values(unknown).map((entry) => entry.detail))].join(' '));
  }
  const summary: NationalSummary = {
    providerId: 'imo-observations-national-summary',
    generatedAt,
    warmest,
    coldest,
    windiest,
    wettest,
    dailyExtremes: {
      strongestGust: findExtreme(rows, (row) => plausibleWindSpeed(row.fg), 'maximum'),
      precipitationNow: wettest,
      highestHumidity: findExtreme(rows, (row) => plausibleHumidity(row.rh), 'maximum'),
      lowestWindChill: findExtreme(rows, windChillCelsius, 'minimum'),
      largestTemperatureChange: findLargestTemperatureChange(hourly),
    },
    stationDetails: buildStationDetails(hourly, precipitation, names),
  };
  if (Object.keys(unknown).length > 0) summary.unknown = unknown;
  return summary;
}
