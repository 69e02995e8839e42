// Turns a provider's record into weather the scene can always use: every number
// finite and inside its range, with a fixed default where the source had none.
import { isFiniteNumber } from '../foundation/readings';
import type { NormalizedWeather, WeatherSnapshot } from './weather-types';

export const defaultVisibilityMeters = 10000;

function orDefault(value: unknown, fallback: number): number {
  return isFiniteNumber(value) ? value : fallback;
}

function clamp(value: number, minimum: number, maximum: number): number {
  return Math.min(maximum, Math.max(minimum, value));
}

/** Degrees in [0, 360): 360 gives 0, -90 gives 270. */
export function normalizeDegrees(value: number): number {
  const degrees = ((value % 360) + 360) % 360;
  // -0 and a remainder that rounds up to 360 both belong at 0.
  return degrees === 360 || Object.is(degrees, -0) ? 0 : degrees;
}

type SnapshotWeather = Pick<WeatherSnapshot, keyof NormalizedWeather>;

export function normalizeWeather(snapshot: Partial<Record<keyof SnapshotWeather, unknown>> & Pick<SnapshotWeather, 'condition'>): NormalizedWeather {
  const temperatureCelsius = orDefault(snapshot.temperatureCelsius, 0);
  return {
    condition: snapshot.condition,
    temperatureCelsius,
    dewPointCelsius: Math.min(orDefault(snapshot.dewPointCelsius, temperatureCelsius), temperatureCelsius),
    humidity: clamp(orDefault(snapshot.humidity, 0), 0, 1),
    cloudCover: clamp(orDefault(snapshot.cloudCover, 0), 0, 1),
    precipitationIntensity: Math.max(0, orDefault(snapshot.precipitationIntensity, 0)),
    windSpeedMetersPerSecond: Math.max(0, orDefault(snapshot.windSpeedMetersPerSecond, 0)),
    windDirectionDegrees: normalizeDegrees(orDefault(snapshot.windDirectionDegrees, 0)),
    visibilityMeters: Math.max(0, orDefault(snapshot.visibilityMeters, defaultVisibilityMeters)),
  };
}
