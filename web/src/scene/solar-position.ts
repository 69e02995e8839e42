// A simple sun for the lighting layer: a symmetric day arc from dayProgress.
import { clamp01, wrapUnit } from './clamp';

export interface SolarPosition {
  readonly altitude: number;
  readonly azimuth: number;
  readonly daylightFactor: number;
  readonly goldenHour: boolean;
  readonly blueHour: boolean;
}

export function solarPosition(dayProgress: number): SolarPosition {
  const progress = wrapUnit(Number.isFinite(dayProgress) ? dayProgress : 0.5);
  const altitude = -Math.cos(2 * Math.PI * progress) * 90;
  return {
    altitude,
    azimuth: 360 * progress,
    daylightFactor: clamp01((altitude + 6) / 18),
    goldenHour: altitude >= 0 && altitude <= 12,
    blueHour: altitude >= -6 && altitude < 0,
  };
}
