// Open-Meteo forecast ("/v1/forecast"): answers whatever `current`, `hourly` and
// `daily` variables are asked for, at any coordinates (comma lists give an array
// of answers, as the service does). Times are Iceland's (GMT, offset 0) and follow
// the request time: `current` is the last quarter hour, hours and days begin today.

const pad = (value) => String(value).padStart(2, '0');
const day = (date) => `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}`;
const minute = (date) => `${day(date)}T${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}`;
const round1 = (value) => Math.round(value * 10) / 10;

const codes = [3, 2, 61, 3, 1, 71, 45, 80];

// One value per variable for a place seed and a step (hours from today's midnight, or days).
const hourlyValues = {
  temperature_2m: (seed, step) => round1(1 + (seed % 5) + 3 * Math.sin(((step % 24) - 9) * (Math.PI / 12))),
  apparent_temperature: (seed, step) => round1(hourlyValues.temperature_2m(seed, step) - 3),
  relative_humidity_2m: (seed, step) => 70 + ((seed + step) % 6) * 5,
  dew_point_2m: (seed, step) => round1(hourlyValues.temperature_2m(seed, step) - 2.5),
  precipitation: (seed, step) => [0, 0, 0.3, 0, 1.2][(seed + step) % 5],
  rain: (seed, step) => hourlyValues.precipitation(seed, step),
  showers: () => 0,
  snowfall: () => 0,
  precipitation_probability: (seed, step) => [5, 20, 70, 10, 85][(seed + step) % 5],
  weather_code: (seed, step) => codes[(seed + step) % codes.length],
  cloud_cover: (seed, step) => [20, 60, 100, 85][(seed + step) % 4],
  cloud_cover_low: (seed, step) => [10, 40, 90, 60][(seed + step) % 4],
  cloud_cover_mid: (seed, step) => [5, 30, 70, 40][(seed + step) % 4],
  cloud_cover_high: (seed, step) => [0, 20, 50, 30][(seed + step) % 4],
  wind_speed_10m: (seed, step) => round1(4 + (seed % 4) + (step % 3) * 0.7),
  wind_gusts_10m: (seed, step) => round1(hourlyValues.wind_speed_10m(seed, step) + 4),
  wind_direction_10m: (seed, step) => (120 + seed * 10 + step * 15) % 360,
  visibility: (seed, step) => [24000, 12000, 3000, 24000][(seed + step) % 4],
  pressure_msl: (seed, step) => round1(1005 + ((seed + step) % 7)),
  surface_pressure: (seed, step) => round1(1000 + ((seed + step) % 7)),
  is_day: (_seed, step) => ((step % 24) >= 10 && (step % 24) < 17 ? 1 : 0),
};

const dailyValues = {
  weather_code: (seed, step) => codes[(seed + step * 3) % codes.length],
  temperature_2m_max: (seed, step) => round1(4 + (seed % 5) + (step % 3)),
  temperature_2m_min: (seed, step) => round1(-1 + (seed % 5) - (step % 2)),
  precipitation_sum: (seed, step) => [0, 2.4, 0.6, 7.1, 0][(seed + step) % 5],
  precipitation_probability_max: (seed, step) => [10, 80, 45, 95, 0][(seed + step) % 5],
  wind_speed_10m_max: (seed, step) => round1(7 + ((seed + step) % 6)),
  wind_gusts_10m_max: (seed, step) => round1(12 + ((seed + step) % 6)),
  wind_direction_10m_dominant: (seed, step) => (90 + step * 40) % 360,
  daylight_duration: () => 30600,
  sunshine_duration: (seed, step) => ((seed + step) % 3) * 7200,
};

const units = {
  temperature_2m: '°C', apparent_temperature: '°C', dew_point_2m: '°C', temperature_2m_max: '°C', temperature_2m_min: '°C',
  relative_humidity_2m: '%', cloud_cover: '%', cloud_cover_low: '%', cloud_cover_mid: '%', cloud_cover_high: '%',
  precipitation_probability: '%', precipitation_probability_max: '%',
  precipitation: 'mm', rain: 'mm', showers: 'mm', precipitation_sum: 'mm', snowfall: 'cm',
  wind_speed_10m: 'm/s', wind_gusts_10m: 'm/s', wind_speed_10m_max: 'm/s', wind_gusts_10m_max: 'm/s',
  wind_direction_10m: '°', wind_direction_10m_dominant: '°', visibility: 'm', pressure_msl: 'hPa', surface_pressure: 'hPa',
  weather_code: 'wmo code', is_day: '', daylight_duration: 's', sunshine_duration: 's', sunrise: 'iso8601', sunset: 'iso8601', time: 'iso8601',
};

