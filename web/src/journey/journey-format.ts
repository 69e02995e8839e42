// Texts of a journey result in the chosen language and units: distances,
// durations, temperatures, winds, and the model's Icelandic reasons re-worded by
// their codes. Free of the DOM; the panel and the timeline only render them.
import type { CriticalEventType, JourneyWeather, RoadConditionLevel } from './condition-types';
import { unitSpace } from '../foundation/units-service';
import { joinNames, UNKNOWN_TIME_MARK, type AssessmentLevel, type AssessmentReason, type JourneyAssessment, type MissingData } from './journey-assessment';

export type Translate = (key: string) => string;

/** What the texts need of the units service. */
export interface JourneyUnits {
  getDistanceUnit(): string;
  convertDistanceFromMeters(meters: number): number;
  formatDistanceFromMeters(meters: number, decimals: number, separator: string): string;
  convertTemperatureFromCelsius(celsius: number): number;
  getTemperatureUnitSymbol(): string;
  formatWindSpeedFromMetersPerSecond(metersPerSecond: number, decimals: number, separator: string): string;
}

export const levelMarks: Readonly<Record<AssessmentLevel, string>> = Object.freeze({ red: '🔴', yellow: '🟡', green: '🟢', unknown: '⚪' });

/** The Icelandic labels the model writes for each road level; "closed" reads "Vegur lokaður" in the model's own reasons. */
const roadConditionLabels: Readonly<Record<RoadConditionLevel, string>> = Object.freeze({
  clear: 'Greiðfært',
  wet: 'Blautt',
  slippery: 'Hálka',
  snow: 'Snjóþekja',
  difficult: 'Erfið færð',
  impassable: 'Ófært',
  closed: 'Lokað',
  unknown: 'Óþekkt ástand',
});

export const modelClosedLabel = 'Vegur lokaður';

export type CriticalEventLabelType = CriticalEventType | 'unknown-critical';

const criticalEventLabels: Readonly<Record<CriticalEventLabelType, string>> = Object.freeze({
  'road-closed': 'Vegur lokaður',
  impassable: 'Ófært',
  restricted: 'Takmörkuð umferð',
  'severe-condition': 'Alvarlegt ástand',
  hazard: 'Hætta á leiðinni',
  'unknown-critical': 'Óþekkt hindrun',
});

const criticalEventKeys: Readonly<Record<CriticalEventLabelType, string>> = Object.freeze({
  'road-closed': 'journey.criticalEvent.roadClosed',
  impassable: 'journey.criticalEvent.impassable',
  restricted: 'journey.criticalEvent.restricted',
  'severe-condition': 'journey.criticalEvent.severeCondition',
  hazard: 'journey.criticalEvent.hazard',
  'unknown-critical': 'journey.criticalEvent.unknown',
});

export function criticalEventKey(type: string): string {
  return Object.hasOwn(criticalEventKeys, type) ? criticalEventKeys[type as CriticalEventLabelType] : 'journey.criticalEvent.unknown';
}

export function criticalEventLabel(type: string): string | undefined {
  return Object.hasOwn(criticalEventLabels, type) ? criticalEventLabels[type as CriticalEventLabelType] : undefined;
}

export function roadConditionLabel(level: string): string | undefined {
  return Object.hasOwn(roadConditionLabels, level) ? roadConditionLabels[level as RoadConditionLevel] : undefined;
}

export function decimalSeparator(language: string): string {
  return language === 'is' ? ',' : '.';
}

export function formatDistance(meters: number, separator: string, units: JourneyUnits): string {
  if (!Number.isFinite(meters) || meters < 0) return '—';
  if (units.getDistanceUnit() === 'kilometers' && meters < 1000) return `${Math.round(meters)}${unitSpace}m`;
  const value = units.convertDistanceFromMeters(meters);
  const decimals = value < 1 ? 2 : value < 100 ? 1 : 0;
  return units.formatDistanceFromMeters(meters, decimals, separator);
}

