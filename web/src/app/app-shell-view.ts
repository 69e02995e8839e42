// What the hero card shows and publishes for one scene state: texts, attribute
// values, the sky-phase cycle of its button. Pure; app-shell.ts writes it.
import type { LightingPhase } from '../scene/sky-phase-lighting';
import { lightingForSun, sceneTimeAt, skyPhaseForSun, skyPresetFor, skyPhases, type SkyPhase } from '../scene/sky-phases';
import type { PerformanceLevel, SceneState, SceneTime } from '../scene/scene-state';
import { conditionLabelKeys, type NormalizedWeather } from '../weather/weather-types';
import { defineAttribute, oneOf } from '../foundation/attribute-key';
import { formatDisplayNumber, roundHalfUp } from '../foundation/number-format';
import type { SunTimes } from '../foundation/sun-astronomy';
import { formatIcelandClock } from '../weather/iceland-time';
import { weatherPublication } from '../weather/weather-attributes';
import { unitSpace } from '../foundation/units-service';

/** On #scene: the hero's time of day, its sky phase, and the visual preset shown instead of a reading. */
export const heroTimeAttribute = defineAttribute('data-time', oneOf(['day', 'night']));
export const skyPhaseAttribute = defineAttribute('data-sky-phase', oneOf(skyPhases));
export const visualSceneAttribute = defineAttribute('data-visual-scene', oneOf(['fog']));

export const liveRefreshIntervalMs = 600_000;
export const simulationAuroraScore = '6';
const statusPlaceFallback = 'Iceland Sky';
/** Shown for a value that nobody measured, and for a sunrise or sunset that does not happen. */
export const missingValueText = '—';

export interface SkyPhaseStep {
  readonly phase: SkyPhase;
  readonly dayProgress: number;
  readonly isDay: boolean;
  readonly skyBrightness: number;
  readonly ambientLight: number;
  readonly foregroundBrightness: number;
}

export const skyPhaseCycle: readonly SkyPhaseStep[] = Object.freeze([
  { phase: 'dawn', dayProgress: 0.12, isDay: true, skyBrightness: 0.64, ambientLight: 0.58, foregroundBrightness: 0.52 },
  { phase: 'day', dayProgress: 0.5, isDay: true, skyBrightness: 1, ambientLight: 1, foregroundBrightness: 1 },
  { phase: 'sunset', dayProgress: 0.78, isDay: true, skyBrightness: 0.72, ambientLight: 0.66, foregroundBrightness: 0.58 },
  { phase: 'twilight', dayProgress: 0.88, isDay: false, skyBrightness: 0.34, ambientLight: 0.38, foregroundBrightness: 0.32 },
  { phase: 'night', dayProgress: 0.95, isDay: false, skyBrightness: 0.08, ambientLight: 0.22, foregroundBrightness: 0.18 },
] as const satisfies readonly SkyPhaseStep[]);

export const skyPhaseLabelKeys: Readonly<Record<SkyPhase, string>> = Object.freeze({
  dawn: 'appShell.sky.dawn',
  day: 'appShell.sky.day',
  sunset: 'appShell.sky.sunset',
  twilight: 'appShell.sky.twilight',
  night: 'appShell.sky.night',
});

export const performanceLabelKeys: Readonly<Record<PerformanceLevel, string>> = Object.freeze({
  low: 'appShell.performance.low',
  balanced: 'appShell.performance.balanced',
  high: 'appShell.performance.high',
});

/** The step after `phase` in the cycle; after "night" comes "dawn". */
export function nextSkyPhaseStep(phase: SkyPhase): SkyPhaseStep {
  const index = skyPhaseCycle.findIndex((step) => step.phase === phase);
  return skyPhaseCycle[(index + 1) % skyPhaseCycle.length] as SkyPhaseStep;
}

/** The state after the phase button: the clock's time with the step's light and sky layers. */
export function applySkyPhaseStep(state: SceneState, step: SkyPhaseStep, now: Date): SceneState {
  const night = step.phase === 'night';
  return {
    ...state,
    // A stepped phase holds: the sun no longer governs the sky.
    time: { ...state.time, currentTime: now, isDay: step.isDay, dayProgress: step.dayProgress, sun: null },
    lighting: { ambientLight: step.ambientLight, skyBrightness: step.skyBrightness, foregroundBrightness: step.foregroundBrightness },
    layers: { ...state.layers, stars: night, moon: night },
  };
}

/** The state with the sky of the real sun at the place: time, lighting levels, stars and moon at night. */
export function applySunClock(state: SceneState, latitude: number, longitude: number, now: Date): SceneState {
  const time = sceneTimeAt(latitude, longitude, now);
  if (!time.sun) return { ...state, time };
  const night = skyPhaseForSun(time.sun) === 'night';
  return { ...state, time, lighting: lightingForSun(time.sun), layers: { ...state.layers, stars: night, moon: night } };
}

/** The lighting layer has no twilight of its own: simulation shows it as night. */
export function lightingOverridePhase(phase: SkyPhase): LightingPhase {
  return phase === 'twilight' ? 'night' : phase;
}

/**
 * What the hero shows while no reading stands for the chosen place (the first request,
 * or a new place, still loading or failed): the scene keeps its sky, but no start-up
 * value reads as a reading. The condition line says it is loading.
 */
