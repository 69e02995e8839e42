// Open-Meteo's hourly and seven-day forecast at a place, always requested straight
// from the page. With timezone=auto its times are the place's local times without a
// zone, at the answer's `utc_offset_seconds`.
import { serviceAddresses } from '../../foundation/build-settings';
import type { DailyForecastPoint, Forecast, ForecastProvider, HourlyForecastPoint } from './forecast-types';
import { isFiniteNumber, isRecord, parseIcelandTime, readNumber, type JsonRecord } from '../../foundation/readings';
import type { WeatherCondition, WeatherQuery } from '../weather-types';
import { conditionFromWmoCode } from '../wmo-codes';
import { fetchOpenMeteoJson, openMeteoPlace } from '../current/open-meteo-weather-provider';

const openMeteoHourlyVariables = ['temperature_2m', 'precipitation', 'precipitation_probability', 'weather_code', 'cloud_cover', 'wind_speed_10m', 'wind_direction_10m'] as const;

const openMeteoDailyVariables = [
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

function buildOpenMeteoForecastUrl(latitude: number, longitude: number): string {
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

type Lists = Record<string, unknown[] | undefined>;

// What the answer holds, or null: a missing or impossible value is never read as 0 nor held to its range.
const temperature = (value: unknown): number | null => readNumber(value, 'airTemperature');
const precipitation = (value: unknown): number | null => readNumber(value, 'precipitation');
const windSpeed = (value: unknown): number | null => readNumber(value, 'windSpeed');
const fraction = (value: unknown, kind: 'probability' | 'cloudCover'): number | null => {
  const percent = readNumber(value, kind);
  return percent === null ? null : percent / 100;
};
/** A missing code gives no condition (no icon is guessed); an unknown finite code takes the table's answer. */
const condition = (code: unknown): WeatherCondition | null => (isFiniteNumber(code) ? conditionFromWmoCode(code) : null);
const byTime = <T>(timeOf: (entry: T) => Date) => (a: T, b: T) => timeOf(a).getTime() - timeOf(b).getTime();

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
    const hourTemperature = temperature(values.temperature_2m![index]);
    if (!time || hourTemperature === null) return;
    hours.push({
      time,
      condition: condition(values.weather_code![index]),
      temperatureCelsius: hourTemperature,
      precipitationMillimeters: precipitation(values.precipitation![index]),
      precipitationProbability: fraction(values.precipitation_probability?.[index], 'probability'),
      cloudCover: fraction(values.cloud_cover![index], 'cloudCover'),
      windSpeedMetersPerSecond: windSpeed(values.wind_speed_10m![index]),
      windDirectionDegrees: readNumber(values.wind_direction_10m![index], 'windDirection'),
    });
  });
  // Answers are not always in time order; the card's "next hours" are the earliest ones.
  return hours.sort(byTime((hour) => hour.time));
}

export function readOpenMeteoDays(daily: JsonRecord, offsetSeconds: number): DailyForecastPoint[] {
  const values = lists(daily, requiredDailyLists, 'daily');
  const days: DailyForecastPoint[] = [];
  values.time!.forEach((text, index) => {
    // The day's noon at the place, never the text read as a UTC midnight.
    const date = typeof text === 'string' && dayText.test(text) ? parseIcelandTime(`${text}T12:00`, offsetSeconds) : null;
    const minimum = temperature(values.temperature_2m_min![index]);
    const maximum = temperature(values.temperature_2m_max![index]);
    // A day with neither temperature says nothing about the day.
    if (!date || (minimum === null && maximum === null)) return;
    days.push({
      date,
      condition: condition(values.weather_code![index]),
      minimumTemperatureCelsius: minimum,
      maximumTemperatureCelsius: maximum,
      precipitationMillimeters: precipitation(values.precipitation_sum![index]),
      precipitationProbability: fraction(values.precipitation_probability_max?.[index], 'probability'),
      maximumWindSpeedMetersPerSecond: windSpeed(values.wind_speed_10m_max![index]),
      sunrise: readTime(values.sunrise?.[index], offsetSeconds),
      sunset: readTime(values.sunset?.[index], offsetSeconds),
    });
  });
  return days.sort(byTime((day) => day.date));
}

export class OpenMeteoForecastProvider implements ForecastProvider {
  readonly id = 'open-meteo-forecast';
  readonly name = 'Open-Meteo Forecast';

  async getForecast(query: WeatherQuery = {}): Promise<Forecast> {
    const place = openMeteoPlace(query);
    const answer = await fetchOpenMeteoJson('Open-Meteo forecast', buildOpenMeteoForecastUrl(place.latitude, place.longitude), query.signal);
    if (!isRecord(answer) || !isRecord(answer.hourly) || !isRecord(answer.daily)) throw new Error('Open-Meteo forecast response is missing hourly or daily data.');
    const offset = isFiniteNumber(answer.utc_offset_seconds) ? answer.utc_offset_seconds : 0;

    const forecast: Forecast = {
      providerId: this.id,
      generatedAt: new Date(),
      location: {
        id: place.locationId,
        name: place.name,
        latitude: readNumber(answer.latitude, 'latitude') ?? place.latitude,
        longitude: readNumber(answer.longitude, 'longitude') ?? place.longitude,
      },
      hourly: readOpenMeteoHours(answer.hourly, offset),
      daily: readOpenMeteoDays(answer.daily, offset),
    };
    if (isFiniteNumber(answer.elevation)) forecast.location.elevationMeters = answer.elevation;
    return forecast;
  }
}
