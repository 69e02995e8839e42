// Conditions along the fixed route: checkpoint weather, the road status of every
// section a leg crosses, warnings drawn from both, and one verdict for the route.
// A failure of one checkpoint or one leg stays that item's own "error" record.
import { formatDisplayNumber } from '../foundation/number-format';
import { describeFailure } from '../foundation/shell-bridge';
import type { CurrentWeatherResult, WeatherCondition, WeatherQuery } from '../weather/weather-types';
import type { RouteCheckpoint, RouteDefinition, RouteSegment } from './route-definition';
import type { RoadStatusLevel, RoadStatusRecord } from './road-status-record';
import { VegagerdinRoadStatusProvider } from './road-status-provider';
import type { RoadWeatherStation } from './road-weather-station';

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

export const roadLevelRank: Readonly<Record<RoadStatusLevel, number>> = Object.freeze({ open: 0, unknown: 1, restricted: 2, difficult: 3, impassable: 4, closed: 5 });
const severityRank: Readonly<Record<RouteWarningSeverity, number>> = Object.freeze({ advisory: 0, warning: 1, critical: 2 });

export const mockWeatherMessage = 'No observed weather: only the fixed fallback snapshot answered.';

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
  constructor(private readonly provider: RouteWeatherProvider) {}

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
      const snapshot = result.snapshot;
      return {
        checkpointId: checkpoint.id,
        status: 'ready',
        providerId: result.providerId,
        usedFallback: result.usedFallback,
        observedAt: snapshot.observedAt,
        condition: snapshot.condition,
        temperatureCelsius: snapshot.temperatureCelsius,
        precipitationMm: snapshot.precipitationIntensity,
        windSpeedMs: snapshot.windSpeedMetersPerSecond,
        windDirectionDegrees: snapshot.windDirectionDegrees,
        humidity: snapshot.humidity,
        visibilityMeters: snapshot.visibilityMeters,
        error: null,
      };
    } catch (error) {
      return weatherError(checkpoint.id, describeFailure(error));
    }
  }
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
export function worstRoadRecord(records: readonly RoadStatusRecord[]): RoadStatusRecord | null {
  let worst: RoadStatusRecord | null = null;
  for (const record of records) {
    if (worst === null || roadLevelRank[record.level] > roadLevelRank[worst.level]) worst = record;
  }
  return worst;
}

export class RouteRoadConditionEngine {
  constructor(private readonly source: Pick<RouteSegmentRoadStatusSource, 'getForSegment'>) {}

  getRoadConditions(route: RouteDefinition, signal?: AbortSignal | null): Promise<RouteRoadCondition[]> {
    return Promise.all(route.segments.map((segment) => this.forSegment(segment, signal)));
  }

  private async forSegment(segment: RouteSegment, signal?: AbortSignal | null): Promise<RouteRoadCondition> {
    const sections = sectionsToLookUp(segment);
    const roadNumber = segment.roadNumber.trim();
    const base = { routeSegmentId: segment.id, roadSections: sections, level: null, conditionText: null, recordedAt: null, sourceSegmentIds: [], error: null };
    if (roadNumber === '' || sections.length === 0) {
      return { ...base, status: 'unavailable', roadNumber: segment.roadNumber, roadSection: segment.roadSection };
    }
    try {
      const answers = await Promise.all(
        sections.map((section) => this.source.getForSegment({ ...segment, roadNumber, roadSection: section, roadSections: [section] }, signal)),
      );
      const records = answers.flat();
      const worst = worstRoadRecord(records);
      return {
        ...base,
        status: 'ready',
        roadNumber,
        roadSection: sections.length === 1 ? sections[0]! : null,
        level: worst?.level ?? 'unknown',
        conditionText: worst?.conditionText ?? null,
        recordedAt: worst?.recordedAt ?? null,
        sourceSegmentIds: records.map((record) => record.segmentId),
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

const usable = (value: number | null): value is number => value !== null && Number.isFinite(value);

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
        const detail = `Vindhraði ${formatDisplayNumber(wind, 1, 'is')} m/s við checkpoint.`;
        warnings.push(wind >= 20 ? weatherWarning('severe-wind', 'critical', 'Mjög hvass vindur', detail) : weatherWarning('strong-wind', 'warning', 'Hvass vindur', detail));
      }
      const visibility = record.visibilityMeters;
      if (usable(visibility) && visibility < 1000) {
        const detail = `Skyggni ${Math.round(visibility)} m við checkpoint.`;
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

export const routeAssessmentTitles: Readonly<Record<RouteAssessmentLevel, string>> = Object.freeze({
  good: '🟢 Góð skilyrði',
  caution: '🟡 Varúð',
  difficult: '🔴 Erfið skilyrði',
  unknown: 'Mat á leið',
});

const roadLevelTexts: Partial<Record<RoadStatusLevel, string>> = { closed: 'Vegur lokaður', impassable: 'Ófært', difficult: 'Erfið færð', restricted: 'Takmörkuð færð' };

export class RouteAssessmentEngine {
  assess(route: RouteDefinition, _weather: readonly RouteCheckpointWeather[], roadConditions: readonly RouteRoadCondition[], warnings: readonly RouteWarning[]): RouteAssessment {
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
    // "Good" needs a known road level on every leg: a leg with no rows, or only rows of
    // unknown condition, says nothing about the road, so there is then no verdict.
    const everyLegKnown = route.segments.every((segment) =>
      roadConditions.some((condition) => condition.routeSegmentId === segment.id && condition.status === 'ready' && condition.level !== null && condition.level !== 'unknown'),
    );
    if (!everyLegKnown) return { level: 'unknown', title: 'Mat á leið', summary: 'Mat ekki tiltækt' };
    return { level: 'good', title: routeAssessmentTitles.good, summary: 'Færð greið á leiðinni. Engar alvarlegar viðvaranir.' };
  }
}
