// Conditions along the fixed route: checkpoint weather, the road status of every
// section a leg crosses, warnings drawn from both, and one verdict for the route.
// A failure of one checkpoint or one leg stays that item's own "error" record.
import { formatDisplayNumber } from '../../foundation/number-format';
import { unitSpace } from '../../foundation/units-service';
import { isCurrentReading, isFiniteNumber, isNearNow, isRecord, readTime, withinRange, type ReadingKind } from '../../foundation/readings';
import { describeFailure } from '../../foundation/shell-bridge';
import type { CurrentWeatherResult, WeatherCondition, WeatherQuery } from '../../weather/weather-types';
import type { RouteCheckpoint, RouteDefinition, RouteSegment } from './route-definition';
import type { RoadStatusLevel, RoadStatusRecord } from '../road-status/road-status-record';
import { VegagerdinRoadStatusProvider } from '../road-status/road-status-provider';
import type { RoadWeatherStation } from '../road-weather/road-weather-station';

export interface RouteCheckpointWeather {
  checkpointId: string;
  status: 'ready' | 'error';
  providerId: string | null;
  usedFallback: boolean;
  observedAt: Date | null;
  condition: WeatherCondition | null;
  temperatureCelsius: number | null;
  precipitationMm: number | null;
  windSpeedMs: number | null;
  windDirectionDegrees: number | null;
  humidity: number | null;
  visibilityMeters: number | null;
  error: string | null;
}

export interface RouteRoadCondition {
  routeSegmentId: string;
  status: 'ready' | 'unavailable' | 'error';
  roadNumber: string | null;
  roadSection: string | null;
  roadSections: string[];
  level: RoadStatusLevel | null;
  conditionText: string | null;
  recordedAt: Date | null;
  sourceSegmentIds: string[];
  /** The looked-up sections that answered a current row of known condition: the ones read. */
  readSections: string[];
  error: string | null;
}

export type RouteWarningSeverity = 'critical' | 'warning' | 'advisory';

export interface RouteWarning {
  id: string;
  code: string;
  severity: RouteWarningSeverity;
  source: 'road' | 'weather';
  checkpointId: string | null;
  routeSegmentId: string | null;
  title: string;
  detail: string;
}

export type RouteAssessmentLevel = 'good' | 'caution' | 'difficult' | 'unknown';

export interface RouteAssessment {
  level: RouteAssessmentLevel;
  title: string;
  summary: string;
  primaryWarningId?: string;
}

/** What the weather engine needs of a current-weather engine. */
export interface RouteWeatherProvider {
  fetchCurrentWeather(query: WeatherQuery): Promise<CurrentWeatherResult>;
}

const roadLevelRank: Readonly<Record<RoadStatusLevel, number>> = Object.freeze({ open: 0, unknown: 1, restricted: 2, difficult: 3, impassable: 4, closed: 5 });
const severityRank: Readonly<Record<RouteWarningSeverity, number>> = Object.freeze({ advisory: 0, warning: 1, critical: 2 });

export const mockWeatherMessage = 'No observed weather: only the fixed fallback snapshot answered.';
export const noWeatherPointMessage = 'No weather reading: the answer carried no point with a time.';
export const oldWeatherMessage = 'No current weather: the nearest reading is not from now.';

function weatherError(checkpointId: string, message: string): RouteCheckpointWeather {
  return {
    checkpointId,
    status: 'error',
    providerId: null,
    usedFallback: false,
    observedAt: null,
    condition: null,
    temperatureCelsius: null,
    precipitationMm: null,
    windSpeedMs: null,
    windDirectionDegrees: null,
    humidity: null,
    visibilityMeters: null,
    error: message,
  };
}

export class RouteWeatherEngine {
  constructor(
    private readonly provider: RouteWeatherProvider,
    private readonly now: () => Date = () => new Date(),
  ) {}

  getRouteWeather(route: RouteDefinition): Promise<RouteCheckpointWeather[]> {
    return Promise.all(route.checkpoints.map((checkpoint) => this.forCheckpoint(checkpoint)));
  }

