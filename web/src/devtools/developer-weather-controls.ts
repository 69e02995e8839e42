// The eight weather sliders of the developer panel: which record field each one
// drives, how its position maps to the value and how the value is shown. Pure.
import { formatAttributeNumber } from '../foundation/number-format';
import type { NormalizedWeather, WeatherCondition } from '../weather/weather-types';

export type DeveloperWeatherField = Exclude<keyof NormalizedWeather, 'condition'>;

export interface DeveloperWeatherControl {
  readonly inputId: string;
  readonly label: string;
  readonly field: DeveloperWeatherField;
  /** Slider position to record value. */
  readonly toValue: (position: number) => number;
  /** Record value to slider position. */
  readonly toPosition: (value: number) => number;
  readonly format: (value: number) => string;
}

const same = (value: number): number => value;
const oneDecimal = (value: number): string => formatAttributeNumber(value, 1);
const wholePercent = (fraction: number): string => `${formatAttributeNumber(Math.round(fraction * 100), 0)}%`;

/** In markup order. */
export const developerWeatherControls: readonly DeveloperWeatherControl[] = Object.freeze([
  { inputId: 'developer-precipitation', label: 'Úrkoma', field: 'precipitationIntensity', toValue: same, toPosition: same, format: (v) => `${oneDecimal(v)} mm/klst.` },
  { inputId: 'developer-wind-speed', label: 'Vindhraði', field: 'windSpeedMetersPerSecond', toValue: same, toPosition: same, format: (v) => `${oneDecimal(v)} m/s` },
  { inputId: 'developer-wind-direction', label: 'Vindátt', field: 'windDirectionDegrees', toValue: same, toPosition: same, format: (v) => `${formatAttributeNumber(Math.round(v), 0)}°` },
  { inputId: 'developer-cloud-cover', label: 'Skýjahula', field: 'cloudCover', toValue: (p) => p / 100, toPosition: (v) => v * 100, format: wholePercent },
  { inputId: 'developer-humidity', label: 'Raki', field: 'humidity', toValue: (p) => p / 100, toPosition: (v) => v * 100, format: wholePercent },
  { inputId: 'developer-visibility', label: 'Skyggni', field: 'visibilityMeters', toValue: (p) => p * 100, toPosition: (v) => v / 100, format: (v) => `${oneDecimal(v / 1000)} km` },
  { inputId: 'developer-temperature', label: 'Hiti', field: 'temperatureCelsius', toValue: same, toPosition: same, format: (v) => `${oneDecimal(v)} °C` },
  { inputId: 'developer-dew-point', label: 'Daggarmark', field: 'dewPointCelsius', toValue: same, toPosition: same, format: (v) => `${oneDecimal(v)} °C` },
]);

/** The order in which a slider move reads the sliders back into the record. */
const simulatedFieldOrder: readonly DeveloperWeatherField[] = Object.freeze([
  'precipitationIntensity',
  'cloudCover',
  'humidity',
  'windSpeedMetersPerSecond',
  'windDirectionDegrees',
  'visibilityMeters',
  'temperatureCelsius',
  'dewPointCelsius',
]);

// Slider values are tenths, and a difference of two of them can land a hair
// above the exact value (-15.6 - -17.6 = 2.0000000000000018): a spread shown as
// 2.0 °C must still count as 2.
const spreadTolerance = 1e-9;

export function deriveSimulatedCondition(weather: NormalizedWeather): WeatherCondition {
  const spread = weather.temperatureCelsius - weather.dewPointCelsius;
  if (weather.visibilityMeters <= 1500 && weather.humidity >= 0.92 && spread <= 2 + spreadTolerance) return 'fog';
  if (weather.precipitationIntensity > 0) return weather.temperatureCelsius <= 1 ? 'snow' : 'rain';
  if (weather.cloudCover >= 0.8) return 'cloudy';
  if (weather.cloudCover >= 0.25) return 'partly-cloudy';
  return 'clear';
}

/**
 * The simulated record: `base` with every field taken from its slider position,
 * the dew point held at or below the temperature and the condition derived.
 * A position that is not a number leaves the base value.
 */
export function simulateWeather(base: NormalizedWeather, positionOf: (inputId: string) => number): NormalizedWeather {
  const record: NormalizedWeather = { ...base };
  for (const field of simulatedFieldOrder) {
    const control = developerWeatherControls.find((entry) => entry.field === field);
    if (!control) continue;
    const position = positionOf(control.inputId);
    if (Number.isFinite(position)) record[field] = control.toValue(position);
  }
  record.dewPointCelsius = Math.min(record.dewPointCelsius, record.temperatureCelsius);
  record.condition = deriveSimulatedCondition(record);
  return record;
}
