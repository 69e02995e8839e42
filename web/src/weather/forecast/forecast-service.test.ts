import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TransportResponse } from '../../foundation/transport';
import { openMeteoForecastAnswer, stationFeed, stationPoints, xmlResponse } from '../../test-support/forecast-data';
import { ForecastService } from './forecast-service';
import type { ForecastResult } from './forecast-types';
import { ImoStationLocator } from '../imo/imo-station-locator';
import { ImoAutoForecastProvider, imoForecastTimeoutMs } from './imo-auto-forecast-provider';
import { OpenMeteoForecastProvider } from './open-meteo-forecast-provider';

// Mid-afternoon in Iceland; the station's points begin at the last whole hour.
const now = new Date('2026-02-15T15:30:00.000Z');
const lastHour = new Date('2026-02-15T15:00:00.000Z');
const korpa = [{ id: '1475', name: 'Korpa', code: 'korpa', latitude: 64.1505, longitude: -21.7511 }];
const reykjavik = { locationId: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 };

type Transport = (parameters: unknown, signal?: AbortSignal | null) => Promise<TransportResponse>;

function imoProvider(transport: Transport) {
  return new ImoAutoForecastProvider(new ImoStationLocator({ stations: korpa }), undefined, { getXml: transport });
}

function stubOpenMeteo(answer: () => Response) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => answer());
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

const json = (body: unknown, status = 200) => () => new Response(JSON.stringify(body), { status, headers: { 'content-type': 'application/json' } });

/** A clock that reads 100 ms at the start and 512 ms at the IMO answer. */
function clock() {
  const readings = [100, 512];
  return () => readings.shift() ?? 9999;
}