  private async forCheckpoint(checkpoint: RouteCheckpoint): Promise<RouteCheckpointWeather> {
    try {
      const result = await this.provider.fetchCurrentWeather({
        latitude: checkpoint.latitude,
        longitude: checkpoint.longitude,
        locationId: checkpoint.locationId,
        name: checkpoint.name,
      });
      // The engine's last resort is a fixed Reykjavík snapshot: it is no observation of this place.
      if (result.providerId === 'mock') return weatherError(checkpoint.id, mockWeatherMessage);
      const snapshot: unknown = result.snapshot;
      const observedAt = isRecord(snapshot) ? readTime(snapshot['observedAt']) : null;
      if (!isRecord(snapshot) || observedAt === null) return weatherError(checkpoint.id, noWeatherPointMessage);
      // A station forecast weeks old is not the weather on the road today.
      if (!isNearNow(observedAt, this.now(), 'stationForecastPoint')) return weatherError(checkpoint.id, oldWeatherMessage);
      const value = (key: string, kind: ReadingKind) => withinRange(snapshot[key] as number | null | undefined, kind);
      // A stand-in (a humidity or visibility the source never gave) is no reading.
      const standIns = Array.isArray(snapshot['estimated']) ? (snapshot['estimated'] as unknown[]) : [];
      const humidity = standIns.includes('humidity') ? null : withinRange(snapshot['humidity'] as number | null | undefined, { min: 0, max: 1 });
      return {
        checkpointId: checkpoint.id,
        status: 'ready',
        providerId: result.providerId,
        usedFallback: result.usedFallback,
        observedAt,
        condition: typeof snapshot['condition'] === 'string' ? (snapshot['condition'] as WeatherCondition) : null,
        temperatureCelsius: value('temperatureCelsius', 'airTemperature'),
        precipitationMm: value('precipitationIntensity', 'precipitation'),
        windSpeedMs: value('windSpeedMetersPerSecond', 'windSpeed'),
        windDirectionDegrees: value('windDirectionDegrees', 'windDirection'),
        humidity,
        visibilityMeters: standIns.includes('visibilityMeters') ? null : value('visibilityMeters', 'visibility'),
        error: null,
      };
    } catch (error) {
      return weatherError(checkpoint.id, describeFailure(error));
    }
  }
}

/** True when a checkpoint's weather was read: the temperature and the wind it is shown and rated by. */
export function isCheckpointWeatherRead(record: RouteCheckpointWeather | undefined): boolean {
  return record?.status === 'ready' && withinRange(record.temperatureCelsius, 'airTemperature') !== null && withinRange(record.windSpeedMs, 'windSpeed') !== null;
}

export class RouteSegmentRoadStatusSource {
  constructor(private readonly provider: Pick<VegagerdinRoadStatusProvider, 'getForStation'> = new VegagerdinRoadStatusProvider()) {}

  async getForSegment(segment: RouteSegment, signal?: AbortSignal | null): Promise<RoadStatusRecord[]> {
    const roadNumber = segment.roadNumber.trim();
    const roadSection = segment.roadSection?.trim() ?? '';
    if (roadNumber === '' || roadSection === '') return [];
    const station: RoadWeatherStation = {
      id: `route-${segment.id}`,
      name: segment.id,
      latitude: 0,
      longitude: 0,
      roadNumber,
      roadSection,
      elevationM: null,
      imoStationId: null,
      active: true,
    };
    return this.provider.getForStation(station, signal);
  }
}

/** The sections to look up: trimmed, without empties and repeats, else the single section. */
export function sectionsToLookUp(segment: RouteSegment): string[] {
  const sections: string[] = [];
  for (const raw of segment.roadSections) {
    const section = raw.trim();
    if (section !== '' && !sections.includes(section)) sections.push(section);
  }
  if (sections.length > 0) return sections;
  const single = segment.roadSection?.trim() ?? '';
  return single === '' ? [] : [single];
}

/** The record highest in the level order; the earliest among equals. */
function worstRoadRecord(records: readonly RoadStatusRecord[]): RoadStatusRecord | null {
  let worst: RoadStatusRecord | null = null;
  for (const record of records) {
    if (worst === null || roadLevelRank[record.level] > roadLevelRank[worst.level]) worst = record;
  }
  return worst;
}

export class RouteRoadConditionEngine {
  constructor(
    private readonly source: Pick<RouteSegmentRoadStatusSource, 'getForSegment'>,
    private readonly now: () => Date = () => new Date(),
  ) {}

  getRoadConditions(route: RouteDefinition, signal?: AbortSignal | null): Promise<RouteRoadCondition[]> {
    return Promise.all(route.segments.map((segment) => this.forSegment(segment, signal)));
  }

