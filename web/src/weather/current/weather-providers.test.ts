import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../../foundation/build-settings';
import { ImoStationLocator } from '../imo/imo-station-locator';
import type { TransportResponse } from '../../foundation/transport';
import type { WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';
import { ImoAutoWeatherProvider } from './imo-auto-weather-provider';
import { ImoWeatherProvider } from './imo-weather-provider';
import { MockWeatherProvider } from './mock-weather-provider';
import { buildOpenMeteoCurrentUrl, OpenMeteoWeatherProvider } from './open-meteo-weather-provider';

function openMeteoAnswer(current: Record<string, unknown> = {}, extra: Record<string, unknown> = {}) {
  return {
    latitude: 64.14,
    longitude: -21.94,
    elevation: 27,
    utc_offset_seconds: 0,
    timezone: 'Atlantic/Reykjavik',
    current: {
      time: '2026-02-15T12:15',
      interval: 900,
      temperature_2m: 2.4,
      relative_humidity_2m: 88,
      dew_point_2m: 0.6,
      precipitation: 0.3,
      weather_code: 61,
      cloud_cover: 100,
      wind_speed_10m: 6.1,
      wind_direction_10m: 140,
      visibility: 24140,
      ...current,
    },
    ...extra,
  };
}

function stubOpenMeteo(answer: unknown, status = 200) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response(JSON.stringify(answer), { status, headers: { 'content-type': 'application/json' } }));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('OpenMeteoWeatherProvider', () => {
  // A value missing or impossible is no value: never held to its range, never 0.
  it.each([
    ['humidity 140 %', { relative_humidity_2m: 140 }, { humidity: 0.8 }, ['humidity']],
    ['cloud cover 140 %', { cloud_cover: 140 }, { cloudCover: 0.5 }, ['cloudCover']],
    ['no humidity', { relative_humidity_2m: null }, { humidity: 0.8 }, ['humidity']],
    ['a dew point of -80 °C', { dew_point_2m: -80 }, { dewPointCelsius: 2.4 }, ['dewPointCelsius']],
    ['a visibility that is text', { visibility: 'far' }, { visibilityMeters: 10000 }, ['visibilityMeters']],
    ['no weather code', { weather_code: null }, { condition: 'cloudy' }, ['condition']],
    ['a negative wind', { wind_speed_10m: -3 }, { windSpeedMetersPerSecond: null }, []],
    ['a wind direction that is text', { wind_direction_10m: 'NA' }, { windDirectionDegrees: null }, []],
    ['a negative precipitation', { precipitation: -0.1 }, { precipitationIntensity: null }, []],
  ])('takes %s as no value', async (_label, current, expected, estimated) => {
    stubOpenMeteo(openMeteoAnswer(current));
    const result = await new OpenMeteoWeatherProvider().getCurrentWeather({});
    expect(result).toMatchObject({ ...expected, temperatureCelsius: 2.4, estimated });
  });

  it('requests the current variables with its parameters in order', async () => {
    const fetchMock = stubOpenMeteo(openMeteoAnswer());
    const signal = new AbortController().signal;
    await new OpenMeteoWeatherProvider().getCurrentWeather({ latitude: 65.6885, longitude: -18.1262, locationId: 'akureyri', name: 'Akureyri', signal });
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(
      `${serviceAddresses.openMeteo}/v1/forecast?latitude=65.6885&longitude=-18.1262` +
        '&current=temperature_2m%2Crelative_humidity_2m%2Cdew_point_2m%2Cprecipitation%2Cweather_code%2Ccloud_cover%2Cwind_speed_10m%2Cwind_direction_10m%2Cvisibility' +
        '&wind_speed_unit=ms&timezone=auto',
    );
    expect(init).toEqual({ headers: { Accept: 'application/json' }, signal: expect.any(AbortSignal) });
  });

  it('builds the snapshot, reading the zone-less time as Iceland time (UTC)', async () => {
    stubOpenMeteo(openMeteoAnswer());
    const result = await new OpenMeteoWeatherProvider().getCurrentWeather({});
    expect(result).toEqual({
      providerId: 'open-meteo',
      observedAt: new Date('2026-02-15T12:15:00.000Z'),
      location: { id: 'reykjavik', name: 'Reykjavík', latitude: 64.14, longitude: -21.94, elevationMeters: 27 },
      condition: 'rain',
      temperatureCelsius: 2.4,
      dewPointCelsius: 0.6,
      humidity: 0.88,
      cloudCover: 1,
      // 0.3 mm in the quarter hour of `interval` is 1.2 mm per hour.
      precipitationIntensity: 1.2,
      windSpeedMetersPerSecond: 6.1,
      windDirectionDegrees: 140,
      visibilityMeters: 24140,
      estimated: [],
    });
    expect(buildOpenMeteoCurrentUrl(64.1466, -21.9426)).toContain('latitude=64.1466&longitude=-21.9426&');
  });

  it.each([
    [{ locationId: 'hella' }, 'hella', 'hella'],
    [{ locationId: 'hella', name: 'Hella' }, 'hella', 'Hella'],
    [{ locationId: null, name: null }, 'reykjavik', 'Reykjavík'],
  ])('names the place of %j', async (query, id, name) => {
    stubOpenMeteo(openMeteoAnswer());
    const result = await new OpenMeteoWeatherProvider().getCurrentWeather(query);
    expect(result.location).toMatchObject({ id, name });
  });

  it.each([
    ['null', null],
    ['absent', undefined],
  ])('takes a visibility that is %s as missing instead of failing', async (_label, visibility) => {
    stubOpenMeteo(openMeteoAnswer({ visibility }));
    const result = await new OpenMeteoWeatherProvider().getCurrentWeather({});
    expect(result.visibilityMeters).toBe(10000);
    expect(result.estimated).toEqual(['visibilityMeters']);
  });

  it.each([
    ['a quarter hour', 900, 1.2],
    ['an hour', 3600, 0.3],
    ['absent', undefined, 0.3],
    ['zero', 0, 0.3],
    ['text', '900', 0.3],
    ['negative', -900, 0.3],
  ])('reads precipitation over an interval that is %s as a rate per hour', async (_label, interval, rate) => {
    stubOpenMeteo(openMeteoAnswer({ interval }));
    const result = await new OpenMeteoWeatherProvider().getCurrentWeather({});
    expect(result.precipitationIntensity).toBeCloseTo(rate, 10);
  });

  it('keeps a snapshot readable when the time is missing', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T09:00:00.000Z'));
    stubOpenMeteo(openMeteoAnswer({ time: undefined }));
    const result = await new OpenMeteoWeatherProvider().getCurrentWeather({});
    expect(result.observedAt.toISOString()).toBe('2026-03-01T09:00:00.000Z');
  });

  it.each([
    ['an HTTP error', { status: 502, answer: openMeteoAnswer() }, 'Open-Meteo request failed with HTTP 502.'],
    ['no current object', { status: 200, answer: { latitude: 64, longitude: -21 } }, 'Open-Meteo response did not include current weather.'],
    ['a latitude that is no number', { status: 200, answer: openMeteoAnswer({}, { latitude: 'x' }) }, 'Open-Meteo returned invalid latitude.'],
    ['no temperature', { status: 200, answer: openMeteoAnswer({ temperature_2m: null }) }, 'Open-Meteo returned invalid temperature.'],
    ['temperature tested before humidity', { status: 200, answer: openMeteoAnswer({ temperature_2m: null, relative_humidity_2m: null }) }, 'Open-Meteo returned invalid temperature.'],
    ['an impossible temperature', { status: 200, answer: openMeteoAnswer({ temperature_2m: 99 }) }, 'Open-Meteo returned invalid temperature.'],
  ])('fails on %s', async (_label, { status, answer }, message) => {
    stubOpenMeteo(answer, status);
    await expect(new OpenMeteoWeatherProvider().getCurrentWeather({})).rejects.toThrow(message);
  });
});

