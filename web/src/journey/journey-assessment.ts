// The journey's verdict: a level with a title and ordered reasons for the whole
// route or one stretch, and the merge of neighbouring stretches into segments.
// Texts are Icelandic; the panel re-words them by their codes and by parsing the
// location phrase (the last " við " and the " og " between names, or the
// closing "á leiðinni" / "á allri leiðinni"), so the phrase shapes here are a contract.
import type {
  Freshness,
  JourneyCriticalEvent,
  JourneyOfficialWarning,
  JourneyRoadCondition,
  JourneyWeather,
} from './condition-types';
import { unitSpace } from '../foundation/units-service';
import type { KindCoverage } from './data-coverage';
import type { JourneyCheckpoint } from './journey-types';

export type DataAvailability = 'available' | 'unavailable' | 'partial';

export interface DataCompleteness {
  roadConditions: DataAvailability;
  criticalEvents: DataAvailability;
  weather: DataAvailability;
  officialWarnings: DataAvailability;
}

export type DataKind = keyof DataCompleteness;
export const DATA_KINDS: readonly DataKind[] = ['roadConditions', 'criticalEvents', 'weather', 'officialWarnings'];

/** What each kind covers, where its provider says; null for a plain answer or none. */
export type JourneyCoverage = Record<DataKind, KindCoverage | null>;

/** A stretch without a reading, named by the checkpoints around it. */
export interface MissingStretch {
  routeStartMeters: number;
  routeEndMeters: number;
  fromName: string;
  toName: string;
}

/** Where a partial kind is missing: stretches of the route, or checkpoints. */
export interface MissingData {
  totalMeters: number;
  missingMeters: number;
  stretches: MissingStretch[];
  checkpointNames: string[];
}

export type AssessmentLevel = 'red' | 'yellow' | 'green' | 'unknown';
export type ReasonSeverity = 'critical' | 'warning' | 'info';
export type ReasonCategory = 'critical-event' | 'road-condition' | 'official-warning' | 'weather' | 'data-completeness';

export interface AssessmentReason {
  code: string;
  message: string;
  severity: ReasonSeverity;
  category: ReasonCategory | null;
  sourceId: string | null;
  freshness: Freshness | null;
  /** On a missing-data reason of a kind that does not cover the route: where it is missing. */
  missing?: MissingData;
  /** On a warning reason: the warning's English headline, when it has one. */
  titleEn?: string;
}

export interface AssessmentScope {
  routeStartMeters: number;
  routeEndMeters: number;
}

export interface JourneyAssessment {
  level: AssessmentLevel;
  title: string;
  reasons: AssessmentReason[];
  routeStartMeters: number | null;
  routeEndMeters: number | null;
  dataCompleteness: DataCompleteness;
}

export interface JourneyAssessmentInput {
  dataCompleteness: DataCompleteness;
  roadConditions: readonly JourneyRoadCondition[];
  criticalEvents: readonly JourneyCriticalEvent[];
  officialWarnings: readonly JourneyOfficialWarning[];
  weather?: readonly JourneyWeather[];
  checkpoints?: readonly JourneyCheckpoint[];
  scope?: AssessmentScope | null;
  coverage?: Partial<JourneyCoverage> | null;
}

export interface JourneySegment {
  id: string;
  routeStartMeters: number;
  routeEndMeters: number;
  distanceMeters: number;
  startTime: Date | null;
  endTime: null;
  startLabel: string;
  endLabel: string;
  roadConditions: JourneyRoadCondition[];
  criticalEvents: JourneyCriticalEvent[];
  weather: JourneyWeather[];
  officialWarnings: JourneyOfficialWarning[];
  assessment: JourneyAssessment;
}

export interface JourneySegmentsInput {
  checkpoints: readonly JourneyCheckpoint[];
  roadConditions: readonly JourneyRoadCondition[];
  criticalEvents: readonly JourneyCriticalEvent[];
  weather: readonly JourneyWeather[];
  officialWarnings: readonly JourneyOfficialWarning[];
  dataCompleteness: DataCompleteness;
  departureTime: Date | null;
  assess: (input: JourneyAssessmentInput) => JourneyAssessment;
}

const STRONG_WIND_METERS_PER_SECOND = 15;
const LOW_VISIBILITY_METERS = 1000;

