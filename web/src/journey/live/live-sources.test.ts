import { afterEach, describe, expect, it, vi } from 'vitest';
import type { RoadStatusRecord } from '../../roads/road-status/road-status-record';
import { CachedRoadSectionAttributionResolver } from '../../route-matching/attribution/attribution-cache';
import type { RoadSectionAttributionResolver, RoadSectionAttributionResult } from '../../route-matching/attribution/attribution-resolver';
import type { RoadSectionAttribution } from '../../route-matching/attribution/road-section-attribution';
import type { CurrentWeatherResult, EstimatedWeatherField, WeatherQuery } from '../../weather/weather-types';
import type { JourneyCheckpoint, JourneyRoute } from '../journey-types';
import { createLiveJourneyProviders } from './live-journey-providers';
import {
  ATTRIBUTION_FAILED_MESSAGE,
  AttributedRoadStatusSource,
  LiveRoadConditionProvider,
  NO_MATCHED_SECTION_MESSAGE,
  NO_ROAD_STATUS_RECORD_MESSAGE,
  type RoadStatusLookup,
} from './live-road-conditions';
import { capAlertPhase, capAreaNames, isMeteorologicalAlert, parseOptionalDate, type CapAlert } from '../../hazards/weather-alerts/weather-alert-cap';
import { condenseAlerts } from '../../hazards/weather-alerts/weather-alert-model';
import { computeTemporalStatus } from '../condition-correlation';
import { ImoCapOfficialWarningSource, type CapAlertClient, type CapAlertFields } from './live-warning-source';
import { LiveCheckpointWeatherProvider, LiveWeatherRecordSource, NO_CHECKPOINT_WEATHER_MESSAGE, toWeatherRecord } from './live-weather-source';

const route: JourneyRoute = {
  id: 'journey-route:reykjavik->selfoss',
  origin: { id: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 },
  destination: { id: 'selfoss', name: 'Selfoss', latitude: 63.9331, longitude: -20.9971 },
  geometry: { points: [{ latitude: 64.1466, longitude: -21.9426 }, { latitude: 63.9331, longitude: -20.9971 }] },
  totalDistanceMeters: 3000,
  estimatedDurationSeconds: 3000,
};

// Every reading below is stamped at `readAt`; the providers' clock reads 20 minutes later.
const readAt = new Date('2026-02-15T12:00:00Z');
const clock = (): Date => new Date('2026-02-15T12:20:00Z');

const matched = (roadNumber: string, roadSection: string, start: number, end: number): RoadSectionAttribution => ({
  routeStartMeters: start,
  routeEndMeters: end,
  roadNumber,
  roadSection,
  classification: 'matched',
  sourceSegmentIds: [],
});
const unmatched = (start: number, end: number): RoadSectionAttribution => ({ routeStartMeters: start, routeEndMeters: end, roadNumber: null, roadSection: null, classification: 'unmatched', sourceSegmentIds: [] });

const statusRecord = (roadNumber: string, roadSection: string, surfaceCode = 'GREIDFAERT', additionalConditionCode: string | null = null): RoadStatusRecord => ({
  segmentId: `${roadNumber}-${roadSection}`,
  roadNumber,
  roadSection,
  shortName: roadSection,
  fullName: `${roadNumber} ${roadSection}`,
  recordedAt: readAt,
  exportedAt: readAt,
  surfaceCode,
  conditionText: surfaceCode,
  conditionTextEn: null,
  additionalConditionCode,
  roadworkCode: null,
  roadworkText: null,
  axleRestrictionCode: null,
  axleRestrictionText: null,
  winterServiceRule: null,
  level: 'ok' as RoadStatusRecord['level'],
});

function statusLookup(answer: (roadNumber: string, roadSection: string) => RoadStatusRecord[] | Error): RoadStatusLookup & { asked: string[] } {
  const asked: string[] = [];
  return {
    asked,
    getForStation: (station) => {
      asked.push(`${station.roadNumber}/${station.roadSection}`);
      const value = answer(station.roadNumber ?? '', station.roadSection ?? '');
      return value instanceof Error ? Promise.reject(value) : Promise.resolve(value);
    },
  };
}

