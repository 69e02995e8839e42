import { describe, expect, it } from 'vitest';
import type { CandidateScoringResult, ScoreClassification } from '../scoring/candidate-scoring';
import { SequenceResolver, validateSequenceResolverConfig } from './sequence-resolver';
import { mergeSortSteps } from './sequence-finishing';
import { compareChainKeys, compareSequenceStates, searchSequences } from './sequence-search';
import { BOUND_MARGIN, FAN_OUT, StateIndex } from './sequence-bounds';
import { compareText } from '../stage-types';
import { measureTransition, unionIntervals, unionLength } from './sequence-transitions';
import { NONE, SearchStates, type StateOrderFigures } from './sequence-states';
import type { SequenceNode, SequenceResolverConfig } from './sequence-types';

export const RESOLVER: SequenceResolverConfig = {
  transition: {
    gapCurve: { fullScoreAtOrBelow: 0, zeroScoreAtOrAbove: 1000 },
    overlapCurve: { fullScoreAtOrBelow: 0, zeroScoreAtOrAbove: 500 },
    backtrackCurve: { fullScoreAtOrBelow: 0, zeroScoreAtOrAbove: 500 },
  },
  transitionWeights: { gap: 1, overlap: 1, backtrack: 2 },
  quality: { candidateQuality: 1, transitionQuality: 1, routeCoverage: 1 },
  search: { statesPerNode: 16, alternativeSequenceCount: 3, floatingPointTieTolerance: 1e-9 },
};

type Row = [sourceId: string, start: number, end: number, score: number, classification?: ScoreClassification];

/** A scoring result with one candidate per source id, its windows in the given order. */
function scoring(rows: Row[], status: CandidateScoringResult['status'] = 'complete'): CandidateScoringResult {
  const bySource = new Map<string, Row[]>();
  for (const row of rows) bySource.set(row[0], [...(bySource.get(row[0]) ?? []), row]);
  return {
    status,
    candidateOutcomes: [...bySource].map(([sourceId, windows]) => ({
      sourceId,
      status: 'complete',
      issues: [],
      windows: windows.map(([, start, end, score, classification = 'strong']) => ({
        sourceId,
        routeWindowStartMeters: start,
        routeWindowEndMeters: end,
        status: 'scored' as const,
        issues: [],
        score: {
          sourceId,
          routeWindowStartMeters: start,
          routeWindowEndMeters: end,
          totalScore: score,
          classification,
          components: { distance: score, coverage: score, continuity: score, orientation: score, heading: score },
        },
      })),
    })),
    diagnostics: {} as CandidateScoringResult['diagnostics'],
  };
}

/** Identities: "s1:1/05" style ids name their road and section; anything else has none. */
const lookup = (sourceId: string) => {
  const match = /:(\w+)\/(\w+)$/.exec(sourceId);
  return match ? { roadNumber: match[1] as string, roadSection: match[2] as string } : { roadNumber: null, roadSection: null };
};

const resolve = (rows: Row[], distance = 10000, status: CandidateScoringResult['status'] = 'complete', config = RESOLVER) =>
  new SequenceResolver(config).resolve({ routeDistanceMeters: distance, scoring: scoring(rows, status), domainIdentityLookup: lookup });

