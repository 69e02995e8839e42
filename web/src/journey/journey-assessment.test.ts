import { describe, expect, it } from 'vitest';
import { demoCandidates, demoRoadRecords, demoRoute, demoWarningRecords, demoWeatherRecords } from '../test-support/journey-fixtures';
import { buildJourneyCheckpoints } from './checkpoint-builder';
import { CorrelatingOfficialWarningProvider, CorrelatingRoadConditionProvider, CorrelatingWeatherProvider } from './condition-correlation';
import type { JourneyCriticalEvent, JourneyOfficialWarning, JourneyRoadCondition, JourneyWeather } from './condition-types';
import {
  assessJourneyRoute,
  assessmentsEquivalent,
  buildJourneySegments,
  DATA_KINDS,
  describeRouteScope,
  missingStretches,
  type DataAvailability,
  type DataCompleteness,
  type JourneyAssessmentInput,
} from './journey-assessment';

const checkpoints = buildJourneyCheckpoints(demoRoute, demoCandidates).checkpoints;
const [, borgarnes, bifrost, blonduos] = checkpoints.map((c) => c.routePositionMeters) as [number, number, number, number, number];
const ALL: DataCompleteness = { roadConditions: 'available', criticalEvents: 'available', weather: 'available', officialWarnings: 'available' };

/** A current, probable road row without a description of its own. */
const roadRow = { description: null, source: 'vegagerdin', sourceId: 'c', confidence: 'probable', freshness: 'current', recordedAt: null } as const;
const condition = (change: Partial<JourneyRoadCondition>): JourneyRoadCondition => ({
  ...roadRow,
  id: `vegagerdin-condition-${change.sourceId ?? 'c'}`,
  routeStartMeters: borgarnes - 100,
  routeEndMeters: borgarnes + 100,
  level: 'slippery',
  ...change,
});
const event = (change: Partial<JourneyCriticalEvent>): JourneyCriticalEvent => ({
  ...roadRow,
  id: `vegagerdin-critical-${change.sourceId ?? 'c'}`,
  type: 'road-closed',
  impact: 'blocking',
  routeStartMeters: blonduos - 100,
  routeEndMeters: blonduos + 100,
  ...change,
});
const officialWarning = (change: Partial<JourneyOfficialWarning>): JourneyOfficialWarning => ({
  id: `official-warning-imo-${change.sourceId ?? 'w'}`,
  title: 'Viðvörun',
  description: null,
  category: null,
  officialSeverity: 'Moderate',
  issuedAt: null,
  validFrom: null,
  validTo: null,
  routeStartMeters: bifrost,
  routeEndMeters: bifrost,
  locationDescription: null,
  source: 'imo',
  sourceId: 'w',
  confidence: 'confirmed',
  freshness: 'current',
  temporalStatus: 'active',
  ...change,
});
const weather = (change: Partial<JourneyWeather>): JourneyWeather => ({
  id: 'weather-imo-demo-bifrost',
  checkpointId: 'demo-bifrost',
  routePositionMeters: bifrost,
  latitude: 0,
  longitude: 0,
  timeBasis: 'observed',
  validAt: new Date(0),
  fetchedAt: new Date(0),
  temperatureCelsius: null,
  windSpeedMs: null,
  windDirectionDegrees: null,
  windGustMs: null,
  precipitationMm: null,
  visibilityMeters: null,
  weatherDescription: null,
  source: 'imo',
  sourceId: null,
  confidence: 'confirmed',
  freshness: 'current',
  ...change,
});
const assess = (input: Partial<JourneyAssessmentInput>) =>
  assessJourneyRoute({ dataCompleteness: ALL, roadConditions: [], criticalEvents: [], officialWarnings: [], checkpoints, ...input });
const verdict = (input: Partial<JourneyAssessmentInput>) => {
  const result = assess(input);
  return [result.level, result.reasons.map((reason) => reason.code)];
};

