// Valley-fog bands: a morning life cycle over the day and up to three bands
// shaped by the fog model. Pure: the fog layer only renders what this composes.
import type { FogModel } from './atmosphere';
import { clamp01, wrapUnit } from './clamp';
import type { FrameContext } from './render-pipeline';
import type { PerformanceLevel, SceneState } from './scene-state';

export const fogDriftWrapPercent = 140;

export type TerrainDepth = 'far' | 'mid' | 'near';
export type FogLifecyclePhase = 'forming' | 'morning' | 'lifting' | 'settled';

export interface FogBand {
  readonly id: string;
  readonly terrainDepth: TerrainDepth;
  readonly bottomPercent: number;
  readonly heightPercent: number;
  readonly widthPercent: number;
  readonly leftPercent: number;
  readonly blurPixels: number;
  readonly valleyCenterPercent: number;
  readonly valleyWidthPercent: number;
  readonly ridgeSuppression: number;
  readonly opacity: number;
  readonly driftPercent: number;
  readonly liftPercent: number;
  readonly scaleX: number;
}

export interface FogComposition {
  readonly fog: FogModel;
  readonly opacity: number;
  readonly lifecyclePhase: FogLifecyclePhase;
  readonly lifecycleFactor: number;
  readonly bands: readonly FogBand[];
}

export interface FogLifecycle {
  readonly phase: FogLifecyclePhase;
  readonly factor: number;
}

/** A band's fixed placement; its bottom and height follow the fog's base and layer. */
interface BandTemplate
  extends Pick<FogBand, 'id' | 'terrainDepth' | 'widthPercent' | 'leftPercent' | 'blurPixels' | 'valleyCenterPercent' | 'valleyWidthPercent' | 'ridgeSuppression'> {
  bottom(base: number): number;
  height(layer: number): number;
}

const bandTemplates: readonly BandTemplate[] = [
  {
    id: 'rear-valley',
    terrainDepth: 'far',
    bottom: (b) => 21 + 9 * b,
    height: (h) => 17 + 14 * h,
    widthPercent: 78,
    leftPercent: -7,
    blurPixels: 19,
    valleyCenterPercent: 42,
    valleyWidthPercent: 52,
    ridgeSuppression: 0.68,
  },
  {
    id: 'central-valley',
    terrainDepth: 'mid',
    bottom: (b) => 8 + 7 * b,
    height: (h) => 24 + 18 * h,
    widthPercent: 92,
    leftPercent: 12,
    blurPixels: 25,
    valleyCenterPercent: 52,
    valleyWidthPercent: 64,
    ridgeSuppression: 0.54,
  },
  {
    id: 'near-valley',
    terrainDepth: 'near',
    bottom: (b) => -6 + 5 * b,
    height: (h) => 31 + 20 * h,
    widthPercent: 82,
    leftPercent: 48,
    blurPixels: 31,
    valleyCenterPercent: 61,
    valleyWidthPercent: 74,
    ridgeSuppression: 0.38,
  },
];

function finiteOr(value: number, fallback: number): number {
  return Number.isFinite(value) ? value : fallback;
}

/** Fog forms at night, is thickest in the morning, lifts towards midday and settles thin. */
export function fogLifecycle(state: SceneState): FogLifecycle {
  const t = wrapUnit(finiteOr(state.time.dayProgress, 0.5));
  const { humidity, temperatureCelsius, dewPointCelsius } = state.weather;
  const spread = Math.max(0, finiteOr(temperatureCelsius, 0) - finiteOr(dewPointCelsius, 0));
  const m = clamp01(0.58 * finiteOr(humidity, 0) + 0.42 * clamp01(1 - spread / 6));
  if (t < 0.08 || t >= 0.9) return { phase: 'forming', factor: clamp01(0.62 + 0.38 * m) };
  if (t < 0.22) return { phase: 'morning', factor: clamp01(0.78 + 0.18 * m + 0.12 * (1 - Math.abs(t - 0.15) / 0.07)) };
  if (t < 0.42) return { phase: 'lifting', factor: clamp01(1 - ((t - 0.22) / 0.2) * (0.72 - 0.34 * m)) };
  return { phase: 'settled', factor: clamp01(0.2 + 0.38 * m) };
}