function fixedResolver(result: RoadSectionAttributionResult): RoadSectionAttributionResolver & { runs: number } {
  const resolver = {
    runs: 0,
    resolve: () => {
      resolver.runs += 1;
      return Promise.resolve(result);
    },
  };
  return resolver;
}

afterEach(() => vi.restoreAllMocks());

describe('live road conditions', () => {
  it('asks for each matched section once, in first-seen order, and confirms them', async () => {
    const lookup = statusLookup((road, section) => [statusRecord(road, section)]);
    const attributions = [matched('1', 'f2', 0, 1000), unmatched(1000, 1200), matched('1', 'f3', 1200, 2000), matched('1', 'f2', 2000, 3000)];
    const records = await new AttributedRoadStatusSource(attributions, lookup).getRoadConditionRecords(route);
    expect(lookup.asked).toEqual(['1/f2', '1/f3']);
    expect(records.map((record) => [record.sourceId, record.location])).toEqual([
      ['1-f2', null],
      ['1-f3', null],
    ]);
  });

  it("a long route's lookups are all in flight before any answers, and the records keep section order", async () => {
    const sections = Array.from({ length: 80 }, (_, index) => matched('1', `s${index}`, index * 10, index * 10 + 10));
    const answers: Array<() => void> = [];
    const asked: string[] = [];
    const lookup: RoadStatusLookup = {
      getForStation: (station) =>
        new Promise((resolve) => {
          asked.push(station.roadSection ?? '');
          answers.push(() => resolve([statusRecord('1', station.roadSection ?? '')]));
        }),
    };
    const reading = new AttributedRoadStatusSource(sections, lookup).readSections();
    await vi.waitFor(() => expect(asked).toHaveLength(80));
    // Answered last to first: the records still follow the sections.
    for (const answer of answers.reverse()) answer();
    expect((await reading).map((record) => record.roadSection)).toEqual(sections.map((section) => section.roadSection));
  });

  it('stops starting lookups once its signal is aborted', async () => {
    const controller = new AbortController();
    const lookup = statusLookup((road, section) => {
      controller.abort();
      return [statusRecord(road, section)];
    });
    const reading = new AttributedRoadStatusSource([matched('1', 'f2', 0, 1500), matched('1', 'f3', 1500, 3000)], lookup).readSections(controller.signal);
    await expect(reading).rejects.toThrow();
    expect(lookup.asked).toEqual(['1/f2']);
  });

  it.each<[string, RoadSectionAttribution[], string]>([
    ['no matched section at all', [unmatched(0, 3000)], NO_MATCHED_SECTION_MESSAGE],
    ['sections with no road-status record', [matched('1', 'f2', 0, 3000)], NO_ROAD_STATUS_RECORD_MESSAGE],
  ])('as a record source, %s rejects: empty lists would read as no obstacles', async (_name, attributions, message) => {
    await expect(new AttributedRoadStatusSource(attributions, statusLookup(() => [])).getRoadConditionRecords(route)).rejects.toThrow(message);
  });

  it('reads the layer\'s sections in capitals and with blanks as the matched ones', async () => {
    const lookup = statusLookup((road, section) => [statusRecord(` ${road} `, `${section.toUpperCase()} `, 'LOKAD')]);
    const provider = new LiveRoadConditionProvider(fixedResolver({ status: 'complete', attributions: [matched('1', 'f2', 0, 1500), matched('1', 'f3', 1500, 3000)] }), lookup, clock);
    const { records, coverage } = await provider.getCriticalEvents(route);
    expect(coverage).toMatchObject({ complete: true, missingMeters: 0 });
    expect(records.map((event) => [event.confidence, event.routeStartMeters, event.routeEndMeters])).toEqual([
      ['confirmed', 0, 1500],
      ['confirmed', 1500, 3000],
    ]);
  });

  it('marks rows past their age stale, so they feed no verdict', async () => {
    const lookup = statusLookup((road, section) => [{ ...statusRecord(road, section), recordedAt: new Date('2026-02-11T12:00:00Z') }]);
    const provider = new LiveRoadConditionProvider(fixedResolver({ status: 'complete', attributions: [matched('1', 'f2', 0, 3000)] }), lookup, clock);
    const { records } = await provider.getRoadConditions(route);
    expect(records.map((record) => [record.level, record.freshness])).toEqual([['clear', 'stale']]);
  });

  it('each road call looks up again: twice per matched section', async () => {
    const lookup = statusLookup((road, section) => [statusRecord(road, section, 'LOKAD')]);
    const resolver = new CachedRoadSectionAttributionResolver(fixedResolver({ status: 'complete', attributions: [matched('1', 'f2', 0, 1500), matched('1', 'f3', 1500, 3000)] }));
    const provider = new LiveRoadConditionProvider(resolver, lookup, clock);
    const { records: conditions, coverage } = await provider.getRoadConditions(route);
    const { records: events } = await provider.getCriticalEvents(route);
    expect(lookup.asked).toEqual(['1/f2', '1/f3', '1/f2', '1/f3']);
    expect(coverage).toMatchObject({ complete: true, missingMeters: 0, gaps: [] });
    expect(conditions.map((condition) => [condition.confidence, condition.routeStartMeters, condition.routeEndMeters])).toEqual([
      ['confirmed', 0, 1500],
      ['confirmed', 1500, 3000],
    ]);
    expect(events.map((event) => event.type)).toEqual(['road-closed', 'road-closed']);
  });

  it.each<[string, RoadSectionAttributionResult, (road: string, section: string) => RoadStatusRecord[] | Error, string]>([
    ['a failed attribution', { status: 'failed', attributions: [] }, () => [], ATTRIBUTION_FAILED_MESSAGE],
    [
      'one failing road-status request',
      { status: 'complete', attributions: [matched('1', 'f2', 0, 1500), matched('1', 'f3', 1500, 3000)] },
      (_road, section) => (section === 'f3' ? new Error('Vegagerdin road status request failed with HTTP 503.') : [statusRecord('1', section)]),
      'Vegagerdin road status request failed with HTTP 503.',
    ],
  ])('%s rejects both road calls with its message', async (_name, result, answer, message) => {
    const provider = new LiveRoadConditionProvider(fixedResolver(result), statusLookup(answer), clock);
    await expect(provider.getRoadConditions(route)).rejects.toThrow(message);
    await expect(provider.getCriticalEvents(route)).rejects.toThrow(message);
  });

  // A 30 km route: the tolerance for unmatched route is the larger of 2 km and 5 % (1.5 km).
  const long = { ...route, totalDistanceMeters: 30_000 };
  it.each<[string, RoadSectionAttribution[], (road: string, section: string) => RoadStatusRecord[], boolean, Array<[number, number, string]>]>([
    ['all sections read', [matched('1', 'f2', 0, 10_000), matched('1', 'f3', 10_000, 30_000)], (road, section) => [statusRecord(road, section)], true, []],
    [
      'one section without a record',
      [matched('1', 'f2', 0, 10_000), matched('1', 'f3', 10_000, 30_000)],
      (road, section) => (section === 'f3' ? [] : [statusRecord(road, section)]),
      false,
      [[10_000, 30_000, 'no-record']],
    ],
    [
      'a long unmatched stretch',
      [matched('1', 'f2', 0, 10_000), unmatched(10_000, 25_000), matched('1', 'f3', 25_000, 30_000)],
      (road, section) => [statusRecord(road, section)],
      false,
      [[10_000, 25_000, 'unmatched']],
    ],
    [
      'unmatched town streets within 2 km',
      [unmatched(0, 900), matched('1', 'f2', 900, 29_000), unmatched(29_000, 30_000)],
      (road, section) => [statusRecord(road, section)],
      true,
      [
        [0, 900, 'unmatched'],
        [29_000, 30_000, 'unmatched'],
      ],
    ],
    [
      'a section whose rows are four days old',
      [matched('1', 'f2', 0, 10_000), matched('1', 'f3', 10_000, 30_000)],
      (road, section) => [section === 'f3' ? { ...statusRecord(road, section), recordedAt: new Date('2026-02-11T12:00:00Z') } : statusRecord(road, section)],
      false,
      [[10_000, 30_000, 'no-record']],
    ],
    [
      'a section whose row carries no time',
      [matched('1', 'f2', 0, 30_000)],
      (road, section) => [{ ...statusRecord(road, section), recordedAt: null }],
      false,
      [[0, 30_000, 'no-record']],
    ],
    ['no section matched at all', [unmatched(0, 30_000)], () => [], false, [[0, 30_000, 'unmatched']]],
    ['matched sections that answer nothing', [matched('1', 'f2', 0, 30_000)], () => [], false, [[0, 30_000, 'no-record']]],
  ])('road coverage: %s', async (_name, attributions, answer, complete, gaps) => {
    const provider = new LiveRoadConditionProvider(fixedResolver({ status: 'complete', attributions }), statusLookup(answer), clock);
    for (const { coverage } of [await provider.getRoadConditions(long), await provider.getCriticalEvents(long)]) {
      expect(coverage.complete).toBe(complete);
      expect(coverage.gaps.map((gap) => [gap.routeStartMeters, gap.routeEndMeters, gap.cause])).toEqual(gaps);
    }
  });
});

