// Sky phases of the scene time: the hero card's status line and phase button,
// and `data-sky-phase` on #scene, which the cloud shading follows. While the clock
// governs, the phase follows the sun's elevation at the chosen place.
import { sunPlaceAt, sunTimes } from '../foundation/sun-astronomy';
import { clamp01 } from './clamp';
import type { SceneSun, SceneTime } from './scene-inputs';
import type { SceneLighting } from './scene-state';

export type SkyPhase = 'dawn' | 'day' | 'sunset' | 'twilight' | 'night';

export const skyPhases: readonly SkyPhase[] = ['dawn', 'day', 'sunset', 'twilight', 'night'];

export interface SkyPhasePreset {
  readonly phase: SkyPhase;
  readonly label: string;
  readonly gradient: string;
  readonly ambientGlow: string;
}

export const skyPhasePresets: Readonly<Record<SkyPhase, SkyPhasePreset>> = Object.freeze({
  dawn: {
    phase: 'dawn',
    label: 'Dögun',
    gradient: 'linear-gradient(180deg, #182b52 0%, #6f7fa4 44%, #efb18f 78%, #f3d4b6 100%)',
    ambientGlow: 'radial-gradient(circle at 20% 76%, rgba(255, 194, 145, 0.42), transparent 36%)',
  },
  day: {
    phase: 'day',
    label: 'Dagur',
    gradient: 'linear-gradient(180deg, #3f8fc4 0%, #82bdd9 54%, #d7e8ec 100%)',
    ambientGlow: 'radial-gradient(circle at 76% 18%, rgba(255, 250, 220, 0.24), transparent 30%)',
  },
  sunset: {
    phase: 'sunset',
    label: 'Sólsetur',
    gradient: 'linear-gradient(180deg, #26365d 0%, #8f6682 46%, #e88f67 76%, #f4c58f 100%)',
    ambientGlow: 'radial-gradient(circle at 78% 72%, rgba(255, 168, 96, 0.48), transparent 38%)',
  },
  twilight: {
    phase: 'twilight',
    label: 'Rökkur',
    gradient: 'linear-gradient(180deg, #101a38 0%, #30365f 48%, #6e5d78 76%, #b88787 100%)',
    ambientGlow: 'radial-gradient(circle at 72% 82%, rgba(189, 128, 146, 0.28), transparent 40%)',
  },
  night: {
    phase: 'night',
    label: 'Nótt',
    gradient: 'linear-gradient(180deg, #030817 0%, #081329 52%, #13243b 100%)',
    ambientGlow: 'radial-gradient(circle at 48% 100%, rgba(66, 100, 135, 0.2), transparent 46%)',
  },
});

/** Below this elevation the sky is night. */
export const nightBelowDegrees = -6;
/** From this elevation up the sky is day; between the two it is dawn or sunset by the sun's direction of travel. */
export const dayFromDegrees = 6;
/** The elevation of the sun's upper limb on the horizon, refraction included: sunrise and sunset. */
const horizonDegrees = -0.833;

export function skyPhaseForSun(sun: SceneSun): SkyPhase {
  if (sun.polar) return sun.polar;
  if (!Number.isFinite(sun.elevation) || sun.elevation < nightBelowDegrees) return 'night';
  if (sun.elevation >= dayFromDegrees) return 'day';
  return sun.rising ? 'dawn' : 'sunset';
}

/** The scene time at a place and an instant, from the real sun. */
export function sceneTimeAt(latitude: number, longitude: number, now: Date): SceneTime {
  const place = sunPlaceAt(latitude, longitude, now);
  const times = sunTimes(latitude, longitude, now);
  const finite = Number.isFinite(place.elevation);
  // A day with neither sunrise nor sunset keeps the sun up (or down) throughout.
  const polar = finite && times.sunrise === null && times.sunset === null ? (place.elevation > horizonDegrees ? 'day' : 'night') : null;
  const sun: SceneSun = { elevation: place.elevation, rising: place.rising, azimuth: place.azimuth, polar };
  return {
    currentTime: now,
    dayProgress: finite ? place.solarDayFraction : 0.5,
    isDay: polar ? polar === 'day' : finite ? place.elevation > horizonDegrees : true,
    sunrise: times.sunrise,
    sunset: times.sunset,
    sun: finite ? sun : null,
  };
}

export function skyPhaseFor(time: Pick<SceneTime, 'dayProgress' | 'isDay' | 'sun'>): SkyPhase {
  if (time.sun) return skyPhaseForSun(time.sun);
  const progress = clamp01(Number.isFinite(time.dayProgress) ? time.dayProgress : 0.5);
  if (time.isDay) {
    if (progress < 0.2) return 'dawn';
    if (progress < 0.72) return 'day';
    if (progress < 0.86) return 'sunset';
    return 'twilight';
  }
  return progress < 0.08 || progress >= 0.92 ? 'night' : 'twilight';
}

export function skyPresetFor(time: Pick<SceneTime, 'dayProgress' | 'isDay' | 'sun'>): SkyPhasePreset {
  return skyPhasePresets[skyPhaseFor(time)];
}

type LightingLevels = readonly [skyBrightness: number, ambientLight: number, foregroundBrightness: number];

// The levels of the phase button's steps, placed at the sun's elevation: night at
// −12°, twilight at −6°, dawn (rising) or sunset (setting) on the horizon, full day
// from +6°; linear between.
const nightLevels: LightingLevels = [0.08, 0.22, 0.18];
const twilightLevels: LightingLevels = [0.34, 0.38, 0.32];
const dawnLevels: LightingLevels = [0.64, 0.58, 0.52];
const sunsetLevels: LightingLevels = [0.72, 0.66, 0.58];
const dayLevels: LightingLevels = [1, 1, 1];

function mix(from: LightingLevels, to: LightingLevels, share: number): LightingLevels {
  const t = clamp01(share);
  const at = (index: 0 | 1 | 2): number => from[index] + (to[index] - from[index]) * t;
  return [at(0), at(1), at(2)];
}

/** The scene's lighting levels for the real sun; the polar night stays at night's. */
export function lightingForSun(sun: SceneSun): SceneLighting {
  const horizon = sun.rising ? dawnLevels : sunsetLevels;
  const e = sun.elevation;
  let levels: LightingLevels;
  if (sun.polar === 'night' || !Number.isFinite(e) || e <= -12) levels = nightLevels;
  else if (e < nightBelowDegrees) levels = mix(nightLevels, twilightLevels, (e + 12) / 6);
  else if (e < 0) levels = sun.polar === 'day' ? horizon : mix(twilightLevels, horizon, (e - nightBelowDegrees) / -nightBelowDegrees);
  else levels = mix(horizon, dayLevels, e / dayFromDegrees);
  return { skyBrightness: levels[0], ambientLight: levels[1], foregroundBrightness: levels[2] };
}
