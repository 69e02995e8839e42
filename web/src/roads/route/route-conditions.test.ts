import { describe, expect, it, vi } from 'vitest';
import type { CurrentWeatherResult, WeatherQuery } from '../../weather/weather-types';
import {
  RouteAssessmentEngine,
  RouteRoadConditionEngine,
  RouteSegmentRoadStatusSource,
  RouteWarningEngine,
  RouteWeatherEngine,
  isCheckpointWeatherRead,
  mockWeatherMessage,
  noWeatherPointMessage,
  oldWeatherMessage,
  sectionsToLookUp,
  type RouteCheckpointWeather,
  type RouteRoadCondition,
} from './route-conditions';
import { RouteConditionsController, type RouteConditionsView } from './route-conditions-controller';
import { reykjavikAkureyriRoute, routeSegmentSections, type RouteSegment } from './route-definition';
import type { RoadStatusLevel, RoadStatusRecord } from '../road-status/road-status-record';
import { VegagerdinRoadStatusProvider } from '../road-status/road-status-provider';

const route = reykjavikAkureyriRoute;

function record(segmentId: string, level: RoadStatusLevel, conditionText: string = level): RoadStatusRecord {
  return {
    segmentId,
    roadNumber: '1',
    roadSection: segmentId,
    shortName: segmentId,
    fullName: segmentId,
    recordedAt: new Date(`2026-01-0${(segmentId.length % 9) + 1}T08:00:00Z`),
    exportedAt: null,
    surfaceCode: 'X',
    conditionText,
    conditionTextEn: null,
    additionalConditionCode: null,
    roadworkCode: null,
    roadworkText: null,
    axleRestrictionCode: null,
    axleRestrictionText: null,
    winterServiceRule: null,
    level,
  };
}

function result(providerId: string, values: { temperature?: number; wind?: number; visibility?: number; usedFallback?: boolean } = {}): CurrentWeatherResult {
  const snapshot = {
    providerId,
    observedAt: new Date('2026-01-01T08:00:00Z'),
    location: { id: 'x', name: 'x', latitude: 64, longitude: -21, elevationMeters: 0 },
    condition: 'cloudy' as const,
    temperatureCelsius: values.temperature ?? 1.6,
    dewPointCelsius: 0,
    humidity: 0.8,
    cloudCover: 0.9,
    precipitationIntensity: 0.2,
    windSpeedMetersPerSecond: values.wind ?? 7,
    windDirectionDegrees: 200,
    visibilityMeters: values.visibility ?? 20000,
  };
  return { providerId, snapshot, weather: {} as CurrentWeatherResult['weather'], usedFallback: values.usedFallback ?? false };
}

// The engines' clock: twenty minutes after the fixtures' readings.
const now = () => new Date('2026-01-01T08:20:00Z');

function readyWeather(checkpointId: string, wind: number | null, visibility: number | null): RouteCheckpointWeather {
  return { checkpointId, status: 'ready', providerId: 'imo-auto', usedFallback: false, observedAt: null, condition: 'cloudy', temperatureCelsius: 2, precipitationMm: 0, windSpeedMs: wind, windDirectionDegrees: 0, humidity: 0.8, visibilityMeters: visibility, error: null };
}

/** A leg as the engine gives it; a known level means every one of its sections answered. */
function readyRoad(routeSegmentId: string, level: RoadStatusLevel | null, conditionText: string | null = null, status: RouteRoadCondition['status'] = 'ready'): RouteRoadCondition {
  const roadSections = [...(routeSegmentSections[routeSegmentId] ?? [])];
  const readSections = status === 'ready' && level !== null && level !== 'unknown' ? roadSections : [];
  return { routeSegmentId, status, roadNumber: '1', roadSection: null, roadSections, level, conditionText, recordedAt: null, sourceSegmentIds: [], readSections, error: null };
}

