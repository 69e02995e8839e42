// The shared weather vocabulary: what providers report and what drives the scene.
import type { ImoStation } from './imo/imo-station-locator';

export type WeatherCondition = 'clear' | 'partly-cloudy' | 'cloudy' | 'rain' | 'snow' | 'storm' | 'fog';

export const weatherConditions: readonly WeatherCondition[] = ['clear', 'partly-cloudy', 'cloudy', 'rain', 'snow', 'storm', 'fog'];

/** The words shown and spoken for a condition: the hero's names, which the forecast card uses too. */
export const conditionLabelKeys: Readonly<Record<WeatherCondition, string>> = Object.freeze({
  clear: 'appShell.condition.clear',
  'partly-cloudy': 'appShell.condition.partlyCloudy',
  cloudy: 'appShell.condition.cloudy',
  rain: 'appShell.condition.rain',
  snow: 'appShell.condition.snow',
  storm: 'appShell.condition.storm',
  fog: 'appShell.condition.fog',
});

/** Weather fields that are safe to drive the scene with: finite and within range. */
export interface NormalizedWeather {
  condition: WeatherCondition;
  temperatureCelsius: number;
  /** Never above the temperature. */
  dewPointCelsius: number;
  /** Fraction 0..1. */
  humidity: number;
  /** Fraction 0..1. */
  cloudCover: number;
  /** mm per hour, not negative. */
  precipitationIntensity: number;
  windSpeedMetersPerSecond: number;
  /** 0 to under 360. */
  windDirectionDegrees: number;
  visibilityMeters: number;
}

export interface WeatherLocation {
  id: string;
  name: string;
  latitude: number;
  longitude: number;
  elevationMeters?: number;
}

/**
 * Snapshot fields that a provider fills with a stand-in when its source gives none (or
 * an impossible value), so the scene can still be drawn; a stand-in is never a reading.
 */
export type EstimatedWeatherField = 'condition' | 'dewPointCelsius' | 'humidity' | 'cloudCover' | 'visibilityMeters';

/**
 * A provider's record: the weather as the source reported it, with where and when. A
 * snapshot always carries a read temperature (a provider without one fails); wind and
 * precipitation are null when the source sent none or an impossible value.
 */
export interface WeatherSnapshot {
  providerId: string;
  observedAt: Date;
  location: WeatherLocation;
  condition: WeatherCondition;
  temperatureCelsius: number;
  dewPointCelsius: number;
  humidity: number;
  cloudCover: number;
  precipitationIntensity: number | null;
  windSpeedMetersPerSecond: number | null;
  windDirectionDegrees: number | null;
  visibilityMeters: number;
  /** The fields holding a stand-in rather than a measurement; absent or empty when all were reported. */
  estimated?: readonly EstimatedWeatherField[];
}

/** What a caller asks about; a `CatalogueLocation` fits as it is. */
export interface WeatherQuery {
  latitude?: number | null;
  longitude?: number | null;
  locationId?: string | null;
  name?: string | null;
  station?: ImoStation | null;
  signal?: AbortSignal | null;
}

export interface WeatherProvider {
  readonly id: string;
  readonly name: string;
  getCurrentWeather(query?: WeatherQuery): Promise<WeatherSnapshot>;
}

export interface CurrentWeatherResult {
  /** The answering provider's own id. */
  providerId: string;
  snapshot: WeatherSnapshot;
  weather: NormalizedWeather;
  usedFallback: boolean;
}
