// Open-Meteo's current conditions at a place, always requested straight from the page.
import { serviceAddresses } from '../../foundation/build-settings';
import { defaultLocation } from '../../foundation/location-catalogue';
import { fetchWithTimeout } from '../../foundation/request-timeout';
import { isFiniteNumber, isRecord, parseIcelandTime, readNumber, type JsonRecord, type ReadingKind } from '../../foundation/readings';
import { defaultVisibilityMeters } from '../normalize-weather';
import type { EstimatedWeatherField, WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';
import { conditionFromWmoCode } from '../wmo-codes';

const openMeteoCurrentVariables = [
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

const defaultPlace = defaultLocation;

export function requireFinite(value: unknown, label: string, range?: ReadingKind): number {
  const number = typeof value === 'number' ? readNumber(value, range) : null;
  if (number === null) throw new Error(`Open-Meteo returned invalid ${label}.`);
  return number;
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

/** The JSON of one Open-Meteo answer; `label` names the request in its errors. */
export async function fetchOpenMeteoJson(label: string, url: string, signal?: AbortSignal | null): Promise<unknown> {
  const init: RequestInit = { headers: { Accept: 'application/json' } };
  if (signal) init.signal = signal;
  const response = await fetchWithTimeout(label, url, init);
  if (response.status < 200 || response.status > 299) throw new Error(`${label} request failed with HTTP ${response.status}.`);
  return (await response.json()) as unknown;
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

function observedAt(current: JsonRecord, answer: JsonRecord): Date {
  const offset = isFiniteNumber(answer.utc_offset_seconds) ? answer.utc_offset_seconds : 0;
  const time = typeof current.time === 'string' ? parseIcelandTime(current.time, offset) : null;
  // An unreadable time must not become an invalid date that breaks its readers.
  return time ?? new Date();
}

/**
 * The current block's precipitation is the amount over its `interval` (seconds, a
 * quarter hour today); the scene reads mm per hour. Without a usable interval the
 * value is taken as a rate already.
 */
function hourlyRate(amount: number, interval: unknown): number {
  return isFiniteNumber(interval) && interval > 0 ? (amount * 3600) / interval : amount;
}

export class OpenMeteoWeatherProvider implements WeatherProvider {
  readonly id = 'open-meteo';
  readonly name = 'Open-Meteo';

  async getCurrentWeather(query: WeatherQuery = {}): Promise<WeatherSnapshot> {
    const place = openMeteoPlace(query);
    const answer = await fetchOpenMeteoJson('Open-Meteo', buildOpenMeteoCurrentUrl(place.latitude, place.longitude), query.signal);
    if (!isRecord(answer) || !isRecord(answer.current)) throw new Error('Open-Meteo response did not include current weather.');
    const current = answer.current;

    // The temperature is the reading itself: without a possible one the answer is no
    // current weather. Any other value missing or impossible is no value: a stand-in
    // the scene can draw with, listed as estimated, or null; never held to its range.
    const temperature = requireFinite(current.temperature_2m, 'temperature', 'airTemperature');
    const estimated: EstimatedWeatherField[] = [];
    const measured = (field: EstimatedWeatherField, value: number | null, standIn: number): number => {
      if (value !== null) return value;
      estimated.push(field);
      return standIn;
    };
    const code = readNumber(current.weather_code);
    if (code === null) estimated.push('condition');
    const humidity = readNumber(current.relative_humidity_2m, 'humidity');
    const cloudCover = readNumber(current.cloud_cover, 'cloudCover');
    const precipitation = readNumber(current.precipitation, 'precipitation');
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
      condition: conditionFromWmoCode(code),
      temperatureCelsius: temperature,
      dewPointCelsius: measured('dewPointCelsius', readNumber(current.dew_point_2m, 'airTemperature'), temperature),
      humidity: measured('humidity', humidity === null ? null : humidity / 100, 0.8),
      cloudCover: measured('cloudCover', cloudCover === null ? null : cloudCover / 100, 0.5),
      precipitationIntensity: precipitation === null ? null : hourlyRate(precipitation, current.interval),
      windSpeedMetersPerSecond: readNumber(current.wind_speed_10m, 'windSpeed'),
      windDirectionDegrees: readNumber(current.wind_direction_10m, 'windDirection'),
      // Visibility is often missing for a place; that is no reason to lose the rest.
      visibilityMeters: measured('visibilityMeters', readNumber(current.visibility, 'visibility'), defaultVisibilityMeters),
      estimated,
    };
    return snapshot;
  }
}
