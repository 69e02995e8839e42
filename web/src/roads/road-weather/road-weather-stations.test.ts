import { describe, expect, it } from 'vitest';
import { serializeQuery, type TransportResponse } from '../../foundation/transport';
import { memoryStorage, throwingStorage } from '../../test-support/storage';
import { RoadWeatherProvider, VegagerdinProviderError, stationCatalogQuery, weatherStationsQuery } from './road-weather-provider';
import { normalizeRoadObservation, normalizeRoadStation, type RoadWeatherStation } from './road-weather-station';
import { parseRoadWeatherDate, readFeedNumber, readFeedText } from './road-weather-values';
import {
  RoadStationSelectionService,
  findNearestRoadStation,
  normalizeRoadStationSelection,
  resolveRoadStation,
  roadStationSelectionStorageKey,
} from './road-weather-station-selection';
import type { RoadWeatherResource, RoadWeatherTransport } from '../road-weather-transport';

function station(id: string, latitude: number, longitude: number, overrides: Partial<RoadWeatherStation> = {}): RoadWeatherStation {
  return { id, name: `Stöð ${id}`, latitude, longitude, roadNumber: '1', roadSection: 'f2', elevationM: null, imoStationId: null, active: true, ...overrides };
}

const ok = (body: unknown): TransportResponse => ({ status: 200, contentType: 'application/json', body: typeof body === 'string' ? body : JSON.stringify(body) });

function transportAnswering(answers: Partial<Record<RoadWeatherResource, TransportResponse>>) {
  const calls: Array<{ resource: RoadWeatherResource; query: string }> = [];
  const transport = {
    getJson: async (resource: RoadWeatherResource, query: ReadonlyArray<readonly [string, string]> = []) => {
      calls.push({ resource, query: serializeQuery(query).toString() });
      const answer = answers[resource];
      if (!answer) throw new Error(`no answer for ${resource}`);
      return answer;
    },
  } satisfies RoadWeatherTransport;
  return { transport, calls };
}

describe('feed values', () => {
  it.each([
    [3.4, 3.4],
    ['3,4', 3.4],
    [' -0,5 ', -0.5],
    ['vantar', null],
    ['VANTAR', null],
    ['3 m/s', null],
    ['', null],
    [null, null],
    [Number.NaN, null],
    [true, null],
  ])('number %j reads %j', (value, expected) => {
    expect(readFeedNumber(value)).toBe(expected);
  });

  it.each([
    [' Hellisheiði ', 'Hellisheiði'],
    [31, '31'],
    ['Vantar', null],
    ['   ', null],
    [{}, null],
  ])('text %j reads %j', (value, expected) => {
    expect(readFeedText(value)).toBe(expected);
  });

  it.each([
    ['12.5.2025 07:05', '2025-05-12T07:05:00.000Z'],
    ['1.1.2026 0:00:30', '2026-01-01T00:00:30.000Z'],
    ['32.1.2026 7:05', '2026-02-01T07:05:00.000Z'],
    ['2025-05-12T07:05:00', '2025-05-12T07:05:00.000Z'],
    ['2025-05-12T07:05:00+01:00', '2025-05-12T06:05:00.000Z'],
    [1747033500000, '2025-05-12T07:05:00.000Z'],
    ['í gær', null],
    ['vantar', null],
  ])('date %j reads %s in any zone', (value, expected) => {
    expect(parseRoadWeatherDate(value)?.toISOString() ?? null).toBe(expected);
  });
});

