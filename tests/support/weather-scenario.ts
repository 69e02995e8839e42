// One weather scenario that the browser and desktop suites both play: Akureyri's
// station forecast and Open-Meteo's current conditions, as the fixture services answer them.
import { expect } from 'vitest';
import { imoTime } from '../../tools/fixture-services/payloads/imo-xml.mjs';
import { almanacSunMinutes } from './sun-almanac';

/** Minutes either way between the almanac's time and a hero text: the page's own equations and its rounding to the minute. */
const sunToleranceMinutes = 3;

/** Matches an Icelandic clock text ("HH:MM", Iceland keeps UTC) within the tolerance of `minutes` after midnight. */
function clockNear(minutes: number | null) {
  const expected = minutes === null ? 'no time' : `${String(Math.floor((Math.round(minutes) % 1440) / 60)).padStart(2, '0')}:${String(Math.round(minutes) % 60).padStart(2, '0')}`;
  return {
    asymmetricMatch(actual: unknown): boolean {
      const parts = typeof actual === 'string' ? /^(\d{2}):(\d{2})$/.exec(actual) : null;
      if (minutes === null || !parts) return false;
      const shown = Number(parts[1]) * 60 + Number(parts[2]);
      // A summer sunset after midnight shows the next date's clock.
      const apart = Math.abs((((shown - minutes) % 1440) + 2160) % 1440 - 720);
      return apart <= sunToleranceMinutes;
    },
    toString: () => `a clock text within ${sunToleranceMinutes} min of ${expected}`,
    toAsymmetricMatcher: () => `ClockNear<${expected} ± ${sunToleranceMinutes} min>`,
  };
}

/** The hero's sunrise and sunset texts for a place today (Iceland's date), by the almanac. */
export function expectedSunTexts(latitude: number, longitude: number): { sunrise: unknown; sunset: unknown } {
  const times = almanacSunMinutes(latitude, longitude, new Date());
  return { sunrise: clockNear(times.sunrise), sunset: clockNear(times.sunset) };
}

interface ScriptableFixture {
  script(script: { path: string; status?: number; headers?: Record<string, string>; body?: string; delayMs?: number }): Promise<void>;
}

export interface StationWeather {
  temperature: string;
  text: string;
}

const akureyriStation: StationWeather = { temperature: '-3,4', text: 'Skýjað' };

/**
 * A station forecast whose points around now all carry the same weather, so any "nearest
 * point" gives it; like the real service's, only wind, direction, temperature and text.
 */
export function stationForecast(stationId: string, name: string, weather: StationWeather = akureyriStation): string {
  const hour = Math.floor(Date.now() / 3_600_000) * 3_600_000;
  const points = [-1, 0, 1, 2, 3].map((offset) => {
    const time = imoTime(new Date(hour + offset * 3_600_000));
    return `<forecast><ftime>${time}</ftime><F>7</F><D>SA</D><T>${weather.temperature}</T><W>${weather.text}</W></forecast>`;
  });
  return `<?xml version="1.0" encoding="utf-8"?>\n<forecasts><station id="${stationId}" valid="1"><name>${name}</name><atime>${imoTime(new Date(hour))}</atime><err></err>${points.join('')}</station></forecasts>`;
}

export function openMeteoCurrent(latitude: number, longitude: number, current: Record<string, number | string> = {}): string {
  return JSON.stringify({
    latitude,
    longitude,
    elevation: 10,
    utc_offset_seconds: 0,
    current: {
      time: '2026-02-15T09:00',
      // The amounts are over this quarter hour.
      interval: 900,
      temperature_2m: -2,
      relative_humidity_2m: 80,
      dew_point_2m: -4,
      precipitation: 0.4,
      weather_code: 71,
      cloud_cover: 95,
      wind_speed_10m: 6,
      wind_direction_10m: 140,
      visibility: 9000,
      ...current,
    },
  });
}

/** The station answers after `stationDelayMs`, so the loading state can be seen. */
export async function scriptAkureyri(fixture: ScriptableFixture, stationDelayMs: number): Promise<void> {
  await fixture.script({ path: '/', status: 200, headers: { 'content-type': 'text/xml; charset=utf-8' }, body: stationForecast('3471', 'Akureyri - Krossanesbraut'), delayMs: stationDelayMs });
  await fixture.script({ path: '/v1/forecast', status: 200, headers: { 'content-type': 'application/json' }, body: openMeteoCurrent(65.69, -18.13) });
}

/** What #scene says once Akureyri is chosen, while its reading loads. */
export const akureyriLoadingAttributes = {
  'data-requested-location-id': 'akureyri',
  'data-requested-location-name': 'Akureyri',
  'data-requested-latitude': '65.6885',
  'data-requested-longitude': '-18.1262',
  'data-provider-status': 'loading',
};

/**
 * The hero's texts once Akureyri's reading is in. The station reports no humidity:
 * Open-Meteo's at the place is shown; the sun's times are the almanac's for Akureyri today.
 */
export function akureyriHeroTexts(): Record<string, unknown> {
  return {
    location: 'Akureyri',
    temperature: '-3',
    unit: '°C',
    wind: '7,0\u00a0m/s',
    condition: 'Skýjað',
    status: expect.stringMatching(/^[^·]+ · Akureyri · [^·]+$/),
    humidity: '80%',
    ...expectedSunTexts(65.6885, -18.1262),
  };
}

/** The source and values Akureyri's reading leaves on #scene. */
export const akureyriReadingAttributes = {
  'data-provider-id': 'imo-auto',
  'data-provider-fallback': 'false',
  'data-provider-location-id': 'akureyri',
  'data-provider-location-name': 'Akureyri',
  'data-weather-temperature': '-3.40',
  'data-weather-wind-speed': '7.00',
  // Open-Meteo's precipitation at the place stands in for the station's: 0.4 mm in a quarter hour.
  'data-weather-precipitation': '1.600',
};

/** The hero's texts a walk-through reads, by their element. */
export const heroTextSelectors = {
  location: '#location-name',
  temperature: '#temperature-value',
  unit: '#temperature-unit',
  wind: '#wind-value',
  condition: '#weather-condition',
  status: '#scene-status',
  humidity: '#humidity-value',
  sunrise: '#sunrise-value',
  sunset: '#sunset-value',
};