const LEVEL_WORDS: Readonly<Record<AssessmentLevel, string>> = {
  red: 'Rautt',
  yellow: 'Gult',
  green: 'Grænt',
  unknown: 'Óvíst',
};

const ROAD_CONDITION_LABELS: Readonly<Record<string, string>> = {
  slippery: 'Hálka',
  snow: 'Snjóþekja',
  difficult: 'Erfið færð',
  impassable: 'Ófært',
  closed: 'Vegur lokaður',
};

const CRITICAL_EVENT_LABELS: Readonly<Record<string, string>> = {
  'road-closed': 'Vegur lokaður',
  impassable: 'Ófært',
  restricted: 'Takmörkuð umferð',
  'severe-condition': 'Alvarlegt ástand',
  hazard: 'Hætta á leiðinni',
};

const DATA_KIND_WORDS: Readonly<Record<DataKind, string>> = {
  roadConditions: 'færð',
  criticalEvents: 'lokanir',
  weather: 'veður',
  officialWarnings: 'viðvaranir',
};

const WEATHER_FLAG_TEXTS = { 'strong-wind': 'Hvass vindur', 'low-visibility': 'Lítið skyggni' } as const;

const ON_THE_ROUTE = 'á leiðinni';
const ALONG_THE_WHOLE_ROUTE = 'á allri leiðinni';
const NEAR = 'við ';
const AND = ' og ';

function labelOf(table: Readonly<Record<string, string>>, key: string, fallback: string): string {
  return Object.prototype.hasOwnProperty.call(table, key) ? (table[key] as string) : fallback;
}

export function describeRouteScope(start: number | null, end: number | null, checkpoints: readonly JourneyCheckpoint[]): string {
  if (start === null || end === null || start === undefined || end === undefined) return ON_THE_ROUTE;
  const names = checkpoints.filter((checkpoint) => checkpoint.routePositionMeters >= start && checkpoint.routePositionMeters <= end).map((c) => c.name);
  if (names.length === 0) return ON_THE_ROUTE;
  // A record over every checkpoint would otherwise name them all, in every stretch.
  return names.length === checkpoints.length && names.length > 1 ? ALONG_THE_WHOLE_ROUTE : NEAR + names.join(AND);
}

export function describeCheckpointScope(checkpointId: string, checkpoints: readonly JourneyCheckpoint[]): string {
  const checkpoint = checkpoints.find((candidate) => candidate.id === checkpointId);
  return checkpoint ? NEAR + checkpoint.name : ON_THE_ROUTE;
}

function isNonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

/** Only an extreme warning reaches red; severe and milder ones count as yellow. */
export function severityBandIsRed(warning: Pick<JourneyOfficialWarning, 'officialSeverity'>): boolean {
  return String(warning.officialSeverity ?? '').trim().toLowerCase() === 'extreme';
}

function criticalEventReason(event: JourneyCriticalEvent, severity: ReasonSeverity, checkpoints: readonly JourneyCheckpoint[]): AssessmentReason {
  const text = event.description ?? labelOf(CRITICAL_EVENT_LABELS, event.type, 'Óþekkt hindrun');
  return {
    code: `critical-event-${event.type}`,
    message: `${text} ${describeRouteScope(event.routeStartMeters, event.routeEndMeters, checkpoints)}`,
    severity,
    category: 'critical-event',
    sourceId: event.sourceId ?? null,
    freshness: event.freshness ?? null,
  };
}

function roadConditionReason(condition: JourneyRoadCondition, severity: ReasonSeverity, checkpoints: readonly JourneyCheckpoint[]): AssessmentReason {
  const text = condition.description ?? labelOf(ROAD_CONDITION_LABELS, condition.level, 'Óþekkt ástand');
  return {
    code: `road-condition-${condition.level}`,
    message: `${text} ${describeRouteScope(condition.routeStartMeters, condition.routeEndMeters, checkpoints)}`,
    severity,
    category: 'road-condition',
    sourceId: condition.sourceId ?? null,
    freshness: condition.freshness ?? null,
  };
}