describe('catalogue stations', () => {
  it('reads a real row: numeric NR, text road, x and y as longitude and latitude', () => {
    expect(normalizeRoadStation({ NR: 31, NAFN: 'Hellisheiði', VIRK: 1, NRVEGUR: '1', NRKAFLI: 'e9', PNT_Z: 370, VEDURSTOFUNUMER: 31392 }, { x: -21.3446, y: 64.0193 })).toEqual({
      id: '31',
      name: 'Hellisheiði',
      latitude: 64.0193,
      longitude: -21.3446,
      roadNumber: '1',
      roadSection: 'e9',
      elevationM: 370,
      imoStationId: '31392',
      active: true,
    });
  });

  it.each([
    ['no geometry', { NR: 60, NAFN: 'Bláfjallavegur', VIRK: 1 }, {}],
    ['no name', { NR: 60, NAFN: ' ', VIRK: 1 }, { x: -21, y: 64 }],
    ['a latitude that is no number', { NR: 60, NAFN: 'B', VIRK: 1 }, { x: -21, y: 'norður' }],
  ])('drops a row with %s', (_label, attributes, geometry) => {
    expect(normalizeRoadStation(attributes, geometry)).toBeNull();
  });

  it.each([
    [1, true],
    [0, false],
    ['já', true],
    ['JA', true],
    ['true', true],
    ['nei', false],
    [null, false],
  ])('VIRK %j is active %j', (virk, active) => {
    expect(normalizeRoadStation({ NR: 1, NAFN: 'A', VIRK: virk }, { longitude: -21, latitude: '64,1' })?.active).toBe(active);
  });
});

describe('feed observations', () => {
  it('reads the documented WeatherStations fields; humidity stays missing', () => {
    const observation = normalizeRoadObservation({ id: '50', name: 'Vesturlandsvegur', wind: { speed: 6.2, gust: 9.8 }, windDirection: 225, temperature: 4.1, roadTemperature: 2.8, lastUpdate: '2025-05-12T07:05:00' });
    expect(observation).toMatchObject({ stationId: '50', windSpeedMs: 6.2, windGustMs: 9.8, windDirectionDeg: 225, airTemperatureC: 4.1, roadTemperatureC: 2.8, humidityPercent: null });
    expect(observation.observedAt?.toISOString()).toBe('2025-05-12T07:05:00.000Z');
  });

  it.each([
    ['an object without a usable speed gives no wind', { wind: {} }, null, null],
    ['a plain number under wind is the speed', { wind: 5 }, 5, null],
    ['a nested null falls back to the flat names', { wind: { speed: null, gust: null }, windGust: '12,5' }, null, 12.5],
    ['the feed word for missing', { wind: { speed: 'vantar', gust: '3,4' } }, null, 3.4],
  ])('wind: %s', (_label, record, speed, gust) => {
    const observation = normalizeRoadObservation(record);
    expect([observation.windSpeedMs, observation.windGustMs]).toEqual([speed, gust]);
  });

  it.each([
    ['wind −3 m/s', { wind: { speed: -3 } }, 'windSpeedMs'],
    ['a gust "-0,5"', { windGust: '-0,5' }, 'windGustMs'],
    ['humidity 140 %', { humidity: 140 }, 'humidityPercent'],
    ['air 99 °C', { temperature: 99 }, 'airTemperatureC'],
    ['road −75 °C', { roadTemperature: '-75' }, 'roadTemperatureC'],
    ['road 80,5 °C', { roadTemperature: '80,5' }, 'roadTemperatureC'],
    ['a direction of 400°', { windDirection: { degrees: 400 } }, 'windDirectionDeg'],
    ['a traffic count of −1', { traffic: -1 }, 'traffic10Min'],
  ] as const)('an impossible value is no value: %s', (_label, record, field) => {
    expect(normalizeRoadObservation({ id: '50', ...record })[field]).toBeNull();
  });

  it.each([
    ['humidity 100 %', { humidity: 100 }, 'humidityPercent', 100],
    ['road 65 °C', { roadTemperature: 65 }, 'roadTemperatureC', 65],
    ['air −40 °C', { temperature: '-40' }, 'airTemperatureC', -40],
  ] as const)('a possible extreme is read: %s', (_label, record, field, value) => {
    expect(normalizeRoadObservation({ id: '50', ...record })[field]).toBe(value);
  });

  it('names an unnamed station and one without any id field', () => {
    expect(normalizeRoadObservation({})).toMatchObject({ stationId: 'unknown', stationName: 'Óþekkt Vegagerðarstöð', observedAt: null });
    expect(normalizeRoadObservation({ id: null, Nr: '7' }).stationId).toBe('unknown');
    expect(normalizeRoadObservation({ NR: 7, NAFN: 'Vík', HITI: '1,5', VINDATT_ASC: 'NA' })).toMatchObject({ stationId: '7', stationName: 'Vík', airTemperatureC: 1.5, windDirectionText: 'NA' });
  });
});

