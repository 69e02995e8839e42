import { describe, expect, it, vi } from 'vitest';
import type { RoadSectionAttribution } from '../route-matching/attribution/road-section-attribution';
import { BIFROST, demoCandidates, demoRoute } from '../test-support/journey-fixtures';
import { buildJourneyCheckpoints } from './checkpoint-builder';
import {
  computeFreshness,
  computeTemporalStatus,
  correlateOfficialWarningRecord,
  correlateRoadConditionRecord,
  correlateWeatherRecord,
  CorrelatingOfficialWarningProvider,
  CorrelatingRoadConditionProvider,
  CorrelatingWeatherProvider,
  mapSurfaceCodeToCriticalEvent,
  mapSurfaceCodeToRoadConditionLevel,
} from './condition-correlation';
import type { OfficialWarningRecord, RoadConditionRecord, WeatherRecord } from './condition-types';
import type { JourneyRoute } from './journey-types';
import { EARTH_RADIUS_METERS, haversineDistanceMeters, projectJourneyCheckpointCandidateOntoRoute } from './route-geometry';

const NOW = new Date('2026-03-01T12:00:00.000Z');
const at = (offsetMs: number) => new Date(NOW.getTime() + offsetMs);
const checkpoints = buildJourneyCheckpoints(demoRoute, demoCandidates).checkpoints;

// A 111 km meridian route at 20° W; its plane's metres per degree of longitude are known.
const meridian: JourneyRoute = {
  ...demoRoute,
  geometry: { points: [{ latitude: 64, longitude: -20 }, { latitude: 65, longitude: -20 }] },
  totalDistanceMeters: 111000,
};
const METRES_PER_DEGREE_EAST = (EARTH_RADIUS_METERS * Math.cos((64.5 * Math.PI) / 180) * Math.PI) / 180;
const eastOfMeridian = (metres: number, latitude = 64.5) => ({ latitude, longitude: -20 + metres / METRES_PER_DEGREE_EAST });

const road = (change: Partial<RoadConditionRecord> = {}): RoadConditionRecord => ({
  sourceId: 'r1',
  roadNumber: null,
  roadSection: null,
  surfaceCode: 'HALKA',
  conditionText: null,
  additionalConditionCode: null,
  recordedAt: NOW,
  observedAt: NOW,
  location: null,
  ...change,
});

const attribution = (start: number, end: number, classification: RoadSectionAttribution['classification'], roadNumber: string | null, roadSection: string | null): RoadSectionAttribution => ({
  routeStartMeters: start,
  routeEndMeters: end,
  roadNumber,
  roadSection,
  classification,
  sourceSegmentIds: [],
});

const warning = (change: Partial<OfficialWarningRecord> = {}): OfficialWarningRecord => ({
  sourceId: 'w1',
  title: 'Gul viðvörun',
  description: null,
  category: null,
  officialSeverity: 'Moderate',
  issuedAt: NOW,
  validFrom: NOW,
  validTo: null,
  areaNames: [],
  location: null,
  source: 'imo',
  ...change,
});

describe('surface codes', () => {
  it.each([
    ['GREIDFAERT', 'clear'],
    ['HALKA', 'slippery'],
    ['KRAP', 'slippery'],
    ['SNJOTHEKJA', 'snow'],
    ['FAERT_FJALLABILUM', 'difficult'],
    ['OFAERT_VEDUR', 'impassable'],
    ['LOKAD', 'closed'],
    ['BLAUTT', 'unknown'],
    ['', 'unknown'],
  ])('%s is %s', (code, level) => {
    expect(mapSurfaceCodeToRoadConditionLevel(code)).toBe(level);
  });

  it.each([
    ['GREIDFAERT', 'ALLUR_AKSTUR_BANN', { type: 'road-closed', impact: 'blocking' }],
    ['LOKAD', null, { type: 'road-closed', impact: 'blocking' }],
    ['OFAERT_ANNAD', null, { type: 'impassable', impact: 'severe' }],
    ['FAERT_FJALLABILUM', null, { type: 'restricted', impact: 'caution' }],
    ['FLUGHALT', null, { type: 'hazard', impact: 'advisory' }],
    ['HALKA', null, null],
    ['GREIDFAERT', null, null],
  ])('%s with %s gives its event', (code, extra, event) => {
    expect(mapSurfaceCodeToCriticalEvent(code, extra)).toEqual(event);
  });
});

