// Live road conditions: the road-status layer asked for exactly the sections a
// route was matched to, through the shared attribution cache.
import { VegagerdinRoadStatusProvider } from '../../roads/road-status-provider';
import type { RoadStatusRecord } from '../../roads/road-status-record';
import { CachedRoadSectionAttributionResolver, type RoadSectionAttributionResolver } from '../../route-matching/attribution-resolver';
import type { RoadSectionAttribution } from '../../route-matching/road-section-attribution';
import { CorrelatingRoadConditionProvider } from '../condition-correlation';
import type { JourneyCriticalEvent, JourneyRoadCondition, RoadConditionRecord, RoadConditionRecordSource } from '../condition-types';
import type { CriticalEventProvider, RoadConditionProvider } from '../journey-providers';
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

export function matchedRoadSections(attributions: readonly RoadSectionAttribution[]): RoadSectionKey[] {
  const seen = new Set<string>();
  const sections: RoadSectionKey[] = [];
  for (const attribution of attributions) {
    if (attribution.classification !== 'matched' || !attribution.roadNumber || !attribution.roadSection) continue;
    const key = `${attribution.roadNumber}:${attribution.roadSection}`;
    if (seen.has(key)) continue;
    seen.add(key);
    sections.push({ roadNumber: attribution.roadNumber, roadSection: attribution.roadSection });
  }
  return sections;
}

/** The station record the road-status layer is asked with; it reads only road and section. */
export function sectionPseudoStation(section: RoadSectionKey) {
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

export function toRoadConditionRecord(record: RoadStatusRecord): RoadConditionRecord {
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

export class AttributedRoadStatusSource implements RoadConditionRecordSource {
  constructor(
    private readonly attributions: readonly RoadSectionAttribution[],
    private readonly statusProvider: RoadStatusLookup = new VegagerdinRoadStatusProvider(),
  ) {}

  async getRoadConditionRecords(_route: JourneyRoute, signal?: AbortSignal): Promise<RoadConditionRecord[]> {
    const sections = matchedRoadSections(this.attributions);
    // Empty lists here would read as "no obstacles" with no road status read at all.
    if (sections.length === 0) throw new Error(NO_MATCHED_SECTION_MESSAGE);
    const answers = await Promise.all(sections.map((section) => this.statusProvider.getForStation(sectionPseudoStation(section), signal ?? null)));
    const records = answers.flat().map(toRoadConditionRecord);
    if (records.length === 0) throw new Error(NO_ROAD_STATUS_RECORD_MESSAGE);
    return records;
  }
}

export class LiveRoadConditionProvider implements RoadConditionProvider, CriticalEventProvider {
  constructor(
    readonly attributionResolver: RoadSectionAttributionResolver = new CachedRoadSectionAttributionResolver(),
    readonly statusProvider: RoadStatusLookup = new VegagerdinRoadStatusProvider(),
  ) {}

  private async correlating(route: JourneyRoute): Promise<CorrelatingRoadConditionProvider> {
    const result = await this.attributionResolver.resolve(route);
    if (result.status === 'failed') throw new Error(ATTRIBUTION_FAILED_MESSAGE);
    return new CorrelatingRoadConditionProvider(new AttributedRoadStatusSource(result.attributions, this.statusProvider), { attributions: result.attributions });
  }

  async getRoadConditions(route: JourneyRoute): Promise<JourneyRoadCondition[]> {
    return (await this.correlating(route)).getRoadConditions(route);
  }

  async getCriticalEvents(route: JourneyRoute): Promise<JourneyCriticalEvent[]> {
    return (await this.correlating(route)).getCriticalEvents(route);
  }
}
