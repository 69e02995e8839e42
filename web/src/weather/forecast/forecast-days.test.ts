import { describe, expect, it } from 'vitest';
import { aggregateDailyForecast, localDateKey } from './forecast-days';
import type { HourlyForecastPoint } from './forecast-types';
import type { WeatherCondition } from '../weather-types';

function hour(iso: string, extra: Partial<HourlyForecastPoint> = {}): HourlyForecastPoint {
  return {
    time: new Date(iso),
    condition: 'cloudy',
    temperatureCelsius: 0,
    precipitationMillimeters: 0,
    precipitationProbability: null,
    cloudCover: 0.5,
    windSpeedMetersPerSecond: 1,
    windDirectionDegrees: 0,
    ...extra,
  };
}

const dayOf = (condition: WeatherCondition, iso: string) => hour(iso, { condition });

// The same results in every device zone: days follow Iceland's calendar (UTC).
describe('aggregateDailyForecast', () => {
  it.each([
    ['11:00 and 13:00 without 12:00: the earlier wins', [dayOf('rain', '2026-02-15T11:00:00Z'), dayOf('snow', '2026-02-15T13:00:00Z')], [['2026-02-15T00:00:00.000Z', 'rain']]],
    ['13:00 before 12:00 in the list: the nearer wins', [dayOf('snow', '2026-02-15T13:00:00Z'), dayOf('clear', '2026-02-15T12:00:00Z')], [['2026-02-15T00:00:00.000Z', 'clear']]],
    ['a lone 23:00 point is a day', [dayOf('fog', '2026-02-15T23:00:00Z')], [['2026-02-15T00:00:00.000Z', 'fog']]],
    [
      '23:00 and 00:00 UTC are two days',
      [dayOf('rain', '2026-02-15T23:00:00Z'), dayOf('snow', '2026-02-16T00:00:00Z')],
      [
        ['2026-02-15T00:00:00.000Z', 'rain'],
        ['2026-02-16T00:00:00.000Z', 'snow'],
      ],
    ],
    [
      'an eighth day is dropped',
      Array.from({ length: 8 }, (_, index) => dayOf('clear', `2026-02-${String(15 + index).padStart(2, '0')}T12:00:00Z`)),
      Array.from({ length: 7 }, (_, index) => [`2026-02-${String(15 + index).padStart(2, '0')}T00:00:00.000Z`, 'clear']),
    ],
    [
      'days keep the order of their first points',
      [dayOf('rain', '2026-02-17T06:00:00Z'), dayOf('snow', '2026-02-16T06:00:00Z'), dayOf('clear', '2026-02-17T12:00:00Z')],
      [
        ['2026-02-16T00:00:00.000Z', 'snow'],
        ['2026-02-17T00:00:00.000Z', 'clear'],
      ],
    ],
  ])('%s', (_name, points, expected) => {
    expect(aggregateDailyForecast(points).map((day) => [day.date.toISOString(), day.condition])).toEqual(expected);
  });

  it('sums precipitation (negatives as 0), spans temperatures and takes the strongest wind', () => {
    const [day] = aggregateDailyForecast([
      hour('2026-02-15T09:00:00Z', { temperatureCelsius: -2.5, precipitationMillimeters: 0.4, windSpeedMetersPerSecond: 3 }),
      hour('2026-02-15T12:00:00Z', { temperatureCelsius: 3.1, precipitationMillimeters: -1, windSpeedMetersPerSecond: 9.5 }),
      hour('2026-02-15T15:00:00Z', { temperatureCelsius: 1, precipitationMillimeters: 1.2, windSpeedMetersPerSecond: 4 }),
    ]);
    expect(day).toEqual({
      date: new Date('2026-02-15T00:00:00.000Z'),
      condition: 'cloudy',
      minimumTemperatureCelsius: -2.5,
      maximumTemperatureCelsius: 3.1,
      precipitationMillimeters: expect.closeTo(1.6, 10),
      precipitationProbability: null,
      maximumWindSpeedMetersPerSecond: 9.5,
      sunrise: null,
      sunset: null,
    });
  });

  it('gives nothing for no points', () => {
    expect(aggregateDailyForecast([])).toEqual([]);
  });
});

describe('localDateKey', () => {
  it.each([
    ['2026-02-15T23:59:59.999Z', '2026-02-15'],
    ['2026-02-16T00:00:00.000Z', '2026-02-16'],
    ['2026-12-31T23:30:00.000Z', '2026-12-31'],
    ['2027-01-01T00:30:00.000Z', '2027-01-01'],
  ])('%s is %s', (iso, key) => {
    expect(localDateKey(new Date(iso))).toBe(key);
  });
});
