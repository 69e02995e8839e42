import { describe, expect, it } from 'vitest';
import { normalizeBoundaries, RoutePartitionNormalizer, validateRoutePartition, type PartitionInterval, type RoutePartition } from './partition-normalizer';
import type { ResolvedSequenceNode, SequenceResolverResult } from '../sequence/sequence-types';

type NodeRow = [sourceId: string, start: number, end: number, road?: string | null, section?: string | null, score?: number];

function resolved(rows: NodeRow[] | null, status: SequenceResolverResult['status'] = 'complete'): SequenceResolverResult {
  const nodes: ResolvedSequenceNode[] = (rows ?? []).map(([sourceId, start, end, road = '1', section = '05', score = 0.9]) => ({
    nodeId: `${sourceId}::${start.toFixed(3)}::${end.toFixed(3)}`,
    sourceId,
    roadNumber: road,
    roadSection: section,
    routeStartMeters: start,
    routeEndMeters: end,
    localScore: score,
  }));
  return {
    status,
    bestSequence: rows ? ({ nodes } as SequenceResolverResult['bestSequence']) : null,
    resolvedRoadSections: [],
    alternatives: [],
    scoreEvidence: { bestScore: null, secondBestScore: null, scoreMargin: null },
    diagnostics: {} as SequenceResolverResult['diagnostics'],
  };
}

const normalize = (rows: NodeRow[] | null, distance = 10000, status: SequenceResolverResult['status'] = 'complete', tolerance = 50) =>
  new RoutePartitionNormalizer({ boundaryToleranceMeters: tolerance }).normalize({ routeDistanceMeters: distance, sequenceResolverResult: resolved(rows, status) });
const shape = (partition: RoutePartition) => partition.intervals.map((i) => [i.classification, i.routeStartMeters, i.routeEndMeters, i.roadSection]);

describe('boundary snapping', () => {
  it.each([
    ['100, 140, 180 against the last breakpoint', [0, 100, 140, 180, 1000], [0, 100, 180, 1000], 1],
    ['the route end winning its snap', [0, 4000, 9970, 10000], [0, 4000, 10000], 1],
    ['a route no longer than the tolerance', [0, 40], [40], 1],
    ['but never a short node\'s end onto its start', [0, 1788, 1814, 10000], [0, 1788, 1814, 10000], 0, [[1788, 1814]]],
  ] as Array<[string, number[], number[], number, Array<[number, number]>?]>)('snaps %s', (_name, values, breakpoints, count, spans) => {
    const distance = values[values.length - 1] as number;
    const result = normalizeBoundaries(values, 50, distance, spans);
    expect(result.breakpoints).toEqual(breakpoints);
    expect(result.boundaryNormalizationCount).toBe(count);
  });

  it('maps values to their canonical breakpoint, remapping to the route end', () => {
    const { canonical } = normalizeBoundaries([0, 140, 9960, 9990, 10000], 50, 10000);
    expect([...canonical]).toEqual([[0, 0], [140, 140], [9960, 10000], [9990, 10000], [10000, 10000]]);
  });
});

