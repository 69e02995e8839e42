// Open-Meteo's current conditions at a place, always requested straight from the page.
import { serviceAddresses } from '../../foundation/build-settings';
import { fetchWithTimeout } from '../../foundation/request-timeout';
import { parseIcelandTime } from '../iceland-time';
import { defaultVisibilityMeters } from '../normalize-weather';
import type { WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';
import { conditionFromWmoCode } from '../wmo-codes';

export const openMeteoCurrentVariables = [
  'temperature_2m',
  'relative_humidity_2m',
  'dew_point_2m',
  'precipitation',
  'weather_code',
  'cloud_cover',
  'wind_speed_10m',
  'wind_direction_10m',
  'visibility',
] as const;

const defaultPlace = { latitude: 64.1466, longitude: -21.9426, locationId: 'reykjavik', name: 'Reykjavík' } as const;

export function requireFinite(value: unknown, label: string): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new Error(`Open-Meteo returned invalid ${label}.`);
  return value;
}

/** The place a query asks about, with Reykjavík standing in for what it leaves out. */
export function openMeteoPlace(query: WeatherQuery): { latitude: number; longitude: number; locationId: string; name: string } {
  const locationId = query.locationId ?? defaultPlace.locationId;
  return {
    latitude: query.latitude ?? defaultPlace.latitude,
    longitude: query.longitude ?? defaultPlace.longitude,
    locationId,
    name: query.name ?? (locationId === defaultPlace.locationId ? defaultPlace.name : locationId),
  };
}

export function buildOpenMeteoCurrentUrl(latitude: number, longitude: number): string {
  const query = new URLSearchParams([
    ['latitude', String(latitude)],
    ['longitude', String(longitude)],
    ['current', openMeteoCurrentVariables.join(',')],
    ['wind_speed_unit', 'ms'],
    ['timezone', 'auto'],
  ]);
  return `${serviceAddresses.openMeteo}/v1/forecast?${query.toString()}`;
}

type JsonRecord = Record<string, unknown>;

function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function observedAt(current: JsonRecord, answer: JsonRecord): Date {
  const offset = typeof answer.utc_offset_seconds === 'number' ? answer.utc_offset_seconds : 0;
  const time = typeof current.time === 'string' ? parseIcelandTime(current.time, offset) : null;
  // An unreadable time must not become an invalid date that breaks its readers.
  return time ?? new Date();
}

/**
 * The current block's precipitation is the amount over its `interval` (seconds, a
 * quarter hour today); the scene reads mm per hour. Without a usable interval the
 * value is taken as a rate already.
 */
export function hourlyRate(amount: number, interval: unknown): number {
  return typeof interval === 'number' && Number.isFinite(interval) && interval > 0 ? (amount * 3600) / interval : amount;
}

export class OpenMeteoWeatherProvider implements WeatherProvider {
  readonly id = 'open-meteo';
  readonly name = 'Open-Meteo';

  async getCurrentWeather(query: WeatherQuery = {}): Promise<WeatherSnapshot> {
    const place = openMeteoPlace(query);
    const init: RequestInit = { headers: { Accept: 'application/json' } };
    if (query.signal) init.signal = query.signal;
    const response = await fetchWithTimeout('Open-Meteo', buildOpenMeteoCurrentUrl(place.latitude, place.longitude), init);
    if (response.status < 200 || response.status > 299) throw new Error(`Open-Meteo request failed with HTTP ${response.status}.`);
    const answer = (await response.json()) as unknown;
    if (!isRecord(answer) || !isRecord(answer.current)) throw new Error('Open-Meteo response did not include current weather.');
    const current = answer.current;

    const snapshot: WeatherSnapshot = {
      providerId: 'open-meteo',
      observedAt: observedAt(current, answer),
      location: {
        id: place.locationId,
        name: place.name,
        latitude: requireFinite(answer.latitude, 'latitude'),
        longitude: requireFinite(answer.longitude, 'longitude'),
        elevationMeters: answer.elevation as number,
      },
      condition: conditionFromWmoCode(current.weather_code),
      temperatureCelsius: requireFinite(current.temperature_2m, 'temperature'),
      dewPointCelsius: requireFinite(current.dew_point_2m, 'dew point'),
      humidity: requireFinite(current.relative_humidity_2m, 'humidity') / 100,
      cloudCover: requireFinite(current.cloud_cover, 'cloud cover') / 100,
      precipitationIntensity: Math.max(0, hourlyRate(requireFinite(current.precipitation, 'precipitation'), current.interval)),
      windSpeedMetersPerSecond: Math.max(0, requireFinite(current.wind_speed_10m, 'wind speed')),
      windDirectionDegrees: requireFinite(current.wind_direction_10m, 'wind direction'),
      // Visibility is often missing for a place; that is no reason to lose the rest.
      visibilityMeters: current.visibility == null ? defaultVisibilityMeters : Math.max(0, requireFinite(current.visibility, 'visibility')),
      estimated: current.visibility == null ? ['visibilityMeters'] : [],
    };
    return snapshot;
  }
}
