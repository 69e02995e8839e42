// Air quality: the shared records, the Environment Agency's index and the readers
// of its loosely shaped answers. Pure; the providers fetch, the panel renders.
import { firstPresent, isRecord, newestBy, readFirstText, readNumber, readTime, type JsonRecord, type ReadingFreshness, type ReadingKind } from '../../foundation/readings';

export type AirQualityLevel = 'good' | 'fair' | 'moderate' | 'poor' | 'very-poor';

export interface AirQualityQuery {
  latitude: number;
  longitude: number;
  locationId: string;
  locationName: string;
}

export interface AirQualitySnapshot {
  providerId: string;
  /** The time of the reading itself (never the fetch); null when the answer gave none. */
  generatedAt: Date | null;
  /** "old": past its age, shown with its date and no index, level or advice. */
  freshness: ReadingFreshness;
  locationId: string;
  locationName: string;
  stationId?: string;
  stationName?: string;
  stationDistanceKm?: number;
  /** Null when no index was read: the fixed snapshot shown when every source failed. */
  europeanAqi: number | null;
  level: AirQualityLevel | null;
  /** µg/m³; null when the source did not measure it. */
  pm25: number | null;
  pm10: number | null;
  nitrogenDioxide: number | null;
  ozone: number | null;
  advice: string | null;
}

export interface AirQualityProvider {
  readonly id: string;
  /** `signal` ends the request early, as when the card stops. */
  getAirQuality(query: AirQualityQuery, signal?: AbortSignal): Promise<AirQualitySnapshot>;
}

export interface UstStation {
  id: string;
  name: string;
  latitude: number;
  longitude: number;
}

export function aqiLevel(index: number): AirQualityLevel {
  if (index <= 20) return 'good';
  if (index <= 40) return 'fair';
  if (index <= 60) return 'moderate';
  if (index <= 80) return 'poor';
  return 'very-poor';
}

const adviceTexts: Readonly<Record<AirQualityLevel, string>> = {
  good: 'Loftgæði eru góð og henta flestum vel til útiveru.',
  fair: 'Loftgæði eru sæmileg; viðkvæmir geta fylgst með einkennum.',
  moderate: 'Viðkvæmir hópar ættu að draga úr mikilli áreynslu utandyra.',
  poor: 'Takmarkaðu langvarandi áreynslu utandyra, sérstaklega ef þú ert viðkvæmur.',
  'very-poor': 'Forðastu mikla áreynslu utandyra og fylgstu með opinberum ráðleggingum.',
};

export function airQualityAdvice(level: AirQualityLevel): string {
  return adviceTexts[level];
}

export const airQualityLevelKeys: Readonly<Record<AirQualityLevel, string>> = {
  good: 'airQuality.level.good',
  fair: 'airQuality.level.fair',
  moderate: 'airQuality.level.moderate',
  poor: 'airQuality.level.poor',
  'very-poor': 'airQuality.level.veryPoor',
};

export const airQualityAdviceKeys: Readonly<Record<AirQualityLevel, string>> = {
  good: 'airQuality.advice.good',
  fair: 'airQuality.advice.fair',
  moderate: 'airQuality.advice.moderate',
  poor: 'airQuality.advice.poor',
  'very-poor': 'airQuality.advice.veryPoor',
};

export type SubIndexLimits = readonly [number, number, number, number];

/** Upper bounds in µg/m³, each inclusive. */
export const subIndexLimits = {
  pm25: [5, 15, 50, 90],
  pm10: [15, 45, 120, 230],
  nitrogenDioxide: [10, 25, 60, 100],
  ozone: [60, 100, 120, 180],
} as const satisfies Record<string, SubIndexLimits>;

export function pollutantSubIndex(value: number, limits: SubIndexLimits): number {
  if (value <= limits[0]) return 10;
  if (value <= limits[1]) return 30;
  if (value <= limits[2]) return 50;
  if (value <= limits[3]) return 70;
  return 90;
}

/**
 * The highest sub-index of the pollutants that were measured; null when none was.
 * An unmeasured pollutant is left out, never counted as clean air.
 */
export function ustAirQualityIndex(pm25: number | null, pm10: number | null, nitrogenDioxide: number | null, ozone: number | null): number | null {
  const subIndices = [
    [pm25, subIndexLimits.pm25],
    [pm10, subIndexLimits.pm10],
    [nitrogenDioxide, subIndexLimits.nitrogenDioxide],
    [ozone, subIndexLimits.ozone],
  ] as const;
  let highest: number | null = null;
  for (const [value, limits] of subIndices) {
    if (value === null) continue;
    const index = pollutantSubIndex(value, limits);
    highest = highest === null ? index : Math.max(highest, index);
  }
  return highest;
}

const namedValueFields = ['value', 'Value', 'last', 'latest', 'concentration', 'measurement'] as const;
const readingTimeFields = ['endtime', 'end_time', 'endTime', 'time', 'timestamp', 'date'] as const;

/** One measured value with the time the service gave it (the end of its averaging hour). */
export interface MeasuredValue {
  value: number;
  readAt: Date | null;
}

/**
 * A value from a number, a text ("3,5" reads as 3.5), or a reading object, with the
 * reading's own time. An object with any named value field is decided by those fields
 * alone, so a reading whose value is null is absent, not its verification flag; an
 * object without them (the "0", "1" … container of readings) gives its newest reading
 * by time that carries a value. With a kind, a value outside its range is none.
 */