describe('partition normaliser', () => {
  it('closes a 30 m hole between two sections', () => {
    const partition = normalize([['a', 0, 4980, '1', '05'], ['b', 5010, 10000, '1', '06']]);
    expect(shape(partition)).toEqual([
      ['matched-domain', 0, 4980, '05'],
      ['matched-domain', 4980, 10000, '06'],
    ]);
    expect(partition.diagnostics.boundaryNormalizationCount).toBe(1);
    expect(partition).toMatchObject({ status: 'complete', matchedDistanceMeters: 10000, domainCoverageRatio: 1, unmatchedRatio: 0 });
  });

  it.each([
    ['stretches a last node ending at 9,970 to the route end', [['a', 0, 9970]] as NodeRow[], [['matched-domain', 0, 10000, '05']]],
    ['leaves 60 m short of the end unmatched', [['a', 0, 9940]] as NodeRow[], [['matched-domain', 0, 9940, '05'], ['unmatched', 9940, 10000, null]]],
    ['clamps a start at −40', [['a', -40, 10000]] as NodeRow[], [['matched-domain', 0, 10000, '05']]],
    [
      'marks an overlap of two sections unresolved',
      [['a', 0, 3500, '1', '05'], ['b', 3000, 10000, '1', '06']] as NodeRow[],
      [['matched-domain', 0, 3000, '05'], ['unresolved-domain', 3000, 3500, null], ['matched-domain', 3500, 10000, '06']],
    ],
    ['joins neighbours of one section from different nodes', [['a', 0, 6000], ['b', 6000, 10000]] as NodeRow[], [['matched-domain', 0, 10000, '05']]],
    ['reads a node without identity as unresolved', [['a', 0, 10000, null, null]] as NodeRow[], [['unresolved-domain', 0, 10000, null]]],
    [
      'keeps a 26 m roundabout between two sections, each short overlap going to the better-scored node',
      [['a', 0, 1788, '1', '05', 1], ['ring', 1775, 1825, '9701', '01', 0.77], ['b', 1814, 10000, '1', '06', 1]] as NodeRow[],
      [['matched-domain', 0, 1788, '05'], ['matched-domain', 1788, 1814, '01'], ['matched-domain', 1814, 10000, '06']],
    ],
    [
      'still snaps away a node of a few metres',
      [['a', 0, 6000, '1', '05'], ['sliver', 6000, 6004, '1', '06'], ['b', 6004, 10000, '1', '07']] as NodeRow[],
      [['matched-domain', 0, 6000, '05'], ['matched-domain', 6000, 10000, '07']],
    ],
  ])('%s', (_name, rows, expected) => {
    expect(shape(normalize(rows))).toEqual(expected);
  });

  it('reports the conflict and keeps both source ids of a joined interval', () => {
    const conflict = normalize([['a', 0, 3500, '1', '05'], ['b', 3000, 10000, '1', '06']]);
    expect(conflict.diagnostics.issues).toEqual([
      {
        code: 'conflicting-domain-identity',
        severity: 'warning',
        message: 'Multiple distinct non-null domain identities cover the same atomic route interval; classified unresolved-domain.',
        routeStartMeters: 3000,
        routeEndMeters: 3500,
      },
    ]);
    expect(normalize([['a', 0, 6000], ['b', 6000, 10000]]).intervals[0]?.sourceSegmentIds).toEqual(['a', 'b']);
  });

  it.each([
    ['a start at −60', [['a', -60, 10000]] as NodeRow[], 10000, 'complete', 'invalid-node-window'],
    ['a route of 40 m', [['a', 0, 40]] as NodeRow[], 40, 'complete', 'empty-partition'],
    ['a failed resolver', [['a', 0, 10]] as NodeRow[], 10000, 'failed', 'upstream-sequence-resolver-failed'],
    ['a partial resolver without a chain', null, 10000, 'partial', 'no-usable-sequence'],
    ['an unknown status', null, 10000, 'done', 'invalid-upstream-status'],
  ])('fails %s', (_name, rows, distance, status, code) => {
    const partition = normalize(rows, distance, status as SequenceResolverResult['status']);
    expect(partition).toMatchObject({ status: 'failed', intervals: [], matchedDistanceMeters: 0, unmatchedRatio: 0 });
    expect(partition.diagnostics.issues.map((issue) => issue.code)).toEqual([code]);
  });

  it('gives a partial resolver result a partial partition, and a complete one without a chain one unmatched interval', () => {
    expect(normalize([['a', 0, 10000]], 10000, 'partial').status).toBe('partial');
    const empty = normalize(null);
    expect(shape(empty)).toEqual([['unmatched', 0, 10000, null]]);
    expect(empty).toMatchObject({ status: 'complete', unmatchedDistanceMeters: 10000, unmatchedRatio: 1, geometryCoverageRatio: 0 });
    expect(empty.diagnostics.issues.map((issue) => issue.code)).toEqual(['no-sequence']);
  });
});

