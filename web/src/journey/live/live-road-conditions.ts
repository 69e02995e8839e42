// Live road conditions: the road-status layer asked for exactly the sections a
// route was matched to, through the shared attribution cache.
import { runInSlices } from '../../foundation/event-loop-slices';
import { isCurrentReading } from '../../foundation/readings';
import { VegagerdinRoadStatusProvider } from '../../roads/road-status/road-status-provider';
import type { RoadStatusRecord } from '../../roads/road-status/road-status-record';
import { CachedRoadSectionAttributionResolver } from '../../route-matching/attribution/attribution-cache';
import type { RoadSectionAttributionResolver } from '../../route-matching/attribution/attribution-resolver';
import type { RoadSectionAttribution } from '../../route-matching/attribution/road-section-attribution';
import { CorrelatingRoadConditionProvider } from '../condition-correlation';
import type { JourneyCriticalEvent, JourneyRoadCondition, RoadConditionRecord, RoadConditionRecordSource } from '../condition-types';
import type { CriticalEventProvider, RoadConditionProvider } from '../journey-providers';
import { roadCoverage, sectionKey, type CoveredRecords, type KindCoverage } from '../data-coverage';
import type { JourneyRoute } from '../journey-types';

export const ATTRIBUTION_FAILED_MESSAGE = 'Live road-section attribution resolution failed; road condition/closure data is unavailable.';
export const NO_MATCHED_SECTION_MESSAGE = 'Live road-section attribution matched no road section; road condition/closure data is unavailable.';
export const NO_ROAD_STATUS_RECORD_MESSAGE = "Live road status returned no record for the route's road sections; road condition/closure data is unavailable.";

export interface RoadStatusLookup {
  getForStation(station: { roadNumber: string | null; roadSection: string | null }, signal?: AbortSignal | null): Promise<RoadStatusRecord[]>;
}

export interface RoadSectionKey {
  roadNumber: string;
  roadSection: string;
}

function matchedRoadSections(attributions: readonly RoadSectionAttribution[]): RoadSectionKey[] {
  const seen = new Set<string>();
  const sections: RoadSectionKey[] = [];
  for (const attribution of attributions) {
    if (attribution.classification !== 'matched' || !attribution.roadNumber || !attribution.roadSection) continue;
    const key = sectionKey(attribution.roadNumber, attribution.roadSection);
    if (seen.has(key)) continue;
    seen.add(key);
    sections.push({ roadNumber: attribution.roadNumber, roadSection: attribution.roadSection });
  }
  return sections;
}

/** The station record the road-status layer is asked with; it reads only road and section. */
function sectionPseudoStation(section: RoadSectionKey) {
  return {
    id: `journey-live-${section.roadNumber}-${section.roadSection}`,
    name: `${section.roadNumber}/${section.roadSection}`,
    latitude: 0,
    longitude: 0,
    roadNumber: section.roadNumber,
    roadSection: section.roadSection,
    elevationM: null,
    imoStationId: null,
    active: true,
  };
}

function toRoadConditionRecord(record: RoadStatusRecord): RoadConditionRecord {
  return {
    sourceId: record.segmentId,
    roadNumber: record.roadNumber,
    roadSection: record.roadSection,
    surfaceCode: record.surfaceCode,
    conditionText: record.conditionText,
    additionalConditionCode: record.additionalConditionCode,
    recordedAt: record.recordedAt,
    observedAt: record.exportedAt,
    location: null,
  };
}

/** Starts one section's lookup a step; answers the pending lookups in section order. */
function* startLookups(sections: readonly RoadSectionKey[], lookup: RoadStatusLookup, signal: AbortSignal | null): Generator<void, Promise<RoadStatusRecord[]>[]> {
  const pending: Promise<RoadStatusRecord[]>[] = [];
  for (const section of sections) {
    signal?.throwIfAborted();
    const answer = lookup.getForStation(sectionPseudoStation(section), signal);
    // A lookup that fails while later ones are still being started is read by Promise.all; this keeps it from counting as unhandled meanwhile.
    answer.catch(() => undefined);
    pending.push(answer);
    yield;
  }
  return pending;
}

