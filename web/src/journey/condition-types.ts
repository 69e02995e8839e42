// Records of the four data kinds a journey gathers, before and after they are
// placed on the route.
import type { GeoPoint, JourneyCheckpoint, JourneyRoute } from './journey-types';

export type Confidence = 'confirmed' | 'probable' | 'possible';
export type Freshness = 'current' | 'stale' | 'unknown';
export type TemporalStatus = 'active' | 'upcoming' | 'expired' | 'unknown';
export type RoadConditionLevel = 'clear' | 'wet' | 'slippery' | 'snow' | 'difficult' | 'impassable' | 'closed' | 'unknown';
export type CriticalEventType = 'road-closed' | 'impassable' | 'restricted' | 'severe-condition' | 'hazard';
export type CriticalEventImpact = 'blocking' | 'severe' | 'caution' | 'advisory';
export type RoadCorrelationMethod = 'domain-matched' | 'geometry-proximity' | 'domain-unresolved' | 'route-bounds-fallback';
export type WeatherCorrelationMethod = 'exact-location' | 'station-proximity' | 'distant-fallback';
export type WarningCorrelationMethod = 'area-matched' | 'geometry-proximity' | 'route-bounds-fallback';

export interface RoadConditionRecord {
  sourceId: string;
  roadNumber: string | null;
  roadSection: string | null;
  surfaceCode: string;
  conditionText: string | null;
  additionalConditionCode: string | null;
  recordedAt: Date | null;
  observedAt: Date | null;
  location: GeoPoint | null;
}

export interface WeatherRecord {
  checkpointId: string;
  requestedLocation: GeoPoint;
  reportedLocation: GeoPoint | null;
  source: string;
  sourceId: string | null;
  timeBasis: 'observed' | 'forecast';
  validAt: Date;
  observedOrFetchedAt: Date | null;
  temperatureCelsius: number | null;
  windSpeedMs: number | null;
  windDirectionDegrees: number | null;
  windGustMs: number | null;
  precipitationMm: number | null;
  visibilityMeters: number | null;
  weatherDescription: string | null;
}

export interface OfficialWarningRecord {
  sourceId: string;
  title: string;
  /** The issuer's English headline, when it gave one; the title stays Icelandic. */
  titleEn?: string;
  description: string | null;
  category: string | null;
  officialSeverity: string;
  issuedAt: Date | null;
  validFrom: Date | null;
  validTo: Date | null;
  areaNames: string[];
  location: GeoPoint | null;
  source: string;
}

export interface RouteCorrelation<Method extends string = RoadCorrelationMethod | WarningCorrelationMethod> {
  routeStartMeters: number;
  routeEndMeters: number;
  confidence: Confidence;
  method: Method;
}

export interface WeatherCorrelation {
  confidence: Confidence;
  method: WeatherCorrelationMethod;
  distanceFromRequestedMeters: number | null;
}

export interface JourneyRoadCondition {
  id: string;
  routeStartMeters: number;
  routeEndMeters: number;
  level: RoadConditionLevel;
  description: string | null;
  source: 'vegagerdin';
  sourceId: string;
  confidence: Confidence;
  freshness: Freshness;
  recordedAt: Date | null;
}

export interface JourneyCriticalEvent {
  id: string;
  type: CriticalEventType;
  impact: CriticalEventImpact;
  routeStartMeters: number;
  routeEndMeters: number;
  description: string | null;
  source: 'vegagerdin';
  sourceId: string;
  confidence: Confidence;
  freshness: Freshness;
  recordedAt: Date | null;
}

export interface JourneyWeather {
  id: string;
  checkpointId: string;
  routePositionMeters: number;
  latitude: number;
  longitude: number;
  timeBasis: 'observed' | 'forecast';
  validAt: Date;
  fetchedAt: Date;
  temperatureCelsius: number | null;
  windSpeedMs: number | null;
  windDirectionDegrees: number | null;
  windGustMs: number | null;
  precipitationMm: number | null;
  visibilityMeters: number | null;
  weatherDescription: string | null;
  source: string;
  sourceId: string | null;
  confidence: Confidence;
  freshness: Freshness;
}

export interface JourneyOfficialWarning {
  id: string;
  title: string;
  titleEn?: string;
  description: string | null;
  category: string | null;
  officialSeverity: string;
  issuedAt: Date | null;
  validFrom: Date | null;
  validTo: Date | null;
  routeStartMeters: number | null;
  routeEndMeters: number | null;
  locationDescription: string | null;
  source: string;
  sourceId: string;
  confidence: Confidence;
  freshness: Freshness;
  temporalStatus: TemporalStatus;
}

export interface RoadConditionRecordSource {
  getRoadConditionRecords(route: JourneyRoute, signal?: AbortSignal): Promise<RoadConditionRecord[]>;
}

export interface WeatherRecordSource {
  getWeatherRecords(route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<WeatherRecord[]>;
}

export interface OfficialWarningRecordSource {
  getOfficialWarningRecords(route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<OfficialWarningRecord[]>;
}