export function awaitingReadingView(view: HeroView, t: (key: string) => string, loading: boolean): HeroView {
  return {
    ...view,
    temperature: missingValueText,
    wind: missingValueText,
    humidity: missingValueText,
    condition: loading ? t('appShell.condition.loading') : missingValueText,
  };
}

/** The nine `data-weather-` attributes, each with its fixed decimals. */
export function weatherAttributes(weather: NormalizedWeather): Record<string, string> {
  const w = weatherPublication;
  return {
    [w.condition.name]: w.condition.format(weather.condition),
    [w.cloudCover.name]: w.cloudCover.format(weather.cloudCover),
    [w.precipitation.name]: w.precipitation.format(weather.precipitationIntensity),
    [w.humidity.name]: w.humidity.format(weather.humidity),
    [w.visibility.name]: w.visibility.format(weather.visibilityMeters),
    [w.dewPoint.name]: w.dewPoint.format(weather.dewPointCelsius),
    [w.windSpeed.name]: w.windSpeed.format(weather.windSpeedMetersPerSecond),
    [w.temperature.name]: w.temperature.format(weather.temperatureCelsius),
    [w.windDirection.name]: w.windDirection.format(weather.windDirectionDegrees),
  };
}

export interface HeroTextSources {
  t: (key: string) => string;
  language: string;
  convertTemperature(celsius: number): number;
  temperatureSymbol: string;
  /** `data-requested-location-name`, else `data-provider-location-name`. */
  requestedPlace: string | null;
  providerPlace: string | null;
  /** Whether the weather's humidity was measured; null before the first weather arrived. */
  humidityMeasured: boolean | null;
  /** False when the answer carried no wind or no condition: "—", never the scene's stand-in. */
  windMeasured?: boolean | null;
  conditionMeasured?: boolean | null;
  /** The day's sunrise and sunset at the requested place. */
  sunTimes: SunTimes;
}

export interface HeroView {
  phase: SkyPhase;
  nextPhase: SkyPhase;
  temperature: string;
  temperatureUnit: string;
  wind: string;
  condition: string;
  status: string;
  nextButton: string;
  nextButtonLabel: string;
  time: 'day' | 'night';
  /** Null while the start text stands. */
  humidity: string | null;
  sunrise: string;
  sunset: string;
}

export function statusPlace(requested: string | null, provider: string | null): string {
  return requested || provider || statusPlaceFallback;
}

export function heroView(state: SceneState, sources: HeroTextSources): HeroView {
  const phase = skyPresetFor(state.time).phase;
  const next = nextSkyPhaseStep(phase).phase;
  const { t } = sources;
  const weather = state.weather;
  return {
    phase,
    nextPhase: next,
    temperature: String(roundHalfUp(sources.convertTemperature(weather.temperatureCelsius))),
    temperatureUnit: sources.temperatureSymbol,
    wind: sources.windMeasured === false ? missingValueText : `${formatDisplayNumber(weather.windSpeedMetersPerSecond, 1, sources.language)}${unitSpace}m/s`,
    condition: sources.conditionMeasured === false ? missingValueText : t(conditionLabelKeys[weather.condition] ?? conditionLabelKeys.clear),
    status: [t(skyPhaseLabelKeys[phase]), statusPlace(sources.requestedPlace, sources.providerPlace), t(performanceLabelKeys[state.performanceLevel])].join(' · '),
    nextButton: `${t('appShell.next')}: ${t(skyPhaseLabelKeys[next])}`,
    // The name starts with the button's own text, so a voice command by what it shows finds it.
    nextButtonLabel: `${t('appShell.next')}: ${t(skyPhaseLabelKeys[next])}, ${t('appShell.showNextSkyPhase')}`,
    time: state.time.isDay ? 'day' : 'night',
    humidity: humidityText(weather.humidity, sources.humidityMeasured),
    sunrise: clockText(sources.sunTimes.sunrise, sources.language),
    sunset: clockText(sources.sunTimes.sunset, sources.language),
  };
}

export function humidityText(humidity: number, measured: boolean | null): string | null {
  if (measured === null) return null;
  if (!measured || !Number.isFinite(humidity)) return missingValueText;
  return `${roundHalfUp(Math.min(1, Math.max(0, humidity)) * 100)}%`;
}

/** A sunrise or sunset to the nearest minute, as almanacs give them. */
export function clockText(date: Date | null, language: string): string {
  return date === null ? missingValueText : formatIcelandClock(new Date(Math.round(date.getTime() / 60_000) * 60_000), language);
}

/** The fixed fog scene of `visualScene=fog`: a calm, damp February morning. */
export function applyFogPreset(state: SceneState, compose: (weather: NormalizedWeather, time: SceneTime) => SceneState['atmosphere']): SceneState {
  const time: SceneTime = { ...state.time, currentTime: new Date(Date.UTC(2026, 1, 15, 8, 30, 0)), dayProgress: 0.16, isDay: true, sun: null };
  const weather: NormalizedWeather = {
    ...state.weather,
    condition: 'fog',
    temperatureCelsius: 4,
    dewPointCelsius: 3.8,
    humidity: 0.98,
    cloudCover: 0.82,
    precipitationIntensity: 0,
    windSpeedMetersPerSecond: 0.8,
    windDirectionDegrees: 135,
    visibilityMeters: 350,
  };
  return {
    ...state,
    time,
    weather,
    atmosphere: compose(weather, time),
    lighting: { ambientLight: 0.62, skyBrightness: 0.68, foregroundBrightness: 0.54 },
  };
}