  private async forSegment(segment: RouteSegment, signal?: AbortSignal | null): Promise<RouteRoadCondition> {
    const sections = sectionsToLookUp(segment);
    const roadNumber = segment.roadNumber.trim();
    const base = { routeSegmentId: segment.id, roadSections: sections, level: null, conditionText: null, recordedAt: null, sourceSegmentIds: [], readSections: [], error: null };
    if (roadNumber === '' || sections.length === 0) {
      return { ...base, status: 'unavailable', roadNumber: segment.roadNumber, roadSection: segment.roadSection };
    }
    try {
      const answers = await Promise.all(
        sections.map((section) => this.source.getForSegment({ ...segment, roadNumber, roadSection: section, roadSections: [section] }, signal)),
      );
      const records = answers.flat();
      const worst = worstRoadRecord(records);
      // A section is read when it answered a row of known condition that is not past a road status's age.
      const now = this.now();
      const readSections = sections.filter((_section, index) =>
        (answers[index] ?? []).some((record) => record.level !== 'unknown' && isCurrentReading(record.recordedAt, now, 'roadStatus')),
      );
      return {
        ...base,
        status: 'ready',
        roadNumber,
        roadSection: sections.length === 1 ? sections[0]! : null,
        level: worst?.level ?? 'unknown',
        conditionText: worst?.conditionText ?? null,
        recordedAt: worst?.recordedAt ?? null,
        sourceSegmentIds: records.map((record) => record.segmentId),
        readSections,
      };
    } catch (error) {
      return { ...base, status: 'error', roadNumber, roadSection: sections.length === 1 ? sections[0]! : null, error: describeFailure(error) };
    }
  }
}

const roadWarningRules: Partial<Record<RoadStatusLevel, { code: string; severity: RouteWarningSeverity; title: string; detail: string }>> = {
  closed: { code: 'road-closed', severity: 'critical', title: 'Vegur lokaður', detail: 'Vegagerðin merkir leiðarkaflann lokaðan.' },
  impassable: { code: 'road-impassable', severity: 'critical', title: 'Ófært', detail: 'Vegagerðin merkir leiðarkaflann ófæran.' },
  difficult: { code: 'road-difficult', severity: 'warning', title: 'Erfið færð', detail: 'Erfiðar akstursaðstæður eru á leiðarkaflanum.' },
  restricted: { code: 'road-restricted', severity: 'warning', title: 'Takmörkuð færð', detail: 'Takmarkanir gilda um akstur á leiðarkaflanum.' },
};

const usable = isFiniteNumber;

export class RouteWarningEngine {
  getWarnings(weather: readonly RouteCheckpointWeather[], roadConditions: readonly RouteRoadCondition[]): RouteWarning[] {
    const warnings: RouteWarning[] = [];
    for (const condition of roadConditions) {
      if (condition.status !== 'ready' || condition.level === null) continue;
      const rule = roadWarningRules[condition.level];
      if (!rule) continue;
      warnings.push({
        id: `road:${condition.routeSegmentId}:${condition.level}`,
        code: rule.code,
        severity: rule.severity,
        source: 'road',
        checkpointId: null,
        routeSegmentId: condition.routeSegmentId,
        title: rule.title,
        detail: condition.conditionText ?? rule.detail,
      });
    }
    for (const record of weather) {
      if (record.status !== 'ready') continue;
      const weatherWarning = (suffix: string, severity: RouteWarningSeverity, title: string, detail: string): RouteWarning => ({
        id: `weather:${record.checkpointId}:${suffix}`,
        code: suffix,
        severity,
        source: 'weather',
        checkpointId: record.checkpointId,
        routeSegmentId: null,
        title,
        detail,
      });
      const wind = record.windSpeedMs;
      if (usable(wind) && wind >= 15) {
        const detail = `Vindhraði ${formatDisplayNumber(wind, 1, 'is')}${unitSpace}m/s við checkpoint.`;
        warnings.push(wind >= 20 ? weatherWarning('severe-wind', 'critical', 'Mjög hvass vindur', detail) : weatherWarning('strong-wind', 'warning', 'Hvass vindur', detail));
      }
      const visibility = record.visibilityMeters;
      if (usable(visibility) && visibility < 1000) {
        const detail = `Skyggni ${Math.round(visibility)}${unitSpace}m við checkpoint.`;
        warnings.push(
          visibility < 500
            ? weatherWarning('severe-low-visibility', 'critical', 'Mjög lítið skyggni', detail)
            : weatherWarning('low-visibility', 'warning', 'Lítið skyggni', detail),
        );
      }
    }
    // Array sort is stable: within one severity road warnings stay first, each in route order.
    return warnings.sort((a, b) => severityRank[b.severity] - severityRank[a.severity]);
  }
}

