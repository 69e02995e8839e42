// Fog model and air values derived from the weather and the time of day.
import { clamp01 } from './clamp';
import type { SceneTime, SceneWeather } from './scene-inputs';

export interface FogModel {
  readonly density: number;
  readonly baseHeight: number;
  readonly layerHeight: number;
  readonly visibilityReduction: number;
  readonly color: string;
  readonly layerCount: 0 | 1 | 2;
}

export interface AtmosphereState {
  readonly fog: FogModel;
  readonly humidity: number;
  readonly visibility: number;
  readonly haze: number;
  readonly airDensity: number;
  readonly airColor: string;
}

export interface FogInput {
  readonly humidity: number;
  readonly temperatureCelsius: number;
  readonly dewPointCelsius: number;
  readonly windSpeedMetersPerSecond: number;
  readonly dayProgress: number;
  readonly isDay: boolean;
  readonly visibilityMeters: number;
}

const dayFogColor = 'rgba(218, 229, 235, 1)';
const nightFogColor = 'rgba(119, 135, 154, 1)';
const dayAirColor = 'rgba(180, 205, 219, 1)';
const nightAirColor = 'rgba(74, 91, 116, 1)';

/** Calm, damp, saturated mornings are the foggiest; wind clears the valleys. */
export function composeFog(input: FogInput): FogModel {
  const humidityTerm = clamp01((input.humidity - 0.72) / 0.28);
  const saturationTerm = 1 - clamp01(Math.max(0, input.temperatureCelsius - input.dewPointCelsius) / 6);
  const windTerm = clamp01(input.windSpeedMetersPerSecond / 12);
  const visibilityTerm = 1 - clamp01(input.visibilityMeters / 20000);
  const timeTerm = input.isDay ? clamp01(1 - Math.abs(input.dayProgress - 0.12) / 0.18) : 0.25;
  const density = clamp01(
    0.38 * humidityTerm + 0.32 * saturationTerm + 0.2 * visibilityTerm + 0.1 * timeTerm - 0.42 * windTerm,
  );
  return {
    density,
    baseHeight: 0.08 + (1 - density) * 0.1,
    layerHeight: 0.12 + density * 0.24,
    visibilityReduction: density * 0.72,
    color: input.isDay ? dayFogColor : nightFogColor,
    layerCount: density < 0.08 ? 0 : density < 0.45 ? 1 : 2,
  };
}

export class FogEngine {
  compose(input: FogInput): FogModel {
    return composeFog(input);
  }
}

export class AtmosphereComposer {
  private readonly fogEngine = new FogEngine();

  compose(weather: SceneWeather, time: SceneTime): AtmosphereState {
    const fog = this.fogEngine.compose({
      humidity: weather.humidity,
      temperatureCelsius: weather.temperatureCelsius,
      dewPointCelsius: weather.dewPointCelsius,
      windSpeedMetersPerSecond: weather.windSpeedMetersPerSecond,
      visibilityMeters: weather.visibilityMeters,
      dayProgress: time.dayProgress,
      isDay: time.isDay,
    });
    return {
      fog,
      humidity: weather.humidity,
      visibility: Math.max(0, weather.visibilityMeters * (1 - fog.visibilityReduction)),
      haze: Math.min(1, fog.density * 0.7 + weather.cloudCover * 0.16),
      airDensity: 0.82 + weather.humidity * 0.18,
      airColor: time.isDay ? dayAirColor : nightAirColor,
    };
  }
}

export const defaultAtmosphereComposer = new AtmosphereComposer();