describe('route assessment', () => {
  it('gives a closed road with its own closure event one reason, and two without a source id', () => {
    const closed = { level: 'closed' as const, routeStartMeters: blonduos - 100, routeEndMeters: blonduos + 100 };
    expect(assess({ criticalEvents: [event({})], roadConditions: [condition(closed)] }).reasons).toEqual([
      { code: 'critical-event-road-closed', message: 'Vegur lokaður við Blönduós', severity: 'critical', category: 'critical-event', sourceId: 'c', freshness: 'current' },
    ]);
    expect(verdict({ criticalEvents: [event({ sourceId: '' })], roadConditions: [condition({ ...closed, sourceId: '' })] })).toEqual([
      'red',
      ['critical-event-road-closed', 'road-condition-closed'],
    ]);
  });

  it.each([
    ['impassable with severe impact', { criticalEvents: [event({ type: 'impassable', impact: 'severe' })] }, ['red', ['critical-event-impassable']]],
    ['a restriction', { criticalEvents: [event({ type: 'restricted', impact: 'caution' })] }, ['yellow', ['critical-event-restricted']]],
    ['an advisory hazard with its difficult road', { criticalEvents: [event({ type: 'hazard', impact: 'advisory' })], roadConditions: [condition({ level: 'difficult' })] }, ['yellow', ['road-condition-difficult']]],
    ['an active "  EXTREME " warning', { officialWarnings: [officialWarning({ officialSeverity: '  EXTREME ' })] }, ['red', ['official-warning-active']]],
    ['an active "Severe" warning', { officialWarnings: [officialWarning({ officialSeverity: 'Severe' })] }, ['yellow', ['official-warning-active']]],
    ['an expired extreme warning', { officialWarnings: [officialWarning({ officialSeverity: 'Extreme', temporalStatus: 'expired' })] }, ['green', ['no-known-issues']]],
    [
      'an upcoming extreme warning beside slippery roads',
      { roadConditions: [condition({})], officialWarnings: [officialWarning({ officialSeverity: 'Extreme', temporalStatus: 'upcoming' })] },
      ['yellow', ['road-condition-slippery', 'upcoming-official-warning']],
    ],
    ['wind of exactly 15 m/s and visibility of 999 m', { weather: [weather({ windSpeedMs: 15, visibilityMeters: 999 })] }, ['yellow', ['weather-strong-wind', 'weather-low-visibility']]],
    ['wind of 14.9 m/s and visibility of exactly 1000 m', { weather: [weather({ windSpeedMs: 14.9, visibilityMeters: 1000 })] }, ['green', ['no-known-issues']]],
    ['a clear road', { roadConditions: [condition({ level: 'clear' })] }, ['green', ['no-known-issues']]],
  ])('rates %s', (_name, input, expected) => {
    expect(verdict(input)).toEqual(expected);
  });

  // Road rows past their age and warnings whose onset cannot be read: never green.
  it.each([
    ['a clear road row past its age', { roadConditions: [condition({ level: 'clear', freshness: 'stale' })] }, ['unknown', ['missing-data-roadConditions']]],
    ['a closure row past its age', { criticalEvents: [event({ freshness: 'stale' })] }, ['unknown', ['missing-data-criticalEvents']]],
    [
      'a stale slippery row beside a current one',
      { roadConditions: [condition({ sourceId: 'old', freshness: 'stale', level: 'snow' }), condition({ sourceId: 'new' })] },
      ['yellow', ['road-condition-slippery', 'missing-data-roadConditions']],
    ],
    ['a road row of unknown age', { roadConditions: [condition({ level: 'clear', freshness: 'unknown' })] }, ['green', ['no-known-issues']]],
    ['a warning whose onset cannot be read', { officialWarnings: [officialWarning({ temporalStatus: 'unknown' })] }, ['unknown', ['official-warning-unknown-time']]],
    [
      'a warning of unknown time beside slippery roads',
      { roadConditions: [condition({})], officialWarnings: [officialWarning({ temporalStatus: 'unknown' })] },
      ['yellow', ['road-condition-slippery', 'official-warning-unknown-time']],
    ],
  ])('rates %s', (_name, input, expected) => {
    expect(verdict(input)).toEqual(expected);
  });

  it('titles a warning of unknown time by its headline and place', () => {
    const result = assess({ officialWarnings: [officialWarning({ title: 'Gul viðvörun', temporalStatus: 'unknown' })] });
    expect(result.title).toBe('Óvíst — Gul viðvörun (Óþekkt tímasetning) við Bifröst');
  });

  const availabilities: DataAvailability[] = ['available', 'partial', 'unavailable'];
  const combinations = DATA_KINDS.flatMap((kind) => availabilities.map((availability) => ({ kind, availability })));
  it.each(combinations)('with $kind $availability and no finding', ({ kind, availability }) => {
    const completeness = { ...ALL, [kind]: availability };
    const result = assess({ dataCompleteness: completeness });
    if (availability === 'available') {
      expect(result.level).toBe('green');
      expect(result.title).toBe('Grænt — Engar hindranir eða viðvaranir þekktar á leiðinni');
    } else {
      expect(result.level).toBe('unknown');
      const words = { roadConditions: 'færð', criticalEvents: 'lokanir', weather: 'veður', officialWarnings: 'viðvaranir' };
      expect(result.title).toBe(`Óvíst — Ekki næg gögn um ${words[kind]}`);
      expect(result.reasons.map((reason) => reason.code)).toEqual([`missing-data-${kind}`]);
    }
  });

  it('lists missing kinds after a finding', () => {
    const result = assess({ dataCompleteness: { ...ALL, weather: 'unavailable' }, roadConditions: [condition({ description: 'Hálkublettir' })] });
    expect(result.title).toBe('Gult — Hálkublettir við Borgarnes');
    expect(result.reasons.map((reason) => reason.code)).toEqual(['road-condition-slippery', 'missing-data-weather']);
  });

  it.each([
    [null, 10, 'á leiðinni'],
    [1, 2, 'á leiðinni'],
    [borgarnes, bifrost, 'við Borgarnes og Bifröst'],
    [0, 386000, 'á allri leiðinni'],
    [1, 386000, 'við Borgarnes og Bifröst og Blönduós og Akureyri'],
  ])('describes [%s, %s] as "%s"', (start, end, phrase) => {
    expect(describeRouteScope(start, end, checkpoints)).toBe(phrase);
  });
});