const allOpen = () => route.segments.map((segment) => readyRoad(segment.id, 'open', 'Greiðfært'));
const allCalm = () => route.checkpoints.map((checkpoint) => readyWeather(checkpoint.id, 4, 20000));

describe('the fixed route', () => {
  it('resolves all nine checkpoints from the catalogue, in order, with the section codes per leg', () => {
    expect(route.checkpoints.map((checkpoint) => [checkpoint.id, checkpoint.name])).toEqual([
      ['reykjavik', 'Reykjavík'],
      ['kjalarnes', 'Kjalarnes'],
      ['hafnarfjall', 'Hafnarfjall'],
      ['borgarnes', 'Borgarnes'],
      ['bifrost', 'Bifröst'],
      ['holtavorduheidi', 'Holtavörðuheiði'],
      ['blonduos', 'Blönduós'],
      ['oxnadalsheidi', 'Öxnadalsheiði'],
      ['akureyri', 'Akureyri'],
    ]);
    expect(route.segments.map((segment) => [segment.id, segment.distanceKm])).toEqual([
      ['reykjavik-kjalarnes', 24],
      ['kjalarnes-hafnarfjall', 46],
      ['hafnarfjall-borgarnes', 5],
      ['borgarnes-bifrost', 32],
      ['bifrost-holtavorduheidi', 65],
      ['holtavorduheidi-blonduos', 72],
      ['blonduos-oxnadalsheidi', 105],
      ['oxnadalsheidi-akureyri', 39],
    ]);
    expect(route.segments.flatMap((segment) => segment.roadSections)).toHaveLength(51);
    expect(route.segments.every((segment) => segment.roadSections.join() === routeSegmentSections[segment.id]!.join())).toBe(true);
  });
});

describe('checkpoint weather', () => {
  it('keeps the snapshot values, marks the fixed snapshot as no observation, and keeps one failure to itself', async () => {
    const queries: WeatherQuery[] = [];
    const provider = {
      fetchCurrentWeather: vi.fn(async (query: WeatherQuery) => {
        queries.push(query);
        if (query.locationId === 'kjalarnes') return result('mock');
        if (query.locationId === 'borgarnes') throw new Error('IMO station request failed');
        return result(query.locationId === 'bifrost' ? 'open-meteo' : 'imo-auto', { usedFallback: query.locationId === 'bifrost' });
      }),
    };
    const weather = await new RouteWeatherEngine(provider, now).getRouteWeather(route);
    expect(queries).toHaveLength(9);
    expect(queries[0]).toEqual({ latitude: 64.1466, longitude: -21.9426, locationId: 'reykjavik', name: 'Reykjavík' });
    expect(weather.map((item) => [item.checkpointId, item.status, item.providerId, item.error])).toEqual([
      ['reykjavik', 'ready', 'imo-auto', null],
      ['kjalarnes', 'error', null, mockWeatherMessage],
      ['hafnarfjall', 'ready', 'imo-auto', null],
      ['borgarnes', 'error', null, 'IMO station request failed'],
      ['bifrost', 'ready', 'open-meteo', null],
      ['holtavorduheidi', 'ready', 'imo-auto', null],
      ['blonduos', 'ready', 'imo-auto', null],
      ['oxnadalsheidi', 'ready', 'imo-auto', null],
      ['akureyri', 'ready', 'imo-auto', null],
    ]);
    expect(weather[4]).toMatchObject({ usedFallback: true, temperatureCelsius: 1.6, precipitationMm: 0.2, windSpeedMs: 7, humidity: 0.8, visibilityMeters: 20000 });
    expect(weather[1]).toMatchObject({ temperatureCelsius: null, windSpeedMs: null, usedFallback: false });
  });
});