function hangUntilAborted(_parameters: unknown, signal?: AbortSignal | null): Promise<TransportResponse> {
  return new Promise((_resolve, reject) => {
    signal?.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')), { once: true });
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function summary(result: ForecastResult) {
  return {
    providerId: result.forecast.providerId,
    hourlyProviderId: result.hourlyProviderId,
    dailyProviderId: result.dailyProviderId,
    usedFallback: result.usedFallback,
    imoHealth: result.imoHealth,
    imoResponseTimeMilliseconds: result.imoResponseTimeMilliseconds,
    fallbackReason: result.fallbackReason,
    sourceStation: result.forecast.sourceStation ?? null,
    hours: result.forecast.hourly.length,
    days: result.forecast.daily.length,
    firstHour: result.forecast.hourly[0]?.time.toISOString(),
  };
}

const sixDays = () => Promise.resolve(xmlResponse(stationFeed(stationPoints(lastHour, 6))));
const fourDays = () => Promise.resolve(xmlResponse(stationFeed(stationPoints(lastHour, 4))));
const openMeteoOk = json(openMeteoForecastAnswer(now));
const openMeteo500 = json({ error: true }, 500);

describe('ForecastService merging', () => {
  const imoFallback = (reason: string) => ({
    providerId: 'open-meteo-forecast',
    hourlyProviderId: 'open-meteo-forecast',
    dailyProviderId: 'open-meteo-forecast',
    usedFallback: true,
    imoHealth: 'fallback',
    imoResponseTimeMilliseconds: null,
    fallbackReason: reason,
    sourceStation: null,
    hours: 24,
    days: 7,
    // The fallback's hours start one hour back, not at Open-Meteo's midnight.
    firstHour: '2026-02-15T15:00:00.000Z',
  });

  it.each([
    [
      'both answer',
      sixDays,
      openMeteoOk,
      {
        providerId: 'imo-auto-forecast+open-meteo-forecast',
        hourlyProviderId: 'imo-auto-forecast',
        dailyProviderId: 'open-meteo-forecast',
        usedFallback: false,
        imoHealth: 'healthy',
        imoResponseTimeMilliseconds: 412,
        fallbackReason: null,
        sourceStation: { id: '1475', name: 'Korpa' },
        hours: 24,
        days: 7,
        firstHour: '2026-02-15T15:00:00.000Z',
      },
    ],
    ['IMO answers 404', () => Promise.resolve(xmlResponse('Not found', 404)), openMeteoOk, imoFallback('IMO forecast request failed with HTTP 404.')],
    ['IMO answers an HTML page with 200', () => Promise.resolve(xmlResponse('<!doctype html><html><body>Villa</body></html>')), openMeteoOk, imoFallback('IMO forecast response is not valid forecast XML.')],
    [
      'IMO has no point in the window',
      () => Promise.resolve(xmlResponse(stationFeed([{ time: new Date('2026-02-15T13:00:00.000Z') }, { time: new Date('2026-02-24T00:00:00.000Z') }]))),
      openMeteoOk,
      imoFallback('IMO forecast contains no upcoming forecast points.'),
    ],
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the relay rejects with plain text
    ['IMO fails with a thrown text', () => Promise.reject('relay gone'), openMeteoOk, imoFallback('relay gone')],
    [
      'IMO with 6 days while Open-Meteo fails',
      sixDays,
      openMeteo500,
      {
        providerId: 'imo-auto-forecast',
        hourlyProviderId: 'imo-auto-forecast',
        dailyProviderId: 'imo-auto-forecast',
        usedFallback: false,
        imoHealth: 'healthy',
        imoResponseTimeMilliseconds: 412,
        fallbackReason: 'Open-Meteo forecast request failed with HTTP 500.',
        sourceStation: { id: '1475', name: 'Korpa' },
        hours: 24,
        days: 6,
        firstHour: '2026-02-15T15:00:00.000Z',
      },
    ],
  ])('%s', async (_name, transport, openMeteo, expected) => {
    stubOpenMeteo(openMeteo);
    const service = new ForecastService(imoProvider(transport), new OpenMeteoForecastProvider(), clock());
    expect(summary(await service.getForecast(reykjavik))).toEqual(expected);
  });

  it.each([
    ['IMO with 4 days while Open-Meteo fails', fourDays],
    ['both fail', () => Promise.resolve(xmlResponse('', 503))],
  ])('%s: the service fails with Open-Meteo\'s message', async (_name, transport) => {
    stubOpenMeteo(openMeteo500);
    const service = new ForecastService(imoProvider(transport), new OpenMeteoForecastProvider(), clock());
    await expect(service.getForecast(reykjavik)).rejects.toThrow('Open-Meteo forecast request failed with HTTP 500.');
  });

  it('IMO times out after 8000 ms and Open-Meteo answers alone; Open-Meteo is asked only then', async () => {
    const fetchMock = stubOpenMeteo(openMeteoOk);
    const service = new ForecastService(imoProvider(hangUntilAborted), new OpenMeteoForecastProvider(), clock());
    const pending = service.getForecast(reykjavik);
    await vi.advanceTimersByTimeAsync(imoForecastTimeoutMs - 1);
    expect(fetchMock).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(summary(await pending)).toEqual(imoFallback('IMO forecast request timed out after 8 seconds.'));
    expect(vi.getTimerCount()).toBe(0);
  });

  it('asks Open-Meteo only after the IMO answer, with the same query', async () => {
    const order: string[] = [];
    const fetchMock = stubOpenMeteo(() => {
      order.push('open-meteo');
      return openMeteoOk();
    });
    const service = new ForecastService(
      imoProvider(async () => {
        order.push('imo asked');
        await Promise.resolve();
        order.push('imo answered');
        return xmlResponse(stationFeed(stationPoints(lastHour, 6)));
      }),
      new OpenMeteoForecastProvider(),
      clock(),
    );
    const result = await service.getForecast(reykjavik);
    expect(order).toEqual(['imo asked', 'imo answered', 'open-meteo']);
    expect(new URL(fetchMock.mock.calls[0]![0]).searchParams.get('latitude')).toBe('64.1466');
    expect(result.forecast.location).toEqual({ id: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 });
    expect(result.forecast.generatedAt).toEqual(now);
  });
});

describe('ImoAutoForecastProvider', () => {
  it('asks the nearest station with the feed\'s parameters', async () => {
    const transport = vi.fn((_parameters: unknown, _signal?: AbortSignal | null) => sixDays());
    await imoProvider(transport).getForecast(reykjavik);
    expect(transport.mock.calls[0]![0]).toEqual([
      ['op_w', 'xml'],
      ['type', 'forec'],
      ['lang', 'is'],
      ['view', 'xml'],
      ['ids', '1475'],
    ]);
  });

  it('keeps points from one hour ago to eight days ahead, both bounds included', async () => {
    const at = (ms: number) => ({ time: new Date(now.getTime() + ms) });
    const feed = stationFeed([at(-3_600_001), at(-3_600_000), at(0), at(8 * 86_400_000), at(8 * 86_400_000 + 1000)]);
    const forecast = await imoProvider(() => Promise.resolve(xmlResponse(feed))).getForecast(reykjavik);
    expect(forecast.hourly.map((hour) => hour.time.toISOString())).toEqual(['2026-02-15T14:30:00.000Z', '2026-02-15T15:30:00.000Z', '2026-02-23T15:30:00.000Z']);
  });

  it('turns points into hours: no probability, no cloud cover when the station gives none', async () => {
    const feed = stationFeed([{ time: lastHour, temperature: '-2,5', wind: '4,2', precipitation: '1,4', cloud: '' }]);
    const forecast = await imoProvider(() => Promise.resolve(xmlResponse(feed))).getForecast({ latitude: 64.15, longitude: -21.75 });
    expect(forecast.hourly).toEqual([
      {
        time: lastHour,
        condition: 'cloudy',
        temperatureCelsius: -2.5,
        precipitationMillimeters: 1.4,
        precipitationProbability: null,
        cloudCover: null,
        windSpeedMetersPerSecond: 4.2,
        windDirectionDegrees: 135,
      },
    ]);
    // Without an id or a name the station names the place.
    expect(forecast.location).toEqual({ id: '1475', name: 'Korpa', latitude: 64.15, longitude: -21.75 });
  });

  // Real station answers carry "<W></W><V></V><R></R>" and "<W />".
  it('gives no value for an empty element: no guessed condition, no 0 for wind or precipitation, no hour without a temperature', async () => {
    const feed = stationFeed([
      { time: lastHour, temperature: '', wind: '3' },
      { time: new Date(lastHour.getTime() + 3_600_000), weather: '', wind: '', precipitation: '' },
    ]).replace('<W>Skýjað</W>', '<W />');
    const forecast = await imoProvider(() => Promise.resolve(xmlResponse(feed))).getForecast(reykjavik);
    expect(forecast.hourly).toEqual([
      expect.objectContaining({ time: new Date(lastHour.getTime() + 3_600_000), temperatureCelsius: 2.5, condition: null, windSpeedMetersPerSecond: null, precipitationMillimeters: null }),
    ]);
    expect(forecast.daily[0]).toMatchObject({ condition: null, precipitationMillimeters: null, maximumWindSpeedMetersPerSecond: null });
  });

  it('fails over to Open-Meteo when no point has a temperature', async () => {
    stubOpenMeteo(openMeteoOk);
    const feed = stationFeed(stationPoints(lastHour, 6).map((point) => ({ ...point, temperature: '' })));
    const result = await new ForecastService(imoProvider(() => Promise.resolve(xmlResponse(feed))), new OpenMeteoForecastProvider()).getForecast(reykjavik);
    expect(result).toMatchObject({ usedFallback: true, fallbackReason: 'IMO forecast contains no upcoming forecast points.' });
  });

  it('with Open-Meteo down, shows station days without a precipitation the station never sent', async () => {
    stubOpenMeteo(openMeteo500);
    const feed = stationFeed(stationPoints(lastHour, 6).map((point) => ({ ...point, precipitation: '' })));
    const result = await new ForecastService(imoProvider(() => Promise.resolve(xmlResponse(feed))), new OpenMeteoForecastProvider()).getForecast(reykjavik);
    expect(result.dailyProviderId).toBe('imo-auto-forecast');
    expect(result.forecast.daily.map((day) => day.precipitationMillimeters)).toEqual([null, null, null, null, null, null]);
  });

  it.each([
    ['no coordinates', {}],
    ['a latitude that is not finite', { latitude: Number.NaN, longitude: -21 }],
  ])('fails without coordinates: %s', async (_name, query) => {
    await expect(imoProvider(sixDays).getForecast(query)).rejects.toThrow('Automatic IMO forecast selection requires coordinates.');
  });

  it.each([
    ['XML without a forecast element', '<?xml version="1.0"?><error>Óþekkt fyrirspurn</error>'],
    ['a JSON error with 200', '{"error":"down"}'],
  ])('rejects %s', async (_name, body) => {
    await expect(imoProvider(() => Promise.resolve(xmlResponse(body))).getForecast(reykjavik)).rejects.toThrow('IMO forecast response is not valid forecast XML.');
  });

  it('passes an abort from the query\'s signal on as an abort, and removes its listener and timer on every outcome', async () => {
    const caller = new AbortController();
    const remove = vi.spyOn(caller.signal, 'removeEventListener');
    const pending = imoProvider(hangUntilAborted).getForecast({ ...reykjavik, signal: caller.signal });
    await vi.advanceTimersByTimeAsync(100);
    caller.abort();
    await expect(pending).rejects.toMatchObject({ name: 'AbortError' });
    expect(remove).toHaveBeenCalledWith('abort', expect.any(Function));
    expect(vi.getTimerCount()).toBe(0);

    const second = new AbortController();
    const removeAgain = vi.spyOn(second.signal, 'removeEventListener');
    await imoProvider(sixDays).getForecast({ ...reykjavik, signal: second.signal });
    expect(removeAgain).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('hands the transport a signal of its own, already aborted when the query\'s is', async () => {
    const caller = new AbortController();
    caller.abort();
    const transport = vi.fn(hangUntilAborted);
    await expect(imoProvider((parameters, signal) => (signal?.aborted ? Promise.reject(new DOMException('Aborted', 'AbortError')) : transport(parameters, signal))).getForecast({ ...reykjavik, signal: caller.signal })).rejects.toMatchObject({
      name: 'AbortError',
    });
  });
});