describe('journey segments', () => {
  const segments = (input: { roadConditions?: JourneyRoadCondition[]; list?: typeof checkpoints }) =>
    buildJourneySegments({
      checkpoints: input.list ?? checkpoints,
      roadConditions: input.roadConditions ?? [],
      criticalEvents: [],
      weather: [],
      officialWarnings: [],
      dataCompleteness: ALL,
      departureTime: new Date(0),
      assess: assessJourneyRoute,
    });

  it('merges yellow stretches with the same reason codes from different records', () => {
    const list = checkpoints.slice(0, 3).concat(checkpoints.slice(4));
    const result = segments({
      list,
      roadConditions: [
        condition({ sourceId: 'a', routeStartMeters: 10, routeEndMeters: 20 }),
        condition({ sourceId: 'b', routeStartMeters: bifrost - 20, routeEndMeters: bifrost - 10 }),
      ],
    });
    expect(result.map((s) => [s.id, s.routeStartMeters, s.routeEndMeters, s.assessment.level, s.startLabel, s.endLabel, s.roadConditions.length])).toEqual([
      ['segment-0', 0, bifrost, 'yellow', 'Reykjavík', 'Bifröst', 2],
      ['segment-1', bifrost, 386000, 'green', 'Bifröst', 'Akureyri', 0],
    ]);
    expect(result[0]?.assessment).toMatchObject({ routeStartMeters: 0, routeEndMeters: bifrost, title: 'Gult — Hálka á leiðinni' });
    expect(result.map((s) => s.startTime)).toEqual([new Date(0), null]);
  });

  it('counts a record ending on a checkpoint on both sides of it', () => {
    const result = segments({ roadConditions: [condition({ routeStartMeters: 1000, routeEndMeters: borgarnes })] });
    expect(result.map((s) => s.assessment.level)).toEqual(['yellow', 'green']);
    expect(result[0]?.routeEndMeters).toBe(bifrost);
  });

  it('keeps only the stretch of a warning of unknown time off green', () => {
    const result = buildJourneySegments({
      checkpoints,
      roadConditions: [],
      criticalEvents: [],
      weather: [],
      officialWarnings: [officialWarning({ temporalStatus: 'unknown', routeStartMeters: blonduos, routeEndMeters: 386000 })],
      dataCompleteness: ALL,
      departureTime: null,
      assess: assessJourneyRoute,
    });
    expect(result.map((s) => [s.startLabel, s.endLabel, s.assessment.level])).toEqual([
      ['Reykjavík', 'Bifröst', 'green'],
      ['Bifröst', 'Akureyri', 'unknown'],
    ]);
  });

  it('gives one segment for two checkpoints and none for one', () => {
    const ends = [checkpoints[0], checkpoints[4]] as typeof checkpoints;
    expect(segments({ list: ends }).map((s) => [s.routeStartMeters, s.routeEndMeters, s.distanceMeters])).toEqual([[0, 386000, 386000]]);
    expect(segments({ list: ends.slice(0, 1) })).toEqual([]);
  });

  it('compares levels and reason-code multisets', () => {
    const a = assess({ roadConditions: [condition({}), condition({ sourceId: 'x' })] });
    const b = assess({ roadConditions: [condition({ sourceId: 'y' })], weather: [weather({ windSpeedMs: 20 })] });
    expect(assessmentsEquivalent(a, assess({ roadConditions: [condition({ sourceId: 'q' }), condition({ sourceId: 'r', description: 'other' })] }))).toBe(true);
    expect(assessmentsEquivalent(a, b)).toBe(false);
  });
});

