import { describe, expect, it } from 'vitest';
import type { NormalizedWeather } from '../weather/weather-types';
import { deriveSimulatedCondition, developerWeatherControls, simulateWeather } from './developer-weather-controls';
import { FrameSampler } from './frame-diagnostics';

const base: NormalizedWeather = {
  condition: 'clear',
  temperatureCelsius: 10,
  dewPointCelsius: 6,
  humidity: 0.72,
  cloudCover: 0.65,
  precipitationIntensity: 0,
  windSpeedMetersPerSecond: 2,
  windDirectionDegrees: 180,
  visibilityMeters: 10000,
};

describe('deriveSimulatedCondition', () => {
  it.each([
    ['fog at the limits', { visibilityMeters: 1500, humidity: 0.92, temperatureCelsius: 3, dewPointCelsius: 1 }, 'fog'],
    ['fog with a 2.0 °C spread of slider tenths', { visibilityMeters: 1500, humidity: 0.92, temperatureCelsius: -15.6, dewPointCelsius: -17.6 }, 'fog'],
    ['no fog with a 2.1 °C spread', { visibilityMeters: 1500, humidity: 0.92, temperatureCelsius: 3.1, dewPointCelsius: 1, cloudCover: 0 }, 'clear'],
    ['fog wins over precipitation', { visibilityMeters: 800, humidity: 0.95, temperatureCelsius: 2, dewPointCelsius: 1.5, precipitationIntensity: 2 }, 'fog'],
    ['snow at 1.0 °C', { precipitationIntensity: 0.1, temperatureCelsius: 1 }, 'snow'],
    ['rain at 1.1 °C', { precipitationIntensity: 0.1, temperatureCelsius: 1.1 }, 'rain'],
    ['cloudy at 0.8', { cloudCover: 0.8 }, 'cloudy'],
    ['partly cloudy at 0.25', { cloudCover: 0.25 }, 'partly-cloudy'],
    ['clear below 0.25', { cloudCover: 0.249 }, 'clear'],
    ['never storm, even in a gale', { windSpeedMetersPerSecond: 30, precipitationIntensity: 10, temperatureCelsius: 8 }, 'rain'],
  ] as const)('%s', (_name, fields, expected) => {
    expect(deriveSimulatedCondition({ ...base, ...fields })).toBe(expected);
  });
});

describe('slider conversions', () => {
  const control = (id: string) => developerWeatherControls.find((entry) => entry.inputId === id)!;

  it.each([
    ['developer-precipitation', 2.25, 2.25, '2.3 mm/klst.'],
    ['developer-wind-speed', 4.2, 4.2, '4.2 m/s'],
    ['developer-wind-direction', 145.6, 145.6, '146°'],
    ['developer-cloud-cover', 0.62, 62, '62%'],
    ['developer-humidity', 0.885, 88.5, '89%'],
    ['developer-visibility', 12000, 120, '12.0 km'],
    ['developer-temperature', -0.04, -0.04, '0.0 °C'],
    ['developer-dew-point', -12.5, -12.5, '-12.5 °C'],
  ] as const)('%s: value %d ↔ position %d, shown as "%s"', (id, value, position, text) => {
    const entry = control(id);
    expect(entry.toPosition(value)).toBeCloseTo(position, 9);
    expect(entry.toValue(position)).toBeCloseTo(value, 9);
    expect(entry.format(value)).toBe(text);
  });

  it('builds the whole record from the sliders, dew point capped and condition derived', () => {
    const positions: Record<string, number> = {
      'developer-precipitation': 0,
      'developer-wind-speed': 0.8,
      'developer-wind-direction': 135,
      'developer-cloud-cover': 82,
      'developer-humidity': 98,
      'developer-visibility': 4,
      'developer-temperature': 3,
      'developer-dew-point': 5,
    };
    const record = simulateWeather(base, (id) => positions[id] ?? Number.NaN);
    expect(record).toEqual({
      condition: 'fog',
      temperatureCelsius: 3,
      dewPointCelsius: 3,
      humidity: 0.98,
      cloudCover: 0.82,
      precipitationIntensity: 0,
      windSpeedMetersPerSecond: 0.8,
      windDirectionDegrees: 135,
      visibilityMeters: 400,
    });
    expect(base.condition).toBe('clear');
  });
});

describe('FrameSampler', () => {
  it('takes the first frame time as the average, then smooths, and samples about twice a second', () => {
    const sampler = new FrameSampler(1000);
    expect(sampler.frame(1020)).toBeNull();
    // 20 ms first, then 10 ms frames: 20 → 20·0.88 + 10·0.12 = 18.8 …
    let sample = null;
    let time = 1020;
    let frames = 1;
    while (!sample) {
      time += 10;
      frames += 1;
      sample = sampler.frame(time);
    }
    expect(time).toBe(1500);
    expect(sample.fps).toBe(Math.round((frames * 1000) / 500));
    let expected = 20;
    for (let index = 1; index < frames; index += 1) expected = expected * 0.88 + 10 * 0.12;
    expect(sample.frameTimeMs).toBeCloseTo(expected, 9);
    // A new window starts at the sampling frame.
    expect(sampler.frame(1990)).toBeNull();
    expect(sampler.frame(2000)?.fps).toBe(4);
  });

  it('counts a clock that steps back as a zero frame, so the next real frame still seeds the average', () => {
    const sampler = new FrameSampler(100);
    sampler.frame(90);
    const sample = sampler.frame(700);
    expect(sample?.frameTimeMs).toBe(610);
  });
});