export function formatDuration(seconds: number, labels: { hourShort: string; minuteShort: string }): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '—';
  const total = Math.round(seconds / 60);
  const hours = Math.floor(total / 60);
  const rest = total - hours * 60;
  if (hours === 0) return `${rest}${unitSpace}${labels.minuteShort}`;
  if (rest === 0) return `${hours}${unitSpace}${labels.hourShort}`;
  return `${hours}${unitSpace}${labels.hourShort} ${rest}${unitSpace}${labels.minuteShort}`;
}

/** Whole degrees with halves going up (−3.5 → −3, 0.5 → 1), then the unit symbol. */
export function formatTemperature(celsius: number | null, units: JourneyUnits): string | null {
  if (celsius === null || !Number.isFinite(celsius)) return null;
  const rounded = Math.floor(units.convertTemperatureFromCelsius(celsius) + 0.5);
  return `${Object.is(rounded, -0) ? 0 : rounded}${unitSpace}${units.getTemperatureUnitSymbol()}`;
}

export function formatWindSpeed(metersPerSecond: number | null, separator: string, units: JourneyUnits): string | null {
  if (metersPerSecond === null || !Number.isFinite(metersPerSecond) || metersPerSecond < 0) return null;
  return units.formatWindSpeedFromMetersPerSecond(metersPerSecond, 1, separator);
}

export function summarizeWeather(record: Pick<JourneyWeather, 'temperatureCelsius' | 'windSpeedMs' | 'weatherDescription'>, separator: string, fallback: string, units: JourneyUnits): string {
  const parts = [formatTemperature(record.temperatureCelsius, units), formatWindSpeed(record.windSpeedMs, separator, units)].filter((part): part is string => part !== null);
  if (parts.length > 0) return parts.join(' · ');
  return record.weatherDescription ?? fallback;
}

interface SplitMessage {
  description: string;
  location: string | null;
}

const onRouteSuffix = ' á leiðinni';
const wholeRouteSuffix = ' á allri leiðinni';
const nearWord = ' við ';
const andWord = ' og ';

/** The model's "<description> við A og B", "<description> á leiðinni" or "… á allri leiðinni", with the location words translated. */
function splitReasonMessage(message: string, t: Translate): SplitMessage {
  if (message.endsWith(wholeRouteSuffix)) {
    return { description: message.slice(0, -wholeRouteSuffix.length), location: t('journey.assessment.location.wholeRoute') };
  }
  if (message.endsWith(onRouteSuffix)) {
    return { description: message.slice(0, -onRouteSuffix.length), location: t('journey.assessment.location.onRoute') };
  }
  const near = message.lastIndexOf(nearWord);
  if (near >= 0) {
    const names = message.slice(near + nearWord.length).split(andWord).join(` ${t('journey.assessment.location.and')} `);
    return { description: message.slice(0, near), location: `${t('journey.assessment.location.near')} ${names}` };
  }
  return { description: message, location: null };
}

function reword(message: string, label: string | undefined, key: string, t: Translate): string {
  const { description, location } = splitReasonMessage(message, t);
  const trimmed = description.trim();
  const text = label !== undefined && trimmed === label ? t(key) : trimmed;
  return location === null ? text : `${text} ${location}`;
}

const upcomingSuffix = ' gildir síðar og hefur ekki áhrif á núverandi mat';
const missingKinds = new Set(['roadConditions', 'criticalEvents', 'weather', 'officialWarnings']);

/** How a reason's own figures are written: distances in the chosen unit. */
export interface ReasonFormat {
  distance(meters: number): string;
}

