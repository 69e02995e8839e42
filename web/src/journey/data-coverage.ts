// How much of a route one kind of data was read for. A kind counts as read only
// when it covers the route: the stretches matched to road sections with a
// record, and every checkpoint that should have weather. What was not read is
// kept as gaps, so the verdict can say where it is missing.
import { foldKey } from '../foundation/readings';
import type { RoadSectionAttribution } from '../route-matching/attribution/road-section-attribution';
import type { JourneyCheckpoint } from './journey-types';

/**
 * Unmatched route allowed before road data counts as missing: the larger of 2 km and
 * 5 % of the route. Town streets at either end are not road sections, and the
 * road administration keeps no status for them; a matched section without a record
 * is never allowed.
 */
const UNMATCHED_TOLERANCE_METERS = 2000;
const UNMATCHED_TOLERANCE_RATIO = 0.05;

export function unmatchedToleranceMeters(totalMeters: number): number {
  return Math.max(UNMATCHED_TOLERANCE_METERS, UNMATCHED_TOLERANCE_RATIO * (Number.isFinite(totalMeters) ? totalMeters : 0));
}

/** Why a stretch has no reading: its section answered no record, or no section was matched there. */
export type GapCause = 'no-record' | 'unmatched';

export interface CoverageGap {
  routeStartMeters: number;
  routeEndMeters: number;
  cause: GapCause;
}

export interface KindCoverage {
  /** True when the kind covers the route; false makes the kind "partial". */
  complete: boolean;
  totalMeters: number;
  /** Route without a reading, in metres (0 for checkpoint kinds). */
  missingMeters: number;
  /** The unread stretches in route order, neighbours merged. */
  gaps: CoverageGap[];
  /** Checkpoints that should have a reading and have none, in route order. */
  missingCheckpointIds: string[];
}

/** A provider's answer with what it covers; a plain list is taken as covering the route. */
export interface CoveredRecords<T> {
  records: T[];
  coverage: KindCoverage;
}

export type KindAnswer<T> = T[] | CoveredRecords<T>;

export function isCoveredRecords<T>(answer: KindAnswer<T>): answer is CoveredRecords<T> {
  return !Array.isArray(answer);
}

/** One road section, whatever case and spacing the matcher and the status layer write it in ("f2", " F2"). */
export const sectionKey = (roadNumber: string, roadSection: string): string => `${foldKey(roadNumber) ?? ''}:${foldKey(roadSection) ?? ''}`;

function pushGap(gaps: CoverageGap[], start: number, end: number, cause: GapCause): void {
  if (!(end > start)) return;
  const last = gaps[gaps.length - 1];
  if (last && last.cause === cause && Math.abs(last.routeEndMeters - start) < 1e-6) last.routeEndMeters = end;
  else gaps.push({ routeStartMeters: start, routeEndMeters: end, cause });
}

/**
 * Road coverage of a route from its attributions and the sections whose road status
 * answered a record. Unresolved stretches count as unmatched: no record is known to
 * be theirs.
 */
export function roadCoverage(attributions: readonly RoadSectionAttribution[], sectionsWithRecord: ReadonlySet<string>, totalMeters: number): KindCoverage {
  const gaps: CoverageGap[] = [];
  let covered = 0;
  const ordered = [...attributions].sort((a, b) => a.routeStartMeters - b.routeStartMeters);
  let reached = 0;
  for (const attribution of ordered) {
    const start = Math.max(0, Math.min(totalMeters, attribution.routeStartMeters));
    const end = Math.max(start, Math.min(totalMeters, attribution.routeEndMeters));
    // The attributions follow each other without gaps; a hole would be route nobody read.
    pushGap(gaps, reached, start, 'unmatched');
    reached = Math.max(reached, end);
    const { roadNumber, roadSection } = attribution;
    if (attribution.classification === 'matched' && roadNumber && roadSection) {
      if (sectionsWithRecord.has(sectionKey(roadNumber, roadSection))) covered += end - start;
      else pushGap(gaps, start, end, 'no-record');
    } else {
      pushGap(gaps, start, end, 'unmatched');
    }
  }
  pushGap(gaps, reached, totalMeters, 'unmatched');
  const length = (cause: GapCause): number => gaps.filter((gap) => gap.cause === cause).reduce((sum, gap) => sum + gap.routeEndMeters - gap.routeStartMeters, 0);
  const unmatched = length('unmatched');
  const complete = length('no-record') === 0 && unmatched <= unmatchedToleranceMeters(totalMeters) && covered > 0;
  return { complete, totalMeters, missingMeters: Math.max(0, totalMeters - covered), gaps, missingCheckpointIds: [] };
}

/** Coverage of a kind read at checkpoints: every checkpoint should have a reading. */
export function checkpointCoverage(checkpoints: readonly JourneyCheckpoint[], withReading: ReadonlySet<string>, totalMeters: number): KindCoverage {
  const missingCheckpointIds = checkpoints.filter((checkpoint) => !withReading.has(checkpoint.id)).map((checkpoint) => checkpoint.id);
  return { complete: missingCheckpointIds.length === 0, totalMeters, missingMeters: 0, gaps: [], missingCheckpointIds };
}
