import { describe, expect, it } from 'vitest';
import { normalizeDegrees, normalizeWeather } from './normalize-weather';
import { conditionFromWmoCode } from './wmo-codes';

const base = {
  condition: 'rain' as const,
  temperatureCelsius: 5,
  dewPointCelsius: 3,
  humidity: 0.9,
  cloudCover: 0.8,
  precipitationIntensity: 1.2,
  windSpeedMetersPerSecond: 6,
  windDirectionDegrees: 200,
  visibilityMeters: 5000,
};

describe('normalizeWeather', () => {
  it('passes usable values through', () => {
    expect(normalizeWeather(base)).toEqual(base);
  });

  it.each([
    ['a dew point above the temperature', { dewPointCelsius: 8 }, { dewPointCelsius: 5 }],
    ['no dew point and no temperature', { dewPointCelsius: undefined, temperatureCelsius: Number.NaN }, { temperatureCelsius: 0, dewPointCelsius: 0 }],
    ['a dew point given as text', { dewPointCelsius: '2' }, { dewPointCelsius: 5 }],
    ['humidity above 1', { humidity: 1.4 }, { humidity: 1 }],
    ['negative cloud cover', { cloudCover: -0.2 }, { cloudCover: 0 }],
    ['an infinite precipitation', { precipitationIntensity: Number.POSITIVE_INFINITY }, { precipitationIntensity: 0 }],
    ['negative precipitation and wind', { precipitationIntensity: -1, windSpeedMetersPerSecond: -3 }, { precipitationIntensity: 0, windSpeedMetersPerSecond: 0 }],
    ['a wind direction of -90', { windDirectionDegrees: -90 }, { windDirectionDegrees: 270 }],
    ['a wind direction of 720', { windDirectionDegrees: 720 }, { windDirectionDegrees: 0 }],
    ['no wind direction', { windDirectionDegrees: null }, { windDirectionDegrees: 0 }],
    ['no visibility', { visibilityMeters: undefined }, { visibilityMeters: 10000 }],
    ['negative visibility', { visibilityMeters: -5 }, { visibilityMeters: 0 }],
  ])('bounds %s', (_label, change, expected) => {
    expect(normalizeWeather({ ...base, ...change })).toEqual({ ...base, ...expected });
  });

  it.each([
    [360, 0],
    [-90, 270],
    [-360, 0],
    [359.5, 359.5],
    [-0, 0],
  ])('normalizeDegrees(%d) = %d', (value, degrees) => {
    expect(Object.is(normalizeDegrees(value), degrees)).toBe(true);
  });
});

describe('conditionFromWmoCode', () => {
  it.each([
    [0, 'clear'],
    [2, 'partly-cloudy'],
    [3, 'cloudy'],
    [48, 'fog'],
    [57, 'rain'],
    [82, 'rain'],
    [77, 'snow'],
    [86, 'snow'],
    [96, 'storm'],
    [4, 'cloudy'],
    [undefined, 'cloudy'],
    ['61', 'cloudy'],
  ])('%j → %s', (code, condition) => {
    expect(conditionFromWmoCode(code)).toBe(condition);
  });
});
