// Days from a station's hourly points. Days follow Iceland's calendar (UTC all
// year), so a device in another zone groups, dates and names them the same way.
import type { DailyForecastPoint, HourlyForecastPoint } from './forecast-types';

const pad = (value: number) => String(value).padStart(2, '0');

/** "YYYY-MM-DD" of the Iceland date of `date`. */
export function localDateKey(date: Date): string {
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
}

export const maximumForecastDays = 7;

/** At most seven days, in the order of their first points; a day counts however few points it has. */
export function aggregateDailyForecast(points: readonly HourlyForecastPoint[]): DailyForecastPoint[] {
  const groups = new Map<string, HourlyForecastPoint[]>();
  for (const point of points) {
    const key = localDateKey(point.time);
    const group = groups.get(key);
    if (group) group.push(point);
    else groups.set(key, [point]);
  }
  return [...groups.values()]
    .sort((a, b) => a[0]!.time.getTime() - b[0]!.time.getTime())
    .slice(0, maximumForecastDays)
    .map(summariseDay);
}

function readings(values: readonly (number | null)[]): number[] {
  return values.filter((value): value is number => value !== null);
}

function summariseDay(points: HourlyForecastPoint[]): DailyForecastPoint {
  let representative = points[0]!;
  for (const point of points) {
    // Strictly nearer only, so of 11:00 and 13:00 the earlier stays.
    if (Math.abs(point.time.getUTCHours() - 12) < Math.abs(representative.time.getUTCHours() - 12)) representative = point;
  }
  const day = representative.time;
  const temperatures = points.map((point) => point.temperatureCelsius);
  const precipitation = readings(points.map((point) => point.precipitationMillimeters));
  const winds = readings(points.map((point) => point.windSpeedMetersPerSecond));
  return {
    date: new Date(Date.UTC(day.getUTCFullYear(), day.getUTCMonth(), day.getUTCDate())),
    condition: representative.condition,
    minimumTemperatureCelsius: Math.min(...temperatures),
    maximumTemperatureCelsius: Math.max(...temperatures),
    // Only what was read counts; a day without any reading of it has none.
    precipitationMillimeters: precipitation.length === 0 ? null : precipitation.reduce((sum, value) => sum + Math.max(0, value), 0),
    precipitationProbability: null,
    maximumWindSpeedMetersPerSecond: winds.length === 0 ? null : Math.max(...winds),
    sunrise: null,
    sunset: null,
  };
}