describe('checkpoint weather that is not all a reading', () => {
  type Change = (snapshot: CurrentWeatherResult['snapshot']) => unknown;
  it.each<[string, Change, Partial<RouteCheckpointWeather>, boolean]>([
    ['an empty temperature', (snapshot) => ({ ...snapshot, temperatureCelsius: null }), { status: 'ready', temperatureCelsius: null, windSpeedMs: 7 }, false],
    ['a wind that is not a number', (snapshot) => ({ ...snapshot, windSpeedMetersPerSecond: Number.NaN }), { status: 'ready', windSpeedMs: null }, false],
    ['an impossible air temperature', (snapshot) => ({ ...snapshot, temperatureCelsius: 99 }), { status: 'ready', temperatureCelsius: null }, false],
    // Read by its temperature and wind; the stand-in itself is no visibility.
    ['a visibility stand-in', (snapshot) => ({ ...snapshot, estimated: ['visibilityMeters'] }), { status: 'ready', visibilityMeters: null }, true],
    ['no point at all', () => undefined, { status: 'error', error: noWeatherPointMessage }, false],
    ['a point weeks old', (snapshot) => ({ ...snapshot, observedAt: new Date('2025-12-10T08:00:00Z') }), { status: 'error', error: oldWeatherMessage, temperatureCelsius: null }, false],
  ])('%s', async (_label, change, expected, read) => {
    const provider = { fetchCurrentWeather: async () => { const answer = result('imo-auto'); return { ...answer, snapshot: change(answer.snapshot) } as CurrentWeatherResult; } };
    const [first] = await new RouteWeatherEngine(provider, now).getRouteWeather(route);
    expect(first).toMatchObject(expected);
    expect(isCheckpointWeatherRead(first)).toBe(read);
  });
});

describe('road conditions of the legs', () => {
  const segment = (roadSections: string[], roadSection: string | null = null, roadNumber = '1'): RouteSegment => ({
    id: 'a-b',
    fromCheckpointId: 'a',
    toCheckpointId: 'b',
    distanceKm: 1,
    roadNumber,
    roadSection,
    roadSections,
  });

  it.each([
    [[' f2', 'f3 ', '', 'f2'], null, ['f2', 'f3']],
    [[], ' k3 ', ['k3']],
    [['  '], '', []],
  ])('looks up %j (single %j) as %j', (sections, single, expected) => {
    expect(sectionsToLookUp(segment(sections, single))).toEqual(expected);
  });

  async function conditionFor(rowsBySection: Record<string, RoadStatusRecord[] | Error>, sections: string[], roadNumber = '1') {
    const asked: Array<{ roadNumber: string | null; roadSection: string | null; id: string }> = [];
    const provider = {
      getForStation: vi.fn(async (station: { id: string; roadNumber: string | null; roadSection: string | null }) => {
        asked.push({ id: station.id, roadNumber: station.roadNumber, roadSection: station.roadSection });
        const rows = rowsBySection[station.roadSection ?? ''] ?? [];
        if (rows instanceof Error) throw rows;
        return rows;
      }),
    };
    const engine = new RouteRoadConditionEngine(new RouteSegmentRoadStatusSource(provider));
    const single = { ...route, segments: [segment(sections, null, roadNumber)] };
    const [condition] = await engine.getRoadConditions(single);
    return { condition: condition!, asked };
  }

  it.each([
    ['closed among open sections', { f2: [record('1', 'open')], f3: [record('2', 'closed', 'Lokað')], f4: [record('3', 'open')] }, 'closed', 'Lokað'],
    ['impassable beats difficult', { f2: [record('1', 'difficult')], f3: [record('2', 'impassable')] }, 'impassable', 'impassable'],
    ['equal levels keep the first section', { f2: [record('1', 'difficult', 'fyrst')], f3: [record('2', 'difficult', 'síðar')] }, 'difficult', 'fyrst'],
    ['unknown ranks above open', { f2: [record('1', 'open')], f3: [record('2', 'unknown', 'óþekkt')] }, 'unknown', 'óþekkt'],
    ['restricted ranks above unknown', { f2: [record('1', 'unknown')], f3: [record('2', 'restricted', 'takmarkað')] }, 'restricted', 'takmarkað'],
    ['no rows at all', {}, 'unknown', null],
  ])('worst of the sections: %s', async (_label, rows, level, text) => {
    const { condition, asked } = await conditionFor(rows, ['f2', 'f3', 'f4']);
    expect([condition.status, condition.level, condition.conditionText]).toEqual(['ready', level, text]);
    expect(asked.map((item) => item.roadSection)).toEqual(['f2', 'f3', 'f4']);
    expect(asked[0]).toMatchObject({ id: 'route-a-b', roadNumber: '1' });
  });

  it('keeps every row id, and the one section when there is one', async () => {
    const { condition } = await conditionFor({ k3: [record('31', 'closed'), record('32', 'open')] }, ['k3']);
    expect(condition).toMatchObject({ roadSection: 'k3', sourceSegmentIds: ['31', '32'], level: 'closed' });
    expect(condition.recordedAt).toEqual(record('31', 'closed').recordedAt);
  });

  it('marks only the failing leg as an error', async () => {
    const failing = await conditionFor({ f2: [record('1', 'open')], f3: new Error('Vegagerdin road status request failed with HTTP 503.') }, ['f2', 'f3']);
    expect(failing.condition).toMatchObject({ status: 'error', level: null, sourceSegmentIds: [], error: 'Vegagerdin road status request failed with HTTP 503.' });
    const unavailable = await conditionFor({}, ['f2'], ' ');
    expect(unavailable.condition).toMatchObject({ status: 'unavailable', level: null });
    expect(unavailable.asked).toHaveLength(0);
  });

  it('sends one request per section of the route: 51 at once', async () => {
    let inFlight = 0;
    let most = 0;
    const provider = {
      getForStation: vi.fn(async () => {
        inFlight += 1;
        most = Math.max(most, inFlight);
        await new Promise((resolve) => setTimeout(resolve, 1));
        inFlight -= 1;
        return [];
      }),
    };
    await new RouteRoadConditionEngine(new RouteSegmentRoadStatusSource(provider)).getRoadConditions(route);
    expect(provider.getForStation).toHaveBeenCalledTimes(51);
    expect(most).toBe(51);
  });
});