/** Leaves values within ±140 alone; beyond that keeps the remainder, with its sign. */
export function wrapFogDrift(value: number): number {
  return Math.abs(value) <= fogDriftWrapPercent ? value : value % fogDriftWrapPercent;
}

export class FogBandEngine {
  performanceLevel: PerformanceLevel = 'balanced';
  driftPercent = 0;
  driftVelocity = 0;
  elapsedTimeSeconds = 0;

  setPerformanceLevel(level: PerformanceLevel): void {
    this.performanceLevel = level;
  }

  reset(): void {
    this.performanceLevel = 'balanced';
    this.driftPercent = 0;
    this.driftVelocity = 0;
    this.elapsedTimeSeconds = 0;
  }

  /** Integrates the wind-driven drift; stands still at level "low". */
  update(frame: FrameContext, state: SceneState): void {
    if (this.performanceLevel === 'low') return;
    const delta = Math.max(0, finiteOr(frame.deltaTimeSeconds, 0));
    const density = clamp01(finiteOr(state.atmosphere.fog.density, 0));
    const wind = Math.max(0, finiteOr(state.weather.windSpeedMetersPerSecond, 0));
    const direction = ((finiteOr(state.weather.windDirectionDegrees, 0) % 360) + 360) % 360;
    const sign = direction >= 180 ? -1 : 1;
    const target = (0.032 + 0.012 * Math.min(wind, 20)) * density * sign;
    const k = 1 - Math.exp(-0.85 * delta);
    this.driftVelocity += (target - this.driftVelocity) * k;
    this.driftPercent = wrapFogDrift(this.driftPercent + this.driftVelocity * delta);
    this.elapsedTimeSeconds += delta;
  }

  compose(state: SceneState): FogComposition {
    const fog = state.atmosphere.fog;
    const intensity = clamp01(finiteOr(fog.density, 0));
    const reduction = clamp01(finiteOr(fog.visibilityReduction, 0));
    const lifecycle = fogLifecycle(state);
    const factor = lifecycle.factor;
    const density = intensity * factor;
    const count =
      density >= 0.5 || reduction >= 0.55 ? 3 : Math.min(3, Math.max(1, Math.round(finiteOr(fog.layerCount, 1))));
    const base = clamp01(finiteOr(fog.baseHeight, 0));
    const layer = clamp01(finiteOr(fog.layerHeight, 0));
    const swaying = this.performanceLevel !== 'low';

    const bands = bandTemplates.slice(0, count).map((template, f): FogBand => {
      const y = f / Math.max(1, count - 1);
      const sway = swaying ? Math.sin(this.elapsedTimeSeconds * (0.12 + 0.035 * y) + 1.8 * f) : 0;
      const opacity = clamp01(
        (density * (0.48 + 0.16 * f) + reduction * 0.12 * factor + sway * (0.018 + 0.014 * y)) *
          (1 - 0.18 * template.ridgeSuppression),
      );
      const liftingPull = lifecycle.phase === 'lifting' ? 0.08 * y : 0;
      return {
        id: template.id,
        terrainDepth: template.terrainDepth,
        bottomPercent: template.bottom(base),
        heightPercent: template.height(layer),
        widthPercent: template.widthPercent,
        leftPercent: template.leftPercent,
        blurPixels: template.blurPixels,
        valleyCenterPercent: template.valleyCenterPercent,
        valleyWidthPercent: template.valleyWidthPercent,
        ridgeSuppression: template.ridgeSuppression,
        opacity,
        driftPercent: this.driftPercent * (0.34 + 0.31 * f),
        liftPercent: sway * (0.18 + 0.24 * y) - liftingPull * (1 - factor),
        scaleX: 1 + sway * (0.006 + 0.008 * y),
      };
    });

    return {
      fog,
      opacity: clamp01((0.82 * intensity + 0.18 * reduction) * factor),
      lifecyclePhase: lifecycle.phase,
      lifecycleFactor: factor,
      bands,
    };
  }
}