describe('road weather provider', () => {
  const catalogue = ok({
    features: [
      { attributes: { NR: 49, NAFN: 'Sæbraut', VIRK: 0 }, geometry: { x: -21.93, y: 64.15 } },
      { attributes: { NR: 50, NAFN: 'Úlfarsá', VIRK: 1, NRVEGUR: '1', NRKAFLI: 'f2' }, geometry: { x: -21.79, y: 64.14 } },
      { attributes: { NR: 60, NAFN: 'Bláfjallavegur', VIRK: 1 } },
      'not a feature',
    ],
  });

  it('asks for the active stations and keeps only valid, active rows in catalogue order', async () => {
    const { transport, calls } = transportAnswering({ 'station-catalog': catalogue });
    const stations = await new RoadWeatherProvider(transport).getStations();
    expect(stations.map((item) => item.id)).toEqual(['50']);
    expect(calls[0]).toEqual({ resource: 'station-catalog', query: serializeQuery(stationCatalogQuery).toString() });
    expect(calls[0]?.query).toBe('where=VIRK+%3D+1&outFields=NR%2CNAFN%2CVIRK%2CNRVEGUR%2CNRKAFLI%2CPNT_Z%2CVEDURSTOFUNUMER&returnGeometry=true&outSR=4326&f=json');
  });

  it('sends the persisted query and answers the first listing with a measurement', async () => {
    const feed = ok({
      data: {
        WeatherStations: {
          results: [
            { id: '10', name: 'Akureyri', wind: { speed: null, gust: null }, temperature: null },
            null,
            { id: '9', temperature: -2 },
            { id: '10', name: 'Akureyri', wind: { speed: 3.1, gust: 5.2 }, temperature: 2.2 },
          ],
        },
      },
    });
    const { transport, calls } = transportAnswering({ 'weather-live': feed });
    const observation = await new RoadWeatherProvider(transport).getObservation(' 10 ');
    expect(observation).toMatchObject({ stationId: '10', windSpeedMs: 3.1, airTemperatureC: 2.2 });
    expect(calls[0]?.query).toBe(serializeQuery(weatherStationsQuery).toString());
    expect(calls[0]?.query).toContain('extensions=%7B%22persistedQuery%22%3A%7B%22version%22%3A1%2C%22sha256Hash%22%3A%2250cc89261be8bc788bdfdadf62bf075ec26b72d9e2096a94d411a242dc521ddf%22%7D%7D');
  });

  it('answers the newest row of a station listed twice, whatever the order', async () => {
    const old = { id: '10', lastUpdate: '2025-05-12T01:46:00', wind: { speed: 18, gust: 30 }, temperature: 1 };
    const fresh = { id: '10', lastUpdate: '2025-05-12T06:46:00', wind: { speed: 4, gust: 6 }, temperature: 2 };
    const untimed = { id: '10', wind: { speed: 25, gust: 40 } };
    for (const results of [[old, fresh], [fresh, old], [untimed, old, fresh]]) {
      const provider = new RoadWeatherProvider(transportAnswering({ 'weather-live': ok({ data: { WeatherStations: { results } } }) }).transport);
      const observation = await provider.getObservation('10');
      expect([observation?.observedAt?.toISOString(), observation?.windGustMs]).toEqual(['2025-05-12T06:46:00.000Z', 6]);
    }
  });

  it('answers the first listing when none has a measurement, and null when the station is not listed', async () => {
    const feed = ok({ data: { WeatherStations: { results: [{ id: '10', name: 'Fyrsta' }, { id: '10', name: 'Önnur' }, { name: 'án auðkennis' }] } } });
    const provider = new RoadWeatherProvider(transportAnswering({ 'weather-live': feed }).transport);
    expect((await provider.getObservation('10'))?.stationName).toBe('Fyrsta');
    expect(await provider.getObservation('unknown ')).toBeNull();
    expect(await provider.getObservation('3')).toBeNull();
  });

  it('needs a station id and sends nothing without one', async () => {
    const { transport, calls } = transportAnswering({});
    await expect(new RoadWeatherProvider(transport).getObservation('  ')).rejects.toMatchObject({ name: 'VegagerdinProviderError', message: 'Vegagerdin station id is required.', status: null });
    expect(calls).toHaveLength(0);
  });

  it.each([
    ['catalogue', 'HTTP 503', { status: 503, contentType: 'text/html', body: 'down' }, 'Vegagerdin request failed with HTTP 503.', 503],
    ['catalogue', 'a body that is not JSON', ok('<html>'), 'Vegagerdin returned invalid JSON.', null],
    ['catalogue', 'an error object on HTTP 200', ok({ error: { code: 498, message: 'Invalid token.', details: [] } }), 'Invalid token.', 498],
    ['catalogue', 'an error object without a message', ok({ error: { code: 500 } }), 'Vegagerdin ArcGIS request failed.', 500],
    ['feed', 'HTTP 502', { status: 502, contentType: null, body: '' }, 'Vegagerdin request failed with HTTP 502.', 502],
    ['feed', 'an unknown persisted query', ok({ errors: [{ message: 'PersistedQueryNotFound', extensions: { code: 'PERSISTED_QUERY_NOT_FOUND' } }] }), 'PersistedQueryNotFound', null],
    ['feed', '{"errors":[{}]}', ok({ errors: [{}] }), 'Umferdin GraphQL request failed.', null],
    ['feed', '{"data":{}}', ok({ data: {} }), 'Umferdin weather feed returned an unexpected payload.', null],
    ['feed', 'results that are no list', ok({ data: { WeatherStations: { results: {} } } }), 'Umferdin weather feed returned an unexpected payload.', null],
  ])('%s: %s fails with a VegagerdinProviderError', async (which, _label, answer, message, status) => {
    const provider = new RoadWeatherProvider(transportAnswering({ 'station-catalog': answer, 'weather-live': answer }).transport);
    const failure = await (which === 'catalogue' ? provider.getStations() : provider.getObservation('10')).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(VegagerdinProviderError);
    expect(failure).toMatchObject({ name: 'VegagerdinProviderError', message, status });
  });
});