describe('transitions', () => {
  it.each([
    ['an overlap of 200 m', 5000, [[0, 5000]] as Array<[number, number]>, 4800, 12000, { overlapMeters: 200, transitionScore: 0.9 }],
    ['a backtrack of 3 km', 12000, [[0, 12000]] as Array<[number, number]>, 3000, 9000, { backtrackMeters: 3000, transitionScore: 0.5 }],
    ['a gap of 250 m', 5000, [[0, 5000]] as Array<[number, number]>, 5250, 6000, { gapMeters: 250, transitionScore: 0.9375 }],
  ])('scores %s', (_name, frontier, covered, start, end, expected) => {
    expect(measureTransition(RESOLVER, frontier, covered, start, end)).toMatchObject(expected);
  });

  it.each([
    ['windows in route order, apart, touching and nested', [[0, 100], [100, 150], [120, 140], [300, 400]]],
    ['a window starting before the top interval', [[500, 900], [100, 200], [150, 600]]],
    ['empty windows among them', [[0, 0], [50, 80], [80, 80], [70, 90]]],
  ] as Array<[string, Array<[number, number]>]>)('keeps a chain’s covered union as unionIntervals gives it: %s', (_name, windows) => {
    const states = new SearchStates(RESOLVER);
    const node = ([start, end]: [number, number]) => ({ routeWindowStartMeters: start, routeWindowEndMeters: end, totalScore: 0.5 }) as SequenceNode;
    let state = NONE;
    windows.forEach((window, index) => {
      // A rival candidate built beside the kept one and dropped must leave no trace.
      states.extend(state, node([0, 1000]), index);
      states.keepOnly([states.extend(state, node(window), index)]);
      state = states.size - 1;
    });
    const union = unionIntervals(windows);
    expect(states.coveredIntervals(states.covered[state] as number)).toEqual(union);
    expect(states.coveredLength[state]).toBe(unionLength(union));
    expect(states.depth[state]).toBe(windows.length);
  });

  it('merges touching intervals and drops empty ones', () => {
    expect(unionIntervals([[5, 9], [0, 2], [2, 4], [7, 7], [3, 1]])).toEqual([[0, 4], [5, 9]]);
  });
});

