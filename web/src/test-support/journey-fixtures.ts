// The demo journey Reykjavík → Akureyri with its records, for the journey model's tests.
// Its line is 288.8 km long against a routed 386 km, so rescaling faults show.
import {
  demoCheckpointCandidates,
  demoOfficialWarningRecords,
  demoPlaces,
  demoRoadConditionRecords,
  demoRoute as demoRouting,
  demoWeatherRecords as demoWeatherRecordsFor,
} from '../journey/demo-journey';
import type { OfficialWarningRecord, RoadConditionRecord, WeatherRecord } from '../journey/condition-types';
import type { GeoPoint, JourneyPlace, JourneyRoute } from '../journey/journey-types';

const point = ({ latitude, longitude }: GeoPoint): GeoPoint => ({ latitude, longitude });

export const [BORGARNES, BIFROST, BLONDUOS] = demoCheckpointCandidates.map(point) as [GeoPoint, GeoPoint, GeoPoint];

const [reykjavik, , akureyri] = demoPlaces as [JourneyPlace, JourneyPlace, JourneyPlace];

export const demoRoute: JourneyRoute = {
  id: `journey-route:${demoRouting.originId}->${demoRouting.destinationId}`,
  origin: { ...reykjavik },
  destination: { ...akureyri },
  geometry: { points: demoRouting.result.points.map(point) },
  totalDistanceMeters: demoRouting.result.totalDistanceMeters,
  estimatedDurationSeconds: demoRouting.result.estimatedDurationSeconds,
};

export const demoCandidates = [...demoCheckpointCandidates];

export function demoRoadRecords(now: Date): RoadConditionRecord[] {
  return demoRoadConditionRecords(now);
}

export function demoWeatherRecords(now: Date): WeatherRecord[] {
  return demoWeatherRecordsFor(now, demoRoute);
}

export function demoWarningRecords(now: Date): OfficialWarningRecord[] {
  return demoOfficialWarningRecords(now);
}
