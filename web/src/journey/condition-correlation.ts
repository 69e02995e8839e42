// Places road conditions, critical events, checkpoint weather and official
// warnings on the route: the interval a record concerns, how sure that is, how
// old the record is and, for warnings, whether it is in force now.
import { foldKey, readingAges } from '../foundation/readings';
import type { RoadSectionAttribution } from '../route-matching/attribution/road-section-attribution';
import type {
  CriticalEventImpact,
  CriticalEventType,
  Freshness,
  JourneyCriticalEvent,
  JourneyOfficialWarning,
  JourneyRoadCondition,
  JourneyWeather,
  OfficialWarningRecord,
  OfficialWarningRecordSource,
  RoadConditionLevel,
  RoadConditionRecord,
  RoadConditionRecordSource,
  RoadCorrelationMethod,
  RouteCorrelation,
  TemporalStatus,
  WarningCorrelationMethod,
  WeatherCorrelation,
  WeatherRecord,
  WeatherRecordSource,
} from './condition-types';
import type { GeoPoint, JourneyCheckpoint, JourneyRoute } from './journey-types';
import { haversineDistanceMeters, prepareRouteGeometry, projectOntoPreparedRoute, type PreparedRouteGeometry } from './route-geometry';

export interface ProximityConfig {
  geometryProximityToleranceMeters: number;
  geometryWindowMeters: number;
}

export interface WeatherCorrelationConfig {
  exactToleranceMeters: number;
  proximityToleranceMeters: number;
}

const defaultRoadCorrelationConfig: ProximityConfig = { geometryProximityToleranceMeters: 2000, geometryWindowMeters: 500 };
const defaultWeatherCorrelationConfig: WeatherCorrelationConfig = { exactToleranceMeters: 250, proximityToleranceMeters: 20000 };
const defaultWarningCorrelationConfig: ProximityConfig = { geometryProximityToleranceMeters: 2000, geometryWindowMeters: 500 };

const ROAD_STALE_AFTER_MS = readingAges.roadStatus;
const WEATHER_STALE_AFTER_MS = 3600 * 1000;
const WARNING_STALE_AFTER_MS = 10800 * 1000;

// The journey's own reading of surface codes (the road weather card reads some differently).
const SURFACE_LEVELS: ReadonlyMap<string, RoadConditionLevel> = new Map([
  ['GREIDFAERT', 'clear'],
  ['HALKA', 'slippery'],
  ['HALKUBLETTIR', 'slippery'],
  ['KRAP', 'slippery'],
  ['SNJOTHEKJA', 'snow'],
  ['THUNGFAERT', 'difficult'],
  ['THAEFINGUR', 'difficult'],
  ['FLUGHALT', 'difficult'],
  ['FAERT_FJALLABILUM', 'difficult'],
  ['OFAERT_ANNAD', 'impassable'],
  ['OFAERT_VEDUR', 'impassable'],
  ['LOKAD', 'closed'],
]);

const SURFACE_EVENTS: ReadonlyMap<string, { type: CriticalEventType; impact: CriticalEventImpact }> = new Map([
  ['LOKAD', { type: 'road-closed', impact: 'blocking' }],
  ['OFAERT_ANNAD', { type: 'impassable', impact: 'severe' }],
  ['OFAERT_VEDUR', { type: 'impassable', impact: 'severe' }],
  ['FAERT_FJALLABILUM', { type: 'restricted', impact: 'caution' }],
  ['THUNGFAERT', { type: 'hazard', impact: 'advisory' }],
  ['THAEFINGUR', { type: 'hazard', impact: 'advisory' }],
  ['FLUGHALT', { type: 'hazard', impact: 'advisory' }],
]);

export function mapSurfaceCodeToRoadConditionLevel(surfaceCode: string | null | undefined): RoadConditionLevel {
  return (typeof surfaceCode === 'string' && SURFACE_LEVELS.get(surfaceCode)) || 'unknown';
}