function activeWarningReason(warning: JourneyOfficialWarning, severity: ReasonSeverity, checkpoints: readonly JourneyCheckpoint[]): AssessmentReason {
  return {
    code: 'official-warning-active',
    message: `${warning.title} ${describeRouteScope(warning.routeStartMeters, warning.routeEndMeters, checkpoints)}`,
    severity,
    category: 'official-warning',
    sourceId: warning.sourceId ?? null,
    freshness: warning.freshness ?? null,
    ...(warning.titleEn ? { titleEn: warning.titleEn } : {}),
  };
}

function weatherReasons(weather: JourneyWeather, checkpoints: readonly JourneyCheckpoint[]): AssessmentReason[] {
  const flags: Array<keyof typeof WEATHER_FLAG_TEXTS> = [];
  if (weather.windSpeedMs !== null && weather.windSpeedMs !== undefined && weather.windSpeedMs >= STRONG_WIND_METERS_PER_SECOND) flags.push('strong-wind');
  if (weather.visibilityMeters !== null && weather.visibilityMeters !== undefined && weather.visibilityMeters < LOW_VISIBILITY_METERS) {
    flags.push('low-visibility');
  }
  return flags.map((flag) => ({
    code: `weather-${flag}`,
    message: `${WEATHER_FLAG_TEXTS[flag]} ${describeCheckpointScope(weather.checkpointId, checkpoints)}`,
    severity: 'warning',
    category: 'weather',
    sourceId: weather.sourceId ?? null,
    freshness: weather.freshness ?? null,
  }));
}

/** The stretches of the gaps, each named by the last checkpoint before it and the first after it; touching gaps, or gaps between the same checkpoints, merge. */
export function missingStretches(coverage: KindCoverage, checkpoints: readonly JourneyCheckpoint[]): MissingStretch[] {
  const stretches: MissingStretch[] = [];
  for (const gap of coverage.gaps) {
    const before = checkpoints.filter((checkpoint) => checkpoint.routePositionMeters <= gap.routeStartMeters + 1e-6);
    const after = checkpoints.find((checkpoint) => checkpoint.routePositionMeters >= gap.routeEndMeters - 1e-6);
    const fromName = before[before.length - 1]?.name ?? checkpoints[0]?.name ?? '';
    const toName = after?.name ?? checkpoints[checkpoints.length - 1]?.name ?? '';
    const last = stretches[stretches.length - 1];
    if (last && (Math.abs(last.routeEndMeters - gap.routeStartMeters) < 1 || (last.fromName === fromName && last.toName === toName))) {
      last.routeEndMeters = gap.routeEndMeters;
      last.toName = toName;
    }
    else stretches.push({ routeStartMeters: gap.routeStartMeters, routeEndMeters: gap.routeEndMeters, fromName, toName });
  }
  return stretches;
}

function missingData(coverage: KindCoverage | null | undefined, checkpoints: readonly JourneyCheckpoint[]): MissingData | null {
  if (!coverage || coverage.complete) return null;
  const names = new Map(checkpoints.map((checkpoint) => [checkpoint.id, checkpoint.name]));
  return {
    totalMeters: coverage.totalMeters,
    missingMeters: coverage.missingMeters,
    stretches: missingStretches(coverage, checkpoints),
    checkpointNames: coverage.missingCheckpointIds.map((id) => names.get(id) ?? id),
  };
}

const kilometres = (meters: number): string => (meters < 1000 ? `${Math.round(meters)}${unitSpace}m` : `${Math.round(meters / 1000)}${unitSpace}km`);

/** "A, B og C". */
export function joinNames(names: readonly string[], and: string): string {
  if (names.length < 2) return names.join('');
  return `${names.slice(0, -1).join(', ')} ${and} ${names[names.length - 1]}`;
}

function missingDataReason(kind: DataKind, missing: MissingData | null = null): AssessmentReason {
  const base = `Ekki næg gögn um ${DATA_KIND_WORDS[kind]}`;
  let message = base;
  if (missing && missing.stretches.length > 0) {
    const stretches = missing.stretches.map((stretch) => `${stretch.fromName} – ${stretch.toName}`).join(', ');
    message = `${base} — vantar á ${kilometres(missing.missingMeters)} af ${kilometres(missing.totalMeters)}: ${stretches}`;
  } else if (missing && missing.checkpointNames.length > 0) {
    message = `${base} — vantar við ${joinNames(missing.checkpointNames, 'og')}`;
  }
  return {
    code: `missing-data-${kind}`,
    message,
    severity: 'info',
    category: 'data-completeness',
    sourceId: null,
    freshness: null,
    ...(missing ? { missing } : {}),
  };
}

