import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../../foundation/build-settings';
import { openMeteoForecastAnswer } from '../../test-support/forecast-data';
import { OpenMeteoForecastProvider, readOpenMeteoDays, readOpenMeteoHours } from './open-meteo-forecast-provider';

afterEach(() => {
  vi.unstubAllGlobals();
});

function stub(body: unknown, status = 200) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status }));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

const hourly = (values: Record<string, unknown[]>) => ({
  time: ['2026-02-15T00:00'],
  weather_code: [3],
  temperature_2m: [1],
  precipitation: [0],
  precipitation_probability: [35],
  cloud_cover: [50],
  wind_speed_10m: [4.2],
  wind_direction_10m: [90],
  ...values,
});

const daily = (values: Record<string, unknown[]>) => ({
  time: ['2026-02-15'],
  weather_code: [61],
  temperature_2m_min: [-1],
  temperature_2m_max: [4],
  precipitation_sum: [2.4],
  precipitation_probability_max: [80],
  wind_speed_10m_max: [11],
  sunrise: ['2026-02-15T09:12'],
  sunset: ['2026-02-15T17:42'],
  ...values,
});

describe('OpenMeteoForecastProvider', () => {
  it('asks for the hourly and daily lists with its parameters in order, and reads the place', async () => {
    const fetchMock = stub(openMeteoForecastAnswer(new Date('2026-02-15T15:30:00Z')));
    const signal = new AbortController().signal;
    const forecast = await new OpenMeteoForecastProvider().getForecast({ latitude: 65.6885, longitude: -18.1262, locationId: 'akureyri', name: 'Akureyri', signal });
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(
      `${serviceAddresses.openMeteo}/v1/forecast?latitude=65.6885&longitude=-18.1262` +
        '&hourly=temperature_2m%2Cprecipitation%2Cprecipitation_probability%2Cweather_code%2Ccloud_cover%2Cwind_speed_10m%2Cwind_direction_10m' +
        '&daily=weather_code%2Ctemperature_2m_min%2Ctemperature_2m_max%2Cprecipitation_sum%2Cprecipitation_probability_max%2Cwind_speed_10m_max%2Csunrise%2Csunset' +
        '&forecast_days=7&wind_speed_unit=ms&timezone=auto',
    );
    expect(init).toEqual({ headers: { Accept: 'application/json' }, signal: expect.any(AbortSignal) });
    expect(forecast.providerId).toBe('open-meteo-forecast');
    expect(forecast.location).toEqual({ id: 'akureyri', name: 'Akureyri', latitude: 64.14, longitude: -21.94, elevationMeters: 23 });
    expect(forecast.sourceStation).toBeUndefined();
    // Every hour as delivered: the service cuts them.
    expect([forecast.hourly.length, forecast.daily.length]).toEqual([168, 7]);
  });

  it.each([
    ['a status outside 2xx', { error: true }, 502, 'Open-Meteo forecast request failed with HTTP 502.'],
    ['no daily block', { hourly: hourly({}) }, 200, 'Open-Meteo forecast response is missing hourly or daily data.'],
    ['an hourly list, not a block', { hourly: [], daily: daily({}) }, 200, 'Open-Meteo forecast response is missing hourly or daily data.'],
    ['a required hourly list missing', { hourly: { ...hourly({}), cloud_cover: undefined }, daily: daily({}) }, 200, 'Open-Meteo forecast response is missing hourly.cloud_cover.'],
    ['a required daily list missing', { hourly: hourly({}), daily: { ...daily({}), precipitation_sum: undefined } }, 200, 'Open-Meteo forecast response is missing daily.precipitation_sum.'],
  ])('fails on %s', async (_name, body, status, message) => {
    stub(body, status);
    await expect(new OpenMeteoForecastProvider().getForecast({})).rejects.toThrow(message);
  });

  it('fails on a body that is no JSON', async () => {
    stub('<html>busy</html>');
    await expect(new OpenMeteoForecastProvider().getForecast({})).rejects.toThrow();
  });

  it('falls back to the asked place when the answer has no coordinates, and Reykjavík when nothing is asked', async () => {
    stub({ hourly: hourly({}), daily: daily({}) });
    const forecast = await new OpenMeteoForecastProvider().getForecast({});
    expect(forecast.location).toEqual({ id: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 });
  });
});