describe('sequence resolver', () => {
  it('scores a single node over the whole route 0.967 with no second path', () => {
    const result = resolve([['s1:1/05', 0, 10000, 0.9]]);
    expect(result.status).toBe('complete');
    expect(result.bestSequence?.totalScore).toBeCloseTo(2.9 / 3, 12);
    expect(result.bestSequence?.transitions.map((t) => [t.fromNodeId, t.toNodeId, t.transitionScore])).toEqual([
      ['START', 's1:1/05::0.000::10000.000', 1],
      ['s1:1/05::0.000::10000.000', 'END', 1],
    ]);
    expect(result.scoreEvidence).toEqual({ bestScore: result.bestSequence?.totalScore, secondBestScore: null, scoreMargin: null });
    expect(result.alternatives).toEqual([]);
    expect(result.resolvedRoadSections).toEqual([{ roadNumber: '1', roadSection: '05', routeStartMeters: 0, routeEndMeters: 10000, sourceSegmentIds: ['s1:1/05'] }]);
  });

  it('keeps a short section of a poorer score between two long ones: a window weighs in its chain by its length', () => {
    // The routed line cuts across the 200 m section, so it scores low; leaving it out
    // would leave a 200 m hole that a chain of plain node means prefers.
    const result = resolve([
      ['s1:1/01', 0, 4900, 0.95],
      ['s2:1/02', 4900, 5100, 0.4],
      ['s3:1/03', 5100, 10000, 0.95],
    ]);
    expect(result.resolvedRoadSections.map((run) => [run.roadSection, run.routeStartMeters, run.routeEndMeters])).toEqual([
      ['01', 0, 4900],
      ['02', 4900, 5100],
      ['03', 5100, 10000],
    ]);
    expect(result.bestSequence?.quality.candidateQuality).toBeCloseTo((0.95 * 9800 + 0.4 * 200) / 10000, 12);
  });

  it('pays both the START gap and the END gap', () => {
    const sequence = resolve([['s1:1/05', 300, 9800, 1]]).bestSequence;
    expect(sequence?.transitions.map((t) => [t.gapMeters, t.transitionScore])).toEqual([
      [300, expect.closeTo(0.925, 12)],
      [200, expect.closeTo(0.95, 12)],
    ]);
    expect(sequence?.totalGapMeters).toBe(500);
  });

  it('chains sections in route order, counting chains with the same runs once', () => {
    const result = resolve([
      ['a:1/05', 0, 5000, 0.9],
      ['b:1/05', 0, 5000, 0.85],
      ['c:1/06', 5000, 10000, 0.9],
      ['d:60/01', 5000, 10000, 0.4],
    ]);
    expect(result.resolvedRoadSections.map((run) => [run.roadNumber, run.roadSection, run.routeStartMeters, run.routeEndMeters])).toEqual([
      ['1', '05', 0, 5000],
      ['1', '06', 5000, 10000],
    ]);
    // b→c has the same runs as a→c, so it is no alternative; every alternative's runs differ.
    const runsOf = (sequence: NonNullable<typeof result.bestSequence>) =>
      sequence.nodes
        .map((node) => `${node.roadNumber}/${node.roadSection}`)
        .filter((run, index, all) => run !== all[index - 1])
        .join('>>');
    const keys = [runsOf(result.bestSequence!), ...result.alternatives.map((alternative) => runsOf(alternative.sequence))];
    expect(keys[0]).toBe('1/05>>1/06');
    expect(new Set(keys).size).toBe(keys.length);
    expect(result.alternatives).toHaveLength(3);
    expect(result.scoreEvidence.secondBestScore).toBe(result.alternatives[0]!.sequence.totalScore);
    expect(result.scoreEvidence.scoreMargin).toBeCloseTo(result.alternatives[0]!.scoreDeltaFromBest, 15);
    expect(result.alternatives[0]!.rank).toBe(2);
  });

  it('deduplicates windows equal to three decimals and orders nodes by start, end and source id as text', () => {
    const result = resolve([
      ['s1:1/05', 0, 10000.0001, 0.9],
      ['s1:1/05', 0, 10000.0002, 0.8],
    ], 10001);
    expect(result.diagnostics).toMatchObject({ deduplicatedNodeCount: 1, duplicateNodeCount: 1 });
    expect(result.bestSequence?.nodes[0]?.localScore).toBe(0.9);
  });

  it('never chains a window whose distance component is 0, however much route it would cover', () => {
    const rows: Row[] = [
      ['main:1/05', 0, 4000, 0.95],
      ['main:1/06', 6000, 10000, 0.95],
      ['side:610/01', 0, 10000, 0.6],
    ];
    const input = scoring(rows);
    const side = input.candidateOutcomes[2]?.windows[0];
    if (side?.status === 'scored') side.score.components.distance = 0;
    const result = new SequenceResolver(RESOLVER).resolve({ routeDistanceMeters: 10000, scoring: input, domainIdentityLookup: lookup });
    expect(result.resolvedRoadSections.map((run) => run.roadSection)).toEqual(['05', '06']);
    expect(result.diagnostics).toMatchObject({ inputScoredWindowCount: 3, deduplicatedNodeCount: 2, unchainedWindowCount: 1 });
    // With the distance component above 0 the long window would win the route.
    expect(resolve(rows).resolvedRoadSections.map((run) => run.roadSection)).toContain('01');
  });

  it.each([
    [
      'takes a slip road from the carriageway windows running on over it, when it fits better',
      [['m1:1/03', 0, 5390, 0.931], ['slip:4702/01', 5004, 5461, 1], ['m2:1/03', 5390, 10000, 0.99]] as Row[],
      [['03', 0, 5004], ['01', 5004, 5461], ['03', 5461, 10000]],
    ],
    [
      'takes a slip road from inside one carriageway window that fits worse',
      [['m:1/03', 0, 10000, 0.858], ['slip:4722/01', 4611, 5078, 0.999]] as Row[],
      [['03', 0, 4611], ['01', 4611, 5078], ['03', 5078, 10000]],
    ],
    [
      'leaves a side road meeting the route at a junction out of a carriageway window that fits worse',
      [['m:1/03', 0, 10000, 0.95], ['side:709/01', 5000, 5035, 1]] as Row[],
      [['03', 0, 10000]],
    ],
    [
      'leaves an exit road that is no strong fit out of a road window that fits worse, as at a noisy roundabout',
      [['m:1/70', 0, 10000, 0.532, 'weak'], ['exit:711/01', 5000, 5109, 0.684, 'possible']] as Row[],
      [['70', 0, 10000]],
    ],
    [
      'leaves an overlap of equal scores and nothing nearer over it as it is, so the slip road stays out',
      [['m1:1/03', 0, 5390, 1], ['slip:4702/01', 5004, 5461, 1], ['m2:1/03', 5390, 10000, 1]] as Row[],
      [['03', 0, 10000]],
    ],
  ])('%s', (_name, rows, runs) => {
    const result = resolve(rows);
    expect(result.resolvedRoadSections.map((run) => [run.roadSection, run.routeStartMeters, run.routeEndMeters])).toEqual(runs);
  });

  it('never chains the few metres left of an exit road that the road either side cut, in place of the ring', () => {
    const result = resolve([
      ['a:1/01', 0, 4109, 0.891],
      ['ring:9701/01', 4097, 4122, 0.86],
      ['exit:701/01', 4097, 4133, 0.694, 'possible'],
      ['b:1/01', 4116, 10000, 0.82],
    ]);
    expect(result.bestSequence?.nodes.map((node) => node.roadNumber)).not.toContain('701');
  });

  it('gives an overlap of equal scores to the window nearer the route over the overlap', () => {
    // Where a slip road rejoins, both windows fit whole, but over the overlap the route is on the slip road.
    const rows: Row[] = [
      ['m1:1/03', 0, 4000, 1],
      ['slip:4712/01', 4000, 4450, 1],
      ['m2:1/03', 4332, 10000, 1],
    ];
    const input = scoring(rows);
    const fits: Record<string, [number, number, number]> = { 'slip:4712/01': [4000, 4450, 2], 'm2:1/03': [4332, 10000, 15] };
    for (const outcome of input.candidateOutcomes) {
      const fit = fits[outcome.sourceId];
      const window = outcome.windows[0];
      if (!fit || window?.status !== 'scored') continue;
      const [from, to, nearOverlap] = fit;
      const meters = Float64Array.from({ length: (to - from) / 25 + 1 }, (_, index) => from + index * 25);
      window.score.routeSampleFit = { meters, distances: meters.map((at) => (at <= 4450 ? nearOverlap : 2)) };
    }
    const result = new SequenceResolver(RESOLVER).resolve({ routeDistanceMeters: 10000, scoring: input, domainIdentityLookup: lookup });
    expect(result.resolvedRoadSections.map((run) => [run.roadSection, run.routeStartMeters, run.routeEndMeters])).toEqual([
      ['03', 0, 4000],
      ['01', 4000, 4450],
      ['03', 4450, 10000],
    ]);
  });

  it('reports unresolved coverage and "partial" for windows without identity, and "partial" after partial scoring', () => {
    const unresolved = resolve([['plain', 0, 10000, 0.9]]);
    expect(unresolved.status).toBe('partial');
    expect(unresolved.diagnostics).toMatchObject({ unresolvedDomainCoverageMeters: 10000, resolvedDomainCoverageMeters: 0 });
    expect(unresolved.diagnostics.issues.map((issue) => issue.code)).toEqual(['unresolved-domain-coverage']);
    expect(unresolved.resolvedRoadSections).toEqual([]);
    expect(resolve([['s1:1/05', 0, 10000, 0.9]], 10000, 'partial').status).toBe('partial');
  });

  it.each([
    ['complete', 'complete', 'no-sequence'],
    ['partial', 'failed', 'no-usable-scored-nodes'],
  ] as const)('answers scoring "%s" without windows with "%s"', (upstream, status, code) => {
    const result = resolve([], 10000, upstream);
    expect(result).toMatchObject({ status, bestSequence: null, resolvedRoadSections: [], alternatives: [], scoreEvidence: { bestScore: null, secondBestScore: null, scoreMargin: null } });
    expect(result.diagnostics.issues.map((issue) => issue.code)).toEqual([code]);
  });

  it.each([
    ['start 5 and end 4', [['x', 5, 4, 0.5]] as Row[], 'invalid-node-window', 'Scored window for sourceId "x" has an invalid start/end (must satisfy 0 <= start <= end <= routeDistanceMeters).'],
    ['an end past the route', [['x', 0, 10001, 0.5]] as Row[], 'invalid-node-window', 'Scored window for sourceId "x" has an invalid start/end (must satisfy 0 <= start <= end <= routeDistanceMeters).'],
    ['a score of 1.5', [['x', 0, 5, 1.5]] as Row[], 'invalid-node-score', 'Scored window for sourceId "x" has an invalid totalScore (must be finite in 0..1).'],
    ['a band "great"', [['x', 0, 5, 0.5, 'great' as never]] as Row[], 'invalid-node-classification', 'Scored window for sourceId "x" has an invalid classification "great".'],
  ])('fails a window with %s', (_name, rows, code, message) => {
    const result = resolve(rows);
    expect(result.status).toBe('failed');
    expect(result.diagnostics.issues).toMatchObject([{ code, severity: 'error', message, sourceId: 'x' }]);
    expect(result.diagnostics).toMatchObject({ inputCandidateCount: 1, inputScoredWindowCount: 1, deduplicatedNodeCount: 0 });
  });

  it('fails an identity lookup that answers something other than text or null', () => {
    const result = new SequenceResolver(RESOLVER).resolve({
      routeDistanceMeters: 100,
      scoring: scoring([['x', 0, 50, 0.5]]),
      domainIdentityLookup: () => ({ roadNumber: 1 as unknown as string, roadSection: null }),
    });
    expect(result.diagnostics.issues.map((issue) => issue.code)).toEqual(['invalid-domain-identity']);
  });

  it('fails on a non-positive route distance, reporting the candidate count only', () => {
    const result = resolve([['x', 0, 5, 0.5]], 0);
    expect(result.diagnostics.issues.map((issue) => issue.message)).toEqual(['routeDistanceMeters must be finite and greater than zero.']);
    expect(result.diagnostics).toMatchObject({ inputCandidateCount: 1, inputScoredWindowCount: 0 });
  });

  it.each([
    [{ transitionWeights: { gap: -1, overlap: 1, backtrack: 2 } }, 'invalid-transition-weight'],
    [{ transitionWeights: { gap: 0, overlap: 0, backtrack: 0 } }, 'transition-weight-zero-total'],
    [{ quality: { candidateQuality: Number.NaN, transitionQuality: 1, routeCoverage: 1 } }, 'invalid-quality-weight'],
    [{ quality: { candidateQuality: 0, transitionQuality: 0, routeCoverage: 0 } }, 'quality-weight-zero-total'],
    [{ transition: { ...RESOLVER.transition, gapCurve: { fullScoreAtOrBelow: 5, zeroScoreAtOrAbove: 5 } } }, 'invalid-transition-curve'],
    [{ search: { ...RESOLVER.search, statesPerNode: 0 } }, 'invalid-states-per-node'],
    [{ search: { ...RESOLVER.search, alternativeSequenceCount: 1.5 } }, 'invalid-alternative-sequence-count'],
    [{ search: { ...RESOLVER.search, floatingPointTieTolerance: -1 } }, 'invalid-tie-tolerance'],
  ])('rejects the configuration %o', (change, code) => {
    const check = validateSequenceResolverConfig({ ...RESOLVER, ...change });
    expect(check.valid ? null : check.error.code).toBe(code);
  });
});

