import { describe, expect, it } from 'vitest';
import {
  deriveScenePlan,
  fogLevelFor,
  normalizeSceneWeather,
  planSceneTransition,
  precipitationModeFor,
  sceneAttributes,
  type SceneWeatherState,
} from './scene-weather-plan';

const state = (fields: Partial<SceneWeatherState> = {}): SceneWeatherState => ({ ...normalizeSceneWeather(), ...fields });
const published = (record: Record<string, unknown>, previous?: Record<string, unknown>): Record<string, string> => {
  const current = normalizeSceneWeather(record);
  const plan = deriveScenePlan(current);
  const before = previous ? deriveScenePlan(normalizeSceneWeather(previous)) : plan;
  return Object.fromEntries(sceneAttributes(current, plan, planSceneTransition(before, plan)).map(([key, value]) => [key.name, value]));
};

describe('normalizeSceneWeather', () => {
  it('gives the defaults for an empty record', () => {
    expect(normalizeSceneWeather()).toEqual({
      temperatureCelsius: 10,
      precipitationRate: 0,
      windSpeed: 0,
      windDirection: 0,
      cloudCover: 0,
      humidity: 0,
      visibilityMeters: 50000,
      dewPointCelsius: 2,
      condition: 'unknown',
    });
  });

  it.each([
    ['direction -90', { windDirectionDegrees: -90 }, 'data-scene-wind-direction', '270'],
    ['direction 720', { windDirectionDegrees: 720 }, 'data-scene-wind-direction', '0'],
    ['direction 359.6', { windDirectionDegrees: 359.6 }, 'data-scene-wind-direction', '360'],
    ['the second direction field when the first is null', { windDirectionDegrees: null, windDirection: 90 }, 'data-scene-wind-direction', '90'],
    ['visibility 349.5', { visibilityMeters: 349.5 }, 'data-scene-visibility', '350'],
    ['negative visibility', { visibilityMeters: -4 }, 'data-scene-visibility', '0'],
    ['the text "5" as the default, not the next field', { precipitationIntensity: '5', precipitationRate: 3 }, 'data-scene-precipitation', '0.00'],
    ['NaN as the default', { precipitationIntensity: Number.NaN, precipitationRate: 3 }, 'data-scene-precipitation', '0.00'],
    ['the second rate field when the first is absent', { precipitationRate: 3.456 }, 'data-scene-precipitation', '3.46'],
    ['a negative rate as 0', { precipitationIntensity: -2 }, 'data-scene-precipitation', '0.00'],
    ['wind speed from the second field', { windSpeed: 4.44 }, 'data-scene-wind-speed', '4.4'],
    ['cover above 1 clamped', { cloudCover: 1.7 }, 'data-scene-cloud-cover', '1.00'],
    ['humidity below 0 clamped', { humidity: -0.3 }, 'data-scene-humidity', '0.00'],
    ['dew point from the given temperature', { temperatureCelsius: -3 }, 'data-scene-dew-point', '-11.0'],
    ['a small negative temperature without a sign', { temperatureCelsius: -0.04 }, 'data-scene-temperature', '0.0'],
    ['any condition unchanged', { condition: 'volcanic-ash' }, 'data-scene-condition', 'volcanic-ash'],
    ['a record in the condition field as unknown', { condition: { code: 'rain' } }, 'data-scene-condition', 'unknown'],
  ])('publishes %s', (_name, record, attribute, expected) => {
    expect(published(record)[attribute]).toBe(expected);
  });
});

describe('precipitation mode and fog level', () => {
  it.each([
    [{ precipitationRate: 0.09, condition: 'rain' }, 'rain'],
    [{ precipitationRate: 0, condition: 'snow', temperatureCelsius: 8 }, 'snow'],
    [{ precipitationRate: 0.09, condition: 'cloudy', temperatureCelsius: -3 }, 'none'],
    [{ precipitationRate: 0.1, condition: 'storm', temperatureCelsius: 1 }, 'snow'],
    [{ precipitationRate: 0.1, condition: 'storm', temperatureCelsius: 1.1 }, 'rain'],
    [{ precipitationRate: 2, condition: 'rain', temperatureCelsius: -5 }, 'rain'],
    [{ precipitationRate: 2, condition: 'snow', temperatureCelsius: 8 }, 'snow'],
  ])('%o is %s', (fields, mode) => {
    expect(precipitationModeFor(state(fields))).toBe(mode);
  });

  it.each([
    [{ visibilityMeters: 250 }, 'dense'],
    [{ visibilityMeters: 251 }, 'moderate'],
    [{ condition: 'fog', visibilityMeters: 500 }, 'dense'],
    [{ condition: 'fog', visibilityMeters: 600 }, 'moderate'],
    [{ humidity: 0.99, temperatureCelsius: 0.4, dewPointCelsius: 0 }, 'dense'],
    // 10 − 9.6 is a little above 0.4 in binary: not dense.
    [{ humidity: 0.99, temperatureCelsius: 10, dewPointCelsius: 9.6 }, 'moderate'],
    [{ humidity: 0.96, temperatureCelsius: 1, dewPointCelsius: 0 }, 'moderate'],
    [{ visibilityMeters: 1000 }, 'moderate'],
    [{ visibilityMeters: 5000 }, 'light'],
    [{ humidity: 0.9, temperatureCelsius: 2, dewPointCelsius: 0 }, 'light'],
    [{ humidity: 0.9, temperatureCelsius: 2.1, dewPointCelsius: 0, visibilityMeters: 10000 }, 'none'],
    // A dew point above the temperature is a spread of 0.
    [{ humidity: 0.99, temperatureCelsius: 3, dewPointCelsius: 5 }, 'dense'],
  ])('%o is %s', (fields, level) => {
    expect(fogLevelFor(state(fields))).toBe(level);
  });

  it.each([
    [0.01, 'inactive'],
    [0.011, 'active'],
  ])('cloud cover %s makes the clouds %s', (cloudCover, clouds) => {
    expect(deriveScenePlan(state({ cloudCover })).clouds).toBe(clouds);
  });

  it('derives cloud visibility from the fog level', () => {
    expect([250, 800, 3000, 20000].map((visibilityMeters) => deriveScenePlan(state({ visibilityMeters })).cloudVisibility)).toEqual(['obscured', 'reduced', 'normal', 'normal']);
  });
});