const checkpoints: JourneyCheckpoint[] = [
  { id: 'origin', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 },
  { id: 'live-road-landmark-hellisheidi', name: 'Hellisheiði', latitude: 64.018296, longitude: -21.342636 },
  { id: 'destination', name: 'Selfoss', latitude: 63.9331, longitude: -20.9971 },
] as unknown as JourneyCheckpoint[];

function weatherResult(providerId: string, query: WeatherQuery, condition = 'snow'): CurrentWeatherResult {
  return {
    providerId,
    usedFallback: providerId !== 'imo-auto',
    weather: {} as CurrentWeatherResult['weather'],
    snapshot: {
      providerId,
      observedAt: readAt,
      location: { id: 'station', name: 'Station', latitude: (query.latitude ?? 0) + 0.01, longitude: query.longitude ?? 0 },
      condition,
      temperatureCelsius: -2,
      dewPointCelsius: -4,
      humidity: 80,
      cloudCover: 90,
      precipitationIntensity: 0.4,
      windSpeedMetersPerSecond: 12,
      windDirectionDegrees: 90,
      visibilityMeters: 2000,
    } as CurrentWeatherResult['snapshot'],
  };
}

describe('live checkpoint weather', () => {
  it('asks at every checkpoint at once and keeps checkpoint order, a failure giving nothing', async () => {
    const queries: WeatherQuery[] = [];
    const engine = {
      fetchCurrentWeather: (query: WeatherQuery) => {
        queries.push(query);
        if (query.locationId === 'live-road-landmark-hellisheidi') return Promise.reject(new Error('All weather providers failed.'));
        return Promise.resolve(weatherResult('imo-auto', query));
      },
    };
    const records = await new LiveWeatherRecordSource(engine, clock).getWeatherRecords(route, checkpoints);
    expect(queries.map((query) => [query.locationId, query.name])).toEqual(checkpoints.map((checkpoint) => [checkpoint.id, checkpoint.name]));
    expect(records.map((record) => record.checkpointId)).toEqual(['origin', 'destination']);
    expect(records[0]).toMatchObject({ source: 'imo-auto', weatherDescription: 'Snjókoma', windSpeedMs: 12, precipitationMm: 0.4, timeBasis: 'observed', windGustMs: null, sourceId: null });
  });

  it.each<[string, readonly EstimatedWeatherField[] | undefined, number | null]>([
    ['a measured visibility is read', undefined, 2000],
    ['nothing estimated is read', [], 2000],
    ['a stand-in visibility is no reading', ['visibilityMeters', 'humidity'], null],
    ['other stand-ins leave visibility read', ['humidity', 'cloudCover'], 2000],
  ])('%s', (_name, estimated, visibility) => {
    const result = weatherResult('imo-auto', { latitude: 64, longitude: -21 });
    const snapshot = estimated === undefined ? result.snapshot : { ...result.snapshot, estimated };
    expect(toWeatherRecord({ ...result, snapshot }, checkpoints[0]!)?.visibilityMeters).toBe(visibility);
  });

  // One checkpoint's answer broken the way real answers break; the other two are sound.
  type SnapshotChange = (snapshot: CurrentWeatherResult['snapshot']) => unknown;
  it.each<[string, SnapshotChange, 'kept' | 'dropped', boolean]>([
    ['a sound answer', (snapshot) => snapshot, 'kept', true],
    ['an empty temperature (null)', (snapshot) => ({ ...snapshot, temperatureCelsius: null }), 'kept', false],
    ['a temperature left out', (snapshot) => ({ ...snapshot, temperatureCelsius: undefined }), 'kept', false],
    ['a wind that is not a number', (snapshot) => ({ ...snapshot, windSpeedMetersPerSecond: Number.NaN }), 'kept', false],
    ['an impossible wind of −3 m/s', (snapshot) => ({ ...snapshot, windSpeedMetersPerSecond: -3 }), 'kept', false],
    ['an air temperature of 99 °C', (snapshot) => ({ ...snapshot, temperatureCelsius: 99 }), 'kept', false],
    ['no point at all', () => undefined, 'dropped', false],
    ['a point without a time', (snapshot) => ({ ...snapshot, observedAt: undefined }), 'dropped', false],
    ['a station forecast point weeks old', (snapshot) => ({ ...snapshot, observedAt: new Date('2026-01-20T12:00:00Z') }), 'dropped', false],
    ['a forecast point an hour ahead', (snapshot) => ({ ...snapshot, observedAt: new Date('2026-02-15T13:20:00Z') }), 'kept', true],
  ])('a checkpoint answer with %s: weather %s, route covered %s', async (_name, change, kept, complete) => {
    const engine = {
      fetchCurrentWeather: (query: WeatherQuery) => {
        const result = weatherResult('imo-auto', query);
        return Promise.resolve(query.locationId === 'live-road-landmark-hellisheidi' ? ({ ...result, snapshot: change(result.snapshot) } as CurrentWeatherResult) : result);
      },
    };
    const placed = checkpoints.map((checkpoint, index) => ({ ...checkpoint, routePositionMeters: index * 1000 }));
    const { records, coverage } = await new LiveCheckpointWeatherProvider(new LiveWeatherRecordSource(engine, clock)).getWeather(route, placed);
    expect(records.some((record) => record.checkpointId === 'live-road-landmark-hellisheidi')).toBe(kept === 'kept');
    expect(coverage).toMatchObject({ complete, missingCheckpointIds: complete ? [] : ['live-road-landmark-hellisheidi'] });
    for (const record of records) {
      for (const value of [record.temperatureCelsius, record.windSpeedMs]) expect(value === null || Number.isFinite(value)).toBe(true);
    }
  });

  it.each([
    ['every provider failing', () => Promise.reject(new Error('All weather providers failed.'))],
    ['only the fixed snapshot answering', (query: WeatherQuery) => Promise.resolve(weatherResult('mock', query))],
  ])('%s rejects: no invented weather', async (_name, fetchCurrentWeather) => {
    await expect(new LiveWeatherRecordSource({ fetchCurrentWeather }, clock).getWeatherRecords(route, checkpoints)).rejects.toThrow(NO_CHECKPOINT_WEATHER_MESSAGE);
  });

  it('weather at one checkpoint of three does not cover the route: the others are named as missing', async () => {
    const engine = {
      fetchCurrentWeather: (query: WeatherQuery) =>
        query.locationId === 'destination' ? Promise.resolve(weatherResult('imo-auto', query)) : Promise.reject(new Error('All weather providers failed.')),
    };
    const placed = checkpoints.map((checkpoint, index) => ({ ...checkpoint, routePositionMeters: index * 1000 }));
    const { records, coverage } = await new LiveCheckpointWeatherProvider(new LiveWeatherRecordSource(engine, clock)).getWeather(route, placed);
    expect(records.map((record) => record.checkpointId)).toEqual(['destination']);
    expect(coverage).toMatchObject({ complete: false, missingCheckpointIds: ['origin', 'live-road-landmark-hellisheidi'] });
  });

  it('the fixed snapshot at one checkpoint gives that checkpoint no record; an unknown condition no word', async () => {
    const engine = {
      fetchCurrentWeather: (query: WeatherQuery) =>
        Promise.resolve(query.locationId === 'origin' ? weatherResult('mock', query) : weatherResult('open-meteo', query, 'hail')),
    };
    const records = await new LiveWeatherRecordSource(engine, clock).getWeatherRecords(route, checkpoints);
    expect(records.map((record) => [record.checkpointId, record.source, record.weatherDescription])).toEqual([
      ['live-road-landmark-hellisheidi', 'open-meteo', null],
      ['destination', 'open-meteo', null],
    ]);
  });
});

