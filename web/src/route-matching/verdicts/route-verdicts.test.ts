import { describe, expect, it, vi } from 'vitest';
import { demoRoute } from '../../test-support/journey-fixtures';
import type { RoadSectionAttributionResult } from '../attribution/attribution-resolver';
import type { CorridorCandidate } from '../corridor/candidate-corridor';
import type { RoadSectionAttribution } from '../attribution/road-section-attribution';
import {
  assessRouteQuality,
  assessVegagerdinRouteValidation,
  dominantRoadNumber,
  endpointExemptLength,
  enrichAttributionClassification,
  LiveRouteQualityProvider,
  LiveVegagerdinRouteValidationProvider,
} from './route-verdicts';

type Row = [start: number, end: number, road: string | null, classification?: RoadSectionAttribution['classification'], ids?: string[]];
const attributions = (rows: Row[]): RoadSectionAttribution[] =>
  rows.map(([start, end, road, classification = road === null ? 'unmatched' : 'matched', ids = []]) => ({
    routeStartMeters: start,
    routeEndMeters: end,
    roadNumber: road,
    roadSection: road === null ? null : '01',
    classification,
    sourceSegmentIds: ids,
  }));
const result = (rows: Row[], status: RoadSectionAttributionResult['status'] = 'complete'): RoadSectionAttributionResult => ({ status, attributions: attributions(rows) });
const KM = 1000;

describe('route quality', () => {
  it.each([
    ['a 20 km detour on road 60', [[0, 100 * KM, '1'], [100 * KM, 120 * KM, '60'], [120 * KM, 400 * KM, '1']] as Row[], 400 * KM, 'suspicious'],
    ['a 10 km detour', [[0, 100 * KM, '1'], [100 * KM, 110 * KM, '60'], [110 * KM, 400 * KM, '1']] as Row[], 400 * KM, 'ok'],
    ['a 16 km detour on a 600 km route (2.7 %)', [[0, 100 * KM, '1'], [100 * KM, 116 * KM, '60'], [116 * KM, 600 * KM, '1']] as Row[], 600 * KM, 'ok'],
    ['an unmatched interruption only', [[0, 100 * KM, '1'], [100 * KM, 130 * KM, null], [130 * KM, 400 * KM, '1']] as Row[], 400 * KM, 'ok'],
  ])('judges %s', (_name, rows, distance, status) => {
    expect(assessRouteQuality(result(rows), distance).status).toBe(status);
  });

  it('names the roads and the detour, counting unmatched stretches inside it', () => {
    const verdict = assessRouteQuality(result([[0, 100 * KM, '1'], [100 * KM, 104 * KM, null, 'unresolved'], [104 * KM, 110 * KM, '60'], [110 * KM, 112.4995 * KM, '61'], [112.4995 * KM, 120 * KM, null], [120 * KM, 400 * KM, '1']]), 400 * KM);
    expect(verdict.reasons).toEqual([
      {
        code: 'dominant-road-interruption',
        message: "Route leaves road '1' for approximately 20000m (via 60, 61) before rejoining it.",
        roadNumbers: ['1', '60', '61'],
        detourMeters: 20000,
      },
    ]);
    expect(assessRouteQuality(result([[0, 100 * KM, '1'], [100 * KM, 115 * KM, '60'], [117.4995 * KM, 400 * KM, '1']]), 400 * KM).reasons[0]?.message).toBe(
      "Route leaves road '1' for approximately 17500m (via 60) before rejoining it.",
    );
  });

  it.each([
    ['49.9 % matched', result([[0, 49.9 * KM, '1'], [49.9 * KM, 100 * KM, null]]), 100 * KM, 'insufficient-matched-coverage', 'Only 49.9% of the route matched a known road number; not enough evidence to judge quality.'],
    ['nothing matched', result([[0, 100 * KM, null]]), 100 * KM, 'insufficient-matched-coverage', 'Only 0.0% of the route matched a known road number; not enough evidence to judge quality.'],
    ['a failed attribution', result([], 'failed'), 100 * KM, 'attribution-unavailable', 'Live road-section attribution is unavailable; route quality cannot be judged.'],
    ['a route distance of 0', result([[0, 10, '1']]), 0, 'invalid-route-distance', 'Route distance is missing or invalid; quality cannot be judged.'],
  ])('is unknown with %s', (_name, input, distance, code, message) => {
    expect(assessRouteQuality(input, distance)).toEqual({ status: 'unknown', reasons: [{ code, message }] });
  });

  it('takes the road met first as the main road on equal lengths', () => {
    expect(dominantRoadNumber(attributions([[0, 10, '60'], [10, 20, '1'], [20, 30, '60'], [30, 40, '1']]))).toBe('60');
  });

  it('logs one entry with its figures', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const resolver = { resolve: async () => ({ ...result([[0, 200 * KM, '1'], [200 * KM, 300 * KM, null, 'unresolved'], [300 * KM, 386 * KM, null]]), candidates: [] }) };
    const verdict = await new LiveRouteQualityProvider(resolver).getRouteQuality(demoRoute);
    expect(verdict.status).toBe('ok');
    expect(info).toHaveBeenCalledTimes(1);
    expect(info).toHaveBeenCalledWith('[Journey RouteQuality]', {
      attributionStatus: 'complete',
      verdict: 'ok',
      routeKm: 386,
      matchedKm: 200,
      coveragePercent: 51.8,
      attributionCount: 3,
      classificationCounts: { matched: 1, unresolved: 1, unmatched: 1 },
      classificationKm: { matched: 200, unresolved: 100, unmatched: 86 },
      classificationPercent: { matched: 51.8, unresolved: 25.9, unmatched: 22.3 },
      candidateCount: 0,
      matchedRoadNumbers: ['1'],
      matchedRoadSectionCount: 1,
      reasons: [],
    });
    info.mockRestore();
  });
});