function readMeasurement(value: unknown, kind?: ReadingKind): MeasuredValue | null {
  if (!isRecord(value)) {
    const number = readNumber(value, kind);
    return number === null ? null : { value: number, readAt: null };
  }
  const named = namedValueFields.filter((field) => Object.prototype.hasOwnProperty.call(value, field));
  if (named.length > 0) {
    for (const field of named) {
      const inner = readMeasurement(value[field], kind);
      if (inner !== null) return { value: inner.value, readAt: inner.readAt ?? readTime(firstPresent(value, readingTimeFields)) };
    }
    return null;
  }
  const readings = Object.values(value)
    .map((candidate) => readMeasurement(candidate, kind))
    .filter((reading): reading is MeasuredValue => reading !== null);
  return newestBy(readings, (reading) => reading.readAt) ?? readings[0] ?? null;
}

/** The number of a value or reading object; null when it carries none. */
export function readMeasurementValue(value: unknown): number | null {
  return readMeasurement(value)?.value ?? null;
}

const firstText = (record: JsonRecord, fields: readonly string[]): string | null => readFirstText(...fields.map((field) => record[field]));

function firstNumber(record: JsonRecord, fields: readonly string[], kind: ReadingKind): number | null {
  for (const field of fields) {
    const number = readMeasurement(record[field], kind)?.value ?? null;
    if (number !== null) return number;
  }
  return null;
}

const stationIdFields = ['local_id', 'localId', 'id', 'station_id'] as const;
const measurementIdFields = ['local_id', 'localId', 'id'] as const;

/** Stations from an array or from a map of station id to record; ids count only as texts. */
export function parseUstStations(value: unknown): UstStation[] {
  let records: unknown[];
  if (Array.isArray(value)) records = value;
  else if (isRecord(value)) records = Object.entries(value).map(([key, entry]) => (isRecord(entry) ? { id: key, ...entry } : { id: key }));
  else return [];

  const stations: UstStation[] = [];
  for (const record of records) {
    if (!isRecord(record)) continue;
    const id = firstText(record, stationIdFields);
    if (id === null) continue;
    const latitude = firstNumber(record, ['latitude', 'lat', 'y'], 'latitude');
    const longitude = firstNumber(record, ['longitude', 'lon', 'lng', 'x'], 'longitude');
    if (latitude === null || longitude === null) continue;
    stations.push({ id, name: firstText(record, ['name', 'station_name', 'title']) ?? id, latitude, longitude });
  }
  return stations;
}

/** The station's record in the latest answer: by key, else by the id the record carries. */
export function findStationMeasurement(latest: unknown, id: string): JsonRecord | null {
  if (!isRecord(latest)) return null;
  const keyed = latest[id];
  if (isRecord(keyed)) return keyed;
  for (const candidate of Object.values(latest)) {
    if (isRecord(candidate) && firstText(candidate, measurementIdFields) === id) return candidate;
  }
  return null;
}

const normalizeKey = (key: string): string => key.toLowerCase().replaceAll('_', '');

/**
 * A pollutant's newest reading with its time, or null when the station has none. A
 * negative value or a fault marker (−9999) is no reading, never clamped to clean air.
 */
function readPollutantReading(measurement: JsonRecord, names: readonly string[]): MeasuredValue | null {
  const fields = isRecord(measurement.parameters) ? measurement.parameters : measurement;
  const keys = Object.keys(fields);
  for (const name of names) {
    const wanted = normalizeKey(name);
    const key = keys.find((candidate) => normalizeKey(candidate) === wanted);
    if (key === undefined) continue;
    return readMeasurement(fields[key], 'pollutant');
  }
  return null;
}

/** A pollutant's newest value, or null when the station has no reading of it. */
export function readPollutant(measurement: JsonRecord, names: readonly string[]): number | null {
  return readPollutantReading(measurement, names)?.value ?? null;
}

/**
 * Below this a value is an instrument's fault code (−999, −9999), not the small negative
 * that calibration leaves near zero: both are no value, only a fault hides the air.
 */
const faultMarkerBelow = -100;

/** A number the answer gives that is a fault code. */
export function isFaultMarker(value: unknown): boolean {
  const number = readMeasurement(value)?.value ?? null;
  return number !== null && number < faultMarkerBelow;
}

/**
 * Whether the station reports the pollutant only as a fault code: it is measured there
 * but not read now, so no index of the rest can say the air is clean.
 */
function hasFaultReading(measurement: JsonRecord, names: readonly string[]): boolean {
  const fields = isRecord(measurement.parameters) ? measurement.parameters : measurement;
  const keys = Object.keys(fields);
  for (const name of names) {
    const key = keys.find((candidate) => normalizeKey(candidate) === normalizeKey(name));
    if (key !== undefined) return readMeasurement(fields[key], 'pollutant') === null && isFaultMarker(fields[key]);
  }
  return false;
}

export interface StationReadings {
  pm25: MeasuredValue | null;
  pm10: MeasuredValue | null;
  nitrogenDioxide: MeasuredValue | null;
  ozone: MeasuredValue | null;
  /** A pollutant given only as a fault marker: the index would leave out what may be its highest part. */
  faulty: boolean;
}

const pollutantKeys: readonly (readonly string[])[] = [['PM2.5', 'PM25', 'PM2_5'], ['PM10'], ['NO2'], ['O3']];

export function readStationReadings(measurement: JsonRecord): StationReadings {
  return {
    pm25: readPollutantReading(measurement, pollutantKeys[0]!),
    pm10: readPollutantReading(measurement, pollutantKeys[1]!),
    nitrogenDioxide: readPollutantReading(measurement, pollutantKeys[2]!),
    ozone: readPollutantReading(measurement, pollutantKeys[3]!),
    faulty: pollutantKeys.some((names) => hasFaultReading(measurement, names)),
  };
}