export class AttributedRoadStatusSource implements RoadConditionRecordSource {
  constructor(
    private readonly attributions: readonly RoadSectionAttribution[],
    private readonly statusProvider: RoadStatusLookup = new VegagerdinRoadStatusProvider(),
  ) {}

  /**
   * Every matched section's records, in section order; nothing read is no error here.
   * A long route has some eighty sections: their requests are started over slices, so
   * starting them is no long task, and all are in flight before any answer is awaited.
   */
  async readSections(signal?: AbortSignal | null): Promise<RoadConditionRecord[]> {
    const sections = matchedRoadSections(this.attributions);
    const answers = await Promise.all(await runInSlices(startLookups(sections, this.statusProvider, signal ?? null)));
    return answers.flat().map(toRoadConditionRecord);
  }

  async getRoadConditionRecords(_route: JourneyRoute, signal?: AbortSignal): Promise<RoadConditionRecord[]> {
    // Empty lists here would read as "no obstacles" with no road status read at all.
    if (matchedRoadSections(this.attributions).length === 0) throw new Error(NO_MATCHED_SECTION_MESSAGE);
    const records = await this.readSections(signal);
    if (records.length === 0) throw new Error(NO_ROAD_STATUS_RECORD_MESSAGE);
    return records;
  }
}

/**
 * The sections that answered at least one current record of their own. A row older
 * than a road status's age (or without a time) is no road status now: its stretch
 * counts as missing.
 */
function sectionsWithCurrentRecord(records: readonly RoadConditionRecord[], now: Date): Set<string> {
  const keys = new Set<string>();
  for (const record of records) {
    if (record.roadNumber && record.roadSection && isCurrentReading(record.recordedAt, now, 'roadStatus')) keys.add(sectionKey(record.roadNumber, record.roadSection));
  }
  return keys;
}

export class LiveRoadConditionProvider implements RoadConditionProvider, CriticalEventProvider {
  constructor(
    readonly attributionResolver: RoadSectionAttributionResolver = new CachedRoadSectionAttributionResolver(),
    readonly statusProvider: RoadStatusLookup = new VegagerdinRoadStatusProvider(),
    private readonly now: () => Date = () => new Date(),
  ) {}

  /**
   * The route's records placed on it, with the route they cover. The shared
   * attribution run gets no signal: an abort would leave a failed run in the cache
   * for the same places. The road-status requests do.
   */
  private async read(route: JourneyRoute, signal?: AbortSignal): Promise<{ provider: CorrelatingRoadConditionProvider; coverage: KindCoverage }> {
    const result = await this.attributionResolver.resolve(route);
    if (result.status === 'failed') throw new Error(ATTRIBUTION_FAILED_MESSAGE);
    signal?.throwIfAborted();
    const records = await new AttributedRoadStatusSource(result.attributions, this.statusProvider).readSections(signal);
    const now = this.now();
    const coverage = roadCoverage(result.attributions, sectionsWithCurrentRecord(records, now), route.totalDistanceMeters);
    const provider = new CorrelatingRoadConditionProvider({ getRoadConditionRecords: () => Promise.resolve(records) }, { attributions: result.attributions, now: () => now });
    return { provider, coverage };
  }

  async getRoadConditions(route: JourneyRoute, signal?: AbortSignal): Promise<CoveredRecords<JourneyRoadCondition>> {
    const { provider, coverage } = await this.read(route, signal);
    return { records: await provider.getRoadConditions(route), coverage };
  }

  async getCriticalEvents(route: JourneyRoute, signal?: AbortSignal): Promise<CoveredRecords<JourneyCriticalEvent>> {
    const { provider, coverage } = await this.read(route, signal);
    return { records: await provider.getCriticalEvents(route), coverage };
  }
}
