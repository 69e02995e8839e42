// The timeline of a journey result: checkpoints and the stretches between them,
// each checkpoint with four small slots filled by the first record at that very
// point, each red or yellow stretch with its segment's verdict.
import { defineAttribute, textFormat } from '../foundation/attribute-key';
import { formatDateClock } from '../foundation/clock-format';
import { translationAttributes } from '../foundation/language-service';
import type { JourneyCriticalEvent, JourneyOfficialWarning, JourneyRoadCondition, JourneyWeather, TemporalStatus } from './condition-types';
import { severityBandIsRed, type JourneySegment } from './journey-assessment';
import { criticalEventKey, criticalEventLabel, formatAssessmentTitle, formatDistance, levelMarks, modelClosedLabel, roadConditionLabel, summarizeWeather, warningHeadline, type JourneyUnits, type Translate } from './journey-format';
import type { JourneyCheckpoint } from './journey-types';

export interface CheckpointRecords {
  roadConditions: JourneyRoadCondition[];
  criticalEvents: JourneyCriticalEvent[];
  weather: JourneyWeather[];
  officialWarnings: JourneyOfficialWarning[];
}

/** The timeline's attributes: each checkpoint node and its four slots, and each stretch between two. */
export const journeyTimelineAttributes = {
  checkpoint: defineAttribute('data-journey-checkpoint', textFormat),
  checkpointDistanceFromPrevious: defineAttribute('data-journey-checkpoint-distance-from-previous', textFormat),
  checkpointDistanceFromStart: defineAttribute('data-journey-checkpoint-distance-from-start', textFormat),
  checkpointFuture: defineAttribute('data-journey-checkpoint-future', textFormat),
  checkpointName: defineAttribute('data-journey-checkpoint-name', textFormat),
  checkpointOrder: defineAttribute('data-journey-checkpoint-order', textFormat),
  checkpointType: defineAttribute('data-journey-checkpoint-type', textFormat),
  criticalEventConfidence: defineAttribute('data-journey-critical-event-confidence', textFormat),
  criticalEventImpact: defineAttribute('data-journey-critical-event-impact', textFormat),
  criticalEventType: defineAttribute('data-journey-critical-event-type', textFormat),
  futureSlot: defineAttribute('data-journey-future-slot', textFormat),
  roadConditionConfidence: defineAttribute('data-journey-road-condition-confidence', textFormat),
  roadConditionFreshness: defineAttribute('data-journey-road-condition-freshness', textFormat),
  roadConditionLevel: defineAttribute('data-journey-road-condition-level', textFormat),
  segmentAssessment: defineAttribute('data-journey-segment-assessment', textFormat),
  segmentAssessmentLevel: defineAttribute('data-journey-segment-assessment-level', textFormat),
  timelineSegment: defineAttribute('data-journey-timeline-segment', textFormat),
  timelineSegmentFrom: defineAttribute('data-journey-timeline-segment-from', textFormat),
  timelineSegmentTo: defineAttribute('data-journey-timeline-segment-to', textFormat),
  warningConfidence: defineAttribute('data-journey-warning-confidence', textFormat),
  warningFreshness: defineAttribute('data-journey-warning-freshness', textFormat),
  warningLevel: defineAttribute('data-journey-warning-level', textFormat),
  warningSeverity: defineAttribute('data-journey-warning-severity', textFormat),
  warningTemporalStatus: defineAttribute('data-journey-warning-temporal-status', textFormat),
  weatherConfidence: defineAttribute('data-journey-weather-confidence', textFormat),
  weatherFreshness: defineAttribute('data-journey-weather-freshness', textFormat),
  weatherTimeBasis: defineAttribute('data-journey-weather-time-basis', textFormat),
} as const;
const timelineKeys = journeyTimelineAttributes;

const warningOrder: Readonly<Record<TemporalStatus, number>> = { active: 0, upcoming: 1, unknown: 2, expired: 3 };