describe('freshness and temporal status', () => {
  const limit = 3600000;
  it.each([
    ['at the limit', at(-limit), 'current'],
    ['1 ms past the limit', at(-limit - 1), 'stale'],
    ['in the future', at(60000), 'current'],
    ['without a time', null, 'unknown'],
    ['with an invalid time', new Date('garbage'), 'unknown'],
  ])('a record %s is %s', (_name, timestamp, freshness) => {
    expect(computeFreshness(timestamp, NOW, limit)).toBe(freshness);
  });

  it.each([
    ['validFrom null, validTo passed', null, at(-1), 'unknown'],
    ['before validFrom', at(1), null, 'upcoming'],
    ['now equal to validFrom', NOW, at(10), 'active'],
    ['now equal to validTo', at(-10), NOW, 'active'],
    ['past validTo', at(-10), at(-1), 'expired'],
    ['open-ended', at(-10), null, 'active'],
  ])('%s is %s', (_name, from, to, status) => {
    expect(computeTemporalStatus(from, to, NOW)).toBe(status);
  });
});

describe('road-condition placement', () => {
  it('puts a record 2000 m off the route in a clipped window, and one 2000.1 m off on the whole route', () => {
    const inside = eastOfMeridian(2000, 64.001);
    const outside = eastOfMeridian(2000.1, 64.001);
    const projected = (point: { latitude: number; longitude: number }) =>
      projectJourneyCheckpointCandidateOntoRoute(point, meridian.geometry, meridian.totalDistanceMeters).straightLineDistanceMeters;
    expect(projected(inside)).toBeLessThanOrEqual(2000);
    expect(projected(inside)).toBeGreaterThan(1999.999);
    expect(projected(outside)).toBeGreaterThan(2000);
    const near = correlateRoadConditionRecord(road({ location: inside }), meridian);
    expect(near).toMatchObject({ routeStartMeters: 0, confidence: 'probable', method: 'geometry-proximity' });
    expect(near.routeEndMeters).toBeGreaterThan(500);
    expect(near.routeEndMeters).toBeLessThan(700);
    expect(correlateRoadConditionRecord(road({ location: outside }), meridian)).toEqual({
      routeStartMeters: 0,
      routeEndMeters: 111000,
      confidence: 'possible',
      method: 'route-bounds-fallback',
    });
  });

  it('clips the window at the route end', () => {
    expect(correlateRoadConditionRecord(road({ location: { latitude: 65, longitude: -20 } }), meridian)).toMatchObject({
      routeStartMeters: 110500,
      routeEndMeters: 111000,
    });
  });

  const sections = [
    attribution(0, 1000, 'matched', '1', null),
    attribution(1000, 2000, 'matched', '1', 'd7'),
    attribution(2000, 3000, 'unresolved', '1', null),
    attribution(3000, 4000, 'matched', '1', 'd7'),
    attribution(4000, 5000, 'unresolved', '60', null),
  ];
  it.each([
    ['its matched section, first pass only', road({ roadNumber: '1', roadSection: 'd7' }), [1000, 2000, 'confirmed', 'domain-matched']],
    ['a null section never matched', road({ roadNumber: '1', roadSection: null }), [2000, 3000, 'possible', 'domain-unresolved']],
    ['an unresolved stretch of its road', road({ roadNumber: '60', roadSection: 'x' }), [4000, 5000, 'possible', 'domain-unresolved']],
    ['the nearby point before the unresolved stretch', road({ roadNumber: '60', location: { latitude: 64.5, longitude: -20 } }), [expect.any(Number), expect.any(Number), 'probable', 'geometry-proximity']],
    ['the whole route without a road number', road({ roadNumber: null }), [0, 111000, 'possible', 'route-bounds-fallback']],
  ])('places a record on %s', (_name, record, [start, end, confidence, method]) => {
    expect(correlateRoadConditionRecord(record, meridian, sections)).toEqual({ routeStartMeters: start, routeEndMeters: end, confidence, method });
  });

  it('gives a clear road and a blocking closure from one record, with the same source id; the closure says so', async () => {
    const banned = road({ surfaceCode: 'GREIDFAERT', conditionText: 'Greiðfært', additionalConditionCode: 'ALLUR_AKSTUR_BANN' });
    const provider = new CorrelatingRoadConditionProvider(
      { getRoadConditionRecords: async () => [banned, road({ sourceId: 'r2' })] },
      { now: () => NOW },
    );
    expect((await provider.getRoadConditions(meridian)).map((c) => [c.id, c.level])).toEqual([
      ['vegagerdin-condition-r1', 'clear'],
      ['vegagerdin-condition-r2', 'slippery'],
    ]);
    expect(await provider.getCriticalEvents(meridian)).toEqual([
      {
        id: 'vegagerdin-critical-r1',
        type: 'road-closed',
        impact: 'blocking',
        routeStartMeters: 0,
        routeEndMeters: 111000,
        description: 'Vegur lokaður',
        source: 'vegagerdin',
        sourceId: 'r1',
        confidence: 'possible',
        freshness: 'current',
        recordedAt: NOW,
      },
    ]);
  });

  it('reads the clock once per call and lets source errors through unchanged', async () => {
    const now = vi.fn(() => NOW);
    const records = [road({ recordedAt: at(-1) }), road({ sourceId: 'r2' }), road({ sourceId: 'r3' })];
    await new CorrelatingRoadConditionProvider({ getRoadConditionRecords: async () => records }, { now }).getRoadConditions(meridian);
    expect(now).toHaveBeenCalledTimes(1);
    const failure = new TypeError('road source down');
    const failing = new CorrelatingRoadConditionProvider({ getRoadConditionRecords: () => Promise.reject(failure) });
    await expect(failing.getCriticalEvents(meridian)).rejects.toBe(failure);
  });

  it('honours its own settings', async () => {
    const provider = new CorrelatingRoadConditionProvider(
      { getRoadConditionRecords: async () => [road({ location: eastOfMeridian(3000), recordedAt: at(-2000) })] },
      { now: () => NOW, correlationConfig: { geometryProximityToleranceMeters: 5000 }, staleAfterMs: 1000 },
    );
    const [condition] = await provider.getRoadConditions(meridian);
    expect(condition).toMatchObject({ confidence: 'probable', freshness: 'stale' });
    expect((condition?.routeEndMeters as number) - (condition?.routeStartMeters as number)).toBeCloseTo(1000, 6);
  });
});