describe('warnings', () => {
  const engine = new RouteWarningEngine();

  it.each([
    [14.9, 20000, []],
    [15.0, 20000, [['weather:kjalarnes:strong-wind', 'warning', 'Hvass vindur', 'Vindhraði 15,0\u00a0m/s við checkpoint.']]],
    [20.0, 20000, [['weather:kjalarnes:severe-wind', 'critical', 'Mjög hvass vindur', 'Vindhraði 20,0\u00a0m/s við checkpoint.']]],
    [5, 1000, []],
    [5, 999, [['weather:kjalarnes:low-visibility', 'warning', 'Lítið skyggni', 'Skyggni 999\u00a0m við checkpoint.']]],
    [5, 500, [['weather:kjalarnes:low-visibility', 'warning', 'Lítið skyggni', 'Skyggni 500\u00a0m við checkpoint.']]],
    [5, 499, [['weather:kjalarnes:severe-low-visibility', 'critical', 'Mjög lítið skyggni', 'Skyggni 499\u00a0m við checkpoint.']]],
  ])('wind %s m/s and visibility %s m', (wind, visibility, expected) => {
    const warnings = engine.getWarnings([readyWeather('kjalarnes', wind, visibility)], []);
    expect(warnings.map((warning) => [warning.id, warning.severity, warning.title, warning.detail])).toEqual(expected);
  });

  it('lists road warnings first within a severity, sorted most severe first, and skips errors', () => {
    const warnings = engine.getWarnings(
      [readyWeather('kjalarnes', 21, 20000), readyWeather('hafnarfjall', 16, 20000), { ...readyWeather('borgarnes', 30, 100), status: 'error' }],
      [readyRoad('reykjavik-kjalarnes', 'restricted'), readyRoad('kjalarnes-hafnarfjall', 'closed', 'Lokað'), readyRoad('hafnarfjall-borgarnes', 'open'), readyRoad('borgarnes-bifrost', 'closed', null, 'error')],
    );
    expect(warnings.map((warning) => [warning.id, warning.detail])).toEqual([
      ['road:kjalarnes-hafnarfjall:closed', 'Lokað'],
      ['weather:kjalarnes:severe-wind', 'Vindhraði 21,0\u00a0m/s við checkpoint.'],
      ['road:reykjavik-kjalarnes:restricted', 'Takmarkanir gilda um akstur á leiðarkaflanum.'],
      ['weather:hafnarfjall:strong-wind', 'Vindhraði 16,0\u00a0m/s við checkpoint.'],
    ]);
  });
});