/** The sign that bans all driving, whatever the surface is. */
const DRIVING_BAN_CODE = 'ALLUR_AKSTUR_BANN';
/** What a driving ban says: the surface text under the sign ("Greiðfært") is not the event. */
const CLOSURE_TEXT = 'Vegur lokaður';

export function mapSurfaceCodeToCriticalEvent(
  surfaceCode: string | null | undefined,
  additionalConditionCode: string | null | undefined,
): { type: CriticalEventType; impact: CriticalEventImpact } | null {
  if (additionalConditionCode === DRIVING_BAN_CODE) return { type: 'road-closed', impact: 'blocking' };
  const event = typeof surfaceCode === 'string' ? SURFACE_EVENTS.get(surfaceCode) : undefined;
  return event ? { ...event } : null;
}

export function computeFreshness(timestamp: Date | null, now: Date, staleAfterMs: number): Freshness {
  if (timestamp === null || timestamp === undefined) return 'unknown';
  const age = now.getTime() - timestamp.getTime();
  if (!Number.isFinite(age)) return 'unknown';
  if (age < 0) return 'current';
  return age > staleAfterMs ? 'stale' : 'current';
}

export function computeTemporalStatus(validFrom: Date | null, validTo: Date | null, now: Date): TemporalStatus {
  if (validFrom === null || validFrom === undefined) return 'unknown';
  const at = now.getTime();
  if (at < validFrom.getTime()) return 'upcoming';
  if (validTo !== null && validTo !== undefined && at > validTo.getTime()) return 'expired';
  return 'active';
}

function isNonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

/** The route made ready once per provider call; projections through it equal the plain ones. */
export interface RouteContext {
  route: JourneyRoute;
  prepared: PreparedRouteGeometry | null;
}

export function createRouteContext(route: JourneyRoute): RouteContext {
  const points = route?.geometry?.points;
  if (!Array.isArray(points)) return { route, prepared: null };
  const prepared = prepareRouteGeometry({ points }, route.totalDistanceMeters);
  return { route, prepared: prepared.validation.valid ? prepared : null };
}

function proximityWindow<Method extends string>(
  location: GeoPoint | null,
  context: RouteContext,
  config: ProximityConfig,
  method: Method,
): RouteCorrelation<Method> | null {
  if (!location || !context.prepared) return null;
  const projection = projectOntoPreparedRoute(context.prepared, location);
  if (!(projection.straightLineDistanceMeters <= config.geometryProximityToleranceMeters)) return null;
  const total = context.route.totalDistanceMeters;
  return {
    routeStartMeters: Math.max(0, projection.routePositionMeters - config.geometryWindowMeters),
    routeEndMeters: Math.min(total, projection.routePositionMeters + config.geometryWindowMeters),
    confidence: 'probable',
    method,
  };
}

function wholeRoute<Method extends string>(route: JourneyRoute, method: Method): RouteCorrelation<Method> {
  return { routeStartMeters: 0, routeEndMeters: route.totalDistanceMeters, confidence: 'possible', method };
}

function correlateRoadConditionRecordInContext(
  record: RoadConditionRecord,
  context: RouteContext,
  attributions: readonly RoadSectionAttribution[],
  config: ProximityConfig = defaultRoadCorrelationConfig,
): RouteCorrelation<RoadCorrelationMethod> {
  // Road numbers and sections are compared as the station card does: trimmed, case-folded.
  const roadNumber = foldKey(record.roadNumber);
  const roadSection = foldKey(record.roadSection);
  const matched = attributions.find(
    (attribution) =>
      attribution.classification === 'matched' &&
      roadNumber !== null &&
      roadSection !== null &&
      foldKey(attribution.roadNumber) === roadNumber &&
      foldKey(attribution.roadSection) === roadSection,
  );
  if (matched) {
    return { routeStartMeters: matched.routeStartMeters, routeEndMeters: matched.routeEndMeters, confidence: 'confirmed', method: 'domain-matched' };
  }
  const nearby = proximityWindow(record.location, context, config, 'geometry-proximity' as const);
  if (nearby) return nearby;
  if (roadNumber !== null) {
    const unresolved = attributions.find((attribution) => attribution.classification === 'unresolved' && foldKey(attribution.roadNumber) === roadNumber);
    if (unresolved) {
      return {
        routeStartMeters: unresolved.routeStartMeters,
        routeEndMeters: unresolved.routeEndMeters,
        confidence: 'possible',
        method: 'domain-unresolved',
      };
    }
  }
  return wholeRoute(context.route, 'route-bounds-fallback' as const);
}