const NO_KNOWN_ISSUES: AssessmentReason = {
  code: 'no-known-issues',
  message: 'Engar hindranir eða viðvaranir þekktar á leiðinni',
  severity: 'info',
  category: null,
  sourceId: null,
  freshness: null,
};

/** Written after a warning's title when its time cannot be read. */
export const UNKNOWN_TIME_MARK = '(Óþekkt tímasetning)';

function unknownTimeWarningReason(warning: JourneyOfficialWarning, checkpoints: readonly JourneyCheckpoint[]): AssessmentReason {
  return {
    code: 'official-warning-unknown-time',
    message: `${warning.title} ${UNKNOWN_TIME_MARK} ${describeRouteScope(warning.routeStartMeters, warning.routeEndMeters, checkpoints)}`,
    severity: 'info',
    category: 'official-warning',
    sourceId: warning.sourceId ?? null,
    freshness: warning.freshness ?? null,
    ...(warning.titleEn ? { titleEn: warning.titleEn } : {}),
  };
}

function upcomingWarningReason(warning: JourneyOfficialWarning): AssessmentReason {
  return {
    code: 'upcoming-official-warning',
    message: `${warning.title} gildir síðar og hefur ekki áhrif á núverandi mat`,
    severity: 'info',
    category: 'official-warning',
    sourceId: warning.sourceId ?? null,
    freshness: warning.freshness ?? null,
    ...(warning.titleEn ? { titleEn: warning.titleEn } : {}),
  };
}

function missingKinds(completeness: DataCompleteness): DataKind[] {
  return DATA_KINDS.filter((kind) => completeness[kind] !== 'available');
}

export function buildAssessment(
  level: AssessmentLevel,
  main: readonly AssessmentReason[],
  upcoming: readonly AssessmentReason[],
  dataCompleteness: DataCompleteness,
  scope: AssessmentScope | null,
  missingReasons: (kind: DataKind) => AssessmentReason = (kind) => missingDataReason(kind),
): JourneyAssessment {
  const extra = level === 'unknown' ? [] : missingKinds(dataCompleteness).map(missingReasons);
  const first = main[0];
  return {
    level,
    title: `${LEVEL_WORDS[level]} — ${first ? first.message : ''}`,
    reasons: [...main, ...extra, ...upcoming],
    routeStartMeters: scope ? scope.routeStartMeters : null,
    routeEndMeters: scope ? scope.routeEndMeters : null,
    dataCompleteness,
  };
}

const isStale = (record: { freshness?: Freshness | null }): boolean => record.freshness === 'stale';

/**
 * The road rows and events still current, and the completeness that says so: a road row
 * older than its age is no road status now, it feeds no verdict and its kind counts as
 * not read where it lies.
 */
function currentRecords(input: JourneyAssessmentInput): { roadConditions: JourneyRoadCondition[]; criticalEvents: JourneyCriticalEvent[]; dataCompleteness: DataCompleteness } {
  const roadConditions = input.roadConditions.filter((record) => !isStale(record));
  const criticalEvents = input.criticalEvents.filter((record) => !isStale(record));
  const dataCompleteness: DataCompleteness = { ...input.dataCompleteness };
  if (roadConditions.length < input.roadConditions.length && dataCompleteness.roadConditions === 'available') dataCompleteness.roadConditions = 'partial';
  if (criticalEvents.length < input.criticalEvents.length && dataCompleteness.criticalEvents === 'available') dataCompleteness.criticalEvents = 'partial';
  return { roadConditions, criticalEvents, dataCompleteness };
}