describe('nearest station', () => {
  // Two stations on one meridian, 5e-10 km apart at most: a tie.
  const origin = { latitude: 64, longitude: -21 };

  it.each([
    ['"10" sorts before "9" as text, listed second', [station('9', 64.1, -21), station('10', 64.1, -21)], '10'],
    ['"10" sorts before "9" as text, listed first', [station('10', 64.1, -21), station('9', 64.1, -21)], '10'],
    ['a closer station wins whatever its id', [station('1', 64.2, -21), station('9', 64.1, -21)], '9'],
    ['an inactive station is skipped', [station('1', 64.1, -21, { active: false }), station('9', 64.3, -21)], '9'],
    ['a station with invalid coordinates is skipped', [station('1', 91, -21), station('9', 64.3, -21)], '9'],
  ])('%s', (_label, stations, id) => {
    expect(findNearestRoadStation(origin, stations)?.station.id).toBe(id);
  });

  it('measures on a sphere of radius 6371.0088 km', () => {
    const nearest = findNearestRoadStation({ latitude: 0, longitude: 0 }, [station('1', 0, 1)]);
    expect(nearest?.distanceKm).toBeCloseTo((6371.0088 * Math.PI) / 180, 9);
  });

  it.each([
    [{ latitude: 91, longitude: 0 }],
    [{ latitude: 64, longitude: -181 }],
    [{ latitude: Number.NaN, longitude: 0 }],
  ])('gives nothing for an invalid origin %j', (point) => {
    expect(findNearestRoadStation(point, [station('1', 64, -21)])).toBeNull();
  });
});

