import { describe, expect, it } from 'vitest';
import { createDefaultSceneState } from '../scene/scene-state';
import { skyPhaseFor } from '../scene/sky-phases';
import { applySkyPhaseStep, clockText, heroView, humidityText, nextSkyPhaseStep, skyPhaseCycle, statusPlace, weatherAttributes } from './app-shell-view';
import { roundHalfUp } from '../foundation/number-format';
import { translations } from '../foundation/language-service';

const icelandic = (key: string): string => (translations.is as Record<string, string>)[key] ?? key;

describe('weatherAttributes', () => {
  it('writes each field with its fixed decimals and never a negative zero', () => {
    expect(
      weatherAttributes({
        condition: 'snow',
        temperatureCelsius: -0.004,
        dewPointCelsius: -3.456,
        humidity: 0.9,
        cloudCover: 1,
        precipitationIntensity: 0.12345,
        windSpeedMetersPerSecond: 12.345,
        windDirectionDegrees: 359.96,
        visibilityMeters: 1234.5,
      }),
    ).toEqual({
      'data-weather-condition': 'snow',
      'data-weather-cloud-cover': '1.000',
      'data-weather-precipitation': '0.123',
      'data-weather-humidity': '0.900',
      'data-weather-visibility': '1235',
      'data-weather-dew-point': '-3.46',
      'data-weather-wind-speed': '12.35',
      'data-weather-temperature': '0.00',
      'data-weather-wind-direction': '360.0',
    });
  });
});

describe('hero texts', () => {
  it('are "10", "°C", "2,0 m/s", "Heiðskírt", "Dagur · Iceland Sky · Jafnvægi" and "Næst: Sólsetur" for the default state', () => {
    const view = heroView(createDefaultSceneState(), {
      t: icelandic,
      language: 'is',
      convertTemperature: (celsius) => celsius,
      temperatureSymbol: '°C',
      requestedPlace: null,
      providerPlace: null,
      humidityMeasured: null,
      sunTimes: { sunrise: new Date(Date.UTC(2026, 11, 21, 11, 22, 20)), sunset: null },
    });
    expect(view).toMatchObject({
      humidity: null,
      sunrise: '11:22',
      sunset: '—',
      temperature: '10',
      temperatureUnit: '°C',
      wind: '2,0\u00a0m/s',
      condition: 'Heiðskírt',
      status: 'Dagur · Iceland Sky · Jafnvægi',
      nextButton: 'Næst: Sólsetur',
      nextButtonLabel: 'Næst: Sólsetur, Sýna næsta himinstig',
      time: 'day',
      phase: 'day',
    });
  });

  it.each([
    ['Akureyri', 'Reykjavík', 'Akureyri'],
    [null, 'Reykjavík', 'Reykjavík'],
    ['', '', 'Iceland Sky'],
  ])('status place: requested %j, provider %j → %s', (requested, provider, expected) => {
    expect(statusPlace(requested, provider)).toBe(expected);
  });

  it.each([
    [0.874, true, '87%'],
    [0.875, true, '88%'],
    [1.2, true, '100%'],
    [0.8, false, '—'],
    [Number.NaN, true, '—'],
    [0.8, null, null],
  ])('humidity %d (measured %j) shows %j', (humidity, measured, expected) => {
    expect(humidityText(humidity, measured)).toBe(expected);
  });

  it.each([
    [Date.UTC(2026, 5, 22, 0, 3, 29), '00:03'],
    [Date.UTC(2026, 5, 21, 23, 59, 31), '00:00'],
    [Date.UTC(2026, 11, 21, 15, 28, 30), '15:29'],
  ])('clock of %d is %s on Iceland time, to the nearest minute', (time, expected) => {
    expect(clockText(new Date(time), 'is')).toBe(expected);
    expect(clockText(new Date(time), 'en')).toBe(expected);
  });

  it.each([
    [2.5, 3],
    [-2.5, -2],
    [-0.4, 0],
    [49.99999999999999, 50],
    [Number.NaN, 0],
  ])('rounds %d to %d, halves upward', (value, expected) => {
    expect(Object.is(roundHalfUp(value), expected)).toBe(true);
  });
});

describe('sky phase cycle', () => {
  it('each step lands in its own phase, and the cycle closes after night', () => {
    const state = createDefaultSceneState();
    const now = new Date('2026-01-10T12:00:00.000Z');
    for (const step of skyPhaseCycle) {
      const next = applySkyPhaseStep(state, step, now);
      expect(skyPhaseFor(next.time)).toBe(step.phase);
      expect(next.time.currentTime).toBe(now);
      expect(next.layers.stars).toBe(step.phase === 'night');
      expect(next.atmosphere).toBe(state.atmosphere);
    }
    expect(nextSkyPhaseStep('night').phase).toBe('dawn');
    expect(nextSkyPhaseStep('day').phase).toBe('sunset');
  });
});
