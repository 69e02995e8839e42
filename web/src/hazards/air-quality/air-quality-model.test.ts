import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../../foundation/build-settings';
import {
  aqiLevel,
  findStationMeasurement,
  parseUstStations,
  pollutantSubIndex,
  readMeasurementValue,
  readPollutant,
  subIndexLimits,
  ustAirQualityIndex,
} from './air-quality-model';
import {
  buildOpenMeteoAirQualityUrl,
  DeterministicAirQualityProvider,
  OpenMeteoAirQualityProvider,
  UstAirQualityProvider,
} from './air-quality-providers';
import { ustLatest, ustStations } from '../../../../tools/fixture-services/payloads/ust-air-quality.mjs';

const reykjavik = { latitude: 64.1466, longitude: -21.9426, locationId: 'reykjavik', locationName: 'Reykjavík' };

afterEach(() => {
  vi.useRealTimers();
});

describe('station parsing', () => {
  it('reads an array with text ids and text coordinates with a decimal comma', () => {
    expect(parseUstStations([{ local_id: ' STA-1 ', name: 'Grensás', latitude: '64,1326', longitude: '-21,873' }])).toEqual([
      { id: 'STA-1', name: 'Grensás', latitude: 64.1326, longitude: -21.873 },
    ]);
  });

  it('reads an id-keyed map, a field id of the value winning over the key', () => {
    expect(parseUstStations({ 'STA-1': { name: 'A', lat: 64, lon: -21 }, 'STA-2': { id: 'STA-9', lat: '65', lng: '-18' } })).toEqual([
      { id: 'STA-1', name: 'A', latitude: 64, longitude: -21 },
      { id: 'STA-9', name: 'STA-9', latitude: 65, longitude: -18 },
    ]);
  });

  it.each([
    ['a numeric id', [{ id: 7, latitude: 64, longitude: -21 }]],
    ['no coordinates', [{ local_id: 'STA-1' }]],
    ['a blank coordinate', [{ local_id: 'STA-1', latitude: '', longitude: '-21' }]],
    ['an element that is no object', ['STA-1']],
    ['an answer that is no list or map', 'STA-1'],
  ])('drops %s', (_label, answer) => {
    expect(parseUstStations(answer)).toEqual([]);
  });
});

describe('latest measurements', () => {
  it('finds a station by key, else by the local_id its record carries', () => {
    expect(findStationMeasurement({ 'STA-1': { a: 1 } }, 'STA-1')).toEqual({ a: 1 });
    expect(findStationMeasurement({ x: { local_id: 'STA-2', a: 2 } }, 'STA-2')).toEqual({ local_id: 'STA-2', a: 2 });
    expect(findStationMeasurement({ x: { localId: 'STA-3' } }, 'STA-4')).toBeNull();
    expect(findStationMeasurement([{ local_id: 'STA-1' }], 'STA-1')).toBeNull();
  });

  it.each([
    ['a number', 3.5, 3.5],
    ['a text with a decimal comma', '3,5', 3.5],
    ['an object with Value as text', { Value: '3,5' }, 3.5],
    ['the container of readings: its newest', { unit: 'µg/m3', resolution: '1h', 0: { value: '4,2', verification: 3 }, 1: { value: '9,9' } }, 4.2],
    ['a reading whose value is null, not its flag', { value: null, verification: 3 }, null],
    ['a blank text', '', null],
    ['a text that is no number', 'n/a', null],
    ['an array', [3.5], null],
    ['null', null, null],
  ])('reads %s', (_label, value, expected) => {
    expect(readMeasurementValue(value)).toBe(expected);
  });

  it('reads pollutants by key without regard to case or underscores; a negative reading or a fault marker is none, never clean air', () => {
    const measurement = { parameters: { pm2_5: { 0: { value: '-0,4' } }, Pm10: '12', O3: { unit: 'µg/m3' }, NO: { 0: { value: '-9999' } } } };
    expect(readPollutant(measurement, ['PM2.5', 'PM25', 'PM2_5'])).toBeNull();
    expect(readPollutant(measurement, ['NO'])).toBeNull();
    expect(readPollutant(measurement, ['PM10'])).toBe(12);
    expect(readPollutant(measurement, ['O3'])).toBeNull();
    expect(readPollutant(measurement, ['NO2'])).toBeNull();
    expect(readPollutant({ NO2: 8 }, ['NO2'])).toBe(8);
  });
});