const korpaXml = `<?xml version="1.0" encoding="utf-8"?>
<forecasts><station id="1475" valid="1"><name>Korpa</name>
<forecast><ftime>2026-02-15 12:00:00</ftime><F>8</F><D>SA</D><T>1,5</T><W>Slydda</W><R>0,6</R><P>990</P></forecast>
<forecast><ftime>2026-02-15 13:00:00</ftime><F>9</F><D>SSA</D><T>2</T><W>Rigning</W><R>1,1</R><RH>92</RH><N>100</N><TD>0,5</TD><V>4 km</V></forecast>
</station></forecasts>`;

function fakeTransport(answer: Partial<TransportResponse> = {}) {
  return { getXml: vi.fn(async (_parameters: unknown, _signal?: AbortSignal | null) => ({ status: 200, contentType: 'text/xml', body: korpaXml, ...answer })) };
}

describe('ImoWeatherProvider', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-02-15T12:10:00.000Z'));
  });

  it('asks the station given by its numeric location id and fills defaults from the point nearest to now', async () => {
    const transport = fakeTransport();
    const signal = new AbortController().signal;
    const result = await new ImoWeatherProvider(undefined, transport).getCurrentWeather({ locationId: '1475', latitude: 64.15, longitude: -21.75, signal });
    expect(transport.getXml).toHaveBeenCalledWith(
      [
        ['op_w', 'xml'],
        ['type', 'forec'],
        ['lang', 'is'],
        ['view', 'xml'],
        ['ids', '1475'],
      ],
      signal,
    );
    expect(result).toEqual({
      providerId: 'imo',
      observedAt: new Date('2026-02-15T12:00:00.000Z'),
      location: { id: '1475', name: 'Korpa', latitude: 64.15, longitude: -21.75 },
      condition: 'snow',
      temperatureCelsius: 1.5,
      dewPointCelsius: -0.5,
      humidity: 0.8,
      cloudCover: 0.5,
      precipitationIntensity: 0.6,
      windSpeedMetersPerSecond: 8,
      windDirectionDegrees: 135,
      visibilityMeters: 20000,
      estimated: ['dewPointCelsius', 'humidity', 'cloudCover', 'visibilityMeters'],
    });
  });

  it('picks the forecast hour by Iceland time whatever the device zone', async () => {
    vi.setSystemTime(new Date('2026-02-15T12:50:00.000Z'));
    const result = await new ImoWeatherProvider(undefined, fakeTransport()).getCurrentWeather({ locationId: '1475', latitude: 64, longitude: -21 });
    expect(result).toMatchObject({ observedAt: new Date('2026-02-15T13:00:00.000Z'), humidity: 0.92, cloudCover: 1, dewPointCelsius: 0.5, visibilityMeters: 4000, estimated: [] });
  });

  it.each([
    ['the nearest point has no temperature: the nearest one with a temperature within three hours', '<T></T>', '2026-02-15T13:00:00.000Z'],
    ['the nearest point has a temperature', '<T>1,5</T>', '2026-02-15T12:00:00.000Z'],
  ])('when %s', async (_label, temperature, observedAt) => {
    const body = korpaXml.replace('<T>1,5</T>', temperature);
    const result = await new ImoWeatherProvider(undefined, fakeTransport({ body })).getCurrentWeather({ locationId: '1475', latitude: 64, longitude: -21 });
    expect(result.observedAt.toISOString()).toBe(observedAt);
  });

  it.each([
    ['no point within three hours', '2026-02-15T16:00:01.000Z', korpaXml, 'No IMO forecast point lies within 3 hours of now.'],
    ['no temperature near now', '2026-02-15T12:10:00.000Z', korpaXml.replace('<T>1,5</T>', '<T />').replace('<T>2</T>', '<T>-</T>'), 'The IMO forecast points near now carry no temperature.'],
  ])('fails with %s', async (_label, now, body, message) => {
    vi.setSystemTime(new Date(now));
    await expect(new ImoWeatherProvider(undefined, fakeTransport({ body })).getCurrentWeather({ locationId: '1475', latitude: 64, longitude: -21 })).rejects.toThrow(message);
  });

  it('prefers the station record for id, name and coordinates', async () => {
    const transport = fakeTransport();
    const station = { id: '1490', name: 'Reykjavík', code: 'reykj', latitude: 64.1275, longitude: -21.902, distanceKm: 2.1 };
    const result = await new ImoWeatherProvider(undefined, transport).getCurrentWeather({ station, locationId: 'reykjavik' });
    expect(transport.getXml.mock.calls[0]![0]).toContainEqual(['ids', '1490']);
    expect(result.location).toEqual({ id: '1490', name: 'Reykjavík', latitude: 64.1275, longitude: -21.902 });
  });

  it('names an unnamed station by its id', async () => {
    const body = korpaXml.replace('<name>Korpa</name>', '');
    const result = await new ImoWeatherProvider(undefined, fakeTransport({ body })).getCurrentWeather({ locationId: '1475', latitude: 64, longitude: -21 });
    expect(result.location.name).toBe('Veðurstöð 1475');
  });

  it.each([
    ['a prefixed catalogue id', { locationId: 'imo-1475' }, {}, 'IMO provider requires a numeric station id.', false],
    ['no id at all', {}, {}, 'IMO provider requires a numeric station id.', false],
    ['an HTTP error', { locationId: '1475', latitude: 64, longitude: -21 }, { status: 404 }, 'IMO request failed with HTTP 404.', true],
    ['a body that is no forecast', { locationId: '1475', latitude: 64, longitude: -21 }, { body: '<html>Villa</html>' }, 'IMO XML response contains no forecast points.', true],
    ['no coordinates, tested after the request', { locationId: '1475' }, {}, 'IMO provider requires station coordinates.', true],
  ])('fails on %s', async (_label, query: WeatherQuery, answer, message, requested) => {
    const transport = fakeTransport(answer);
    await expect(new ImoWeatherProvider(undefined, transport).getCurrentWeather(query)).rejects.toThrow(message);
    expect(transport.getXml).toHaveBeenCalledTimes(requested ? 1 : 0);
  });
});