describe('readOpenMeteoHours', () => {
  const read = (values: Record<string, unknown[]>, offset = 0) => readOpenMeteoHours(hourly(values), offset);
  it.each([
    // Nothing the answer left out is read as a value: no guessed icon, no 0.
    ['a null code gives no condition', { weather_code: [null] }, { condition: null }],
    ['a missing code gives no condition', { weather_code: [] }, { condition: null }],
    ['an unknown code is cloudy', { weather_code: [42] }, { condition: 'cloudy' }],
    ['a null probability is null', { precipitation_probability: [null] }, { precipitationProbability: null }],
    ['probability 35 is 0.35', {}, { precipitationProbability: 0.35 }],
    // An impossible value is no value, never held to its range.
    ['probability above 100 is null', { precipitation_probability: [130] }, { precipitationProbability: null }],
    ['cloud cover 140 is null', { cloud_cover: [140] }, { cloudCover: null }],
    ['air temperature 99 leaves the hour out', { temperature_2m: [99] }, undefined],
    ['missing wind and precipitation are null, not 0', { precipitation: [null], wind_speed_10m: ['x'] }, { precipitationMillimeters: null, windSpeedMetersPerSecond: null }],
    ['negatives are null, not 0', { precipitation: [-0.2], wind_speed_10m: [-1] }, { precipitationMillimeters: null, windSpeedMetersPerSecond: null }],
    ['a zone-less time is at offset 0', {}, { time: new Date('2026-02-15T00:00:00.000Z') }],
  ])('%s', (_name, values, expected) => {
    if (expected === undefined) expect(read(values)).toEqual([]);
    else expect(read(values)[0]).toMatchObject(expected);
  });

  it('sorts hours and days delivered newest-first by time', () => {
    const hours = read({ time: ['2026-02-21T23:00', '2026-02-15T01:00', '2026-02-15T00:00'], temperature_2m: [9, 1, 0], weather_code: [3, 3, 3] });
    expect(hours.map((hour) => hour.temperatureCelsius)).toEqual([0, 1, 9]);
    const days = readOpenMeteoDays(daily({ time: ['2026-02-17', '2026-02-15'], temperature_2m_max: [7, 4], temperature_2m_min: [1, -1], weather_code: [3, 3], precipitation_sum: [0, 0], wind_speed_10m_max: [1, 1] }), 0);
    expect(days.map((day) => day.date.toISOString())).toEqual(['2026-02-15T12:00:00.000Z', '2026-02-17T12:00:00.000Z']);
  });

  it('reads without a probability list at all', () => {
    const values = hourly({});
    delete (values as Record<string, unknown>).precipitation_probability;
    expect(readOpenMeteoHours(values, 0)[0]?.precipitationProbability).toBeNull();
  });

  it('leaves out an hour whose temperature is missing, between its neighbours', () => {
    const hours = read({ time: ['2026-02-15T00:00', '2026-02-15T01:00', '2026-02-15T02:00'], temperature_2m: [6, null, 6.4], weather_code: [0, 0, 0] });
    expect(hours.map((hour) => [hour.time.getUTCHours(), hour.temperatureCelsius])).toEqual([
      [0, 6],
      [2, 6.4],
    ]);
  });

  it('reads times at the answer\'s offset and drops invalid ones', () => {
    const hours = read({ time: ['2026-02-15T00:00', 'not a time', '2026-02-30T01:00', '2026-02-15T02:00'], weather_code: [0, 0, 0, 0], temperature_2m: [1, 1, 1, 1] }, 3600);
    expect(hours.map((entry) => entry.time.toISOString())).toEqual(['2026-02-14T23:00:00.000Z', '2026-02-15T01:00:00.000Z']);
  });
});

describe('readOpenMeteoDays', () => {
  it('dates each day at its noon, at the answer\'s offset', () => {
    expect(readOpenMeteoDays(daily({}), 0)[0]?.date.toISOString()).toBe('2026-02-15T12:00:00.000Z');
    expect(readOpenMeteoDays(daily({}), 3600)[0]).toMatchObject({
      date: new Date('2026-02-15T11:00:00.000Z'),
      sunrise: new Date('2026-02-15T08:12:00.000Z'),
      sunset: new Date('2026-02-15T16:42:00.000Z'),
    });
  });

  it.each([
    ['no sunrise list', { sunrise: undefined }, null],
    ['an empty sunrise', { sunrise: [''] }, null],
    ['a sunrise that is no time', { sunrise: ['09:12'] }, null],
    ['a null sunrise', { sunrise: [null] }, null],
  ])('%s gives no sunrise', (_name, values, expected) => {
    const days = readOpenMeteoDays(daily(values as Record<string, unknown[]>), 0);
    expect(days[0]?.sunrise).toBe(expected);
    expect(days[0]?.sunset).toEqual(new Date('2026-02-15T17:42:00.000Z'));
  });

  it('reads the day\'s values and drops days with an invalid date', () => {
    const days = readOpenMeteoDays(daily({ time: ['2026-02-15', '15.02.2026', '2026-02-16'], weather_code: [null, 3, 71], temperature_2m_max: [4, 4, 1], precipitation_probability_max: [80, 1, null] }), 0);
    expect(days.map((day) => [day.date.toISOString(), day.condition, day.precipitationProbability])).toEqual([
      ['2026-02-15T12:00:00.000Z', null, 0.8],
      ['2026-02-16T12:00:00.000Z', 'snow', null],
    ]);
    expect(days[1]).toMatchObject({ minimumTemperatureCelsius: null, maximumTemperatureCelsius: 1 });
  });

  it('keeps what a day sent and leaves the rest null; a day without either temperature is left out', () => {
    const days = readOpenMeteoDays(
      daily({
        time: ['2026-02-15', '2026-02-16', '2026-02-17'],
        weather_code: [61, 3, 3],
        temperature_2m_max: [null, 5, null],
        temperature_2m_min: [2, 1, null],
        precipitation_sum: [null, 0, 1],
        wind_speed_10m_max: [11, null, 3],
      }),
      0,
    );
    expect(days.map((day) => [day.maximumTemperatureCelsius, day.minimumTemperatureCelsius, day.precipitationMillimeters, day.maximumWindSpeedMetersPerSecond])).toEqual([
      [null, 2, null, 11],
      [5, 1, 0, null],
    ]);
  });
});
