// Sky phases of the scene time: the hero card's status line and phase button,
// and `data-sky-phase` on #scene, which the cloud shading follows.
import { clamp01 } from './clamp';
import type { SceneTime } from './scene-inputs';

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

export function skyPhaseFor(time: Pick<SceneTime, 'dayProgress' | 'isDay'>): SkyPhase {
  const progress = clamp01(Number.isFinite(time.dayProgress) ? time.dayProgress : 0.5);
  if (time.isDay) {
    if (progress < 0.2) return 'dawn';
    if (progress < 0.72) return 'day';
    if (progress < 0.86) return 'sunset';
    return 'twilight';
  }
  return progress < 0.08 || progress >= 0.92 ? 'night' : 'twilight';
}

export function skyPresetFor(time: Pick<SceneTime, 'dayProgress' | 'isDay'>): SkyPhasePreset {
  return skyPhasePresets[skyPhaseFor(time)];
}