describe('route verdict', () => {
  const assess = (roads: RouteRoadCondition[], weather: RouteCheckpointWeather[] = []) => {
    const warnings = new RouteWarningEngine().getWarnings(weather, roads);
    return new RouteAssessmentEngine().assess(route, weather, roads, warnings);
  };
  const withLeg = (id: string, condition: RouteRoadCondition) => allOpen().map((item) => (item.routeSegmentId === id ? condition : item));

  it.each([
    ['every leg open and every checkpoint calm', allOpen(), allCalm(), { level: 'good', title: '🟢 Góð skilyrði', summary: 'Færð greið á leiðinni. Engar alvarlegar viðvaranir.' }],
    [
      'a closed section, ahead of a critical wind',
      withLeg('holtavorduheidi-blonduos', readyRoad('holtavorduheidi-blonduos', 'closed', 'Lokað')),
      [readyWeather('kjalarnes', 25, 20000)],
      { level: 'difficult', title: '🔴 Erfið skilyrði', summary: 'Vegur lokaður á Blönduós.', primaryWarningId: 'road:holtavorduheidi-blonduos:closed' },
    ],
    [
      'a critical wind at Holtavörðuheiði alone',
      allOpen(),
      [readyWeather('holtavorduheidi', 20, 20000)],
      { level: 'difficult', title: '🔴 Erfið skilyrði', summary: 'Mjög hvass vindur við Holtavörðuheiði.', primaryWarningId: 'weather:holtavorduheidi:severe-wind' },
    ],
    [
      'a difficult leg',
      withLeg('bifrost-holtavorduheidi', readyRoad('bifrost-holtavorduheidi', 'difficult', 'Þungfært')),
      [],
      { level: 'caution', title: '🟡 Varúð', summary: 'Erfið færð á Holtavörðuheiði.', primaryWarningId: 'road:bifrost-holtavorduheidi:difficult' },
    ],
    [
      'every road lookup failed',
      route.segments.map((segment) => ({ ...readyRoad(segment.id, null, null, 'error'), error: 'Failed to fetch' })),
      allCalm(),
      { level: 'unknown', title: 'Mat á leið', summary: 'Ekki næg gögn: færð lesin á 0 af 51 vegköflum, veður við 9 af 9 stöðum.' },
    ],
    [
      'one leg without its road status',
      withLeg('borgarnes-bifrost', readyRoad('borgarnes-bifrost', null, null, 'unavailable')),
      allCalm(),
      { level: 'unknown', title: 'Mat á leið', summary: 'Ekki næg gögn: færð lesin á 46 af 51 vegköflum, veður við 9 af 9 stöðum.' },
    ],
    [
      'every leg open but weather failing at all nine checkpoints',
      allOpen(),
      route.checkpoints.map((checkpoint) => ({ ...readyWeather(checkpoint.id, null, null), status: 'error' as const, error: 'All weather providers failed.' })),
      { level: 'unknown', title: 'Mat á leið', summary: 'Ekki næg gögn: færð lesin á 51 af 51 vegköflum, veður við 0 af 9 stöðum.' },
    ],
    [
      'a checkpoint whose temperature was empty',
      allOpen(),
      allCalm().map((item) => (item.checkpointId === 'blonduos' ? { ...item, temperatureCelsius: null } : item)),
      { level: 'unknown', title: 'Mat á leið', summary: 'Ekki næg gögn: færð lesin á 51 af 51 vegköflum, veður við 8 af 9 stöðum.' },
    ],
    [
      'failed lookups still give way to a finding',
      route.segments.map((segment) => readyRoad(segment.id, null, null, 'error')),
      [readyWeather('oxnadalsheidi', 16, 20000)],
      { level: 'caution', title: '🟡 Varúð', summary: 'Hvass vindur við Öxnadalsheiði.', primaryWarningId: 'weather:oxnadalsheidi:strong-wind' },
    ],
  ])('%s', (_label, roads, weather, expected) => {
    expect(assess(roads, weather)).toEqual(expected);
  });

  // Answers of the road-status layer for every section, read by the real provider: none says how the road is.
  const notInService = (id: string) => ({ IDBUTUR: id, NAFN_LEIDAR: 'Hringvegur', AST1_LITUR: '#8C8A88', AST1_NAFN: 'Ekki í þjónustu', DB_MODIFY: 1767254400000 });
  const unknownCondition = (id: string) => ({ IDBUTUR: id, NAFN_LEIDAR: 'Hringvegur', AST1_LITUR: '#6E670D', AST1_NAFN: 'Óþekkt', DB_MODIFY: 1767254400000 });
  it.each([
    ['no rows', { features: [] }],
    ['only "not in service" rows', { features: [{ attributes: notInService('7') }] }],
    ['only rows of unknown condition', { features: [{ attributes: unknownCondition('8') }] }],
    ['a GeoJSON answer, read as no rows', { type: 'FeatureCollection', features: [{ type: 'Feature', geometry: null, properties: unknownCondition('9') }] }],
  ])('every leg "ready" with %s gives no verdict, never "good"', async (_label, answer) => {
    const transport = { getJson: vi.fn(async () => ({ status: 200, contentType: 'application/json', body: JSON.stringify(answer) })) };
    const roads = await new RouteRoadConditionEngine(new RouteSegmentRoadStatusSource(new VegagerdinRoadStatusProvider(transport))).getRoadConditions(route);
    expect(roads.every((road) => road.status === 'ready' && road.level === 'unknown')).toBe(true);
    const weather = route.checkpoints.map((checkpoint) => readyWeather(checkpoint.id, 4, 20000));
    expect(assess(roads, weather)).toMatchObject({ level: 'unknown', summary: 'Ekki næg gögn: færð lesin á 0 af 51 vegköflum, veður við 9 af 9 stöðum.' });
  });

  // The real engine over the real provider, answering as the layer does for each section asked.
  const layerRow = (id: string, section: string, recordedAt: number) => ({ IDBUTUR: id, NRVEGUR: '1', NRKAFLI: section, NAFN_LEIDAR: 'Hringvegur', AST1_LITUR: '#00DF30', AST1_NAFN: 'Greiðfært', DB_MODIFY: recordedAt });
  const fresh = Date.parse('2026-01-01T08:00:00Z');
  const fourDaysOld = Date.parse('2025-12-28T08:00:00Z');
  it.each<[string, (section: string, firstOfLeg: boolean) => unknown[], string]>([
    ['every section answering a current row', (section) => [layerRow(section, section, fresh)], 'good'],
    ['sections answering in capitals', (section) => [layerRow(section, ` ${section.toUpperCase()}`, fresh)], 'good'],
    ['only the first section of each leg answering', (section, first) => (first ? [layerRow(section, section, fresh)] : []), 'unknown'],
    ['rows four days old', (section) => [layerRow(section, section, fourDaysOld)], 'unknown'],
  ])('%s: %s', async (_label, rows, level) => {
    const firsts = new Set(route.segments.map((segment) => segment.roadSections[0]));
    const transport = {
      getJson: vi.fn(async (_resource: string, query: ReadonlyArray<readonly [string, string]> = []) => {
        const section = /NRKAFLI='([^']*)'/.exec(query.find(([name]) => name === 'where')?.[1] ?? '')?.[1] ?? '';
        return { status: 200, contentType: 'application/json', body: JSON.stringify({ features: rows(section, firsts.has(section)).map((attributes) => ({ attributes })) }) };
      }),
    };
    const roads = await new RouteRoadConditionEngine(new RouteSegmentRoadStatusSource(new VegagerdinRoadStatusProvider(transport)), now).getRoadConditions(route);
    expect(roads.every((road) => road.status === 'ready' && road.level === 'open')).toBe(true);
    const verdict = assess(roads, allCalm());
    expect(verdict.level).toBe(level);
    if (level === 'unknown') expect(verdict.summary).toMatch(/^Ekki næg gögn: færð lesin á (8|0) af 51 vegköflum, veður við 9 af 9 stöðum\.$/);
  });

  it('one leg of unknown level among open ones is no "good" either', () => {
    expect(assess(withLeg('blonduos-oxnadalsheidi', readyRoad('blonduos-oxnadalsheidi', 'unknown'))).level).toBe('unknown');
  });

  it('rates nothing when every checkpoint answered with the fixed snapshot and every lookup failed', async () => {
    const weather = await new RouteWeatherEngine({ fetchCurrentWeather: async () => result('mock', { wind: 4.2 }) }, now).getRouteWeather(route);
    const roads = route.segments.map((segment) => readyRoad(segment.id, null, null, 'error'));
    expect(weather.every((item) => item.status === 'error' && item.error === mockWeatherMessage)).toBe(true);
    expect(new RouteWarningEngine().getWarnings(weather, roads)).toEqual([]);
    expect(assess(roads, weather)).toMatchObject({ level: 'unknown', summary: 'Ekki næg gögn: færð lesin á 0 af 51 vegköflum, veður við 0 af 9 stöðum.' });
  });
});