/** What closes the route: blocking events, then impassable ones, then closed road rows not already named by an event, then red warnings in force. */
function redReasons(
  criticalEvents: readonly JourneyCriticalEvent[],
  roadConditions: readonly JourneyRoadCondition[],
  officialWarnings: readonly JourneyOfficialWarning[],
  checkpoints: readonly JourneyCheckpoint[],
): AssessmentReason[] {
  const red: AssessmentReason[] = [];
  const redSources = new Set<string>();
  for (const event of criticalEvents) {
    if (event.impact !== 'blocking') continue;
    red.push(criticalEventReason(event, 'critical', checkpoints));
    if (isNonEmptyText(event.sourceId)) redSources.add(event.sourceId);
  }
  for (const event of criticalEvents) {
    if (event.type !== 'impassable' || event.impact === 'blocking') continue;
    red.push(criticalEventReason(event, 'critical', checkpoints));
    if (isNonEmptyText(event.sourceId)) redSources.add(event.sourceId);
  }
  for (const condition of roadConditions) {
    if (condition.level !== 'closed' && condition.level !== 'impassable') continue;
    if (isNonEmptyText(condition.sourceId) && redSources.has(condition.sourceId)) continue;
    red.push(roadConditionReason(condition, 'critical', checkpoints));
  }
  for (const warning of officialWarnings) {
    if (warning.temporalStatus === 'active' && severityBandIsRed(warning)) red.push(activeWarningReason(warning, 'critical', checkpoints));
  }
  return red;
}

/** What calls for care: caution events, then hard road rows not already named by an event, then other warnings in force, then the checkpoints' weather. */
function yellowReasons(
  criticalEvents: readonly JourneyCriticalEvent[],
  roadConditions: readonly JourneyRoadCondition[],
  officialWarnings: readonly JourneyOfficialWarning[],
  weather: readonly JourneyWeather[],
  checkpoints: readonly JourneyCheckpoint[],
): AssessmentReason[] {
  const yellow: AssessmentReason[] = [];
  const yellowSources = new Set<string>();
  for (const event of criticalEvents) {
    if (event.impact !== 'caution' && event.impact !== 'severe') continue;
    yellow.push(criticalEventReason(event, 'warning', checkpoints));
    if (isNonEmptyText(event.sourceId)) yellowSources.add(event.sourceId);
  }
  for (const condition of roadConditions) {
    if (condition.level !== 'slippery' && condition.level !== 'snow' && condition.level !== 'difficult') continue;
    if (isNonEmptyText(condition.sourceId) && yellowSources.has(condition.sourceId)) continue;
    yellow.push(roadConditionReason(condition, 'warning', checkpoints));
  }
  for (const warning of officialWarnings) {
    if (warning.temporalStatus === 'active' && !severityBandIsRed(warning)) yellow.push(activeWarningReason(warning, 'warning', checkpoints));
  }
  for (const record of weather) yellow.push(...weatherReasons(record, checkpoints));
  return yellow;
}

export function assessJourneyRoute(input: JourneyAssessmentInput): JourneyAssessment {
  const { officialWarnings } = input;
  const { roadConditions, criticalEvents, dataCompleteness } = currentRecords(input);
  const weather = input.weather ?? [];
  const checkpoints = input.checkpoints ?? [];
  const scope = input.scope ?? null;
  const coverage = input.coverage ?? null;
  const missingReason = (kind: DataKind): AssessmentReason => missingDataReason(kind, missingData(coverage?.[kind], checkpoints));
  // A warning whose time cannot be read may be in force now: it never sits beside green.
  const unknownTime = officialWarnings.filter((warning) => warning.temporalStatus === 'unknown').map((warning) => unknownTimeWarningReason(warning, checkpoints));
  const upcoming = [...unknownTime, ...officialWarnings.filter((warning) => warning.temporalStatus === 'upcoming').map(upcomingWarningReason)];

  const red = redReasons(criticalEvents, roadConditions, officialWarnings, checkpoints);
  if (red.length > 0) return buildAssessment('red', red, upcoming, dataCompleteness, scope, missingReason);
  const yellow = yellowReasons(criticalEvents, roadConditions, officialWarnings, weather, checkpoints);
  if (yellow.length > 0) return buildAssessment('yellow', yellow, upcoming, dataCompleteness, scope, missingReason);

  const missing = missingKinds(dataCompleteness);
  if (unknownTime.length > 0 || missing.length > 0) {
    return buildAssessment('unknown', [...unknownTime, ...missing.map(missingReason)], upcoming.slice(unknownTime.length), dataCompleteness, scope);
  }
  return buildAssessment('green', [NO_KNOWN_ISSUES], upcoming, dataCompleteness, scope);
}