/** Records at the checkpoint's position; an interval ending exactly there counts. */
export function checkpointRecordsAt(
  checkpoint: JourneyCheckpoint,
  roadConditions: readonly JourneyRoadCondition[],
  criticalEvents: readonly JourneyCriticalEvent[],
  weather: readonly JourneyWeather[] = [],
  officialWarnings: readonly JourneyOfficialWarning[] = [],
): CheckpointRecords {
  const at = checkpoint.routePositionMeters;
  const contains = (start: number | null, end: number | null): boolean => start !== null && end !== null && start <= at && at <= end;
  return {
    roadConditions: roadConditions.filter((record) => contains(record.routeStartMeters, record.routeEndMeters)),
    criticalEvents: criticalEvents.filter((record) => contains(record.routeStartMeters, record.routeEndMeters)),
    weather: weather.filter((record) => record.checkpointId === checkpoint.id),
    // A stable sort: equal statuses keep their list order.
    officialWarnings: officialWarnings
      .filter((record) => contains(record.routeStartMeters, record.routeEndMeters))
      .sort((a, b) => (warningOrder[a.temporalStatus] ?? 2) - (warningOrder[b.temporalStatus] ?? 2)),
  };
}

export interface TimelineContext {
  doc: Document;
  t: Translate;
  separator: string;
  units: JourneyUnits;
}

function element<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, className: string, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  node.className = className;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function translatedSpan(context: TimelineContext, key: string): HTMLSpanElement {
  const span = context.doc.createElement('span');
  translationAttributes.text.write(span, key);
  span.textContent = context.t(key);
  return span;
}

/** "<prefix>: <value>" with the value as plain text (a record's own words stay as they are). */
export function setTranslatedPrefix(context: TimelineContext, target: HTMLElement, key: string, value: string): void {
  translationAttributes.text.write(target, null);
  target.replaceChildren(translatedSpan(context, key), context.doc.createTextNode(`: ${value}`));
}

/** "<prefix>: <value>" with both parts translated and following later language changes. */
export function setTranslatedPrefixWithTranslatedValue(context: TimelineContext, target: HTMLElement, key: string, valueKey: string): void {
  translationAttributes.text.write(target, null);
  target.replaceChildren(translatedSpan(context, key), context.doc.createTextNode(': '), translatedSpan(context, valueKey));
}

/** The record's own description where it says more than the fixed label, else the label, translated. */
function setDescriptionOrLabel(context: TimelineContext, slot: HTMLElement, prefix: string, description: string | null, label: string | undefined, labelKey: string): void {
  const own = description?.trim();
  if (own !== undefined && own !== label) setTranslatedPrefix(context, slot, prefix, own);
  else setTranslatedPrefixWithTranslatedValue(context, slot, prefix, labelKey);
}

function emptySlot(context: TimelineContext, kind: string, prefixKey: string): HTMLSpanElement {
  const slot = element(context.doc, 'span', 'journey-timeline-node__future-slot', { [timelineKeys.futureSlot.name]: kind, [translationAttributes.text.name]: prefixKey });
  slot.textContent = context.t(prefixKey);
  return slot;
}

function filledSlot(context: TimelineContext, kind: string, prefixKey: string, modifier: string | null, attributes: Record<string, string>): HTMLSpanElement {
  const slot = emptySlot(context, kind, prefixKey);
  slot.classList.add('journey-timeline-node__future-slot--filled');
  if (modifier) slot.classList.add(`journey-timeline-node__future-slot--${modifier}`);
  for (const [name, value] of Object.entries(attributes)) slot.setAttribute(name, value);
  return slot;
}

/**
 * A road row past its age stays on show, but as what it is: old, with its own time,
 * and without the level's colour (it feeds no verdict).
 */
function markStale(context: TimelineContext, slot: HTMLSpanElement, record: { freshness: string; recordedAt: Date | null }): void {
  if (record.freshness !== 'stale') return;
  slot.classList.add('journey-timeline-node__future-slot--stale');
  slot.append(context.doc.createTextNode(' · '), translatedSpan(context, 'journey.roadCondition.stale'));
  if (record.recordedAt) slot.append(context.doc.createTextNode(` ${formatDateClock(record.recordedAt, context.t('journey.warning.headlineLanguage'))}`));
}

