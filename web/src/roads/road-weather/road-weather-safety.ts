// A travel rating from one station's measurements. "Good" needs both a wind (or
// gust) value and a road temperature: humidity or air temperature alone says
// nothing about the road, so without a finding they rate as "unknown".
import { isFiniteNumber } from '../../foundation/readings';
import type { RoadWeatherObservation } from './road-weather-station';

export const travelSafetyLevels = ['good', 'caution', 'difficult', 'unknown'] as const;
export type TravelSafetyLevel = (typeof travelSafetyLevels)[number];

export type TravelSafetyReason =
  | 'very-strong-gusts'
  | 'strong-gusts'
  | 'very-strong-wind'
  | 'strong-wind'
  | 'road-freezing'
  | 'road-near-freezing'
  | 'cold-humid'
  | 'insufficient-data'
  /** The reading is past its age: it rates nothing. */
  | 'old-reading';

export interface TravelSafetyAssessment {
  level: TravelSafetyLevel;
  reasons: TravelSafetyReason[];
}

export type TravelSafetyInput = Pick<RoadWeatherObservation, 'windGustMs' | 'windSpeedMs' | 'roadTemperatureC' | 'airTemperatureC' | 'humidityPercent'>;

const usable = isFiniteNumber;

const insufficient = (): TravelSafetyAssessment => ({ level: 'unknown', reasons: ['insufficient-data'] });

export function assessTravelSafety(observation: TravelSafetyInput | null): TravelSafetyAssessment {
  if (!observation) return insufficient();
  let severity = 0;
  const reasons: TravelSafetyReason[] = [];
  const find = (level: number, reason: TravelSafetyReason) => {
    severity = Math.max(severity, level);
    reasons.push(reason);
  };

  const { windGustMs: gust, windSpeedMs: wind, roadTemperatureC: road, airTemperatureC: air, humidityPercent: humidity } = observation;
  if (usable(gust)) {
    if (gust >= 25) find(2, 'very-strong-gusts');
    else if (gust >= 15) find(1, 'strong-gusts');
  }
  if (usable(wind)) {
    if (wind >= 20) find(2, 'very-strong-wind');
    else if (wind >= 12) find(1, 'strong-wind');
  }
  if (usable(road)) {
    if (road <= 0) find(2, 'road-freezing');
    else if (road <= 2) find(1, 'road-near-freezing');
  }
  if (usable(air) && usable(humidity) && air <= 2 && humidity >= 85) find(1, 'cold-humid');

  if (severity === 2) return { level: 'difficult', reasons };
  if (severity === 1) return { level: 'caution', reasons };
  const canRateGood = (usable(gust) || usable(wind)) && usable(road);
  return canRateGood ? { level: 'good', reasons } : insufficient();
}