describe('partition validation', () => {
  const interval = (start: number, end: number, classification: PartitionInterval['classification'] = 'unmatched'): PartitionInterval => ({
    classification,
    routeStartMeters: start,
    routeEndMeters: end,
    lengthMeters: end - start,
    roadNumber: null,
    roadSection: null,
    sourceSegmentIds: [],
  });
  const partition = (intervals: PartitionInterval[], change: Partial<RoutePartition> = {}) => ({
    routeDistanceMeters: 100,
    intervals,
    matchedDistanceMeters: 0,
    unresolvedDomainDistanceMeters: 0,
    unmatchedDistanceMeters: 100,
    geometryMatchedDistanceMeters: 0,
    domainCoverageRatio: 0,
    geometryCoverageRatio: 0,
    unresolvedDomainRatio: 0,
    unmatchedRatio: 1,
    ...change,
  });

  it.each([
    ['no intervals', partition([]), [{ code: 'empty-partition', message: 'A valid route partition must contain at least one interval.' }]],
    [
      'a hole, a NaN bound and a ratio out of range',
      partition([interval(0, 40), interval(Number.NaN, 50), interval(45, 100)], { unmatchedRatio: 1.2 }),
      [
        { code: 'non-finite-boundary', message: 'Interval boundaries must be finite.', routeStartMeters: Number.NaN, routeEndMeters: 50 },
        {
          code: 'partition-overlap-or-hole',
          message: "Interval starting at 45 does not exactly abut the previous interval's end (40) — partition must have no overlaps or holes.",
          routeStartMeters: 45,
          routeEndMeters: 100,
        },
        { code: 'distance-conservation-failed', message: 'Sum of interval lengths (NaN) must equal routeDistanceMeters (100) within tolerance.' },
        { code: 'ratio-out-of-range', message: 'unmatchedRatio must be finite and within [0, 1], got 1.2.' },
        { code: 'ratio-conservation-failed', message: 'domainCoverageRatio + unresolvedDomainRatio + unmatchedRatio must be ~= 1.' },
      ],
    ],
    [
      'ends short with the wrong totals',
      partition([interval(0, 90)], { unmatchedDistanceMeters: 90, geometryMatchedDistanceMeters: 5, geometryCoverageRatio: 0.05 }),
      [
        { code: 'does-not-end-at-route-distance', message: 'Partition must end exactly at routeDistanceMeters (100), got 90.', routeEndMeters: 90 },
        { code: 'distance-conservation-failed', message: 'Sum of interval lengths (90) must equal routeDistanceMeters (100) within tolerance.' },
        { code: 'distance-conservation-failed', message: 'matchedDistanceMeters + unresolvedDomainDistanceMeters + unmatchedDistanceMeters must equal routeDistanceMeters.' },
        { code: 'distance-conservation-failed', message: 'geometryMatchedDistanceMeters must equal matchedDistanceMeters + unresolvedDomainDistanceMeters.' },
        { code: 'ratio-conservation-failed', message: 'geometryCoverageRatio must be ~= domainCoverageRatio + unresolvedDomainRatio.' },
      ],
    ],
    [
      'a late start and a domain ratio above the geometry ratio',
      partition([interval(10, 100)], { unmatchedDistanceMeters: 100, domainCoverageRatio: 0.5, unmatchedRatio: 0.5, geometryCoverageRatio: 0.5 }),
      [
        { code: 'does-not-start-at-zero', message: 'Partition must start at route position 0.', routeStartMeters: 10 },
        { code: 'distance-conservation-failed', message: 'Sum of interval lengths (90) must equal routeDistanceMeters (100) within tolerance.' },
      ],
    ],
  ])('reports every fault of %s', (_name, input, errors) => {
    expect(validateRoutePartition(input, 1e-6)).toEqual({ valid: false, errors });
  });
});