describe('ImoAutoWeatherProvider', () => {
  function imoSnapshot(query: WeatherQuery): WeatherSnapshot {
    return {
      providerId: 'imo',
      observedAt: new Date('2026-02-15T12:00:00.000Z'),
      location: { id: query.locationId!, name: query.station!.name, latitude: query.station!.latitude, longitude: query.station!.longitude },
      condition: 'snow',
      temperatureCelsius: -2,
      dewPointCelsius: -4,
      humidity: 0.8,
      cloudCover: 0.9,
      precipitationIntensity: 0.4,
      windSpeedMetersPerSecond: 5,
      windDirectionDegrees: 180,
      visibilityMeters: 8000,
    };
  }

  function fakes(precipitation: Promise<number>) {
    const imo = { id: 'imo', name: 'imo', getCurrentWeather: vi.fn(async (query: WeatherQuery = {}) => imoSnapshot(query)) } satisfies WeatherProvider;
    const rain = {
      id: 'open-meteo',
      name: 'open-meteo',
      getCurrentWeather: vi.fn(async (_query: WeatherQuery = {}) => ({ ...imoSnapshot({ locationId: 'x', station: { id: '0', name: '', code: '', latitude: 0, longitude: 0 } }), precipitationIntensity: await precipitation })),
    } satisfies WeatherProvider;
    return { imo, rain };
  }

  const akureyri = { latitude: 65.6885, longitude: -18.1262, locationId: 'akureyri', name: 'Akureyri' };

  it("asks the station nearest to the place and reports the station's coordinates with the place's id, name and precipitation", async () => {
    const { imo, rain } = fakes(Promise.resolve(1.7));
    const result = await new ImoAutoWeatherProvider(new ImoStationLocator(), imo, rain).getCurrentWeather(akureyri);
    expect(imo.getCurrentWeather.mock.calls[0]![0]).toMatchObject({ ...akureyri, locationId: '3471', station: { id: '3471', name: 'Akureyri - Krossanesbraut' } });
    expect(rain.getCurrentWeather).toHaveBeenCalledWith({ ...akureyri });
    expect(result).toMatchObject({
      providerId: 'imo-auto',
      precipitationIntensity: 1.7,
      location: { id: 'akureyri', name: 'Akureyri', latitude: 65.6961, longitude: -18.1113 },
    });
  });

  it('keeps the IMO precipitation when Open-Meteo is down, and names the place after the station when the query does not', async () => {
    const { imo, rain } = fakes(Promise.reject(new Error('Open-Meteo request failed with HTTP 500.')));
    const result = await new ImoAutoWeatherProvider(undefined, imo, rain).getCurrentWeather({ latitude: 65.6885, longitude: -18.1262 });
    expect(rain.getCurrentWeather.mock.calls[0]![0]).toMatchObject({ locationId: '3471', name: 'Akureyri - Krossanesbraut' });
    expect(result).toMatchObject({ precipitationIntensity: 0.4, location: { id: '3471', name: 'Akureyri - Krossanesbraut' } });
  });

  // The real station answer: wind, direction, temperature and weather text only.
  const stationOnly = { dewPointCelsius: -4, humidity: 0.8, cloudCover: 0.5, visibilityMeters: 20000 };
  const placeValues = { dewPointCelsius: -6.5, humidity: 0.71, cloudCover: 0.2, visibilityMeters: 9000 };
  it.each([
    ['the station has every element', [], [], { dewPointCelsius: -4, humidity: 0.8, cloudCover: 0.5, visibilityMeters: 20000 }, []],
    ['Open-Meteo has what the station lacks', ['dewPointCelsius', 'humidity', 'cloudCover', 'visibilityMeters'], [], placeValues, []],
    ['neither has the visibility', ['humidity', 'visibilityMeters'], ['visibilityMeters'], { ...stationOnly, humidity: 0.71 }, ['visibilityMeters']],
    ['Open-Meteo is down', ['humidity', 'cloudCover'], null, stationOnly, ['humidity', 'cloudCover']],
  ] as const)('fills the missing elements when %s', async (_label, stationEstimated, placeEstimated, expected, stillEstimated) => {
    const station = { id: 'imo', name: 'imo', getCurrentWeather: vi.fn(async (query: WeatherQuery = {}) => ({ ...imoSnapshot(query), ...stationOnly, estimated: [...stationEstimated] })) };
    const place = {
      id: 'open-meteo',
      name: 'open-meteo',
      getCurrentWeather: vi.fn(async (query: WeatherQuery = {}) => {
        if (placeEstimated === null) throw new Error('Open-Meteo request failed with HTTP 500.');
        return { ...imoSnapshot({ ...query, station: { id: '0', name: '', code: '', latitude: 0, longitude: 0 } }), ...placeValues, estimated: [...placeEstimated] };
      }),
    } satisfies WeatherProvider;
    const result = await new ImoAutoWeatherProvider(undefined, station, place).getCurrentWeather(akureyri);
    expect(result).toMatchObject(expected);
    expect(result.estimated ?? []).toEqual(stillEstimated);
  });

  it('requires coordinates before asking anything', async () => {
    const { imo, rain } = fakes(Promise.resolve(0));
    await expect(new ImoAutoWeatherProvider(undefined, imo, rain).getCurrentWeather({ latitude: 64 })).rejects.toThrow('Automatic IMO station selection requires coordinates.');
    expect(imo.getCurrentWeather).not.toHaveBeenCalled();
  });
});

describe('MockWeatherProvider', () => {
  it('answers its fixed snapshot even for an aborted query', async () => {
    const controller = new AbortController();
    controller.abort();
    const result = await new MockWeatherProvider().getCurrentWeather({ signal: controller.signal });
    expect(result).toMatchObject({ providerId: 'mock', condition: 'partly-cloudy', temperatureCelsius: 6, windDirectionDegrees: 145, visibilityMeters: 12000 });
    expect(result.observedAt.toISOString()).toBe('2026-02-15T08:30:00.000Z');
    expect(result.location).toEqual({ id: 'reykjavik-mock', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426, elevationMeters: 20 });
  });
});
