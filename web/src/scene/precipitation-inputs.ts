// What the rain and snow layers share: intensity classes, the rain/snow share of
// precipitation by temperature, and the reading of their inputs on #scene (the
// orchestrator's plan first, the hero card's weather where no plan is published).
import { readNumber as readReading } from '../foundation/readings';
import { formatAttributeNumber } from '../foundation/number-format';
import { prefersReducedMotion } from './artwork-manager';
import { clamp01 } from './clamp';
import { graphicsProfileAttribute, providerModeAttribute } from '../foundation/scene-attributes';
import { weatherPublication } from '../weather/weather-attributes';
import { scenePublication } from './scene-weather-plan';

export type IntensityClass = 'off' | 'light' | 'moderate' | 'heavy';
export type PrecipitationTransition = 'instant' | 'crossfade-in' | 'crossfade-out';
export type PrecipitationSource = 'preview' | 'simulation' | 'live';

export const intensityClasses: readonly IntensityClass[] = Object.freeze(['off', 'light', 'moderate', 'heavy']);

export function precipitationIntensityFor(rate: number): IntensityClass {
  if (!(rate >= 0.1)) return 'off';
  if (rate < 0.5) return 'light';
  if (rate < 3) return 'moderate';
  return 'heavy';
}

/**
 * The class a layer draws for the published mode: where the plan names this layer's
 * precipitation (the condition says rain or snow) but the rate gives nothing, it
 * draws the light class, so the picture agrees with the weather text.
 */
export function classForMode(rateClass: IntensityClass, mode: string | null, ownMode: 'rain' | 'snow'): IntensityClass {
  return rateClass === 'off' && mode === ownMode ? 'light' : rateClass;
}

export function rainShareForTemperature(temperatureCelsius: number): number {
  return clamp01((temperatureCelsius + 2) / 4);
}

export function snowShareForTemperature(temperatureCelsius: number): number {
  return clamp01((2 - temperatureCelsius) / 4);
}

/** An attribute as a finite number, or null when absent, empty or not a number. */
export function readNumber(element: Element, name: string): number | null {
  return readReading(element.getAttribute(name));
}

export interface PrecipitationInputs {
  /** mm/h, at least 0: the published plan's rate, else the hero card's. */
  rate: number;
  temperatureCelsius: number;
  windSpeed: number;
  windDirection: number;
  planActive: boolean;
  /** The published precipitation mode, null when no plan is published. */
  mode: string | null;
  legacy: boolean;
  reducedMotion: boolean;
  graphicsProfile: string | null;
  providerMode: string | null;
}

export function readPrecipitationInputs(scene: HTMLElement, planAttribute: string): PrecipitationInputs {
  const sceneRate = readNumber(scene, scenePublication.precipitation.name);
  const sceneTemperature = readNumber(scene, scenePublication.temperature.name);
  const graphicsProfile = graphicsProfileAttribute.text(scene);
  return {
    rate: Math.max(0, sceneRate ?? readNumber(scene, weatherPublication.precipitation.name) ?? 0),
    temperatureCelsius: sceneTemperature ?? readNumber(scene, weatherPublication.temperature.name) ?? 10,
    // The wind always comes from the hero card's own attributes.
    windSpeed: Math.max(0, readNumber(scene, weatherPublication.windSpeed.name) ?? 0),
    windDirection: readNumber(scene, weatherPublication.windDirection.name) ?? 0,
    planActive: scene.getAttribute(planAttribute) !== 'inactive',
    mode: scenePublication.precipitationMode.text(scene),
    legacy: graphicsProfile === 'legacy',
    reducedMotion: prefersReducedMotion(scene.ownerDocument.defaultView),
    graphicsProfile,
    providerMode: providerModeAttribute.text(scene),
  };
}

export function precipitationSource(previewing: boolean, inputs: PrecipitationInputs): PrecipitationSource {
  if (previewing) return 'preview';
  return inputs.providerMode === 'simulation' ? 'simulation' : 'live';
}

/** Only the orchestrator's "crossfade" fades here; its fade-in and fade-out are smoothed by the layer's own opacity transition. */
export function precipitationTransition(previewing: boolean, inputs: PrecipitationInputs, sceneTransition: string | null): PrecipitationTransition {
  if (previewing || inputs.legacy || inputs.reducedMotion || sceneTransition !== 'crossfade') return 'instant';
  return inputs.planActive ? 'crossfade-in' : 'crossfade-out';
}

export function temperatureText(temperatureCelsius: number): string {
  return `${formatAttributeNumber(temperatureCelsius, 1)} °C`;
}

export function windText(speed: number, direction: number): string {
  return `${formatAttributeNumber(speed, 1)} m/s · ${formatAttributeNumber(direction, 0)}°`;
}

export function radians(degrees: number): number {
  return (degrees * Math.PI) / 180;
}
