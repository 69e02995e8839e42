// Rendering quality profiles chosen by the developer tools' quality controller;
// the scene runtime uses only their performance level.
import type { PerformanceLevel } from './scene-state';

export type QualityProfileId = 'ultra' | 'high' | 'balanced' | 'low' | 'battery-saver';

export interface QualityProfile {
  readonly id: QualityProfileId;
  readonly label: string;
  readonly performanceLevel: PerformanceLevel;
  readonly targetFramesPerSecond: number;
  readonly maximumCloudMasses: number;
  readonly skyVolumeLayers: number;
  readonly fogDetail: number;
  readonly blurScale: number;
  readonly shadowQuality: number;
  readonly animationRate: number;
  readonly lightScatteringQuality: number;
}

export const qualityProfileOrder: readonly QualityProfileId[] = Object.freeze(['ultra', 'high', 'balanced', 'low', 'battery-saver']);

function profile(
  id: QualityProfileId,
  label: string,
  performanceLevel: PerformanceLevel,
  values: readonly [number, number, number, number, number, number, number, number],
): QualityProfile {
  const [targetFramesPerSecond, maximumCloudMasses, skyVolumeLayers, fogDetail, blurScale, shadowQuality, animationRate, lightScatteringQuality] = values;
  return Object.freeze({
    id,
    label,
    performanceLevel,
    targetFramesPerSecond,
    maximumCloudMasses,
    skyVolumeLayers,
    fogDetail,
    blurScale,
    shadowQuality,
    animationRate,
    lightScatteringQuality,
  });
}

export const qualityProfiles: Readonly<Record<QualityProfileId, QualityProfile>> = Object.freeze({
  ultra: profile('ultra', 'Ultra', 'high', [60, 42, 8, 1, 1, 1, 1, 1]),
  high: profile('high', 'High', 'high', [60, 30, 6, 0.86, 0.86, 0.82, 1, 0.82]),
  balanced: profile('balanced', 'Balanced', 'balanced', [45, 18, 5, 0.68, 0.7, 0.62, 1, 0.62]),
  low: profile('low', 'Low', 'low', [30, 10, 3, 0.45, 0.4, 0.32, 0.65, 0.35]),
  'battery-saver': profile('battery-saver', 'Battery Saver', 'low', [24, 6, 2, 0.28, 0.22, 0.16, 0.45, 0.2]),
});

function isQualityProfileId(value: unknown): value is QualityProfileId {
  return typeof value === 'string' && (qualityProfileOrder as readonly string[]).includes(value);
}

/** The profile of an id, or undefined for anything that is not one of the five ids. */
export function getQualityProfile(id: unknown): QualityProfile | undefined {
  return isQualityProfileId(id) ? qualityProfiles[id] : undefined;
}

export const qualityProfileChangeEvent = 'frerin:quality-profile-change';

export interface QualityProfileChangeDetail {
  /** "auto" or a profile id. */
  readonly selection: string;
  /** The profile in force. */
  readonly profileId: string;
}
