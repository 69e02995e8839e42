// Open-Meteo's hourly and seven-day forecast at a place, always requested straight
// from the page. With timezone=auto its times are the place's local times without a
// zone, at the answer's `utc_offset_seconds`.
import { serviceAddresses } from '../../foundation/build-settings';
import { fetchWithTimeout } from '../../foundation/request-timeout';
import type { DailyForecastPoint, Forecast, ForecastProvider, HourlyForecastPoint } from '../forecast-types';
import { parseIcelandTime } from '../iceland-time';
import type { WeatherCondition, WeatherQuery } from '../weather-types';
import { conditionFromWmoCode } from '../wmo-codes';
import { openMeteoPlace } from './open-meteo-weather-provider';

export const openMeteoHourlyVariables = ['temperature_2m', 'precipitation', 'precipitation_probability', 'weather_code', 'cloud_cover', 'wind_speed_10m', 'wind_direction_10m'] as const;

export const openMeteoDailyVariables = [
  'weather_code',
  'temperature_2m_min',
  'temperature_2m_max',
  'precipitation_sum',
  'precipitation_probability_max',
  'wind_speed_10m_max',
  'sunrise',
  'sunset',
] as const;

const requiredHourlyLists = ['time', 'weather_code', 'temperature_2m', 'precipitation', 'cloud_cover', 'wind_speed_10m', 'wind_direction_10m'] as const;
const requiredDailyLists = ['time', 'weather_code', 'temperature_2m_min', 'temperature_2m_max', 'precipitation_sum', 'wind_speed_10m_max'] as const;

export function buildOpenMeteoForecastUrl(latitude: number, longitude: number): string {
  const query = new URLSearchParams([
    ['latitude', String(latitude)],
    ['longitude', String(longitude)],
    ['hourly', openMeteoHourlyVariables.join(',')],
    ['daily', openMeteoDailyVariables.join(',')],
    ['forecast_days', '7'],
    ['wind_speed_unit', 'ms'],
    ['timezone', 'auto'],
  ]);
  return `${serviceAddresses.openMeteo}/v1/forecast?${query.toString()}`;
}

type JsonRecord = Record<string, unknown>;
type Lists = Record<string, unknown[] | undefined>;

function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

const orZero = (value: unknown): number => (finite(value) ? value : 0);
/** What the answer holds, or null: a missing value is never read as 0. */
const reading = (value: unknown): number | null => (finite(value) ? value : null);
const atLeastZero = (value: unknown): number | null => (finite(value) ? Math.max(0, value) : null);
const clampFraction = (value: number): number => Math.min(1, Math.max(0, value));
/** A missing code gives no condition (no icon is guessed); an unknown finite code takes the table's answer. */
const condition = (code: unknown): WeatherCondition | null => (finite(code) ? conditionFromWmoCode(code) : null);
const probability = (value: unknown): number | null => (finite(value) ? clampFraction(value / 100) : null);

function lists(block: JsonRecord, required: readonly string[], blockName: string): Lists {
  const result: Lists = {};
  for (const [name, value] of Object.entries(block)) if (Array.isArray(value)) result[name] = value;
  for (const name of required) {
    if (!result[name]) throw new Error(`Open-Meteo forecast response is missing ${blockName}.${name}.`);
  }
  return result;
}

function readTime(value: unknown, offsetSeconds: number): Date | null {
  return typeof value === 'string' && value.trim() !== '' ? parseIcelandTime(value, offsetSeconds) : null;
}

const dayText = /^\d{4}-\d{2}-\d{2}$/;

export function readOpenMeteoHours(hourly: JsonRecord, offsetSeconds: number): HourlyForecastPoint[] {
  const values = lists(hourly, requiredHourlyLists, 'hourly');
  const hours: HourlyForecastPoint[] = [];
  values.time!.forEach((text, index) => {
    const time = readTime(text, offsetSeconds);
    // An hour without its temperature has nothing to head its card with: it is left out.
    const temperature = reading(values.temperature_2m![index]);
    if (!time || temperature === null) return;
    hours.push({
      time,
      condition: condition(values.weather_code![index]),
      temperatureCelsius: temperature,
      precipitationMillimeters: atLeastZero(values.precipitation![index]),
      precipitationProbability: probability(values.precipitation_probability?.[index]),
      cloudCover: clampFraction(orZero(values.cloud_cover![index]) / 100),
      windSpeedMetersPerSecond: atLeastZero(values.wind_speed_10m![index]),
      windDirectionDegrees: orZero(values.wind_direction_10m![index]),
    });
  });
  return hours;
}

export function readOpenMeteoDays(daily: JsonRecord, offsetSeconds: number): DailyForecastPoint[] {
  const values = lists(daily, requiredDailyLists, 'daily');
  const days: DailyForecastPoint[] = [];
  values.time!.forEach((text, index) => {
    // The day's noon at the place, never the text read as a UTC midnight.
    const date = typeof text === 'string' && dayText.test(text) ? parseIcelandTime(`${text}T12:00`, offsetSeconds) : null;
    const minimum = reading(values.temperature_2m_min![index]);
    const maximum = reading(values.temperature_2m_max![index]);
    // A day with neither temperature says nothing about the day.
    if (!date || (minimum === null && maximum === null)) return;
    days.push({
      date,
      condition: condition(values.weather_code![index]),
      minimumTemperatureCelsius: minimum,
      maximumTemperatureCelsius: maximum,
      precipitationMillimeters: atLeastZero(values.precipitation_sum![index]),
      precipitationProbability: probability(values.precipitation_probability_max?.[index]),
      maximumWindSpeedMetersPerSecond: atLeastZero(values.wind_speed_10m_max![index]),
      sunrise: readTime(values.sunrise?.[index], offsetSeconds),
      sunset: readTime(values.sunset?.[index], offsetSeconds),
    });
  });
  return days;
}

export class OpenMeteoForecastProvider implements ForecastProvider {
  readonly id = 'open-meteo-forecast';
  readonly name = 'Open-Meteo Forecast';

  async getForecast(query: WeatherQuery = {}): Promise<Forecast> {
    const place = openMeteoPlace(query);
    const init: RequestInit = { headers: { Accept: 'application/json' } };
    if (query.signal) init.signal = query.signal;
    const response = await fetchWithTimeout('Open-Meteo forecast', buildOpenMeteoForecastUrl(place.latitude, place.longitude), init);
    if (response.status < 200 || response.status > 299) throw new Error(`Open-Meteo forecast request failed with HTTP ${response.status}.`);
    const answer = (await response.json()) as unknown;
    if (!isRecord(answer) || !isRecord(answer.hourly) || !isRecord(answer.daily)) throw new Error('Open-Meteo forecast response is missing hourly or daily data.');
    const offset = finite(answer.utc_offset_seconds) ? answer.utc_offset_seconds : 0;

    const forecast: Forecast = {
      providerId: this.id,
      generatedAt: new Date(),
      location: {
        id: place.locationId,
        name: place.name,
        latitude: finite(answer.latitude) ? answer.latitude : place.latitude,
        longitude: finite(answer.longitude) ? answer.longitude : place.longitude,
      },
      hourly: readOpenMeteoHours(answer.hourly, offset),
      daily: readOpenMeteoDays(answer.daily, offset),
    };
    if (finite(answer.elevation)) forecast.location.elevationMeters = answer.elevation;
    return forecast;
  }
}
