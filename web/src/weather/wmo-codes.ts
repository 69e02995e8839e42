// WMO weather interpretation codes as used by Open-Meteo, reduced to the scene's conditions.
import type { WeatherCondition } from './weather-types';

const wmoConditions: ReadonlyMap<number, WeatherCondition> = new Map<number, WeatherCondition>([
  [0, 'clear'],
  ...[1, 2].map((code) => [code, 'partly-cloudy'] as const),
  [3, 'cloudy'],
  ...[45, 48].map((code) => [code, 'fog'] as const),
  ...[51, 53, 55, 56, 57, 61, 63, 65, 66, 67, 80, 81, 82].map((code) => [code, 'rain'] as const),
  ...[71, 73, 75, 77, 85, 86].map((code) => [code, 'snow'] as const),
  ...[95, 96, 99].map((code) => [code, 'storm'] as const),
]);

/** Any code outside the table, and a missing or non-numeric one, is "cloudy". */
export function conditionFromWmoCode(code: unknown): WeatherCondition {
  return (typeof code === 'number' && wmoConditions.get(code)) || 'cloudy';
}
