// Air quality: the shared records, the Environment Agency's index and the readers
// of its loosely shaped answers. Pure; the providers fetch, the panel renders.

export type AirQualityLevel = 'good' | 'fair' | 'moderate' | 'poor' | 'very-poor';

export interface AirQualityQuery {
  latitude: number;
  longitude: number;
  locationId: string;
  locationName: string;
}

export interface AirQualitySnapshot {
  providerId: string;
  generatedAt: Date;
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
  getAirQuality(query: AirQualityQuery): Promise<AirQualitySnapshot>;
}

export interface UstStation {
  id: string;
  name: string;
  latitude: number;
  longitude: number;
}

export const airQualityLevels: readonly AirQualityLevel[] = ['good', 'fair', 'moderate', 'poor', 'very-poor'];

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

const earthRadiusKm = 6371;

export function haversineDistanceKm(lat1: number, lon1: number, lat2: number, lon2: number): number {
  const rad = Math.PI / 180;
  const dLat = (lat2 - lat1) * rad;
  const dLon = (lon2 - lon1) * rad;
  const a = Math.sin(dLat / 2) ** 2 + Math.cos(lat1 * rad) * Math.cos(lat2 * rad) * Math.sin(dLon / 2) ** 2;
  return 2 * earthRadiusKm * Math.atan2(Math.sqrt(a), Math.sqrt(1 - a));
}

type JsonRecord = Record<string, unknown>;

export function isPlainObject(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const namedValueFields = ['value', 'Value', 'last', 'latest', 'concentration', 'measurement'] as const;

/**
 * A number from a number, a text with a decimal comma ("3,5"), or a reading object.
 * A blank text is no value. An object with any named value field is decided by those
 * fields alone, so a reading whose value is null is absent, not its verification
 * flag; only an object without them (the "0", "1" … container of readings, newest
 * first) is searched field by field.
 */
export function readMeasurementValue(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string') {
    if (value.trim() === '') return null;
    const number = Number(value.replace(',', '.'));
    return Number.isFinite(number) ? number : null;
  }
  if (!isPlainObject(value)) return null;
  const named = namedValueFields.filter((field) => Object.prototype.hasOwnProperty.call(value, field));
  const candidates = named.length > 0 ? named.map((field) => value[field]) : Object.values(value);
  for (const candidate of candidates) {
    const number = readMeasurementValue(candidate);
    if (number !== null) return number;
  }
  return null;
}

function firstText(record: JsonRecord, fields: readonly string[]): string | null {
  for (const field of fields) {
    const value = record[field];
    if (typeof value === 'string' && value.trim() !== '') return value.trim();
  }
  return null;
}

function firstNumber(record: JsonRecord, fields: readonly string[]): number | null {
  for (const field of fields) {
    const number = readMeasurementValue(record[field]);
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
  else if (isPlainObject(value)) records = Object.entries(value).map(([key, entry]) => (isPlainObject(entry) ? { id: key, ...entry } : { id: key }));
  else return [];

  const stations: UstStation[] = [];
  for (const record of records) {
    if (!isPlainObject(record)) continue;
    const id = firstText(record, stationIdFields);
    if (id === null) continue;
    const latitude = firstNumber(record, ['latitude', 'lat', 'y']);
    const longitude = firstNumber(record, ['longitude', 'lon', 'lng', 'x']);
    if (latitude === null || longitude === null) continue;
    stations.push({ id, name: firstText(record, ['name', 'station_name', 'title']) ?? id, latitude, longitude });
  }
  return stations;
}

/** The station's record in the latest answer: by key, else by the id the record carries. */
export function findStationMeasurement(latest: unknown, id: string): JsonRecord | null {
  if (!isPlainObject(latest)) return null;
  const keyed = latest[id];
  if (isPlainObject(keyed)) return keyed;
  for (const candidate of Object.values(latest)) {
    if (isPlainObject(candidate) && firstText(candidate, measurementIdFields) === id) return candidate;
  }
  return null;
}

const normalizeKey = (key: string): string => key.toLowerCase().replaceAll('_', '');

/** A pollutant's value (at least 0), or null when the station has no reading of it. */
export function readPollutant(measurement: JsonRecord, names: readonly string[]): number | null {
  const fields = isPlainObject(measurement.parameters) ? measurement.parameters : measurement;
  const keys = Object.keys(fields);
  for (const name of names) {
    const wanted = normalizeKey(name);
    const key = keys.find((candidate) => normalizeKey(candidate) === wanted);
    if (key === undefined) continue;
    const value = readMeasurementValue(fields[key]);
    return value === null ? null : Math.max(0, value);
  }
  return null;
}

export interface StationReadings {
  pm25: number | null;
  pm10: number | null;
  nitrogenDioxide: number | null;
  ozone: number | null;
}

export function readStationReadings(measurement: JsonRecord): StationReadings {
  return {
    pm25: readPollutant(measurement, ['PM2.5', 'PM25', 'PM2_5']),
    pm10: readPollutant(measurement, ['PM10']),
    nitrogenDioxide: readPollutant(measurement, ['NO2']),
    ozone: readPollutant(measurement, ['O3']),
  };
}
