// Open-Meteo air quality ("/v1/air-quality"): the current values at any coordinates.
// `current.time` is the hour's wall time without zone or seconds, with
// `utc_offset_seconds` beside it (0 in Iceland).

const pad = (value) => String(value).padStart(2, '0');
const hourText = (date) => `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}T${pad(date.getUTCHours())}:00`;

const currentValues = { european_aqi: 18, pm2_5: 4.1, pm10: 9.6, nitrogen_dioxide: 6.3, ozone: 51.2 };
const units = { european_aqi: 'EAQI', pm2_5: 'μg/m³', pm10: 'μg/m³', nitrogen_dioxide: 'μg/m³', ozone: 'μg/m³' };

export function openMeteoAirQuality(params, now = new Date()) {
  const latitude = Number(params.get('latitude'));
  const longitude = Number(params.get('longitude'));
  if (!Number.isFinite(latitude) || !Number.isFinite(longitude)) {
    return { status: 400, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify({ error: true, reason: 'Parameter latitude and longitude are required' }) };
  }
  const variables = (params.get('current') ?? '').split(',').filter(Boolean);
  const hour = new Date(Math.floor(now.getTime() / 3_600_000) * 3_600_000);
  const answer = {
    latitude: Math.round(latitude * 10) / 10,
    longitude: Math.round(longitude * 10) / 10,
    generationtime_ms: 0.1,
    utc_offset_seconds: 0,
    timezone: params.get('timezone') === 'auto' ? 'Atlantic/Reykjavik' : 'GMT',
    timezone_abbreviation: 'GMT',
    elevation: 20,
    current_units: { time: 'iso8601', interval: 'seconds', ...Object.fromEntries(variables.map((name) => [name, units[name] ?? ''])) },
    current: { time: hourText(hour), interval: 3600, ...Object.fromEntries(variables.map((name) => [name, currentValues[name] ?? null])) },
  };
  return { status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(answer) };
}

export const routes = [{ path: '/v1/air-quality', handler: ({ url, now }) => openMeteoAirQuality(url.searchParams, now) }];