describe('state order', () => {
  /** Chains of one node, as rows of a table: [score, gap, node index] each. */
  const table = (rows: Array<[number, number, number]>): StateOrderFigures => ({
    score: rows.map(([score]) => score),
    gap: rows.map(([, gap]) => gap),
    backtrack: rows.map(() => 0),
    overlap: rows.map(() => 0),
    depth: rows.map(() => 1),
    parent: rows.map(() => -1),
    lastIndex: rows.map(([, , index]) => index),
  });
  const sorted = (states: StateOrderFigures) => Array.from(states.score, (_, row) => row).sort(compareSequenceStates(1e-9, states)).map((row) => states.lastIndex[row]);

  it('treats scores 5e-10 apart as equal, so less gap wins', () => {
    expect(sorted(table([[0.8000000005, 10, 0], [0.8, 0, 1]]))).toEqual([1, 0]);
    expect(sorted(table([[0.800000002, 10, 0], [0.8, 0, 1]]))).toEqual([0, 1]);
  });

  it('sorts near-equal chains, each within the tolerance of the next but not of each other, the same way every run', () => {
    const states = table([[0.8, 3, 2], [0.8000000007, 2, 1], [0.8000000014, 1, 0], [0.8000000007, 0, 3]]);
    const first = sorted(states);
    for (let run = 0; run < 5; run += 1) expect(sorted(states)).toEqual(first);
    expect(first).toHaveLength(4);
  });

  it('compares chains from where they part exactly as their whole keys compare as text', () => {
    // A tree of chains sharing their starts; indices 9 and 10 sort as text ("10" before "9").
    const parent: number[] = [];
    const lastIndex: number[] = [];
    const depth: number[] = [];
    const chain = (from: number, index: number): number => {
      parent.push(from);
      lastIndex.push(index);
      depth.push((from === -1 ? 0 : (depth[from] as number)) + 1);
      return parent.length - 1;
    };
    const root = chain(-1, 3);
    const a = chain(root, 9);
    const b = chain(root, 10);
    const chains = [root, a, b, chain(a, 12), chain(b, 12), chain(chain(b, 2), 1), chain(-1, 10), chain(chain(-1, 10), 9), chain(-1, 31)];
    const states = { ...table([]), parent, lastIndex, depth };
    const whole = (at: number): string => (parent[at] === -1 ? String(lastIndex[at]) : `${whole(parent[at] as number)},${lastIndex[at]}`);
    for (const x of chains) {
      for (const y of chains) expect(Math.sign(compareChainKeys(states, x, y, String, ','))).toBe(Math.sign(compareText(whole(x), whole(y))));
    }
  });

  it('merge-sorts in steps, stably, to what a stable sort gives', () => {
    const items = Array.from({ length: 5000 }, (_, index) => ({ key: (index * 7919) % 97, index }));
    const expected = [...items].sort((x, y) => x.key - y.key);
    const steps = mergeSortSteps(items, (x, y) => x.key - y.key, 100);
    let yields = 0;
    while (!steps.next().done) yields += 1;
    expect(items).toEqual(expected);
    expect(yields).toBeGreaterThan(100);
  });
});


