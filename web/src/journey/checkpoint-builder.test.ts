import { describe, expect, it } from 'vitest';
import { demoCandidates, demoRoute } from '../test-support/journey-fixtures';
import {
  buildJourneyCheckpoints,
  validateCheckpointStructure,
  validateDerivedDistances,
  validateJourneyCheckpointInvariants,
  validateJourneyRoute,
  withDerivedDistances,
} from './checkpoint-builder';
import type { JourneyCheckpoint, JourneyCheckpointCandidate, JourneyRoute } from './journey-types';

const AKUREYRI = { latitude: 65.6885, longitude: -18.1262 };
const REYKJAVIK = { latitude: 64.1466, longitude: -21.9426 };
const candidate = (id: string, at: { latitude: number; longitude: number }, type = 'road-landmark'): JourneyCheckpointCandidate => ({ id, type, name: id, latitude: at.latitude, longitude: at.longitude });
const positions = (route: JourneyRoute, candidates: JourneyCheckpointCandidate[]) =>
  buildJourneyCheckpoints(route, candidates).checkpoints.map((checkpoint) => [checkpoint.id, checkpoint.routePositionMeters]);

describe('checkpoint builder', () => {
  it('places the demo candidates in route order with derived distances', () => {
    const result = buildJourneyCheckpoints(demoRoute, [...demoCandidates].reverse());
    expect(result.status).toBe('complete');
    expect(result.issues).toEqual([]);
    expect(result.checkpoints.map((c) => c.id)).toEqual(['reykjavik', 'demo-borgarnes', 'demo-bifrost', 'demo-blonduos', 'akureyri']);
    const bifrost = result.checkpoints[2] as JourneyCheckpoint;
    expect(bifrost.distanceFromPreviousMeters).toBeCloseTo(99563.29 - 58224.85, 2);
    expect(bifrost.distanceToDestinationMeters).toBeCloseTo(386000 - 99563.29, 2);
    expect(bifrost.latitude).toBe(64.7671);
  });

  it('gives origin and destination alone without candidates', () => {
    const result = buildJourneyCheckpoints(demoRoute);
    expect(result.checkpoints.map((c) => [c.type, c.routePositionMeters, c.distanceFromPreviousMeters])).toEqual([
      ['origin', 0, 0],
      ['destination', 386000, 386000],
    ]);
  });

  it('nudges a candidate on the start to 0.000001 and one past the end to just before the total', () => {
    expect(positions(demoRoute, [candidate('start', REYKJAVIK), candidate('end', { latitude: 65.7, longitude: -17.9 })])).toEqual([
      ['reykjavik', 0],
      ['start', 0.000001],
      ['end', 386000 - 0.000001],
      ['akureyri', 386000],
    ]);
  });

  it('orders equal positions by id and nudges the second past the first', () => {
    const [, first, second] = positions(demoRoute, [candidate('b', demoCandidates[1] as never), candidate('a', demoCandidates[1] as never)]);
    expect(first?.[0]).toBe('a');
    expect(second).toEqual(['b', (first?.[1] as number) + 0.000001]);
  });

  it('ignores a second candidate crowding the destination instead of failing the journey', () => {
    const result = buildJourneyCheckpoints(demoRoute, [candidate('late-a', AKUREYRI), candidate('late-b', { latitude: 65.69, longitude: -18.0 })]);
    expect(result.status).toBe('complete');
    expect(result.checkpoints.map((c) => c.id)).toEqual(['reykjavik', 'late-a', 'akureyri']);
    expect(result.issues).toEqual([
      {
        code: 'candidate-position-collision',
        severity: 'warning',
        message: "Candidate 'late-b' has no free route position before the destination — ignored.",
        candidateId: 'late-b',
      },
    ]);
  });

  it('skips endpoint-typed candidates with info (their ids block nothing) and repeated ids with a warning', () => {
    const result = buildJourneyCheckpoints(demoRoute, [
      candidate('x', REYKJAVIK, 'origin'),
      candidate('x', demoCandidates[0] as never, 'place'),
      candidate('x', demoCandidates[1] as never, 'place'),
      candidate('reykjavik', demoCandidates[2] as never, 'place'),
    ]);
    expect(result.status).toBe('complete');
    expect(result.checkpoints.map((c) => c.id)).toEqual(['reykjavik', 'x', 'reykjavik', 'akureyri']);
    expect(result.issues).toEqual([
      {
        code: 'endpoint-candidate-ignored',
        severity: 'info',
        message:
          "Candidate 'x' has type 'origin' — mandatory endpoints are always derived from route.origin/route.destination, not from candidates. Ignored.",
        candidateId: 'x',
      },
      {
        code: 'duplicate-candidate-identity',
        severity: 'warning',
        message: "Candidate id 'x' was supplied more than once — only the first occurrence is used.",
        candidateId: 'x',
      },
    ]);
  });

  it.each([
    ['total 0', { totalDistanceMeters: 0 }, 'invalid-route', 'route.totalDistanceMeters must be a finite number > 0, got 0.'],
    ['total NaN', { totalDistanceMeters: Number.NaN }, 'invalid-route', 'route.totalDistanceMeters must be a finite number > 0, got NaN.'],
    ['total -1', { totalDistanceMeters: -1 }, 'invalid-route', 'route.totalDistanceMeters must be a finite number > 0, got -1.'],
    ['one point', { geometry: { points: [REYKJAVIK] } }, 'invalid-route-geometry', 'Route geometry requires at least 2 points, received 1.'],
  ])('fails a route with %s', (_name, change, code, message) => {
    expect(buildJourneyCheckpoints({ ...demoRoute, ...change }, demoCandidates)).toEqual({
      status: 'failed',
      checkpoints: [],
      issues: [{ code, severity: 'error', message }],
    });
  });

  it('fails on a candidate with a non-finite position, keeping the issues so far', () => {
    const result = buildJourneyCheckpoints(demoRoute, [candidate('o', REYKJAVIK, 'destination'), candidate('bad', { latitude: Number.NaN, longitude: 0 })]);
    expect(result.status).toBe('failed');
    expect(result.issues.map((issue) => [issue.code, issue.message])).toEqual([
      ['endpoint-candidate-ignored', expect.any(String)],
      ['invalid-candidate-position', "Candidate 'bad' has a non-finite latitude/longitude."],
    ]);
  });
});