describe('index', () => {
  it.each([
    ['PM10', 45, subIndexLimits.pm10, 30],
    ['PM10', 45.1, subIndexLimits.pm10, 50],
    ['PM2.5', 5, subIndexLimits.pm25, 10],
    ['PM2.5', 90.5, subIndexLimits.pm25, 90],
    ['O3', 180, subIndexLimits.ozone, 70],
  ] as const)('%s %d gives the sub-index %d', (_name, value, limits, expected) => {
    expect(pollutantSubIndex(value, limits)).toBe(expected);
  });

  it('takes the highest sub-index of what was measured', () => {
    expect(ustAirQualityIndex(16, null, null, null)).toBe(50);
    expect(aqiLevel(50)).toBe('moderate');
    expect(ustAirQualityIndex(null, 12, null, null)).toBe(10);
    expect(ustAirQualityIndex(null, null, null, null)).toBeNull();
  });

  it.each([
    [20, 'good'],
    [20.5, 'fair'],
    [40, 'fair'],
    [60, 'moderate'],
    [80, 'poor'],
    [81, 'very-poor'],
  ] as const)('index %d is %s', (index, level) => {
    expect(aqiLevel(index)).toBe(level);
  });
});

function jsonResponse(body: unknown, status = 200): Response {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });
}

function ustFetch(stations: unknown, latest: unknown, statuses: [number, number] = [200, 200]) {
  return vi.fn(async (input: string, _init?: RequestInit) => (input.endsWith('getStations') ? jsonResponse(stations, statuses[0]) : jsonResponse(latest, statuses[1])));
}