/** " — missing for 221 km of 248 km: A – B (41 km), …" or " — missing at A, B and C". */
function missingDetail(missing: MissingData, t: Translate, format: ReasonFormat): string {
  if (missing.stretches.length > 0) {
    const stretches = missing.stretches.map((stretch) => `${stretch.fromName} – ${stretch.toName} (${format.distance(stretch.routeEndMeters - stretch.routeStartMeters)})`);
    const amount = `${format.distance(missing.missingMeters)} ${t('journey.assessment.missing.of')} ${format.distance(missing.totalMeters)}`;
    return ` — ${t('journey.assessment.missing.for')} ${amount}: ${stretches.join(', ')}`;
  }
  if (missing.checkpointNames.length > 0) return ` — ${t('journey.assessment.missing.at')} ${joinNames(missing.checkpointNames, t('journey.assessment.location.and'))}`;
  return '';
}

/** A warning's headline in the dictionary's language: the English one when the issuer gave it. */
export function warningHeadline(warning: { title: string; titleEn?: string | undefined }, t: Translate): string {
  return warning.titleEn && t('journey.warning.headlineLanguage') === 'en' ? warning.titleEn : warning.title;
}

/** A reason in the chosen language; with `format`, a missing-data reason also says where the data is missing. */
/** A warning's title (the English one when shown in English) and then its place; one of unknown time says so in words. */
function officialWarningReason(message: string, english: string | null, unknownTime: boolean, t: Translate): string {
  const { description, location } = splitReasonMessage(message, t);
  const trimmed = description.trim();
  let text: string;
  if (!unknownTime) text = english ?? trimmed;
  else {
    const title = english ?? (trimmed.endsWith(UNKNOWN_TIME_MARK) ? trimmed.slice(0, -UNKNOWN_TIME_MARK.length).trim() : trimmed);
    text = `${title} (${t('journey.warning.temporal.unknown')})`;
  }
  return location === null ? text : `${text} ${location}`;
}

export function formatAssessmentReason(reason: Pick<AssessmentReason, 'code' | 'message' | 'missing' | 'titleEn'>, t: Translate, format?: ReasonFormat): string {
  const { code, message } = reason;
  const english = reason.titleEn && t('journey.warning.headlineLanguage') === 'en' ? reason.titleEn : null;
  if (code === 'no-known-issues') return t('journey.assessment.noKnownIssues');
  if (code === 'weather-strong-wind') return reword(message, 'Hvass vindur', 'journey.assessment.weather.strongWind', t);
  if (code === 'weather-low-visibility') return reword(message, 'Lítið skyggni', 'journey.assessment.weather.lowVisibility', t);
  if (code.startsWith('missing-data-') && missingKinds.has(code.slice('missing-data-'.length))) {
    const text = t(`journey.assessment.missing.${code.slice('missing-data-'.length)}`);
    return format && reason.missing ? text + missingDetail(reason.missing, t, format) : text;
  }
  if (code === 'official-warning-active' || code === 'official-warning-unknown-time') {
    return officialWarningReason(message, english, code === 'official-warning-unknown-time', t);
  }
  if (code === 'upcoming-official-warning') {
    return message.endsWith(upcomingSuffix) ? `${english ?? message.slice(0, -upcomingSuffix.length)} ${t('journey.assessment.upcomingWarningSuffix')}` : message;
  }
  if (code.startsWith('critical-event-')) {
    const type = code.slice('critical-event-'.length);
    return reword(message, criticalEventLabel(type), criticalEventKey(type), t);
  }
  if (code.startsWith('road-condition-')) {
    const level = code.slice('road-condition-'.length);
    return reword(message, level === 'closed' ? modelClosedLabel : roadConditionLabel(level), `journey.roadCondition.${level}`, t);
  }
  return message;
}

export function formatAssessmentTitle(assessment: Pick<JourneyAssessment, 'level' | 'reasons'>, t: Translate): string {
  const first = assessment.reasons[0];
  const detail = first ? formatAssessmentReason(first, t) : t(`journey.assessment.default.${assessment.level}`);
  return `${t(`journey.assessment.level.${assessment.level}`)} — ${detail}`;
}