describe('checkpoint validators', () => {
  const build = (entries: Array<[string, string, number]>, total = 1000): JourneyCheckpoint[] => {
    const list: JourneyCheckpoint[] = [];
    for (const [id, type, position] of entries) {
      list.push(withDerivedDistances({ id, type, name: id, latitude: 0, longitude: 0, routePositionMeters: position }, list[list.length - 1] ?? null, total));
    }
    return list;
  };

  it('reports every structural fault in order', () => {
    const result = validateCheckpointStructure(build([['o', 'origin', 1], ['a', 'place', 1200], ['b', 'place', 500], ['d', 'destination', 999]]), 1000);
    expect(result).toEqual({
      valid: false,
      errors: [
        { code: 'origin-position-not-zero', message: "The origin checkpoint's routePositionMeters must be 0, got 1.", checkpointId: 'o' },
        {
          code: 'destination-position-mismatch',
          message: "The destination checkpoint's routePositionMeters must equal totalDistanceMeters (1000), got 999.",
          checkpointId: 'd',
        },
        { code: 'checkpoint-position-out-of-bounds', message: "Checkpoint 'a' routePositionMeters (1200) is outside route bounds [0, 1000].", checkpointId: 'a' },
        {
          code: 'checkpoint-order-violation',
          message: "Checkpoints must be ordered strictly ascending by routePositionMeters — 'b' (500) does not come after 'a' (1200).",
          checkpointId: 'b',
        },
      ],
    });
  });

  it('names missing endpoints', () => {
    expect(validateCheckpointStructure([], 10)).toEqual({
      valid: false,
      errors: [
        { code: 'missing-origin-checkpoint', message: "Checkpoints must include exactly one 'origin' checkpoint." },
        { code: 'missing-destination-checkpoint', message: "Checkpoints must include exactly one 'destination' checkpoint." },
      ],
    });
  });

  it('checks derived distances to within the tolerance', () => {
    const list = build([['o', 'origin', 0], ['a', 'place', 400], ['d', 'destination', 1000]]);
    expect(validateDerivedDistances(list, 1000)).toEqual({ valid: true });
    const shifted = list.map((c) => (c.id === 'a' ? { ...c, distanceToDestinationMeters: 600.00001, distanceFromPreviousMeters: -1 } : c));
    expect(validateDerivedDistances(shifted, 1000)).toEqual({
      valid: false,
      errors: [
        { code: 'negative-derived-distance', message: "Checkpoint 'a' has a negative derived distance field.", checkpointId: 'a' },
        {
          code: 'distance-conservation-violation',
          message: "Checkpoint 'a': distanceFromStartMeters + distanceToDestinationMeters (1000.00001) does not conserve totalDistanceMeters (1000).",
          checkpointId: 'a',
        },
        {
          code: 'adjacent-distance-inconsistency',
          message: "Checkpoint 'a': distanceFromPreviousMeters (-1) does not match its route-position delta (400).",
          checkpointId: 'a',
        },
      ],
    });
    expect(validateDerivedDistances(shifted, 1000, 1)).toMatchObject({ errors: [{ code: 'negative-derived-distance' }, { code: 'adjacent-distance-inconsistency' }] });
  });

  it('puts the geometry fault first among the combined invariants', () => {
    const result = validateJourneyCheckpointInvariants([REYKJAVIK], build([['o', 'origin', 0]]), 1000);
    expect(result).toEqual({
      valid: false,
      errors: [
        { code: 'insufficient-points', message: 'Route geometry requires at least 2 points, received 1.' },
        { code: 'missing-destination-checkpoint', message: "Checkpoints must include exactly one 'destination' checkpoint." },
      ],
    });
  });

  it('reads a route as valid on its total alone', () => {
    expect(validateJourneyRoute({ ...demoRoute, geometry: { points: [] } })).toEqual({ valid: true });
  });
});