describe('pruned search against the plain beam search', () => {
  /** Seeded windows along a route: runs of sections with rivals, repeats, overlaps and near ties. */
  function seededRows(seed: number, count: number, distance: number): Row[] {
    let state = seed;
    const random = () => ((state = (state * 48271) % 2147483647) / 2147483647);
    const rows: Row[] = [];
    for (let index = 0; index < count; index += 1) {
      const start = Math.floor(random() * distance * 0.95);
      const end = Math.min(distance, start + 200 + Math.floor(random() * distance * 0.1));
      const score = random() < 0.2 ? 0.75 + Math.floor(random() * 3) * 4e-10 : Math.round(random() * 1000) / 1000;
      const road = random() < 0.15 ? `plain-${index}` : `s${index}:${1 + Math.floor(random() * 3)}/${Math.floor(random() * 6)}`;
      rows.push([road, start, end, score]);
    }
    return rows;
  }

  /**
   * Windows laid along a route as the measurement gives them: a true section after
   * another with small overlaps and the odd gap, rivals on parallel roads over the
   * same stretch (some with exactly the same score, some 4e-10 apart), identical
   * windows of other sources, and long windows spanning several sections.
   */
  function routeRows(seed: number, distance: number): Row[] {
    let state = seed;
    const random = () => ((state = (state * 48271) % 2147483647) / 2147483647);
    const rows: Row[] = [];
    let at = 0;
    for (let index = 0; at < distance; index += 1) {
      const start = Math.max(0, at - Math.floor(random() * 200));
      const end = Math.min(distance, start + 300 + Math.floor(random() * 3000));
      const score = random() < 0.25 ? 0.8 + Math.floor(random() * 3) * 4e-10 : 0.6 + Math.round(random() * 400) / 1000;
      rows.push([`t${index}:1/${Math.floor(index / 4)}`, start, end, score]);
      const rival = random();
      if (rival < 0.3) rows.push([`r${index}:${2 + Math.floor(random() * 3)}/${index % 7}`, start, end, random() < 0.5 ? score : Math.max(0, score - 0.05)]);
      else if (rival < 0.45) rows.push([`plain-${index}`, start, end, score]);
      else if (rival < 0.55) rows.push([`l${index}:9/${index % 5}`, start, Math.min(distance, end + 4000 + Math.floor(random() * 8000)), 0.5 + Math.round(random() * 400) / 1000]);
      at = end + (random() < 0.1 ? Math.floor(random() * 1500) : 0);
    }
    return rows;
  }

  const search = (overrides: Partial<SequenceResolverConfig['search']>) => ({ ...RESOLVER, search: { ...RESOLVER.search, ...overrides } });
  it.each([
    ['scattered windows, seed 1', seededRows(1, 60, 50000), 50000, RESOLVER],
    ['scattered windows, seed 2', seededRows(2, 150, 50000), 50000, RESOLVER],
    ['scattered windows, seed 3', seededRows(3, 200, 50000), 50000, RESOLVER],
    ['a 120 km route, seed 4', routeRows(4, 120000), 120000, RESOLVER],
    ['a 200 km route, seed 5', routeRows(5, 200000), 200000, RESOLVER],
    ['a route with a beam of 5 and no alternatives', routeRows(6, 80000), 80000, search({ statesPerNode: 5, alternativeSequenceCount: 0 })],
    ['a route with a beam of 1', routeRows(7, 80000), 80000, search({ statesPerNode: 1 })],
    ['a route with a wider tie tolerance', routeRows(8, 80000), 80000, search({ floatingPointTieTolerance: 1e-6 })],
    ['a route with no tie tolerance', routeRows(9, 80000), 80000, search({ floatingPointTieTolerance: 0 })],
    ['a route scored on coverage alone', routeRows(10, 60000), 60000, { ...RESOLVER, quality: { candidateQuality: 0, transitionQuality: 0, routeCoverage: 1 } }],
    ['a route scored without coverage', routeRows(11, 60000), 60000, { ...RESOLVER, quality: { candidateQuality: 2, transitionQuality: 1, routeCoverage: 0 } }],
    ['a route whose steps weigh most', routeRows(12, 60000), 60000, { ...RESOLVER, quality: { candidateQuality: 0, transitionQuality: 3, routeCoverage: 1 } }],
  ])('gives %s the identical best chain, scores, alternatives and counts', (_name, rows, distance, config) => {
    const input = { routeDistanceMeters: distance, scoring: scoring(rows), domainIdentityLookup: lookup };
    const pruned = new SequenceResolver(config).resolve(input);
    const plain = new SequenceResolver(config, { prune: false }).resolve(input);
    const { extensionCount: prunedExtensions, ...prunedDiagnostics } = pruned.diagnostics;
    const { extensionCount: plainExtensions, ...plainDiagnostics } = plain.diagnostics;
    expect({ ...pruned, diagnostics: prunedDiagnostics }).toEqual({ ...plain, diagnostics: plainDiagnostics });
    expect(pruned.bestSequence).not.toBeNull();
    expect(prunedExtensions).toBeLessThan(plainExtensions as number);
  }, 60_000);

  it('gives the same answer in slices, with a turn of the event loop after every step', async () => {
    const input = { routeDistanceMeters: 120000, scoring: scoring(routeRows(4, 120000)), domainIdentityLookup: lookup };
    expect(await new SequenceResolver(RESOLVER).resolveInSlices(input, 0)).toEqual(new SequenceResolver(RESOLVER).resolve(input));
  });
});

