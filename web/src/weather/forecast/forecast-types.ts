// The forecast vocabulary: hours and days as the card shows them, and what the
// forecast service answers about where they came from.
import type { WeatherCondition, WeatherQuery } from '../weather-types';

export interface HourlyForecastPoint {
  /** Start of the hour (or the station point's time). */
  time: Date;
  /** Null when the source sent no readable weather code: no icon is guessed for it. */
  condition: WeatherCondition | null;
  /** An hour without a temperature is left out, so this is always a reading. */
  temperatureCelsius: number;
  /** mm, at least 0; null when the source sent none. */
  precipitationMillimeters: number | null;
  /** Fraction 0..1; null from IMO. */
  precipitationProbability: number | null;
  /** Fraction 0..1; null when the source sent none or an impossible one. */
  cloudCover: number | null;
  /** Null when the source sent none. */
  windSpeedMetersPerSecond: number | null;
  windDirectionDegrees: number | null;
}

export interface DailyForecastPoint {
  /** Station days: midnight of the Iceland date; Open-Meteo days: noon at the place. */
  date: Date;
  condition: WeatherCondition | null;
  /** Null when the source sent none (a day with neither is left out). */
  minimumTemperatureCelsius: number | null;
  maximumTemperatureCelsius: number | null;
  /** The day's sum, mm, at least 0; null when the source sent none. */
  precipitationMillimeters: number | null;
  precipitationProbability: number | null;
  maximumWindSpeedMetersPerSecond: number | null;
  sunrise: Date | null;
  sunset: Date | null;
}

export interface ForecastLocation {
  id: string;
  name: string;
  latitude: number;
  longitude: number;
  elevationMeters?: number;
}

export interface Forecast {
  /** A provider id, or two joined by "+" for a merged forecast. */
  providerId: string;
  generatedAt: Date;
  location: ForecastLocation;
  /** The IMO station, only when the hours come from it. */
  sourceStation?: { id: string; name: string };
  hourly: HourlyForecastPoint[];
  daily: DailyForecastPoint[];
}

export interface ForecastProvider {
  readonly id: string;
  readonly name: string;
  getForecast(query: WeatherQuery): Promise<Forecast>;
}

export type ImoForecastHealth = 'healthy' | 'fallback';

export interface ForecastResult {
  /** At most 24 hours and 7 days. */
  forecast: Forecast;
  hourlyProviderId: string;
  dailyProviderId: string;
  /** True when IMO failed and Open-Meteo gave everything. */
  usedFallback: boolean;
  imoHealth: ImoForecastHealth;
  /** Whole milliseconds of the successful IMO request; null when it failed. */
  imoResponseTimeMilliseconds: number | null;
  /** The message of the failure this answer stands in for. */
  fallbackReason: string | null;
}

export const hourMs = 3_600_000;
export const dayMs = 86_400_000;

export type ForecastSourceName = 'imo' | 'open-meteo';

/**
 * The forecast could not be had: which services failed and what each said. The
 * message stays the last failure's (Open-Meteo's), as before.
 */
export class ForecastUnavailableError extends Error {
  constructor(
    readonly failedServices: readonly ForecastSourceName[],
    /** The technical text of each failure, in the order the services were asked. */
    readonly details: readonly string[],
    options?: ErrorOptions,
  ) {
    super(details[details.length - 1] ?? 'Forecast unavailable.', options);
    this.name = 'ForecastUnavailableError';
  }
}

/** The message of any thrown value. */
export function failureMessage(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}