describe('weather placement', () => {
  const requested = { latitude: 64.5, longitude: -20 };
  // A point due north at no more than the given distance (stepped back past rounding).
  const north = (metres: number) => {
    let latitude = 64.5 + (metres / (EARTH_RADIUS_METERS * Math.PI)) * 180;
    while (haversineDistanceMeters(requested, { latitude, longitude: -20 }) > metres) latitude -= 1e-13;
    return { latitude, longitude: -20 };
  };
  const record = (change: Partial<WeatherRecord> = {}): WeatherRecord => ({
    checkpointId: 'demo-bifrost',
    requestedLocation: requested,
    reportedLocation: null,
    source: 'imo',
    sourceId: 'st1',
    timeBasis: 'observed',
    validAt: NOW,
    observedOrFetchedAt: null,
    temperatureCelsius: 1,
    windSpeedMs: 5,
    windDirectionDegrees: 90,
    windGustMs: null,
    precipitationMm: null,
    visibilityMeters: null,
    weatherDescription: null,
    ...change,
  });

  it.each([
    ['0 m, no reported location', null, 'confirmed', 'exact-location'],
    ['250 m', north(250), 'confirmed', 'exact-location'],
    ['250.1 m', north(250.1), 'probable', 'station-proximity'],
    ['20 km', north(20000), 'probable', 'station-proximity'],
    ['20.1 km', north(20100), 'possible', 'distant-fallback'],
  ])('a station at %s', (name, reported, confidence, method) => {
    const metres = Number.parseFloat(name) * (name.endsWith('km') ? 1000 : 1);
    if (reported) expect(Math.abs(haversineDistanceMeters(requested, reported) - metres)).toBeLessThan(1e-6);
    expect(correlateWeatherRecord(record({ reportedLocation: reported }))).toMatchObject({ confidence, method });
  });

  it('drops records of checkpoints not on the route and names each by source, checkpoint and source id', async () => {
    const now = vi.fn(() => NOW);
    const provider = new CorrelatingWeatherProvider(
      { getWeatherRecords: async () => [record(), record({ checkpointId: 'elsewhere' }), record({ sourceId: '', checkpointId: 'akureyri', reportedLocation: north(300) })] },
      { now },
    );
    const weather = await provider.getWeather(demoRoute, checkpoints);
    expect(now).toHaveBeenCalledTimes(1);
    expect(weather.map((w) => [w.id, w.routePositionMeters, w.latitude, w.confidence, w.fetchedAt, w.freshness])).toEqual([
      ['weather-imo-demo-bifrost-st1', checkpoints[2]?.routePositionMeters, 64.5, 'confirmed', NOW, 'unknown'],
      ['weather-imo-akureyri', 386000, north(300).latitude, 'probable', NOW, 'unknown'],
    ]);
  });
});