describe('road-class validation', () => {
  const candidate = (sourceId: string, roadClass?: string): CorridorCandidate => ({
    sourceSegment: { sourceId, nrvegur: '1', nrkafli: '01', geometry: { type: 'LineString', coordinates: [] }, ...(roadClass === undefined ? {} : { roadClass }) },
    discoveredInChunks: [0],
  });
  const candidates = [candidate('a', '1'), candidate('f', '7'), candidate('h', '8'), candidate('p', '12'), candidate('n')];
  const validate = (rows: Row[], distance: number) => assessVegagerdinRouteValidation(enrichAttributionClassification(attributions(rows), candidates), distance);

  it('gathers the distinct classes of each attribution, null for a segment without one', () => {
    const [enriched] = enrichAttributionClassification(attributions([[0, 10, '1', 'matched', ['a', 'n', 'x', 'a', 'h']]]), candidates);
    expect(enriched?.classificationEnrichment).toEqual({ vegflokkurValues: ['1', null, '8'] });
  });

  it.each([
    ['an unsuitable start counted after the exemption (exactly 3 %)', [[0, 5 * KM, '1', 'matched', ['h']], [5 * KM, 100 * KM, '1', 'matched', ['a']]] as Row[], 100 * KM, 'fail', 3000],
    ['1,600 m unsuitable mid-route', [[0, 24 * KM, '1', 'matched', ['a']], [24 * KM, 25.6 * KM, '1', 'matched', ['p']], [25.6 * KM, 50 * KM, '1', 'matched', ['a']]] as Row[], 50 * KM, 'pass', 1600],
    ['a 3 km route inside its end zones', [[0, 3 * KM, '1', 'matched', ['h']]] as Row[], 3 * KM, 'pass', 0],
  ])('judges %s', (_name, rows, distance, status, unsuitable) => {
    const verdict = validate(rows, distance);
    expect(verdict.status).toBe(status);
    expect(verdict.unsuitableDistanceMeters).toBeCloseTo(unsuitable, 6);
  });

  it('reports a ferry on the side, never as a cause', () => {
    const verdict = validate([[0, 8 * KM, '1', 'matched', ['f']], [8 * KM, 100 * KM, '1', 'matched', ['a']]], 100 * KM);
    expect(verdict).toMatchObject({ status: 'pass', ferryUsed: true, ferryDistanceMeters: 8000 });
    expect(verdict.reasons).toEqual([
      {
        code: 'ferry-detected',
        message: 'Approximately 8000m of the route uses a ferry segment — a distinct travel mode, never counted as unsuitable and never itself a pass/fail cause.',
        distanceMeters: 8000,
      },
    ]);
  });

  it('names the unsuitable classes and metres of a material stretch', () => {
    const verdict = validate([[0, 40 * KM, '1', 'matched', ['a']], [40 * KM, 42.4995 * KM, '1', 'matched', ['h', 'n']], [42.4995 * KM, 80 * KM, '1', 'matched', ['a']]], 80 * KM);
    expect(verdict.reasons).toEqual([
      {
        code: 'material-unsuitable-classification',
        message: 'Approximately 2500m (3.1%) of the route carries a highland/private road classification unsuitable for normal passenger-car through-routing.',
        vegflokkurValues: ['8', null],
        distanceMeters: expect.closeTo(2499.5, 6),
      },
    ]);
  });

  it('is unknown at 40 % coverage, skipping the material test but still naming a ferry', () => {
    const verdict = validate([[0, 30 * KM, '1', 'matched', ['h']], [30 * KM, 40 * KM, '1', 'matched', ['f']], [40 * KM, 100 * KM, null]], 100 * KM);
    expect(verdict.status).toBe('unknown');
    expect(verdict.reasons.map((reason) => reason.code)).toEqual(['insufficient-attributed-coverage', 'ferry-detected']);
    expect(verdict.reasons[0]?.message).toBe('Only 40.0% of the route carries usable road-classification evidence; not enough to judge suitability.');
  });

  it.each([
    [[], 100, 'no-attribution-data'],
    [[[0, 10, '1']] as Row[], Number.NaN, 'invalid-route-distance'],
  ])('is unknown without data (%#)', (rows, distance, code) => {
    expect(validate(rows, distance)).toMatchObject({ status: 'unknown', attributedCoverageRatio: 0, ferryUsed: false, reasons: [{ code }] });
  });

  it('merges end zones that overlap before exempting', () => {
    expect(endpointExemptLength(0, 3000, 3000, 2000)).toBe(3000);
    expect(endpointExemptLength(1000, 9000, 10000, 2000)).toBe(2000);
  });

  it('logs nothing from the validation provider', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const resolver = { resolve: async () => ({ status: 'failed' as const, attributions: [] }) };
    expect((await new LiveVegagerdinRouteValidationProvider(resolver).getVegagerdinValidation(demoRoute)).reasons[0]?.code).toBe('no-attribution-data');
    expect(info).not.toHaveBeenCalled();
    info.mockRestore();
  });
});
