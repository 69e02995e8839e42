// Which official status row belongs to a station: only an exact, unique match of
// road number and section counts, so a split section shows no status at all.
import type { RoadStatusRecord } from '../road-status/road-status-record';
import type { RoadIdentity } from '../road-status/road-status-provider';

export type StationRoadMatchReason = 'exact-road-and-section' | 'ambiguous-road-and-section-match' | 'no-exact-road-and-section-match' | 'station-road-identity-missing';

export interface StationRoadMatch {
  segment: RoadStatusRecord | null;
  reason: StationRoadMatchReason;
}

export function normalizeRoadIdentifier(text: string | null | undefined): string | null {
  if (typeof text !== 'string') return null;
  const normalised = text.trim().toLocaleUpperCase('is');
  return normalised === '' ? null : normalised;
}

export function matchStationRoadSegment(station: RoadIdentity, records: readonly RoadStatusRecord[]): StationRoadMatch {
  const roadNumber = normalizeRoadIdentifier(station.roadNumber);
  const roadSection = normalizeRoadIdentifier(station.roadSection);
  if (roadNumber === null || roadSection === null) return { segment: null, reason: 'station-road-identity-missing' };
  const matches = records.filter(
    (record) => normalizeRoadIdentifier(record.roadNumber) === roadNumber && normalizeRoadIdentifier(record.roadSection) === roadSection,
  );
  if (matches.length === 1) return { segment: matches[0]!, reason: 'exact-road-and-section' };
  if (matches.length > 1) return { segment: null, reason: 'ambiguous-road-and-section-match' };
  return { segment: null, reason: 'no-exact-road-and-section-match' };
}