describe('the demo journey end to end', () => {
  it('is red for the Blönduós closure, lists the snow warning last and gives four segments', async () => {
    const now = new Date('2026-03-01T08:00:00.000Z');
    const clock = { now: () => now };
    const road = new CorrelatingRoadConditionProvider({ getRoadConditionRecords: async () => demoRoadRecords(now) }, clock);
    const weatherProvider = new CorrelatingWeatherProvider({ getWeatherRecords: async () => demoWeatherRecords(now) }, clock);
    const warnings = new CorrelatingOfficialWarningProvider({ getOfficialWarningRecords: async () => demoWarningRecords(now) }, clock);
    const records = {
      roadConditions: await road.getRoadConditions(demoRoute),
      criticalEvents: await road.getCriticalEvents(demoRoute),
      weather: await weatherProvider.getWeather(demoRoute, checkpoints),
      officialWarnings: await warnings.getOfficialWarnings(demoRoute, checkpoints),
    };
    const route = assessJourneyRoute({ dataCompleteness: ALL, checkpoints, ...records });
    expect(route.title).toBe('Rautt — Vegur lokaður við Blönduós');
    expect(route.reasons.map((reason) => reason.code)).toEqual(['critical-event-road-closed', 'upcoming-official-warning']);
    expect(route.reasons[1]?.message).toBe('Gul viðvörun vegna snjókomu gildir síðar og hefur ekki áhrif á núverandi mat');
    const result = buildJourneySegments({ checkpoints, dataCompleteness: ALL, departureTime: now, assess: assessJourneyRoute, ...records });
    expect(result.map((s) => [s.assessment.level, s.assessment.reasons.map((reason) => reason.code)])).toEqual([
      ['yellow', ['road-condition-slippery']],
      ['yellow', ['road-condition-slippery', 'official-warning-active']],
      ['red', ['critical-event-road-closed']],
      ['red', ['critical-event-road-closed', 'upcoming-official-warning']],
    ]);
  });
});

describe('missing stretches', () => {
  // Demo checkpoints: Reykjavík 0, Borgarnes ~58 km, Bifröst ~100 km, Blönduós ~254 km, Akureyri 386 km.
  const gap = (start: number, end: number, cause: 'no-record' | 'unmatched' = 'no-record') => ({ routeStartMeters: start, routeEndMeters: end, cause });
  const coverage = (...gaps: ReturnType<typeof gap>[]) => ({ complete: false, totalMeters: 386_000, missingMeters: 0, gaps, missingCheckpointIds: [] });
  it.each<[string, ReturnType<typeof gap>[], string[]]>([
    ['a gap between two checkpoints', [gap(borgarnes + 1000, bifrost - 1000)], ['Borgarnes – Bifröst']],
    ['a gap across checkpoints, named by the ones around it', [gap(borgarnes + 1000, blonduos + 1000)], ['Borgarnes – Akureyri']],
    ['touching gaps of two causes are one stretch', [gap(10_000, 200_000), gap(200_000, 300_000, 'unmatched')], ['Reykjavík – Akureyri']],
    ['two gaps between the same checkpoints are one', [gap(bifrost + 1000, bifrost + 5000), gap(bifrost + 9000, bifrost + 20_000)], ['Bifröst – Blönduós']],
    ['apart, they stay apart', [gap(1000, 2000), gap(blonduos + 1000, blonduos + 2000)], ['Reykjavík – Borgarnes', 'Blönduós – Akureyri']],
  ])('%s', (_name, gaps, names) => {
    expect(missingStretches(coverage(...gaps), checkpoints).map((stretch) => `${stretch.fromName} – ${stretch.toName}`)).toEqual(names);
  });
});
