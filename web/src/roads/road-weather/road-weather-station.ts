// Road weather stations of the catalogue and one station's live measurements,
// normalised from the map layer and the road-traffic feed.
import type { ReadingKind, ReadingRange } from '../../foundation/readings';
import { firstPresent, nestedMember, parseRoadWeatherDate, readFeedBoolean, readFeedNumber, readFeedText, type FeedRecord } from './road-weather-values';

export interface RoadWeatherStation {
  id: string;
  name: string;
  latitude: number;
  longitude: number;
  roadNumber: string | null;
  roadSection: string | null;
  elevationM: number | null;
  imoStationId: string | null;
  active: boolean;
}

export interface RoadWeatherObservation {
  stationId: string;
  stationName: string;
  observedAt: Date | null;
  airTemperatureC: number | null;
  roadTemperatureC: number | null;
  windSpeedMs: number | null;
  windGustMs: number | null;
  windDirectionDeg: number | null;
  windDirectionText: string | null;
  humidityPercent: number | null;
  dewPointC: number | null;
  traffic10Min: number | null;
  trafficTotal: number | null;
  statusText: string | null;
}

/** The measurements that make an observation current. */
const currentMeasurementFields = ['airTemperatureC', 'roadTemperatureC', 'windSpeedMs', 'windGustMs', 'humidityPercent'] as const;

export function hasCurrentMeasurement(observation: RoadWeatherObservation): boolean {
  return currentMeasurementFields.some((field) => observation[field] !== null);
}

const unknownStationName = 'Óþekkt Vegagerðarstöð';

export function normalizeRoadStation(attributes: FeedRecord, geometry: FeedRecord = {}): RoadWeatherStation | null {
  const id = readFeedText(attributes['NR']);
  const name = readFeedText(attributes['NAFN']);
  const longitude = readFeedNumber(geometry['longitude'] ?? geometry['x'], 'longitude');
  const latitude = readFeedNumber(geometry['latitude'] ?? geometry['y'], 'latitude');
  if (id === null || name === null || latitude === null || longitude === null) return null;
  return {
    id,
    name,
    latitude,
    longitude,
    roadNumber: readFeedText(attributes['NRVEGUR']),
    roadSection: readFeedText(attributes['NRKAFLI']),
    elevationM: readFeedNumber(attributes['PNT_Z']),
    imoStationId: readFeedText(attributes['VEDURSTOFUNUMER']),
    active: readFeedBoolean(attributes['VIRK']),
  };
}

/** A nested member first; when it gives nothing, the flat names in order. */
function nestedNumber(record: FeedRecord, objectKey: string, member: string, flat: readonly string[], kind: ReadingKind | ReadingRange): number | null {
  return readFeedNumber(nestedMember(record, objectKey, member), kind) ?? readFeedNumber(firstPresent(record, flat), kind);
}

// Traffic counts: never negative.
const vehicleCount: ReadingRange = { min: 0, max: 1_000_000 };

/** The station id a feed row names, or null when it names none (shown as "unknown"). */
export function feedStationId(record: FeedRecord): string | null {
  return readFeedText(firstPresent(record, ['id', 'Nr', 'NR', 'IDSTOD']));
}

export function normalizeRoadObservation(record: FeedRecord): RoadWeatherObservation {
  // An impossible value (wind −3 m/s, humidity 140 %, air 99 °C) is no value: it shows as "—" and rates nothing.
  const number = (names: readonly string[], kind: ReadingKind | ReadingRange) => readFeedNumber(firstPresent(record, names), kind);
  const text = (names: readonly string[]) => readFeedText(firstPresent(record, names));
  return {
    stationId: feedStationId(record) ?? 'unknown',
    stationName: text(['name', 'Nafn', 'NAFN']) ?? unknownStationName,
    observedAt: parseRoadWeatherDate(firstPresent(record, ['lastUpdate', 'date', 'Dags', 'DAGS'])),
    airTemperatureC: number(['temperature', 'Hiti', 'HITI'], 'airTemperature'),
    roadTemperatureC: number(['roadTemperature', 'Veghiti', 'VEGHITI'], 'roadTemperature'),
    // An object under "wind" without a usable speed gives null; a plain number there is the speed.
    windSpeedMs: nestedNumber(record, 'wind', 'speed', ['wind', 'Vindhradi', 'VINDHRADI'], 'windSpeed'),
    windGustMs: nestedNumber(record, 'wind', 'gust', ['windGust', 'Vindhvida', 'VINDHVIDA'], 'windSpeed'),
    windDirectionDeg: nestedNumber(record, 'windDirection', 'degrees', ['windDirection', 'Vindatt', 'VINDATT'], 'windDirection'),
    windDirectionText: readFeedText(nestedMember(record, 'windDirection', 'description')) ?? text(['VindattAsc', 'VINDATT_ASC']),
    humidityPercent: number(['humidity', 'Raki', 'RAKI'], 'humidity'),
    dewPointC: number(['dewPoint', 'Daggarmark', 'DAGGARMARK'], 'airTemperature'),
    traffic10Min: number(['traffic', 'Umf10Min', 'UMF_10MIN'], vehicleCount),
    trafficTotal: number(['trafficFromMidnight', 'UmfSum', 'UMF_SUM'], vehicleCount),
    statusText: text(['Texti', 'TEXTI']),
  };
}