export function correlateRoadConditionRecord(
  record: RoadConditionRecord,
  route: JourneyRoute,
  attributions: readonly RoadSectionAttribution[] = [],
  config: ProximityConfig = defaultRoadCorrelationConfig,
): RouteCorrelation<RoadCorrelationMethod> {
  return correlateRoadConditionRecordInContext(record, createRouteContext(route), attributions, config);
}

export function correlateWeatherRecord(record: WeatherRecord, config: WeatherCorrelationConfig = defaultWeatherCorrelationConfig): WeatherCorrelation {
  if (!record.reportedLocation) return { confidence: 'confirmed', method: 'exact-location', distanceFromRequestedMeters: null };
  const distance = haversineDistanceMeters(record.requestedLocation, record.reportedLocation);
  if (distance <= config.exactToleranceMeters) return { confidence: 'confirmed', method: 'exact-location', distanceFromRequestedMeters: distance };
  if (distance <= config.proximityToleranceMeters) return { confidence: 'probable', method: 'station-proximity', distanceFromRequestedMeters: distance };
  return { confidence: 'possible', method: 'distant-fallback', distanceFromRequestedMeters: distance };
}

function normalizeAreaName(name: string): string {
  return String(name).trim().toLowerCase();
}

function correlateOfficialWarningRecordInContext(
  record: OfficialWarningRecord,
  context: RouteContext,
  checkpoints: readonly JourneyCheckpoint[],
  config: ProximityConfig = defaultWarningCorrelationConfig,
): RouteCorrelation<WarningCorrelationMethod> {
  const areaNames = Array.isArray(record.areaNames) ? record.areaNames : [];
  if (areaNames.length > 0) {
    const wanted = new Set(areaNames.map(normalizeAreaName));
    let smallest = Number.POSITIVE_INFINITY;
    let largest = Number.NEGATIVE_INFINITY;
    for (const checkpoint of checkpoints) {
      if (!wanted.has(normalizeAreaName(checkpoint.name))) continue;
      smallest = Math.min(smallest, checkpoint.routePositionMeters);
      largest = Math.max(largest, checkpoint.routePositionMeters);
    }
    if (smallest <= largest) return { routeStartMeters: smallest, routeEndMeters: largest, confidence: 'confirmed', method: 'area-matched' };
  }
  const nearby = proximityWindow(record.location, context, config, 'geometry-proximity' as const);
  if (nearby) return nearby;
  return wholeRoute(context.route, 'route-bounds-fallback' as const);
}

export function correlateOfficialWarningRecord(
  record: OfficialWarningRecord,
  route: JourneyRoute,
  checkpoints: readonly JourneyCheckpoint[],
  config: ProximityConfig = defaultWarningCorrelationConfig,
): RouteCorrelation<WarningCorrelationMethod> {
  return correlateOfficialWarningRecordInContext(record, createRouteContext(route), checkpoints, config);
}

export function toJourneyRoadCondition(
  record: RoadConditionRecord,
  correlation: RouteCorrelation,
  now: Date,
  staleAfterMs: number = ROAD_STALE_AFTER_MS,
): JourneyRoadCondition {
  return {
    id: `vegagerdin-condition-${record.sourceId}`,
    routeStartMeters: correlation.routeStartMeters,
    routeEndMeters: correlation.routeEndMeters,
    level: mapSurfaceCodeToRoadConditionLevel(record.surfaceCode),
    description: record.conditionText,
    source: 'vegagerdin',
    sourceId: record.sourceId,
    confidence: correlation.confidence,
    freshness: computeFreshness(record.recordedAt, now, staleAfterMs),
    recordedAt: record.recordedAt,
  };
}