export function buildRoadConditionSlot(context: TimelineContext, records: readonly JourneyRoadCondition[]): HTMLSpanElement {
  const prefix = 'journey.result.roadConditions';
  const record = records[0];
  if (!record) return emptySlot(context, 'road-condition', prefix);
  const slot = filledSlot(context, 'road-condition', prefix, null, {
    [timelineKeys.roadConditionLevel.name]: record.level,
    [timelineKeys.roadConditionConfidence.name]: record.confidence,
    [timelineKeys.roadConditionFreshness.name]: record.freshness,
  });
  const label = record.level === 'closed' ? modelClosedLabel : roadConditionLabel(record.level);
  setDescriptionOrLabel(context, slot, prefix, record.description, label, `journey.roadCondition.${record.level}`);
  markStale(context, slot, record);
  return slot;
}

export function buildCriticalEventSlot(context: TimelineContext, records: readonly JourneyCriticalEvent[]): HTMLSpanElement {
  const prefix = 'journey.result.closures';
  const record = records[0];
  if (!record) return emptySlot(context, 'closures', prefix);
  const slot = filledSlot(context, 'closures', prefix, 'critical', {
    [timelineKeys.criticalEventType.name]: record.type,
    [timelineKeys.criticalEventImpact.name]: record.impact,
    [timelineKeys.criticalEventConfidence.name]: record.confidence,
  });
  setDescriptionOrLabel(context, slot, prefix, record.description, criticalEventLabel(record.type), criticalEventKey(record.type));
  markStale(context, slot, record);
  return slot;
}

export function buildWeatherSlot(context: TimelineContext, records: readonly JourneyWeather[]): HTMLSpanElement {
  const prefix = 'journey.result.weather';
  const record = records[0];
  if (!record) return emptySlot(context, 'weather', prefix);
  const slot = filledSlot(context, 'weather', prefix, 'weather', {
    [timelineKeys.weatherTimeBasis.name]: record.timeBasis,
    [timelineKeys.weatherConfidence.name]: record.confidence,
    [timelineKeys.weatherFreshness.name]: record.freshness,
  });
  setTranslatedPrefix(context, slot, prefix, summarizeWeather(record, context.separator, context.t('journey.weather.incomplete'), context.units));
  return slot;
}

export function buildOfficialWarningSlot(context: TimelineContext, records: readonly JourneyOfficialWarning[]): HTMLSpanElement {
  const prefix = 'journey.result.warnings';
  const record = records[0];
  if (!record) return emptySlot(context, 'warnings', prefix);
  const slot = filledSlot(context, 'warnings', prefix, 'warning', {
    [timelineKeys.warningSeverity.name]: record.officialSeverity,
    // The tint follows the level the warning gives the verdict, not the issuer's word.
    [timelineKeys.warningLevel.name]: severityBandIsRed(record) ? 'red' : 'yellow',
    [timelineKeys.warningTemporalStatus.name]: record.temporalStatus,
    [timelineKeys.warningConfidence.name]: record.confidence,
    [timelineKeys.warningFreshness.name]: record.freshness,
  });
  setTranslatedPrefix(context, slot, prefix, `${warningHeadline(record, context.t)} (${context.t(`journey.warning.temporal.${record.temporalStatus}`)})`);
  return slot;
}

export function buildFutureInfoSlots(context: TimelineContext, records: CheckpointRecords): HTMLDivElement {
  const future = element(context.doc, 'div', 'journey-timeline-node__future', { [timelineKeys.checkpointFuture.name]: 'true' });
  future.append(
    buildRoadConditionSlot(context, records.roadConditions),
    buildCriticalEventSlot(context, records.criticalEvents),
    buildWeatherSlot(context, records.weather),
    buildOfficialWarningSlot(context, records.officialWarnings),
  );
  return future;
}

