// The sun of the lighting layer: the real sun where the scene time carries it,
// else a simple symmetric day arc from dayProgress (a stepped or fixed phase).
import { clamp01, wrapUnit } from './clamp';

export interface SolarPosition {
  readonly altitude: number;
  readonly azimuth: number;
  readonly daylightFactor: number;
  readonly goldenHour: boolean;
  readonly blueHour: boolean;
}

function positionAt(altitude: number, azimuth: number): SolarPosition {
  return {
    altitude,
    azimuth,
    daylightFactor: clamp01((altitude + 6) / 18),
    goldenHour: altitude >= 0 && altitude <= 12,
    blueHour: altitude >= -6 && altitude < 0,
  };
}

export function solarPosition(dayProgress: number): SolarPosition {
  const progress = wrapUnit(Number.isFinite(dayProgress) ? dayProgress : 0.5);
  return positionAt(-Math.cos(2 * Math.PI * progress) * 90, 360 * progress);
}

/** The real sun: elevation and azimuth (clockwise from north) in degrees. */
export function solarPositionOfSun(elevation: number, azimuth: number): SolarPosition {
  return positionAt(Number.isFinite(elevation) ? elevation : -90, Number.isFinite(azimuth) ? azimuth : 0);
}