describe('route conditions controller', () => {
  function view(): RouteConditionsView & { calls: string[] } {
    const calls: string[] = [];
    return { calls, setLoading: () => calls.push('loading'), setData: (_w, _r, _wa, assessment) => calls.push(`data:${assessment.level}`), setError: (message) => calls.push(`error:${message}`) };
  }

  it('loads once, drops answers after stop, and reports an unexpected failure', async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const weatherEngine = { getRouteWeather: vi.fn(async () => (await gate, [])) };
    const roadEngine = { getRoadConditions: vi.fn(async (_route: unknown, signal?: AbortSignal | null) => (await gate, signal?.aborted ? [] : allOpen())) };
    const panel = view();
    const controller = new RouteConditionsController(weatherEngine, roadEngine, new RouteWarningEngine(), panel);
    controller.start();
    controller.start();
    expect(weatherEngine.getRouteWeather).toHaveBeenCalledTimes(1);
    controller.stop();
    release();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(panel.calls).toEqual(['loading']);
    expect(roadEngine.getRoadConditions.mock.calls[0]![1]?.aborted).toBe(true);

    const failing = view();
    const broken = new RouteConditionsController({ getRouteWeather: async () => Promise.reject(new Error('boom')) }, roadEngine, new RouteWarningEngine(), failing);
    broken.start();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(failing.calls).toEqual(['loading', 'error:boom']);

    const fine = view();
    new RouteConditionsController({ getRouteWeather: async () => allCalm() }, { getRoadConditions: async () => allOpen() }, new RouteWarningEngine(), fine).start();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fine.calls).toEqual(['loading', 'data:good']);
  });
});