describe('planSceneTransition', () => {
  const rain = { precipitationIntensity: 2, condition: 'rain', temperatureCelsius: 5 };
  const snow = { precipitationIntensity: 2, condition: 'snow', temperatureCelsius: -4 };
  const dry = { precipitationIntensity: 0, temperatureCelsius: 5 };
  const pick = (attributes: Record<string, string>) => [
    attributes['data-scene-transition'],
    attributes['data-scene-transition-state'],
    attributes['data-scene-transition-rain'],
    attributes['data-scene-transition-snow'],
    attributes['data-scene-transition-from'],
    attributes['data-scene-transition-to'],
  ];

  it.each([
    ['rain to snow', snow, rain, ['crossfade', 'planned', 'crossfade', 'crossfade', 'rain', 'snow']],
    ['none to rain', rain, dry, ['fade-in', 'planned', 'fade-in', 'instant', 'none', 'rain']],
    ['rain to none', dry, rain, ['fade-out', 'planned', 'fade-out', 'instant', 'rain', 'none']],
    ['a record twice', rain, rain, ['instant', 'idle', 'instant', 'instant', 'rain', 'rain']],
  ])('%s', (_name, next, previous, expected) => {
    expect(pick(published(next, previous))).toEqual(expected);
  });

  it('names the first moving layer as the kind, in the order rain, snow, fog, clouds', () => {
    const transition = planSceneTransition(deriveScenePlan(state()), deriveScenePlan(state({ visibilityMeters: 200, cloudCover: 0.5 })));
    expect([transition.kind, transition.fog, transition.clouds]).toEqual(['fade-in', 'fade-in', 'fade-in']);
    const clouds = planSceneTransition(deriveScenePlan(state({ cloudCover: 0.5 })), deriveScenePlan(state()));
    expect([clouds.kind, clouds.state]).toEqual(['fade-out', 'planned']);
  });

  it('writes the 27 attributes of one record in order with their decimals', () => {
    const record = {
      condition: 'rain',
      temperatureCelsius: 5.04,
      dewPointCelsius: 3.96,
      humidity: 0.874,
      cloudCover: 0.955,
      precipitationIntensity: 6,
      windSpeedMetersPerSecond: 7.25,
      windDirectionDegrees: 215.4,
      visibilityMeters: 4200.4,
    };
    expect(Object.entries(published(record, {}))).toEqual([
      ['data-scene-temperature', '5.0'],
      ['data-scene-precipitation', '6.00'],
      ['data-scene-precipitation-mode', 'rain'],
      ['data-scene-fog-level', 'light'],
      ['data-scene-wind-speed', '7.3'],
      ['data-scene-wind-direction', '215'],
      ['data-scene-cloud-cover', '0.95'],
      ['data-scene-cloud-visibility', 'normal'],
      ['data-scene-humidity', '0.87'],
      ['data-scene-visibility', '4200'],
      ['data-scene-dew-point', '4.0'],
      ['data-scene-condition', 'rain'],
      ['data-scene-plan-rain', 'active'],
      ['data-scene-plan-snow', 'inactive'],
      ['data-scene-plan-fog', 'active'],
      ['data-scene-plan-clouds', 'active'],
      ['data-scene-plan', 'v1'],
      ['data-scene-transition', 'fade-in'],
      ['data-scene-transition-state', 'planned'],
      ['data-scene-transition-from', 'none'],
      ['data-scene-transition-to', 'rain'],
      ['data-scene-transition-rain', 'fade-in'],
      ['data-scene-transition-snow', 'instant'],
      ['data-scene-transition-fog', 'fade-in'],
      ['data-scene-transition-clouds', 'fade-in'],
      ['data-scene-transition-engine', 'v1-plan'],
      ['data-scene-engine', 'v1-orchestrate'],
    ]);
  });
});
