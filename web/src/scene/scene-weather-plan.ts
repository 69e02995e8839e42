// The scene weather plan: the hero card's weather record normalised, the plan of
// which weather layers show, and how each layer gets there from the last plan.
import { isFiniteNumber } from '../foundation/readings';
import { formatAttributeNumber } from '../foundation/number-format';
import { clamp01 } from './clamp';

export type PrecipitationMode = 'none' | 'rain' | 'snow';
export type FogLevel = 'none' | 'light' | 'moderate' | 'dense';
export type CloudVisibility = 'normal' | 'reduced' | 'obscured';
export type LayerActivity = 'active' | 'inactive';
export type LayerTransition = 'instant' | 'fade-in' | 'fade-out' | 'crossfade';
export type TransitionKind = 'crossfade' | 'fade-in' | 'fade-out' | 'instant';

export interface SceneWeatherState {
  temperatureCelsius: number;
  precipitationRate: number;
  windSpeed: number;
  windDirection: number;
  cloudCover: number;
  humidity: number;
  visibilityMeters: number;
  dewPointCelsius: number;
  condition: string;
}

export interface ScenePlan {
  precipitationMode: PrecipitationMode;
  fogLevel: FogLevel;
  cloudVisibility: CloudVisibility;
  rain: LayerActivity;
  snow: LayerActivity;
  fog: LayerActivity;
  clouds: LayerActivity;
}

export interface SceneTransitionPlan {
  kind: TransitionKind;
  state: 'planned' | 'idle';
  fromPrecipitation: PrecipitationMode;
  toPrecipitation: PrecipitationMode;
  rain: LayerTransition;
  snow: LayerTransition;
  fog: LayerTransition;
  clouds: LayerTransition;
}

/** Preview attributes of the developer tools that override the plan. */
export const weatherPreviewKeys: readonly string[] = Object.freeze(['data-rain-preview-rate', 'data-snow-preview', 'data-fog-preview', 'data-aurora-preview']);

type WeatherRecord = Readonly<Record<string, unknown>>;

/** The first field that is neither null nor absent. */
function firstPresent(record: WeatherRecord, fields: readonly string[]): unknown {
  for (const field of fields) {
    const value = record[field];
    if (value !== null && value !== undefined) return value;
  }
  return undefined;
}

/** A present value counts only as a finite number; anything else (the text "5" too) takes the default. */
function finiteOr(value: unknown, fallback: number): number {
  return isFiniteNumber(value) ? value : fallback;
}

export function wrapDegrees(degrees: number): number {
  const wrapped = ((degrees % 360) + 360) % 360;
  return wrapped >= 360 ? 0 : wrapped;
}

export function normalizeSceneWeather(record: WeatherRecord = {}): SceneWeatherState {
  const number = (fields: readonly string[], fallback: number): number => finiteOr(firstPresent(record, fields), fallback);
  const temperatureCelsius = number(['temperatureCelsius'], 10);
  const condition = firstPresent(record, ['condition']);
  return {
    temperatureCelsius,
    precipitationRate: Math.max(0, number(['precipitationIntensity', 'precipitationRate'], 0)),
    windSpeed: Math.max(0, number(['windSpeedMetersPerSecond', 'windSpeed'], 0)),
    windDirection: wrapDegrees(number(['windDirectionDegrees', 'windDirection'], 0)),
    cloudCover: clamp01(number(['cloudCover'], 0)),
    humidity: clamp01(number(['humidity'], 0)),
    visibilityMeters: Math.max(0, number(['visibilityMeters'], 50000)),
    dewPointCelsius: number(['dewPointCelsius'], temperatureCelsius - 8),
    // A record or list in the condition field names no condition (it would read "[object Object]").
    condition: typeof condition === 'string' || typeof condition === 'number' || typeof condition === 'boolean' ? String(condition) : 'unknown',
  };
}

export function precipitationModeFor(state: SceneWeatherState): PrecipitationMode {
  // A rain or snow condition names precipitation even where the rate (often from
  // another source) says none: the layers then draw their light class.
  if (state.condition === 'snow') return 'snow';
  if (state.condition === 'rain') return 'rain';
  if (state.precipitationRate < 0.1) return 'none';
  return state.temperatureCelsius <= 1 ? 'snow' : 'rain';
}