const routeAssessmentTitles: Readonly<Record<RouteAssessmentLevel, string>> = Object.freeze({
  good: '🟢 Góð skilyrði',
  caution: '🟡 Varúð',
  difficult: '🔴 Erfið skilyrði',
  unknown: 'Mat á leið',
});

const roadLevelTexts: Partial<Record<RoadStatusLevel, string>> = { closed: 'Vegur lokaður', impassable: 'Ófært', difficult: 'Erfið færð', restricted: 'Takmörkuð færð' };

export interface RouteCoverage {
  sections: number;
  readSections: number;
  checkpoints: number;
  readCheckpoints: number;
}

/** How much of the route was read: its legs' sections, and its checkpoints' weather. */
export function routeCoverage(route: RouteDefinition, weather: readonly RouteCheckpointWeather[], roadConditions: readonly RouteRoadCondition[]): RouteCoverage {
  let sections = 0;
  let readSections = 0;
  for (const segment of route.segments) {
    const wanted = sectionsToLookUp(segment);
    // A leg without a section to look up is a leg nobody can read.
    sections += Math.max(1, wanted.length);
    const condition = roadConditions.find((candidate) => candidate.routeSegmentId === segment.id);
    if (condition?.status === 'ready') readSections += wanted.filter((section) => condition.readSections.includes(section)).length;
  }
  const readCheckpoints = route.checkpoints.filter((checkpoint) => isCheckpointWeatherRead(weather.find((record) => record.checkpointId === checkpoint.id))).length;
  return { sections, readSections, checkpoints: route.checkpoints.length, readCheckpoints };
}

export class RouteAssessmentEngine {
  assess(route: RouteDefinition, weather: readonly RouteCheckpointWeather[], roadConditions: readonly RouteRoadCondition[], warnings: readonly RouteWarning[]): RouteAssessment {
    const checkpointName = (id: string | null | undefined) => route.checkpoints.find((checkpoint) => checkpoint.id === id)?.name ?? null;
    const destinationOf = (segmentId: string | null) => checkpointName(route.segments.find((segment) => segment.id === segmentId)?.toCheckpointId);

    const decide = (level: 'difficult' | 'caution', severity: RouteWarningSeverity, roadLevels: readonly RoadStatusLevel[]): RouteAssessment | null => {
      const warning = warnings.find((candidate) => candidate.severity === severity);
      const condition = roadConditions.find((candidate) => candidate.status === 'ready' && candidate.level !== null && roadLevels.includes(candidate.level));
      if (warning) {
        const place = warning.checkpointId !== null ? checkpointName(warning.checkpointId) : destinationOf(warning.routeSegmentId);
        const preposition = warning.source === 'road' ? 'á' : 'við';
        return { level, title: routeAssessmentTitles[level], summary: place ? `${warning.title} ${preposition} ${place}.` : `${warning.title}.`, primaryWarningId: warning.id };
      }
      if (condition) {
        const text = (condition.level && roadLevelTexts[condition.level]) ?? 'Erfið færð';
        const place = destinationOf(condition.routeSegmentId);
        return { level, title: routeAssessmentTitles[level], summary: place ? `${text} á ${place}.` : `${text}.` };
      }
      return null;
    };

    const found = decide('difficult', 'critical', ['closed', 'impassable']) ?? decide('caution', 'warning', ['restricted', 'difficult']);
    if (found) return found;
    // "Good" needs every section of the route read and every checkpoint's weather read,
    // as the journey's coverage rule: one answering section of a leg says nothing of the
    // others, and weather that failed everywhere is no clear weather.
    const coverage = routeCoverage(route, weather, roadConditions);
    if (coverage.readSections < coverage.sections || coverage.readCheckpoints < coverage.checkpoints) {
      return {
        level: 'unknown',
        title: routeAssessmentTitles.unknown,
        summary: `Ekki næg gögn: færð lesin á ${coverage.readSections} af ${coverage.sections} vegköflum, veður við ${coverage.readCheckpoints} af ${coverage.checkpoints} stöðum.`,
      };
    }
    return { level: 'good', title: routeAssessmentTitles.good, summary: 'Færð greið á leiðinni. Engar alvarlegar viðvaranir.' };
  }
}
