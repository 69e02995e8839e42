// Test data shared by the forecast tests: station feeds and Open-Meteo answers
// shaped like the services' own, built around a fixed "now".
import type { TransportResponse } from '../foundation/transport';

const pad = (value: number) => String(value).padStart(2, '0');

/** "YYYY-MM-DD HH:MM:SS[.mmm]" in UTC, as the station feed writes its times. */
function imoTimeText(date: Date): string {
  const base = `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())} ${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}`;
  return date.getUTCMilliseconds() === 0 ? base : `${base}.${String(date.getUTCMilliseconds()).padStart(3, '0')}`;
}

export interface FeedPoint {
  time: Date;
  temperature?: string;
  wind?: string;
  weather?: string;
  precipitation?: string;
  cloud?: string;
}

export function stationFeed(points: FeedPoint[], stationId = '1475', name = 'Korpa'): string {
  const forecasts = points.map(
    (point) =>
      `<forecast><ftime>${imoTimeText(point.time)}</ftime><F>${point.wind ?? '4'}</F><D>SA</D><T>${point.temperature ?? '2,5'}</T><W>${point.weather ?? 'Skýjað'}</W>` +
      (point.cloud === undefined ? '<N>80</N>' : point.cloud === '' ? '' : `<N>${point.cloud}</N>`) +
      `<R>${point.precipitation ?? '0,2'}</R><RH>85</RH><P>1002</P><V>10 km</V></forecast>`,
  );
  return `<?xml version="1.0" encoding="utf-8"?>\n<forecasts><station id="${stationId}" valid="1"><name>${name}</name><atime>2026-02-15 06:00:00</atime><err></err>${forecasts.join('')}</station></forecasts>`;
}

/** Hourly points for `hours` hours from `start`, then three-hourly to `days` Iceland dates in all. */
export function stationPoints(start: Date, days: number): FeedPoint[] {
  const points: FeedPoint[] = [];
  const firstMidnight = Date.UTC(start.getUTCFullYear(), start.getUTCMonth(), start.getUTCDate());
  const end = firstMidnight + days * 86_400_000;
  for (let time = start.getTime(), step = 0; time < end; step += 1) {
    points.push({ time: new Date(time) });
    time += step < 24 ? 3_600_000 : 3 * 3_600_000;
  }
  return points;
}

export function xmlResponse(body: string, status = 200): TransportResponse {
  return { status, contentType: 'text/xml; charset=utf-8', body };
}

const day = (date: Date) => `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;

/** Open-Meteo's hourly (from the place's midnight) and daily answer, at `offsetSeconds`. */
export function openMeteoForecastAnswer(now: Date, options: { offsetSeconds?: number; days?: number } = {}): Record<string, unknown> {
  const offset = options.offsetSeconds ?? 0;
  const days = options.days ?? 7;
  const local = new Date(now.getTime() + offset * 1000);
  const midnight = Date.UTC(local.getUTCFullYear(), local.getUTCMonth(), local.getUTCDate());
  const hours = Array.from({ length: days * 24 }, (_, index) => new Date(midnight + index * 3_600_000));
  const dates = Array.from({ length: days }, (_, index) => new Date(midnight + index * 86_400_000));
  const minute = (date: Date) => `${day(date)}T${pad(date.getUTCHours())}:00`;
  return {
    latitude: 64.14,
    longitude: -21.94,
    elevation: 23,
    utc_offset_seconds: offset,
    timezone: 'Atlantic/Reykjavik',
    hourly: {
      time: hours.map(minute),
      temperature_2m: hours.map((_, index) => index % 10),
      precipitation: hours.map(() => 0.1),
      precipitation_probability: hours.map((_, index) => (index * 5) % 100),
      weather_code: hours.map(() => 3),
      cloud_cover: hours.map(() => 75),
      wind_speed_10m: hours.map(() => 5.5),
      wind_direction_10m: hours.map(() => 200),
    },
    daily: {
      time: dates.map(day),
      weather_code: dates.map(() => 61),
      temperature_2m_min: dates.map(() => -1),
      temperature_2m_max: dates.map(() => 4),
      precipitation_sum: dates.map(() => 2.4),
      precipitation_probability_max: dates.map(() => 80),
      wind_speed_10m_max: dates.map(() => 11),
      sunrise: dates.map((date) => `${day(date)}T09:12`),
      sunset: dates.map((date) => `${day(date)}T17:42`),
    },
  };
}