function sortedCodes(assessment: JourneyAssessment): string[] {
  return assessment.reasons.map((reason) => reason.code).sort();
}

export function assessmentsEquivalent(a: JourneyAssessment, b: JourneyAssessment): boolean {
  if (a.level !== b.level || a.reasons.length !== b.reasons.length) return false;
  const left = sortedCodes(a);
  const right = sortedCodes(b);
  return left.every((code, index) => code === right[index]);
}

function overlaps(start: number | null, end: number | null, s: number, e: number): boolean {
  return start !== null && end !== null && start !== undefined && end !== undefined && start <= e && end >= s;
}

function appendUnique<T extends { id: string }>(target: T[], seen: Set<string>, records: readonly T[]): void {
  for (const record of records) {
    if (seen.has(record.id)) continue;
    seen.add(record.id);
    target.push(record);
  }
}

interface Stretch {
  from: JourneyCheckpoint;
  to: JourneyCheckpoint;
  roadConditions: JourneyRoadCondition[];
  criticalEvents: JourneyCriticalEvent[];
  weather: JourneyWeather[];
  officialWarnings: JourneyOfficialWarning[];
  assessment: JourneyAssessment;
}

export function buildJourneySegments(input: JourneySegmentsInput): JourneySegment[] {
  const { checkpoints, dataCompleteness } = input;
  if (checkpoints.length < 2) return [];
  const stretches: Stretch[] = [];
  for (let index = 0; index + 1 < checkpoints.length; index += 1) {
    const from = checkpoints[index] as JourneyCheckpoint;
    const to = checkpoints[index + 1] as JourneyCheckpoint;
    const s = from.routePositionMeters;
    const e = to.routePositionMeters;
    const roadConditions = input.roadConditions.filter((record) => overlaps(record.routeStartMeters, record.routeEndMeters, s, e));
    const criticalEvents = input.criticalEvents.filter((record) => overlaps(record.routeStartMeters, record.routeEndMeters, s, e));
    const officialWarnings = input.officialWarnings.filter((record) => overlaps(record.routeStartMeters, record.routeEndMeters, s, e));
    const weather = input.weather.filter((record) => record.checkpointId === from.id || record.checkpointId === to.id);
    const assessment = input.assess({
      dataCompleteness,
      roadConditions,
      criticalEvents,
      officialWarnings,
      weather,
      checkpoints,
      scope: { routeStartMeters: s, routeEndMeters: e },
    });
    stretches.push({ from, to, roadConditions, criticalEvents, weather, officialWarnings, assessment });
  }

  const groups: Stretch[][] = [];
  for (const stretch of stretches) {
    const current = groups[groups.length - 1];
    const last = current?.[current.length - 1];
    if (current && last && assessmentsEquivalent(last.assessment, stretch.assessment)) current.push(stretch);
    else groups.push([stretch]);
  }

  return groups.map((group, index) => {
    const first = group[0] as Stretch;
    const last = group[group.length - 1] as Stretch;
    const start = first.from.routePositionMeters;
    const end = last.to.routePositionMeters;
    const lists = { roadConditions: [] as JourneyRoadCondition[], criticalEvents: [] as JourneyCriticalEvent[], weather: [] as JourneyWeather[], officialWarnings: [] as JourneyOfficialWarning[] };
    const seen = { roadConditions: new Set<string>(), criticalEvents: new Set<string>(), weather: new Set<string>(), officialWarnings: new Set<string>() };
    for (const stretch of group) {
      appendUnique(lists.roadConditions, seen.roadConditions, stretch.roadConditions);
      appendUnique(lists.criticalEvents, seen.criticalEvents, stretch.criticalEvents);
      appendUnique(lists.weather, seen.weather, stretch.weather);
      appendUnique(lists.officialWarnings, seen.officialWarnings, stretch.officialWarnings);
    }
    return {
      id: `segment-${index}`,
      routeStartMeters: start,
      routeEndMeters: end,
      distanceMeters: end - start,
      startTime: index === 0 ? input.departureTime : null,
      endTime: null,
      startLabel: first.from.name,
      endLabel: last.to.name,
      ...lists,
      assessment: { ...first.assessment, routeStartMeters: start, routeEndMeters: end },
    };
  });
}
