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

/** A weather reading's values, as read and as placed at a checkpoint. */
export interface WeatherReadings {
  temperatureCelsius: number | null;
  windSpeedMs: number | null;
  windDirectionDegrees: number | null;
  windGustMs: number | null;
  precipitationMm: number | null;
  visibilityMeters: number | null;
  weatherDescription: string | null;
}

export interface WeatherRecord extends WeatherReadings {
  checkpointId: string;
  requestedLocation: GeoPoint;
  reportedLocation: GeoPoint | null;
  source: string;
  sourceId: string | null;
  timeBasis: 'observed' | 'forecast';
  validAt: Date;
  observedOrFetchedAt: Date | null;
}

/** A warning's own words and times, as read and as placed on the route. */
export interface WarningText {
  title: string;
  /** The issuer's English headline, when it gave one; the title stays Icelandic. */
  titleEn?: string;
  description: string | null;
  category: string | null;
  officialSeverity: string;
  issuedAt: Date | null;
  validFrom: Date | null;
  validTo: Date | null;
}

export interface OfficialWarningRecord extends WarningText {
  sourceId: string;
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

/** A road row placed on the route: where it lies, its source row and how sure and how old it is. */
export interface PlacedRoadRecord {
  id: string;
  routeStartMeters: number;
  routeEndMeters: number;
  description: string | null;
  source: 'vegagerdin';
  sourceId: string;
  confidence: Confidence;
  freshness: Freshness;
  recordedAt: Date | null;
}

export interface JourneyRoadCondition extends PlacedRoadRecord {
  level: RoadConditionLevel;
}

export interface JourneyCriticalEvent extends PlacedRoadRecord {
  type: CriticalEventType;
  impact: CriticalEventImpact;
}

export interface JourneyWeather extends WeatherReadings {
  id: string;
  checkpointId: string;
  routePositionMeters: number;
  latitude: number;
  longitude: number;
  timeBasis: 'observed' | 'forecast';
  validAt: Date;
  fetchedAt: Date;
  source: string;
  sourceId: string | null;
  confidence: Confidence;
  freshness: Freshness;
}

export interface JourneyOfficialWarning extends WarningText {
  id: string;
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