describe('station selection', () => {
  const stations = [station('50', 64.1436, -21.7904), station('31', 64.0193, -21.3446), station('49', 64.148, -21.935, { active: false })];
  const reykjavik = { latitude: 64.1466, longitude: -21.9426 };

  it.each([
    [null, { mode: 'automatic', manualStationId: null }],
    ['manual', { mode: 'automatic', manualStationId: null }],
    [{ mode: 'manual' }, { mode: 'manual', manualStationId: null }],
    [{ mode: 'manual', manualStationId: ' 31 ' }, { mode: 'manual', manualStationId: '31' }],
    [{ mode: 'manual', manualStationId: 31 }, { mode: 'manual', manualStationId: null }],
    [{ mode: 'automatic', manualStationId: '123' }, { mode: 'automatic', manualStationId: null }],
    [{ mode: 'MANUAL', manualStationId: '31' }, { mode: 'automatic', manualStationId: null }],
  ])('normalises %j', (value, expected) => {
    expect(normalizeRoadStationSelection(value)).toEqual(expected);
  });

  it.each([
    ['automatic picks the nearest active station', { mode: 'automatic' }, reykjavik, '50', 'automatic'],
    ['automatic without a place resolves nothing', { mode: 'automatic' }, null, null, 'automatic'],
    ['automatic with a place outside the ranges resolves nothing', { mode: 'automatic' }, { latitude: 64, longitude: 200 }, null, 'automatic'],
    ['manual takes the chosen station', { mode: 'manual', manualStationId: '31' }, reykjavik, '31', 'manual'],
    ['a manual station that is inactive is missing', { mode: 'manual', manualStationId: '49' }, reykjavik, null, 'manual-missing'],
    ['a manual station gone from the list is missing', { mode: 'manual', manualStationId: '777' }, reykjavik, null, 'manual-missing'],
    ['manual without an id is missing', { mode: 'manual' }, reykjavik, null, 'manual-missing'],
  ])('%s', (_label, selection, origin, id, source) => {
    const resolution = resolveRoadStation(selection, stations, origin);
    expect([resolution.station?.id ?? null, resolution.source]).toEqual([id, source]);
    expect(resolution.distanceKm === null).toBe(source !== 'automatic' || id === null);
  });

  it('stores compact JSON with mode first, and reads back what it stored', () => {
    const storage = memoryStorage();
    const service = new RoadStationSelectionService(storage);
    expect(service.getSelection()).toEqual({ mode: 'automatic', manualStationId: null });
    expect(service.setManualStation(' 31 ')).toEqual({ mode: 'manual', manualStationId: '31' });
    expect(storage.getItem(roadStationSelectionStorageKey)).toBe('{"mode":"manual","manualStationId":"31"}');
    expect(service.setManualSelection()).toEqual({ mode: 'manual', manualStationId: null });
    expect(storage.getItem(roadStationSelectionStorageKey)).toBe('{"mode":"manual","manualStationId":null}');
    service.setAutomaticSelection();
    expect(storage.getItem(roadStationSelectionStorageKey)).toBe('{"mode":"automatic","manualStationId":null}');
  });

  it.each([['{not json'], [''], ['"manual"'], ['[]']])('falls back to automatic for the stored text %j without rewriting it', (text) => {
    const storage = memoryStorage({ [roadStationSelectionStorageKey]: text });
    expect(new RoadStationSelectionService(storage).getSelection()).toEqual({ mode: 'automatic', manualStationId: null });
    expect(storage.getItem(roadStationSelectionStorageKey)).toBe(text);
  });

  it('lets a failing storage read or write reach the caller', () => {
    const service = new RoadStationSelectionService(throwingStorage());
    expect(() => service.getSelection()).toThrow('denied');
    expect(() => service.setManualStation('31')).toThrow('full');
  });

  it('refreshes: reads the selection first, then the catalogue, then the chosen station only', async () => {
    const feed = ok({ data: { WeatherStations: { results: [{ id: '50', temperature: 4 }] } } });
    const catalogue = ok({ features: stations.map((item) => ({ attributes: { NR: item.id, NAFN: item.name, VIRK: item.active ? 1 : 0 }, geometry: { x: item.longitude, y: item.latitude } })) });
    const { transport, calls } = transportAnswering({ 'station-catalog': catalogue, 'weather-live': feed });
    const storage = memoryStorage({ [roadStationSelectionStorageKey]: '{"mode":"manual","manualStationId":"777"}' });
    const service = new RoadStationSelectionService(storage, new RoadWeatherProvider(transport));

    const missing = await service.refresh(reykjavik);
    expect(missing.resolution).toEqual({ station: null, source: 'manual-missing', distanceKm: null });
    expect(missing.observation).toBeNull();
    expect(calls.map((call) => call.resource)).toEqual(['station-catalog']);

    service.setAutomaticSelection();
    const automatic = await service.refresh(reykjavik);
    expect(automatic.stations.map((item) => item.id)).toEqual(['50', '31']);
    expect(automatic.resolution.station?.id).toBe('50');
    expect(automatic.observation?.airTemperatureC).toBe(4);
  });
});
