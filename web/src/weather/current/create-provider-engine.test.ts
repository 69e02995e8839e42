import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../../foundation/build-settings';
import { createProviderEngine } from './create-provider-engine';

const stationXml = `<forecasts><station id="1477" valid="1"><name>Reykjavíkurflugvöllur</name>
<forecast><ftime>2026-02-15 12:00:00</ftime><F>4</F><D>A</D><T>3</T><W>Skýjað</W><R>0,2</R></forecast></station></forecasts>`;

const openMeteo = {
  latitude: 64.15,
  longitude: -21.95,
  elevation: 20,
  current: {
    time: '2026-02-15T12:00',
    temperature_2m: 2,
    relative_humidity_2m: 80,
    dew_point_2m: -1,
    precipitation: 0.9,
    weather_code: 3,
    cloud_cover: 90,
    wind_speed_10m: 5,
    wind_direction_10m: 100,
    visibility: null,
  },
};

type Answer = { status: number; body: string } | 'network';

function stubServices(imo: Answer, meteo: Answer) {
  const fetchMock = vi.fn(async (url: string) => {
    const answer = url.startsWith(`${serviceAddresses.openMeteo}/v1/forecast?`) ? meteo : url.startsWith(`${serviceAddresses.imoXml}/?`) ? imo : null;
    if (answer === null) throw new Error(`unexpected request ${url}`);
    if (answer === 'network') throw new TypeError('Failed to fetch');
    return new Response(answer.body, { status: answer.status });
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

const reykjavik = { locationId: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 };

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-02-15T12:20:00.000Z'));
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('createProviderEngine', () => {
  it('answers from "mock" until a caller chooses, and "open-meteo" activates "imo-auto"', async () => {
    const engine = createProviderEngine();
    expect(engine.listProviders().map((provider) => provider.id)).toEqual(['mock', 'imo-auto', 'open-meteo']);
    await expect(engine.fetchCurrentWeather()).resolves.toMatchObject({ providerId: 'mock', usedFallback: false });
    engine.setActiveProvider('open-meteo');
    expect(engine.getActiveProviderId()).toBe('imo-auto');
    engine.setActiveProvider('mock');
    expect(engine.getActiveProviderId()).toBe('mock');
  });

  it('live: the nearest station with the place\'s Open-Meteo precipitation', async () => {
    const fetchMock = stubServices({ status: 200, body: stationXml }, { status: 200, body: JSON.stringify(openMeteo) });
    const engine = createProviderEngine();
    engine.setActiveProvider('open-meteo');
    const result = await engine.fetchCurrentWeather(reykjavik);
    expect(fetchMock.mock.calls[0]![0]).toBe(`${serviceAddresses.imoXml}/?op_w=xml&type=forec&lang=is&view=xml&ids=1477`);
    expect(result).toMatchObject({
      providerId: 'imo-auto',
      usedFallback: false,
      snapshot: { providerId: 'imo-auto', precipitationIntensity: 0.9, location: { id: 'reykjavik', name: 'Reykjavík', latitude: 64.1295, longitude: -21.9406 } },
      weather: { condition: 'cloudy', temperatureCelsius: 3, windDirectionDegrees: 90, visibilityMeters: 20000 },
    });
  });

  it('live: a failing IMO request falls back to Open-Meteo, and a failing Open-Meteo to the fixed snapshot', async () => {
    stubServices({ status: 503, body: 'busy' }, { status: 200, body: JSON.stringify(openMeteo) });
    const engine = createProviderEngine();
    engine.setActiveProvider('open-meteo');
    await expect(engine.fetchCurrentWeather(reykjavik)).resolves.toMatchObject({ providerId: 'open-meteo', usedFallback: true, weather: { visibilityMeters: 10000 } });

    stubServices('network', { status: 500, body: '' });
    await expect(engine.fetchCurrentWeather(reykjavik)).resolves.toMatchObject({ providerId: 'mock', usedFallback: true });
  });

  // Real station answers carry empty elements; a recorded answer may be weeks old.
  const station = (forecasts: string) => `<forecasts><station id="1477" valid="1"><name>Reykjavíkurflugvöllur</name>${forecasts}</station></forecasts>`;
  it.each([
    ['every temperature empty', station('<forecast><ftime>2026-02-15 12:00:00</ftime><F>4</F><D>A</D><T></T><W>Skýjað</W></forecast><forecast><ftime>2026-02-15 13:00:00</ftime><F>4</F><T /></forecast>')],
    ['a recorded answer from weeks ago', station('<forecast><ftime>2026-01-20 12:00:00</ftime><F>4</F><D>A</D><T>3</T><W>Skýjað</W></forecast>')],
    ['points only beyond three hours', station('<forecast><ftime>2026-02-15 16:00:00</ftime><F>4</F><D>A</D><T>3</T></forecast>')],
  ])('live: a station answer with %s is no current weather, and Open-Meteo answers', async (_label, body) => {
    stubServices({ status: 200, body }, { status: 200, body: JSON.stringify(openMeteo) });
    const engine = createProviderEngine();
    engine.setActiveProvider('open-meteo');
    await expect(engine.fetchCurrentWeather(reykjavik)).resolves.toMatchObject({ providerId: 'open-meteo', usedFallback: true, snapshot: { temperatureCelsius: 2 } });
  });

  it('live: an empty weather text, wind or precipitation is no value; the place fills what it read', async () => {
    const body = station('<forecast><ftime>2026-02-15 12:00:00</ftime><F></F><D></D><T>3</T><W></W><V></V><R></R></forecast>');
    stubServices({ status: 200, body }, { status: 500, body: '' });
    const engine = createProviderEngine();
    engine.setActiveProvider('open-meteo');
    const alone = await engine.fetchCurrentWeather(reykjavik);
    expect(alone).toMatchObject({ providerId: 'imo-auto', snapshot: { temperatureCelsius: 3, windSpeedMetersPerSecond: null, windDirectionDegrees: null, precipitationIntensity: null } });
    expect(alone.snapshot.estimated).toContain('condition');

    stubServices({ status: 200, body }, { status: 200, body: JSON.stringify({ ...openMeteo, current: { ...openMeteo.current, weather_code: 61 } }) });
    const filled = await engine.fetchCurrentWeather({ ...reykjavik, latitude: 65.6885, longitude: -18.1262 });
    expect(filled.snapshot).toMatchObject({ condition: 'rain', windSpeedMetersPerSecond: 5, windDirectionDegrees: 100, precipitationIntensity: 0.9 });
    expect(filled.snapshot.estimated).not.toContain('condition');
  });

  it('live: an empty query fails "imo-auto" on coordinates and Open-Meteo answers for Reykjavík', async () => {
    const fetchMock = stubServices('network', { status: 200, body: JSON.stringify(openMeteo) });
    const engine = createProviderEngine();
    engine.setActiveProvider('open-meteo');
    const result = await engine.fetchCurrentWeather({});
    expect(String(fetchMock.mock.calls[0]![0])).toContain('latitude=64.1466&longitude=-21.9426&');
    expect(result).toMatchObject({ providerId: 'open-meteo', usedFallback: true, snapshot: { location: { id: 'reykjavik', name: 'Reykjavík' } } });
  });

  it('an aborted live call still resolves from the fixed snapshot', async () => {
    vi.stubGlobal('fetch', async (_url: string, init?: RequestInit) => {
      init?.signal?.throwIfAborted();
      return new Response('');
    });
    const controller = new AbortController();
    controller.abort();
    const engine = createProviderEngine();
    engine.setActiveProvider('open-meteo');
    await expect(engine.fetchCurrentWeather({ ...reykjavik, signal: controller.signal })).resolves.toMatchObject({ providerId: 'mock', usedFallback: true });
  });

  it('gives every engine its own providers', () => {
    const [first, second] = [createProviderEngine(), createProviderEngine()];
    expect(first.requireProvider('imo-auto')).not.toBe(second.requireProvider('imo-auto'));
  });
});
