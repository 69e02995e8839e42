// The scene weather plan: the hero card's weather record normalised, the plan of
// which weather layers show, and how each layer gets there from the last plan.
import { defineAttribute, oneOf, textFormat, type AnyAttributeKey, type AttributeKey } from '../foundation/attribute-key';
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
export const rainPreviewRateAttribute = defineAttribute('data-rain-preview-rate', textFormat);
export const snowPreviewAttribute = defineAttribute('data-snow-preview', textFormat);
export const fogPreviewAttribute = defineAttribute('data-fog-preview', textFormat);
export const auroraPreviewAttribute = defineAttribute('data-aurora-preview', oneOf(['active', 'inactive']));
export const weatherPreviewKeys: readonly AnyAttributeKey[] = Object.freeze([rainPreviewRateAttribute, snowPreviewAttribute, fogPreviewAttribute, auroraPreviewAttribute]);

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

/** The scene's published weather, plan and transition on #scene, as text in the order they are written. */
export const scenePublication = {
  temperature: defineAttribute('data-scene-temperature', textFormat),
  precipitation: defineAttribute('data-scene-precipitation', textFormat),
  precipitationMode: defineAttribute('data-scene-precipitation-mode', textFormat),
  fogLevel: defineAttribute('data-scene-fog-level', textFormat),
  windSpeed: defineAttribute('data-scene-wind-speed', textFormat),
  windDirection: defineAttribute('data-scene-wind-direction', textFormat),
  cloudCover: defineAttribute('data-scene-cloud-cover', textFormat),
  cloudVisibility: defineAttribute('data-scene-cloud-visibility', textFormat),
  humidity: defineAttribute('data-scene-humidity', textFormat),
  visibility: defineAttribute('data-scene-visibility', textFormat),
  dewPoint: defineAttribute('data-scene-dew-point', textFormat),
  condition: defineAttribute('data-scene-condition', textFormat),
  planRain: defineAttribute('data-scene-plan-rain', textFormat),
  planSnow: defineAttribute('data-scene-plan-snow', textFormat),
  planFog: defineAttribute('data-scene-plan-fog', textFormat),
  planClouds: defineAttribute('data-scene-plan-clouds', textFormat),
  planVersion: defineAttribute('data-scene-plan', textFormat),
  transitionKind: defineAttribute('data-scene-transition', textFormat),
  transitionState: defineAttribute('data-scene-transition-state', textFormat),
  transitionFrom: defineAttribute('data-scene-transition-from', textFormat),
  transitionTo: defineAttribute('data-scene-transition-to', textFormat),
  transitionRain: defineAttribute('data-scene-transition-rain', textFormat),
  transitionSnow: defineAttribute('data-scene-transition-snow', textFormat),
  transitionFog: defineAttribute('data-scene-transition-fog', textFormat),
  transitionClouds: defineAttribute('data-scene-transition-clouds', textFormat),
  transitionEngine: defineAttribute('data-scene-transition-engine', textFormat),
  engine: defineAttribute('data-scene-engine', textFormat),
} as const;

/** The 27 `data-scene-` attributes of one publication, in the order they are written. */
export function sceneAttributes(state: SceneWeatherState, plan: ScenePlan, transition: SceneTransitionPlan): ReadonlyArray<readonly [AttributeKey<string>, string]> {
  const p = scenePublication;
  return [
    [p.temperature, formatAttributeNumber(state.temperatureCelsius, 1)],
    [p.precipitation, formatAttributeNumber(state.precipitationRate, 2)],
    [p.precipitationMode, plan.precipitationMode],
    [p.fogLevel, plan.fogLevel],
    [p.windSpeed, formatAttributeNumber(state.windSpeed, 1)],
    [p.windDirection, formatAttributeNumber(state.windDirection, 0)],
    [p.cloudCover, formatAttributeNumber(state.cloudCover, 2)],
    [p.cloudVisibility, plan.cloudVisibility],
    [p.humidity, formatAttributeNumber(state.humidity, 2)],
    [p.visibility, formatAttributeNumber(state.visibilityMeters, 0)],
    [p.dewPoint, formatAttributeNumber(state.dewPointCelsius, 1)],
    [p.condition, state.condition],
    [p.planRain, plan.rain],
    [p.planSnow, plan.snow],
    [p.planFog, plan.fog],
    [p.planClouds, plan.clouds],
    [p.planVersion, 'v1'],
    [p.transitionKind, transition.kind],
    [p.transitionState, transition.state],
    [p.transitionFrom, transition.fromPrecipitation],
    [p.transitionTo, transition.toPrecipitation],
    [p.transitionRain, transition.rain],
    [p.transitionSnow, transition.snow],
    [p.transitionFog, transition.fog],
    [p.transitionClouds, transition.clouds],
    [p.transitionEngine, 'v1-plan'],
    [p.engine, 'v1-orchestrate'],
  ];
}