const list = (text) => (text ? text.split(',').map((item) => item.trim()).filter(Boolean) : []);

function seedOf(latitude, longitude) {
  return Math.round(Math.abs(latitude * 10) + Math.abs(longitude * 10)) % 7;
}

function unitsFor(variables, first) {
  return Object.fromEntries([[first, 'iso8601'], ...variables.map((name) => [name, units[name] ?? ''])]);
}

function answerFor(latitude, longitude, params, now) {
  const seed = seedOf(latitude, longitude);
  const today = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate()));
  const days = Math.min(16, Math.max(1, Number(params.get('forecast_days') ?? 7) || 7));
  const answer = {
    latitude: Math.round(latitude * 1000) / 1000,
    longitude: Math.round(longitude * 1000) / 1000,
    generationtime_ms: 0.1,
    utc_offset_seconds: 0,
    timezone: params.get('timezone') === 'auto' ? 'Atlantic/Reykjavik' : 'GMT',
    timezone_abbreviation: 'GMT',
    elevation: 10 + seed * 15,
  };

  const current = list(params.get('current'));
  if (current.length > 0) {
    const quarter = new Date(Math.floor(now.getTime() / 900_000) * 900_000);
    const step = Math.floor((quarter.getTime() - today.getTime()) / 3_600_000);
    answer.current_units = { ...unitsFor(current, 'time'), interval: 'seconds' };
    answer.current = { time: minute(quarter), interval: 900 };
    for (const name of current) answer.current[name] = (hourlyValues[name] ?? (() => 0))(seed, step);
  }

  const hourly = list(params.get('hourly'));
  if (hourly.length > 0) {
    const steps = Array.from({ length: days * 24 }, (_, index) => index);
    answer.hourly_units = unitsFor(hourly, 'time');
    answer.hourly = { time: steps.map((step) => minute(new Date(today.getTime() + step * 3_600_000))) };
    for (const name of hourly) answer.hourly[name] = steps.map((step) => (hourlyValues[name] ?? (() => 0))(seed, step));
  }

  const daily = list(params.get('daily'));
  if (daily.length > 0) {
    const steps = Array.from({ length: days }, (_, index) => index);
    const dates = steps.map((step) => new Date(today.getTime() + step * 86_400_000));
    answer.daily_units = unitsFor(daily, 'time');
    answer.daily = { time: dates.map(day) };
    for (const name of daily) {
      if (name === 'sunrise') answer.daily[name] = dates.map((date) => `${day(date)}T09:12`);
      else if (name === 'sunset') answer.daily[name] = dates.map((date) => `${day(date)}T17:42`);
      else answer.daily[name] = steps.map((step) => (dailyValues[name] ?? (() => 0))(seed, step));
    }
  }
  return answer;
}

function invalid(reason) {
  return { status: 400, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify({ error: true, reason }) };
}

export function openMeteoForecast(params, now = new Date()) {
  const latitudes = list(params.get('latitude')).map(Number);
  const longitudes = list(params.get('longitude')).map(Number);
  if (latitudes.length === 0 || longitudes.length === 0) return invalid('Parameter latitude and longitude are required');
  if (latitudes.length !== longitudes.length) return invalid('Parameter latitude and longitude must have the same number of elements');
  if (latitudes.some((value) => !Number.isFinite(value) || value < -90 || value > 90)) return invalid('Latitude must be in range of -90 to 90°.');
  if (longitudes.some((value) => !Number.isFinite(value) || value < -180 || value > 180)) return invalid('Longitude must be in range of -180 to 180°.');
  const answers = latitudes.map((latitude, index) => answerFor(latitude, longitudes[index], params, now));
  const body = answers.length === 1 ? answers[0] : answers;
  return { status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(body) };
}

export const routes = [{ path: '/v1/forecast', handler: ({ url, now }) => openMeteoForecast(url.searchParams, now) }];