export function buildTimelineNode(context: TimelineContext, checkpoint: JourneyCheckpoint, index: number, records: CheckpointRecords): HTMLLIElement {
  const { doc } = context;
  const node = element(doc, 'li', 'journey-timeline-node', {
    [timelineKeys.checkpoint.name]: checkpoint.id,
    [timelineKeys.checkpointType.name]: checkpoint.type,
    [timelineKeys.checkpointOrder.name]: String(index),
  });
  const marker = element(doc, 'span', 'journey-timeline-node__marker', { 'aria-hidden': 'true' });
  marker.append(element(doc, 'span', 'journey-timeline-node__dot'));
  const body = element(doc, 'div', 'journey-timeline-node__body');
  const name = element(doc, 'p', 'journey-timeline-node__name', { [timelineKeys.checkpointName.name]: 'true' });
  name.textContent = checkpoint.name;
  const meta = element(doc, 'p', 'journey-timeline-node__meta', { [timelineKeys.checkpointDistanceFromStart.name]: 'true' });
  meta.append(doc.createTextNode(`${formatDistance(checkpoint.distanceFromStartMeters, context.separator, context.units)} `), translatedSpan(context, 'journey.result.fromStart'));
  body.append(name, meta, buildFutureInfoSlots(context, records));
  node.append(marker, body);
  return node;
}

export function buildLocalAssessmentBadge(context: TimelineContext, previous: JourneyCheckpoint, checkpoint: JourneyCheckpoint, segments: readonly JourneySegment[]): HTMLSpanElement {
  const badge = element(context.doc, 'span', 'journey-timeline-segment__assessment', { [timelineKeys.segmentAssessment.name]: 'true' });
  const segment = segments.find((candidate) => candidate.routeStartMeters <= previous.routePositionMeters && candidate.routeEndMeters >= checkpoint.routePositionMeters);
  if (!segment) return badge;
  const level = segment.assessment.level;
  timelineKeys.segmentAssessmentLevel.write(badge, level);
  if (level === 'red' || level === 'yellow') {
    badge.classList.add('journey-timeline-segment__assessment--filled');
    badge.textContent = `${levelMarks[level]} ${formatAssessmentTitle(segment.assessment, context.t)}`;
  }
  return badge;
}

export function buildTimelineSegment(context: TimelineContext, previous: JourneyCheckpoint, checkpoint: JourneyCheckpoint, segments: readonly JourneySegment[]): HTMLLIElement {
  const { doc } = context;
  const row = element(doc, 'li', 'journey-timeline-segment', {
    [timelineKeys.timelineSegment.name]: 'true',
    [timelineKeys.timelineSegmentFrom.name]: previous.id,
    [timelineKeys.timelineSegmentTo.name]: checkpoint.id,
  });
  const body = element(doc, 'div', 'journey-timeline-segment__body');
  const distance = element(doc, 'span', 'journey-timeline-segment__distance', { [timelineKeys.checkpointDistanceFromPrevious.name]: 'true' });
  distance.textContent = formatDistance(checkpoint.distanceFromPreviousMeters, context.separator, context.units);
  body.append(distance, buildLocalAssessmentBadge(context, previous, checkpoint, segments));
  row.append(element(doc, 'span', 'journey-timeline-segment__marker', { 'aria-hidden': 'true' }), body);
  return row;
}

export interface TimelineData extends CheckpointRecords {
  checkpoints: JourneyCheckpoint[];
  segments: JourneySegment[];
}

export function renderTimeline(context: TimelineContext, list: HTMLElement, data: TimelineData): void {
  const rows: HTMLLIElement[] = [];
  data.checkpoints.forEach((checkpoint, index) => {
    const previous = data.checkpoints[index - 1];
    // A checkpoint clamped onto its neighbour leaves a stretch of 0 m: nothing to show.
    if (previous && Math.round(checkpoint.distanceFromPreviousMeters) > 0) rows.push(buildTimelineSegment(context, previous, checkpoint, data.segments));
    rows.push(buildTimelineNode(context, checkpoint, index, checkpointRecordsAt(checkpoint, data.roadConditions, data.criticalEvents, data.weather, data.officialWarnings)));
  });
  list.replaceChildren(...rows);
}