describe('a stretch of road answered alike on a short and a long route', () => {
  // 2 km windows of road 1, each with a twin scoring a little lower (two carriageways), and a
  // 6 km tunnel window scoring lower still at 40 km; the route runs on past it for 100 km or
  // for 400 km.
  const rows = (distance: number): Row[] => {
    const list: Row[] = [];
    for (let start = 0; start < distance; start += 2000) {
      if (start >= 40000 && start < 46000) continue;
      const section = String(start / 2000).padStart(3, '0');
      list.push([`a${start}:1/${section}`, start, start + 2000, 0.97], [`b${start}:1/${section}`, start, start + 2000, 0.96]);
    }
    list.push(['tunnel:1/T', 40000, 46000, 0.3, 'rejected']);
    return list;
  };
  it.each([100000, 400000])('keeps the tunnel window in the chain on a %i m route', (distance) => {
    const result = resolve(rows(distance), distance);
    expect(result.bestSequence?.nodes.map((node) => node.sourceId)).toContain('tunnel:1/T');
    // 400 twin windows take a couple of seconds alone; only a hang reaches this.
  }, 120_000);
});

/**
 * Nodes along a route, in route order: sections one after another with small overlaps
 * and the odd gap, with scores spread widely so a node can score far above or below the
 * chains it extends, and the odd long window reaching over several others.
 */