interface TestAlert extends CapAlertFields {
  category?: string[];
  areas?: string[];
}

const capClient = (alerts: TestAlert[] | Error): CapAlertClient<TestAlert> => ({
  fetchImoCapAlerts: () => (alerts instanceof Error ? Promise.reject(alerts) : Promise.resolve(alerts)),
  isMeteorologicalAlert: (alert) => (alert.category ?? []).some((category) => category.toLowerCase() === 'met'),
  capAreaNames: (alert) => alert.areas ?? [],
  parseOptionalDate: (text) => {
    if (typeof text !== 'string' || text === '') return null;
    const date = new Date(text);
    return Number.isNaN(date.getTime()) ? null : date;
  },
});

describe('live official warnings', () => {
  it('keeps the "met" alerts only and numbers the kept ones for missing ids', async () => {
    const source = new ImoCapOfficialWarningSource(
      capClient([
        { identifier: 'a1', category: ['Met'], headline_is: 'Gul viðvörun', headline_en: 'Yellow warning', event_is: 'Vindur', severity: 'Moderate', sent: '2026-02-15T10:00:00', areas: ['Selfoss'] },
        { category: ['Geo'], headline_is: 'Jarðskjálftar' },
        { identifier: null, category: ['met'], headline_is: '', event_is: '', onset: 'not a date' },
      ]),
    );
    const records = await source.getOfficialWarningRecords(route, checkpoints);
    expect(records.map((record) => [record.sourceId, record.title, record.category, record.officialSeverity, record.areaNames])).toEqual([
      ['a1', 'Gul viðvörun', 'Vindur', 'Moderate', ['Selfoss']],
      ['imo-cap-1', 'Veðurviðvörun', '', 'unknown', []],
    ]);
    expect(records[0]).toMatchObject({ source: 'Veðurstofa Íslands', location: null, description: null });
    expect(records[1]!.validFrom).toBeNull();
    expect(records.map((record) => record.titleEn)).toEqual(['Yellow warning', undefined]);
  });

  describe('the card and the journey hold the same alerts, read the same way', () => {
    // 12:00 Iceland time; the page's own readers, as the page wires them.
    const now = new Date('2026-02-15T12:00:00Z');
    const pageClient = (list: CapAlert[]): CapAlertClient<CapAlert> => ({ fetchImoCapAlerts: () => Promise.resolve(list), isMeteorologicalAlert, capAreaNames, parseOptionalDate });
    const cap = (identifier: string, fields: Partial<CapAlert> = {}): CapAlert => ({
      identifier,
      category: ['Met'],
      severity: 'Moderate',
      msgtype: 'Alert',
      headline_is: `Gul viðvörun ${identifier}`,
      geocode_is: { region: ['Suðurland'] },
      ...fields,
    });
    it.each([
      ['zone-less times, in force now', [cap('a', { onset: '2026-02-15T10:00:00', expires: '2026-02-15T20:00:00' })], [['a', 'active']]],
      ['zone-less times, begins later', [cap('a', { onset: '2026-02-15T18:00:00', expires: '2026-02-16T06:00:00' })], [['a', 'upcoming']]],
      ['a cancelled alert', [cap('a', { msgtype: 'Cancel', onset: '2026-02-15T10:00:00' })], []],
      ['the same alert twice', [cap('a', { onset: '2026-02-15T10:00:00' }), cap('a', { onset: '2026-02-15T10:00:00' })], [['a', 'active']]],
      ['one expired three hours ago', [cap('a', { onset: '2026-02-15T01:00:00', expires: '2026-02-15T09:00:00' }), cap('b', { onset: '2026-02-15T11:00:00' })], [['b', 'active']]],
      ['an onset that cannot be read', [cap('a', { onset: 'bráðum', expires: '2026-02-15T20:00:00' })], [['a', 'unknown']]],
    ] as const)('%s', async (_name, list, expected) => {
      const records = await new ImoCapOfficialWarningSource(pageClient([...list]), undefined, () => now).getOfficialWarningRecords(route, checkpoints);
      expect(records.map((record) => [record.sourceId, computeTemporalStatus(record.validFrom, record.validTo, now)])).toEqual(expected);
      // The shared phase of each kept alert is the journey's status of it.
      const phaseToStatus: Record<string, string> = { 'in-force': 'active', upcoming: 'upcoming', 'unknown-time': 'unknown' };
      for (const record of records) {
        const alert = list.find((one) => one.identifier === record.sourceId)!;
        expect(phaseToStatus[capAlertPhase(alert, now)]).toBe(computeTemporalStatus(record.validFrom, record.validTo, now));
      }
      const card = condenseAlerts(list, now);
      expect(card.level).toBe(records.length === 0 ? 'green' : 'yellow');
      if (records.length > 1) expect(card.title).toBe(`${records.length} virkar veðurviðvaranir á Íslandi`);
    });
  });

  it('passes the client\'s failure on', async () => {
    const source = new ImoCapOfficialWarningSource(capClient(new Error('IMO CAP alerts request failed with HTTP 503.')));
    await expect(source.getOfficialWarningRecords(route, checkpoints)).rejects.toThrow('IMO CAP alerts request failed with HTTP 503.');
  });
});

describe('createLiveJourneyProviders', () => {
  it('one route id, four consumers, one attribution run', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const inner = fixedResolver({ status: 'complete', attributions: [matched('1', 'f2', 0, 3000)], candidates: [] });
    const set = createLiveJourneyProviders({
      attributionResolver: new CachedRoadSectionAttributionResolver(inner),
      statusProvider: statusLookup((road, section) => [statusRecord(road, section)]),
    });
    await set.roadConditionProvider!.getRoadConditions(route);
    await set.criticalEventProvider!.getCriticalEvents(route);
    await set.routeQualityProvider!.getRouteQuality(route);
    await set.vegagerdinRouteValidationProvider!.getVegagerdinValidation(route);
    expect(inner.runs).toBe(1);
    expect(set.roadConditionProvider).toBe(set.criticalEventProvider);
    expect(set.checkpointCandidates).toHaveLength(126);
  });
});