export function toJourneyCriticalEvent(
  record: RoadConditionRecord,
  correlation: RouteCorrelation,
  now: Date,
  staleAfterMs: number = ROAD_STALE_AFTER_MS,
): JourneyCriticalEvent | null {
  const event = mapSurfaceCodeToCriticalEvent(record.surfaceCode, record.additionalConditionCode);
  if (!event) return null;
  return {
    id: `vegagerdin-critical-${record.sourceId}`,
    type: event.type,
    impact: event.impact,
    routeStartMeters: correlation.routeStartMeters,
    routeEndMeters: correlation.routeEndMeters,
    description: record.additionalConditionCode === DRIVING_BAN_CODE ? CLOSURE_TEXT : record.conditionText,
    source: 'vegagerdin',
    sourceId: record.sourceId,
    confidence: correlation.confidence,
    freshness: computeFreshness(record.recordedAt, now, staleAfterMs),
    recordedAt: record.recordedAt,
  };
}

export function toJourneyWeather(
  record: WeatherRecord,
  checkpoint: JourneyCheckpoint,
  correlation: WeatherCorrelation,
  now: Date,
  staleAfterMs: number = WEATHER_STALE_AFTER_MS,
): JourneyWeather {
  const position = record.reportedLocation ?? record.requestedLocation;
  const suffix = isNonEmptyText(record.sourceId) ? `-${record.sourceId}` : '';
  return {
    id: `weather-${record.source}-${checkpoint.id}${suffix}`,
    checkpointId: record.checkpointId,
    routePositionMeters: checkpoint.routePositionMeters,
    latitude: position.latitude,
    longitude: position.longitude,
    timeBasis: record.timeBasis,
    validAt: record.validAt,
    fetchedAt: record.observedOrFetchedAt ?? now,
    temperatureCelsius: record.temperatureCelsius,
    windSpeedMs: record.windSpeedMs,
    windDirectionDegrees: record.windDirectionDegrees,
    windGustMs: record.windGustMs,
    precipitationMm: record.precipitationMm,
    visibilityMeters: record.visibilityMeters,
    weatherDescription: record.weatherDescription,
    source: record.source,
    sourceId: record.sourceId,
    confidence: correlation.confidence,
    freshness: computeFreshness(record.observedOrFetchedAt, now, staleAfterMs),
  };
}

export function toJourneyOfficialWarning(
  record: OfficialWarningRecord,
  correlation: RouteCorrelation,
  now: Date,
  staleAfterMs: number = WARNING_STALE_AFTER_MS,
): JourneyOfficialWarning {
  const areaNames = Array.isArray(record.areaNames) ? record.areaNames : [];
  return {
    id: `official-warning-${record.source}-${record.sourceId}`,
    title: record.title,
    ...(record.titleEn ? { titleEn: record.titleEn } : {}),
    description: record.description,
    category: record.category,
    officialSeverity: record.officialSeverity,
    issuedAt: record.issuedAt,
    validFrom: record.validFrom,
    validTo: record.validTo,
    routeStartMeters: correlation.routeStartMeters,
    routeEndMeters: correlation.routeEndMeters,
    locationDescription: areaNames.length > 0 ? areaNames.join(', ') : null,
    source: record.source,
    sourceId: record.sourceId,
    confidence: correlation.confidence,
    freshness: computeFreshness(record.issuedAt, now, staleAfterMs),
    temporalStatus: computeTemporalStatus(record.validFrom, record.validTo, now),
  };
}

interface ProviderOptions<Config> {
  correlationConfig?: Partial<Config>;
  staleAfterMs?: number;
  now?: () => Date;
}

export interface RoadConditionProviderOptions extends ProviderOptions<ProximityConfig> {
  attributions?: readonly RoadSectionAttribution[];
}

const systemClock = (): Date => new Date();