describe('warning placement', () => {
  const place = (areaNames: string[], change: Partial<OfficialWarningRecord> = {}) =>
    correlateOfficialWarningRecord(warning({ areaNames, ...change }), demoRoute, checkpoints);
  const bifrostAt = checkpoints[2]?.routePositionMeters as number;

  it.each([
    ['a checkpoint name in other case and spaces', ['  BIFRÖST '], [bifrostAt, bifrostAt, 'confirmed', 'area-matched']],
    ['two checkpoints', ['Akureyri', 'Borgarnes'], [checkpoints[1]?.routePositionMeters, 386000, 'confirmed', 'area-matched']],
    ['a name without its Icelandic letters', ['Bifrost'], [0, 386000, 'possible', 'route-bounds-fallback']],
  ])('places a warning naming %s', (_name, names, [start, end, confidence, method]) => {
    expect(place(names)).toEqual({ routeStartMeters: start, routeEndMeters: end, confidence, method });
  });

  it('falls back to the warning location near the route', () => {
    expect(place(['Vík'], { location: BIFROST })).toEqual({
      routeStartMeters: bifrostAt - 500,
      routeEndMeters: bifrostAt + 500,
      confidence: 'probable',
      method: 'geometry-proximity',
    });
  });

  it('carries freshness from the issue time and status from the validity', async () => {
    const now = vi.fn(() => NOW);
    const provider = new CorrelatingOfficialWarningProvider(
      {
        getOfficialWarningRecords: async () => [
          warning({ issuedAt: at(-3 * 3600000), validFrom: at(3600000), areaNames: ['Bifröst', 'Vík'] }),
          warning({ sourceId: 'w2', issuedAt: at(-3 * 3600000 - 1), validFrom: null, validTo: at(-1) }),
        ],
      },
      { now },
    );
    const warnings = await provider.getOfficialWarnings(demoRoute, checkpoints);
    expect(now).toHaveBeenCalledTimes(1);
    expect(warnings.map((w) => [w.id, w.freshness, w.temporalStatus, w.locationDescription])).toEqual([
      ['official-warning-imo-w1', 'current', 'upcoming', 'Bifröst, Vík'],
      ['official-warning-imo-w2', 'stale', 'unknown', null],
    ]);
  });
});