export function fogLevelFor(state: Pick<SceneWeatherState, 'visibilityMeters' | 'humidity' | 'temperatureCelsius' | 'dewPointCelsius' | 'condition'>): FogLevel {
  const visibility = Math.max(0, state.visibilityMeters);
  const humidity = clamp01(state.humidity);
  const spread = Math.max(0, state.temperatureCelsius - state.dewPointCelsius);
  const fog = state.condition === 'fog';
  if ((fog && visibility <= 500) || visibility <= 250 || (humidity >= 0.99 && spread <= 0.4)) return 'dense';
  if (fog || visibility <= 1000 || (humidity >= 0.96 && spread <= 1)) return 'moderate';
  if (visibility <= 5000 || (humidity >= 0.9 && spread <= 2)) return 'light';
  return 'none';
}

export function cloudVisibilityFor(level: FogLevel): CloudVisibility {
  if (level === 'dense') return 'obscured';
  if (level === 'moderate') return 'reduced';
  return 'normal';
}

const activity = (active: boolean): LayerActivity => (active ? 'active' : 'inactive');

export function deriveScenePlan(state: SceneWeatherState): ScenePlan {
  const precipitationMode = precipitationModeFor(state);
  const fogLevel = fogLevelFor(state);
  return {
    precipitationMode,
    fogLevel,
    cloudVisibility: cloudVisibilityFor(fogLevel),
    rain: activity(precipitationMode === 'rain'),
    snow: activity(precipitationMode === 'snow'),
    fog: activity(fogLevel !== 'none'),
    clouds: activity(state.cloudCover > 0.01),
  };
}

export function layerTransition(from: LayerActivity, to: LayerActivity): LayerTransition {
  if (from === to) return 'instant';
  return to === 'active' ? 'fade-in' : 'fade-out';
}

export function planSceneTransition(previous: ScenePlan, next: ScenePlan): SceneTransitionPlan {
  const from = previous.precipitationMode;
  const to = next.precipitationMode;
  const switched = from !== to && from !== 'none' && to !== 'none';
  const layers = {
    rain: switched ? 'crossfade' : layerTransition(previous.rain, next.rain),
    snow: switched ? 'crossfade' : layerTransition(previous.snow, next.snow),
    fog: layerTransition(previous.fog, next.fog),
    clouds: layerTransition(previous.clouds, next.clouds),
  } satisfies Record<string, LayerTransition>;
  const moving = [layers.rain, layers.snow, layers.fog, layers.clouds].find((transition) => transition !== 'instant');
  const kind: TransitionKind = switched ? 'crossfade' : ((moving as TransitionKind | undefined) ?? 'instant');
  return { kind, state: moving ? 'planned' : 'idle', fromPrecipitation: from, toPrecipitation: to, ...layers };
}

/** The 27 `data-scene-` attributes of one publication, in the order they are written. */
export function sceneAttributes(state: SceneWeatherState, plan: ScenePlan, transition: SceneTransitionPlan): ReadonlyArray<readonly [string, string]> {
  return [
    ['data-scene-temperature', formatAttributeNumber(state.temperatureCelsius, 1)],
    ['data-scene-precipitation', formatAttributeNumber(state.precipitationRate, 2)],
    ['data-scene-precipitation-mode', plan.precipitationMode],
    ['data-scene-fog-level', plan.fogLevel],
    ['data-scene-wind-speed', formatAttributeNumber(state.windSpeed, 1)],
    ['data-scene-wind-direction', formatAttributeNumber(state.windDirection, 0)],
    ['data-scene-cloud-cover', formatAttributeNumber(state.cloudCover, 2)],
    ['data-scene-cloud-visibility', plan.cloudVisibility],
    ['data-scene-humidity', formatAttributeNumber(state.humidity, 2)],
    ['data-scene-visibility', formatAttributeNumber(state.visibilityMeters, 0)],
    ['data-scene-dew-point', formatAttributeNumber(state.dewPointCelsius, 1)],
    ['data-scene-condition', state.condition],
    ['data-scene-plan-rain', plan.rain],
    ['data-scene-plan-snow', plan.snow],
    ['data-scene-plan-fog', plan.fog],
    ['data-scene-plan-clouds', plan.clouds],
    ['data-scene-plan', 'v1'],
    ['data-scene-transition', transition.kind],
    ['data-scene-transition-state', transition.state],
    ['data-scene-transition-from', transition.fromPrecipitation],
    ['data-scene-transition-to', transition.toPrecipitation],
    ['data-scene-transition-rain', transition.rain],
    ['data-scene-transition-snow', transition.snow],
    ['data-scene-transition-fog', transition.fog],
    ['data-scene-transition-clouds', transition.clouds],
    ['data-scene-transition-engine', 'v1-plan'],
    ['data-scene-engine', 'v1-orchestrate'],
  ];
}