/** What each correlating provider holds: its source, its correlation settings, the age at which a record is old, and its clock. */
abstract class CorrelatingProvider<Source, Config extends object> {
  protected readonly config: Config;
  protected readonly staleAfterMs: number;
  protected readonly now: () => Date;

  protected constructor(
    protected readonly source: Source,
    defaults: Config,
    staleAfterMs: number,
    options: ProviderOptions<Config>,
  ) {
    this.config = { ...defaults, ...options.correlationConfig };
    this.staleAfterMs = options.staleAfterMs ?? staleAfterMs;
    this.now = options.now ?? systemClock;
  }
}

export class CorrelatingRoadConditionProvider extends CorrelatingProvider<RoadConditionRecordSource, ProximityConfig> {
  private readonly attributions: readonly RoadSectionAttribution[];

  constructor(source: RoadConditionRecordSource, options: RoadConditionProviderOptions = {}) {
    super(source, defaultRoadCorrelationConfig, ROAD_STALE_AFTER_MS, options);
    this.attributions = options.attributions ?? [];
  }

  async getRoadConditions(route: JourneyRoute): Promise<JourneyRoadCondition[]> {
    const records = await this.source.getRoadConditionRecords(route);
    const now = this.now();
    const context = createRouteContext(route);
    return records.map((record) =>
      toJourneyRoadCondition(record, correlateRoadConditionRecordInContext(record, context, this.attributions, this.config), now, this.staleAfterMs),
    );
  }

  async getCriticalEvents(route: JourneyRoute): Promise<JourneyCriticalEvent[]> {
    const records = await this.source.getRoadConditionRecords(route);
    const now = this.now();
    const context = createRouteContext(route);
    const events: JourneyCriticalEvent[] = [];
    for (const record of records) {
      if (!mapSurfaceCodeToCriticalEvent(record.surfaceCode, record.additionalConditionCode)) continue;
      const correlation = correlateRoadConditionRecordInContext(record, context, this.attributions, this.config);
      const event = toJourneyCriticalEvent(record, correlation, now, this.staleAfterMs);
      if (event) events.push(event);
    }
    return events;
  }
}

export class CorrelatingWeatherProvider extends CorrelatingProvider<WeatherRecordSource, WeatherCorrelationConfig> {
  constructor(source: WeatherRecordSource, options: ProviderOptions<WeatherCorrelationConfig> = {}) {
    super(source, defaultWeatherCorrelationConfig, WEATHER_STALE_AFTER_MS, options);
  }

  async getWeather(route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<JourneyWeather[]> {
    const records = await (signal ? this.source.getWeatherRecords(route, checkpoints, signal) : this.source.getWeatherRecords(route, checkpoints));
    const now = this.now();
    const byId = new Map<string, JourneyCheckpoint>();
    for (const checkpoint of checkpoints) if (!byId.has(checkpoint.id)) byId.set(checkpoint.id, checkpoint);
    const weather: JourneyWeather[] = [];
    for (const record of records) {
      const checkpoint = byId.get(record.checkpointId);
      if (!checkpoint) continue;
      weather.push(toJourneyWeather(record, checkpoint, correlateWeatherRecord(record, this.config), now, this.staleAfterMs));
    }
    return weather;
  }
}

export class CorrelatingOfficialWarningProvider extends CorrelatingProvider<OfficialWarningRecordSource, ProximityConfig> {
  constructor(source: OfficialWarningRecordSource, options: ProviderOptions<ProximityConfig> = {}) {
    super(source, defaultWarningCorrelationConfig, WARNING_STALE_AFTER_MS, options);
  }

  async getOfficialWarnings(route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<JourneyOfficialWarning[]> {
    const records = await (signal ? this.source.getOfficialWarningRecords(route, checkpoints, signal) : this.source.getOfficialWarningRecords(route, checkpoints));
    const now = this.now();
    const context = createRouteContext(route);
    return records.map((record) =>
      toJourneyOfficialWarning(record, correlateOfficialWarningRecordInContext(record, context, checkpoints, this.config), now, this.staleAfterMs),
    );
  }
}

