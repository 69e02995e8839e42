import { describe, expect, it } from 'vitest';
import type { RoadSectionAttribution } from '../route-matching/attribution/road-section-attribution';
import { checkpointCoverage, roadCoverage, sectionKey, unmatchedToleranceMeters } from './data-coverage';
import type { JourneyCheckpoint } from './journey-types';

const stretch = (start: number, end: number, section: string | null): RoadSectionAttribution => ({
  routeStartMeters: start,
  routeEndMeters: end,
  roadNumber: section === null ? null : '1',
  roadSection: section,
  classification: section === null ? 'unmatched' : 'matched',
  sourceSegmentIds: [],
});
const read = (...sections: string[]) => new Set(sections.map((section) => sectionKey('1', section)));

describe('road coverage', () => {
  it.each([
    ['a 10 km route allows 2 km', 10_000, 2000],
    ['a 40 km route allows 2 km', 40_000, 2000],
    ['a 248 km route allows 5 %', 248_000, 12_400],
  ])('%s', (_name, total, tolerance) => {
    expect(unmatchedToleranceMeters(total)).toBeCloseTo(tolerance, 6);
  });

  it.each<[string, RoadSectionAttribution[], Set<string>, number, boolean, number]>([
    ['every section read', [stretch(0, 6000, 'a'), stretch(6000, 10_000, 'b')], read('a', 'b'), 10_000, true, 0],
    ['2 km unmatched is within the tolerance', [stretch(0, 1000, null), stretch(1000, 9000, 'a'), stretch(9000, 10_000, null)], read('a'), 10_000, true, 2000],
    ['2.1 km unmatched is not', [stretch(0, 1100, null), stretch(1100, 9000, 'a'), stretch(9000, 10_000, null)], read('a'), 10_000, false, 2100],
    ['a 100 m section without a record is never allowed', [stretch(0, 9900, 'a'), stretch(9900, 10_000, 'b')], read('a'), 10_000, false, 100],
    ['an unresolved stretch counts as unmatched', [stretch(0, 5000, 'a'), { ...stretch(5000, 10_000, null), roadNumber: '1', classification: 'unresolved' }], read('a'), 10_000, false, 5000],
    ['a hole between attributions is unread route', [stretch(0, 4000, 'a'), stretch(7000, 10_000, 'b')], read('a', 'b'), 10_000, false, 3000],
    ['no attribution at all', [], read(), 1500, false, 1500],
  ])('%s', (_name, attributions, sections, total, complete, missing) => {
    const coverage = roadCoverage(attributions, sections, total);
    expect([coverage.complete, coverage.missingMeters]).toEqual([complete, missing]);
  });

  it('merges neighbouring gaps of one cause and keeps them in route order', () => {
    const coverage = roadCoverage([stretch(5000, 8000, 'c'), stretch(0, 2000, 'a'), stretch(2000, 5000, 'b'), stretch(8000, 10_000, null)], read('c'), 10_000);
    expect(coverage.gaps).toEqual([
      { routeStartMeters: 0, routeEndMeters: 5000, cause: 'no-record' },
      { routeStartMeters: 8000, routeEndMeters: 10_000, cause: 'unmatched' },
    ]);
  });
});

describe('checkpoint coverage', () => {
  const checkpoints = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => ({ id })) as JourneyCheckpoint[];
  it.each([
    ['all six read', ['a', 'b', 'c', 'd', 'e', 'f'], true, []],
    ['one of six', ['c'], false, ['a', 'b', 'd', 'e', 'f']],
    ['none', [], false, ['a', 'b', 'c', 'd', 'e', 'f']],
  ])('%s', (_name, withReading, complete, missing) => {
    expect(checkpointCoverage(checkpoints, new Set(withReading), 1)).toMatchObject({ complete, missingCheckpointIds: missing });
  });
});