describe('UstAirQualityProvider', () => {
  it.each([
    ['a browser page: its proxy paths', 'proxy', '/api/ust'],
    ['the desktop window: the service itself, which the window has no proxy for', 'native', serviceAddresses.environmentAgency],
    ['no window: the service itself', 'direct', serviceAddresses.environmentAgency],
  ] as const)('asks, in %s', async (_name, mode, base) => {
    const fetch = ustFetch(ustStations, ustLatest(new Date('2026-12-16T12:00:00Z')));
    await new UstAirQualityProvider({ fetch, mode: () => mode }).getAirQuality(reykjavik);
    expect(fetch.mock.calls.map(([url]) => url)).toEqual([`${base}/aq/a/getStations`, `${base}/aq/a/getLatest`]);
  });

  it('asks both paths under one signal and takes the nearest station that measured something', async () => {
    const fetch = ustFetch(ustStations, ustLatest(new Date('2026-12-16T12:00:00Z')));
    const now = new Date('2026-12-16T12:05:00Z');
    const readAt = new Date('2026-12-16T12:00:00Z');
    const snapshot = await new UstAirQualityProvider({ fetch, now: () => now, mode: () => 'proxy' }).getAirQuality(reykjavik);
    expect(fetch.mock.calls.map(([path]) => path)).toEqual(['/api/ust/aq/a/getStations', '/api/ust/aq/a/getLatest']);
    // Each request holds a signal of its own, linked to the provider's one (the body limit aborts a request alone).
    expect(fetch.mock.calls.every(([, init]) => init?.signal instanceof AbortSignal)).toBe(true);
    // The station in the centre reports nothing (parameters {}): Grensás, the next nearest, is used.
    expect(snapshot).toMatchObject({
      providerId: 'ust-air-quality',
      // The end time of the newest reading, never the time of the fetch.
      generatedAt: readAt,
      freshness: 'current',
      stationId: 'STA-IS0005A',
      stationName: 'Grensás',
      pm10: 12.3,
      pm25: 6.1,
      nitrogenDioxide: 18.4,
      ozone: null,
      europeanAqi: 30,
      level: 'fair',
    });
    expect(snapshot.stationDistanceKm).toBeCloseTo(3.7, 1);
  });

  // The agency's answer in its own shape, its readings ending at `readAt`, read at 12:05 on 17 December.
  const december = new Date('2026-12-17T12:05:00Z');
  it.each([
    ['readings of this hour', new Date('2026-12-17T12:00:00Z'), { freshness: 'current', europeanAqi: 30, level: 'fair', advice: 'Loftgæði eru sæmileg; viðkvæmir geta fylgst með einkennum.', pm10: 12.3 }],
    ['readings from October', new Date('2026-10-02T07:00:00Z'), { freshness: 'old', europeanAqi: null, level: null, advice: null, pm10: 12.3 }],
    ['readings four hours old', new Date('2026-12-17T08:00:00Z'), { freshness: 'old', europeanAqi: null, level: null, advice: null }],
  ])('keeps the reading\'s own time: %s', async (_name, readAt, expected) => {
    const snapshot = await new UstAirQualityProvider({ fetch: ustFetch(ustStations, ustLatest(readAt)), now: () => december }).getAirQuality(reykjavik);
    expect(snapshot).toMatchObject({ stationId: 'STA-IS0005A', generatedAt: readAt, ...expected });
  });

  it('prefers a farther station reading now over a nearer one whose readings are old', async () => {
    const latest = ustLatest(december);
    const stale = ustLatest(new Date('2026-10-02T07:00:00Z'));
    const snapshot = await new UstAirQualityProvider({ fetch: ustFetch(ustStations, { ...latest, 'STA-IS0005A': stale['STA-IS0005A'] }), now: () => december }).getAirQuality(reykjavik);
    expect(snapshot).toMatchObject({ stationId: 'STA-IS0006A', freshness: 'current', pm10: 9.8, pm25: null, ozone: 52.1, europeanAqi: 10, level: 'good' });
  });

  it('takes the newest reading by its time whatever the order, and leaves out a fault marker', async () => {
    const latest = ustLatest(december);
    const pm10 = { unit: 'µg/m3', 0: { endtime: '2026-12-17 10:00:00', value: '40,0' }, 1: { endtime: '2026-12-17 12:00:00', value: '-9999' }, 2: { endtime: '2026-12-17 11:00:00', value: '7,5' } };
    const grensas = { ...latest['STA-IS0005A'], parameters: { PM10: pm10 } };
    const snapshot = await new UstAirQualityProvider({ fetch: ustFetch(ustStations, { 'STA-IS0005A': grensas }), now: () => december }).getAirQuality(reykjavik);
    expect(snapshot).toMatchObject({ pm10: 7.5, generatedAt: new Date('2026-12-17T11:00:00Z'), europeanAqi: 10, level: 'good' });
  });

  it('PM10 given only as "-9999": no value, and no index or level from the rest', async () => {
    const latest = ustLatest(december);
    const grensas = latest['STA-IS0005A'];
    const pm10 = { unit: 'µg/m3', 0: { endtime: '2026-12-17 12:00:00', value: '-9999' }, 1: { endtime: '2026-12-17 11:00:00', value: '-9999' } };
    const snapshot = await new UstAirQualityProvider({ fetch: ustFetch(ustStations, { 'STA-IS0005A': { ...grensas, parameters: { ...grensas.parameters, PM10: pm10 } } }), now: () => december }).getAirQuality(reykjavik);
    expect(snapshot).toMatchObject({ stationId: 'STA-IS0005A', pm10: null, pm25: 6.1, europeanAqi: null, level: null, advice: null, freshness: 'current' });
  });

  it('leaves out a pollutant whose own reading is old beside current ones', async () => {
    const latest = ustLatest(december);
    const oldO3 = { unit: 'µg/m3', 0: { endtime: '2026-10-02 07:00:00', value: '190' } };
    const grensas = { ...latest['STA-IS0005A'], parameters: { ...latest['STA-IS0005A'].parameters, O3: oldO3 } };
    const snapshot = await new UstAirQualityProvider({ fetch: ustFetch(ustStations, { 'STA-IS0005A': grensas }), now: () => december }).getAirQuality(reykjavik);
    expect(snapshot).toMatchObject({ ozone: null, europeanAqi: 30, freshness: 'current' });
  });

  it('gives a PM10-only station its PM10 index and nothing for the rest', async () => {
    const akureyri = { latitude: 65.6885, longitude: -18.1262, locationId: 'akureyri', locationName: 'Akureyri' };
    const snapshot = await new UstAirQualityProvider({ fetch: ustFetch(ustStations, ustLatest()) }).getAirQuality(akureyri);
    expect(snapshot).toMatchObject({ stationName: 'Akureyri Strandgata', pm10: 22.7, pm25: null, nitrogenDioxide: null, ozone: null, europeanAqi: 30 });
  });

  it('uses the first of two stations at the same distance', async () => {
    const stations = [
      { local_id: 'A', latitude: '64', longitude: '-21' },
      { local_id: 'B', latitude: '64', longitude: '-21' },
    ];
    const latest = { A: { parameters: { PM10: '1' } }, B: { parameters: { PM10: '99' } } };
    const snapshot = await new UstAirQualityProvider({ fetch: ustFetch(stations, latest) }).getAirQuality(reykjavik);
    expect(snapshot.stationId).toBe('A');
  });

  it.each([
    ['the stations status, judged first', ustFetch([], {}, [503, 500]), 'UST stations request failed (503).'],
    ['the latest status', ustFetch([], {}, [200, 502]), 'UST latest request failed (502).'],
    ['no station measuring anything', ustFetch(ustStations, { 'STA-IS0005A': { parameters: {} } }), 'UST air quality response contains no usable stations.'],
    ['the start page instead of JSON', ustFetch('<!doctype html><html></html>', '<!doctype html><html></html>'), /JSON/],
  ])('fails on %s', async (_label, fetch, message) => {
    await expect(new UstAirQualityProvider({ fetch }).getAirQuality(reykjavik)).rejects.toThrow(message);
  });

  it('reports any failure after 5000 ms as its time-out and aborts the pair', async () => {
    vi.useFakeTimers();
    const signals: AbortSignal[] = [];
    const fetch = vi.fn(
      (_input: string, init?: RequestInit) =>
        new Promise<Response>((_resolve, reject) => {
          signals.push(init!.signal!);
          init!.signal!.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError')));
        }),
    );
    const pending = new UstAirQualityProvider({ fetch }).getAirQuality(reykjavik);
    const outcome = expect(pending).rejects.toThrow('UST air quality timed out after 5000 ms.');
    await vi.advanceTimersByTimeAsync(4999);
    expect(signals.every((signal) => !signal.aborted)).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(signals.every((signal) => signal.aborted)).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('OpenMeteoAirQualityProvider', () => {
  const answer = (current: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({
    latitude: 64.1,
    longitude: -21.9,
    utc_offset_seconds: 0,
    current: { time: '2026-12-16T11:00', interval: 3600, european_aqi: 18, pm2_5: 4.1, pm10: 9.6, nitrogen_dioxide: 6.3, ozone: 51.2, ...current },
    ...extra,
  });

  it('asks its parameters in order, under the page\'s time-out, and reads the zone-less time at the stated offset', async () => {
    const fetch = vi.fn(async (_input: string, _init?: RequestInit) => jsonResponse(answer({}, { utc_offset_seconds: 3600 })));
    const snapshot = await new OpenMeteoAirQualityProvider({ fetch, now: () => new Date('2026-12-16T10:30:00Z') }).getAirQuality(reykjavik);
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe(buildOpenMeteoAirQualityUrl(64.1466, -21.9426));
    expect(url).toMatch(/\/v1\/air-quality\?latitude=64\.1466&longitude=-21\.9426&current=european_aqi%2Cpm2_5%2Cpm10%2Cnitrogen_dioxide%2Cozone&timezone=auto$/);
    expect(init).toEqual({ headers: { Accept: 'application/json' }, signal: expect.any(AbortSignal) });
    // Whatever the device's zone (this suite runs in UTC and in New York).
    expect(snapshot.generatedAt?.toISOString()).toBe('2026-12-16T10:00:00.000Z');
    expect(snapshot).toMatchObject({ europeanAqi: 18, level: 'good', pm25: 4.1, ozone: 51.2 });
  });

  it('shows an unmeasured or impossible pollutant as missing', async () => {
    const fetch = vi.fn(async () => jsonResponse(answer({ nitrogen_dioxide: null, ozone: 'n/a' })));
    expect(await new OpenMeteoAirQualityProvider({ fetch, now: () => new Date('2026-12-16T11:30:00Z') }).getAirQuality(reykjavik)).toMatchObject({ nitrogenDioxide: null, ozone: null, pm10: 9.6, europeanAqi: 18, level: 'good' });
  });

  it('PM10 -9999 is no value, and the index beside it gives no level', async () => {
    const fetch = vi.fn(async () => jsonResponse(answer({ pm10: -9999 })));
    expect(await new OpenMeteoAirQualityProvider({ fetch, now: () => new Date('2026-12-16T11:30:00Z') }).getAirQuality(reykjavik)).toMatchObject({ pm10: null, pm25: 4.1, europeanAqi: null, level: null, advice: null });
  });

  it.each([
    ['without current.time: no time, never the fetch time', { time: undefined }, { generatedAt: null, freshness: 'unknown', europeanAqi: 18, level: 'good' }],
    ['an hour from October: old, no index or level', { time: '2026-10-02T07:00' }, { generatedAt: new Date('2026-10-02T07:00:00Z'), freshness: 'old', europeanAqi: null, level: null, advice: null, pm10: 9.6 }],
    ['this hour', { time: '2026-12-17T12:00' }, { freshness: 'current', europeanAqi: 18, level: 'good' }],
  ])('%s', async (_name, current, expected) => {
    const fetch = vi.fn(async () => jsonResponse(answer(current)));
    expect(await new OpenMeteoAirQualityProvider({ fetch, now: () => new Date('2026-12-17T12:05:00Z') }).getAirQuality(reykjavik)).toMatchObject(expected);
  });

  it.each([
    ['an HTTP error', jsonResponse({}, 500), 'Air quality request failed (500).'],
    ['no current block', jsonResponse({ latitude: 64 }), 'Air quality response is missing current data.'],
    ['a null index', jsonResponse(answer({ european_aqi: null })), 'Air quality response is missing current data.'],
  ])('fails on %s', async (_label, response, message) => {
    const fetch = vi.fn(async () => response);
    await expect(new OpenMeteoAirQualityProvider({ fetch }).getAirQuality(reykjavik)).rejects.toThrow(message);
  });
});

describe('DeterministicAirQualityProvider', () => {
  it('knows nothing of the asked place and claims nothing: no index, level, value or advice', async () => {
    expect(await new DeterministicAirQualityProvider().getAirQuality(reykjavik)).toEqual({
      providerId: 'air-quality-deterministic',
      generatedAt: new Date('2026-08-02T12:00:00.000Z'),
      freshness: 'unknown',
      locationId: 'reykjavik',
      locationName: 'Reykjavík',
      europeanAqi: null,
      level: null,
      pm25: null,
      pm10: null,
      nitrogenDioxide: null,
      ozone: null,
      advice: null,
    });
  });
});