function routeNodes(seed: number, distance: number): SequenceNode[] {
  let state = seed;
  const random = () => ((state = (state * 48271) % 2147483647) / 2147483647);
  const nodes: SequenceNode[] = [];
  for (let index = 0, at = 0; at < distance; index += 1) {
    const start = Math.max(0, at - Math.floor(random() * 200));
    const end = Math.min(distance, start + 100 + Math.floor(random() * (random() < 0.1 ? 12000 : 2500)));
    const sourceId = `s${index}`;
    nodes.push({ nodeId: sourceId, sourceId, routeWindowStartMeters: start, routeWindowEndMeters: end, totalScore: 0.3 + Math.round(random() * 700) / 1000, classification: 'strong', roadNumber: '1', roadSection: String(index) });
    at = end + (random() < 0.15 ? Math.floor(random() * 2000) : 0);
  }
  return nodes.sort((a, b) => a.routeWindowStartMeters - b.routeWindowStartMeters || a.routeWindowEndMeters - b.routeWindowEndMeters);
}

describe('the state index bounds', () => {
  it.each([
    ['a 300 km route', 300000, 1, RESOLVER],
    ['a route scored on candidate quality alone', 150000, 2, { ...RESOLVER, quality: { candidateQuality: 1, transitionQuality: 0, routeCoverage: 0 } }],
    ['a route whose candidate quality weighs most', 150000, 3, { ...RESOLVER, quality: { candidateQuality: 4, transitionQuality: 1, routeCoverage: 1 } }],
  ] as Array<[string, number, number, SequenceResolverConfig]>)('on %s, bound every member state extended by any node', (_name, distance, seed, config) => {
    const nodes = routeNodes(seed, distance);
    const { states } = searchSequences(config, nodes);
    const kept = states.size;
    const index = new StateIndex(config);
    for (let state = 0; state < kept; state += 1) index.add(states, state);
    let checked = 0;
    for (let probe = 0; probe < nodes.length; probe += 7) {
      const node = nodes[probe] as SequenceNode;
      // Each kept state's extension by the node, built and scored.
      const exact = new Float64Array(kept);
      for (let state = 0; state < kept; state += 1) {
        const row = states.extend(state, node, probe);
        exact[state] = states.score[row] as number;
      }
      for (let level = 1, width = FAN_OUT; width <= kept; level += 1, width *= FAN_OUT) {
        for (let group = 0; (group + 1) * width <= kept; group += 1) {
          const bound = index.groupBound(level, group, node);
          let best = Number.NEGATIVE_INFINITY;
          for (let member = group * width; member < (group + 1) * width; member += 1) best = Math.max(best, exact[member] as number);
          expect(bound, `level ${level} group ${group} node ${probe}`).toBeGreaterThanOrEqual(best - BOUND_MARGIN);
          checked += 1;
        }
      }
    }
    expect(checked).toBeGreaterThan(1000);
  });
});
