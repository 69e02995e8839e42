import { afterEach, describe, expect, it, vi } from 'vitest';
import { locationCatalogue } from '../../foundation/location-catalogue';
import { serializeQuery, type TransportResponse } from '../../foundation/transport';
import type { NationalSummary } from './national-summary-data';
import {
  buildObservationUrl,
  hourlyObservationQuery,
  ImoObservationsNationalSummaryProvider,
  NationalSummaryEngine,
  OpenMeteoNationalSummaryProvider,
  tenMinuteObservationQuery,
  type ImoWeatherObservationTransport,
  type NationalSummaryProvider,
} from './national-summary-providers';

const now = () => new Date('2026-02-15T12:30:00Z');
const ok = (rows: unknown[]): TransportResponse => ({ status: 200, contentType: 'application/json', body: JSON.stringify(rows) });
const hourlyRows = [{ station: 1, name: 'Reykjavík', time: '2026-02-15T12:00:00', t: 2, f: 4 }];
const tenMinuteRows = (region: string) => [
  { station: Number(region), time: '2026-02-15T12:00:00Z', r_raw: 1 },
  { station: Number(region), time: '2026-02-15T12:10:00Z', r_raw: 1.2 },
];

/** A transport answering from the rows above; `answer` may replace one region's reply. */
function fakeTransport(answer?: (region: string) => Promise<TransportResponse> | undefined) {
  let inFlight = 0;
  const peaks: number[] = [];
  const started: string[] = [];
  const transport: ImoWeatherObservationTransport = {
    getHourlyObservations: async () => ok(hourlyRows),
    getTenMinuteObservations: async (parameters) => {
      const region = new URLSearchParams(parameters).get('region_id')!;
      started.push(region);
      inFlight += 1;
      peaks.push(inFlight);
      try {
        await new Promise((resolve) => setTimeout(resolve, 5));
        return (await answer?.(region)) ?? ok(tenMinuteRows(region));
      } finally {
        inFlight -= 1;
      }
    },
    getObservations: () => Promise.reject(new Error('unused')),
  };
  return { transport, peaks, started };
}

function fixed(providerId: string): { provider: NationalSummaryProvider; getSummary: ReturnType<typeof vi.fn<() => Promise<NationalSummary>>> } {
  const extreme = { locationId: 'x', locationName: 'X', value: 1 };
  const summary: NationalSummary = { providerId, generatedAt: now(), warmest: extreme, coldest: extreme, windiest: extreme, wettest: extreme };
  const getSummary = vi.fn<() => Promise<NationalSummary>>(async () => summary);
  return { provider: { id: providerId, name: providerId, getSummary }, getSummary };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('observation requests', () => {
  it('asks in the fixed parameter order, with "?" even before an empty query', () => {
    expect(serializeQuery(hourlyObservationQuery('2026-02-15'))).toBe('region_id=12&parameters=all&format=json&order=asc&day_from=2026-02-15&day_to=2026-02-15');
    expect(serializeQuery(tenMinuteObservationQuery('7', '2026-02-15'))).toBe('region_id=7&parameters=all&format=json&order=asc&day_from=2026-02-15&day_to=2026-02-15');
    expect(buildObservationUrl('10min', 'a=1', 'proxy')).toBe('/api/imo-weather/observations/aws/10min?a=1');
    expect(buildObservationUrl('hour', '', 'proxy')).toBe('/api/imo-weather/observations/aws/hour?');
    expect(buildObservationUrl('other', '', 'direct')).toMatch(/^https?:\/\/[^/]+\/weather\/observations\/aws\/hour\?$/);
  });

  it('starts the eleven ten-minute regions in order with never more than three in flight', async () => {
    const { transport, peaks, started } = fakeTransport();
    const summary = await new ImoObservationsNationalSummaryProvider(transport, now).getSummary();
    expect(started).toEqual(['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11']);
    expect(Math.max(...peaks)).toBe(3);
    expect(summary.wettest).toMatchObject({ locationId: '1', value: expect.closeTo(0.2, 10) });
  });
});

describe('NationalSummaryEngine', () => {
  it('keeps the IMO summary when region 7 answers 500, with the wettest unknown for that reason', async () => {
    const { transport } = fakeTransport((region) => (region === '7' ? Promise.resolve({ status: 500, contentType: 'text/plain', body: 'down' }) : undefined));
    const fallback = fixed('open-meteo-national-summary');
    const result = await new NationalSummaryEngine(new ImoObservationsNationalSummaryProvider(transport, now), fallback.provider).getSummary();
    expect(result).toMatchObject({ usedFallback: false, primaryError: null, summary: { providerId: 'imo-observations-national-summary', wettest: null, warmest: { value: 2 } } });
    expect(result.summary.unknown?.wettest).toEqual({ reason: 'ten-minute-failed', detail: 'IMO 10-minute region 7 observation request failed with HTTP 500.' });
    expect(fallback.getSummary).not.toHaveBeenCalled();
  });

  it('an abort during the IMO requests rejects without asking Open-Meteo', async () => {
    const controller = new AbortController();
    const { transport } = fakeTransport((region) => {
      if (region !== '2') return undefined;
      controller.abort();
      return Promise.reject(new DOMException('Aborted', 'AbortError'));
    });
    const fallback = fixed('open-meteo-national-summary');
    await expect(new NationalSummaryEngine(new ImoObservationsNationalSummaryProvider(transport, now), fallback.provider).getSummary(controller.signal)).rejects.toMatchObject({ name: 'AbortError' });
    expect(fallback.getSummary).not.toHaveBeenCalled();
  });

  it('passes the primary answer through, and a text failure as its text', async () => {
    const primary = fixed('imo-observations-national-summary');
    expect(await new NationalSummaryEngine(primary.provider, fixed('b').provider).getSummary()).toMatchObject({ usedFallback: false, primaryError: null });
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- a relay command rejects with plain text
    primary.getSummary.mockImplementationOnce(() => Promise.reject('IMO weather request failed: refused'));
    expect(await new NationalSummaryEngine(primary.provider, fixed('b').provider).getSummary()).toMatchObject({ usedFallback: true, primaryError: 'IMO weather request failed: refused' });
  });
});

describe('OpenMeteoNationalSummaryProvider', () => {
  const places = locationCatalogue.slice(0, 3);
  const answer = (currents: Array<Record<string, unknown> | undefined>, status = 200) =>
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify(currents.map((current) => (current ? { current } : {}))), { status })));

  it('asks once for every place in catalogue order', async () => {
    answer(places.map(() => ({ temperature_2m: 1, wind_speed_10m: 2, precipitation: 0 })));
    await new OpenMeteoNationalSummaryProvider(now, places).getSummary();
    const url = new URL(vi.mocked(fetch).mock.calls[0]![0] as string);
    expect(url.pathname).toBe('/v1/forecast');
    expect(url.searchParams.get('latitude')).toBe(places.map((place) => place.latitude).join(','));
    expect([...url.searchParams.keys()]).toEqual(['latitude', 'longitude', 'current', 'wind_speed_unit', 'precipitation_unit', 'timezone']);
  });

  it('leaves a place without a temperature or wind out of that metric, never counting it as 0', async () => {
    answer([
      { temperature_2m: 14, wind_speed_10m: null, precipitation: 0.2 },
      { temperature_2m: null, wind_speed_10m: 3, precipitation: 0 },
      { temperature_2m: 11, wind_speed_10m: -1, precipitation: -0.5 },
    ]);
    const summary = await new OpenMeteoNationalSummaryProvider(now, places).getSummary();
    expect(summary.coldest).toMatchObject({ locationId: places[2]!.locationId, value: 11 });
    expect(summary.warmest).toMatchObject({ locationId: places[0]!.locationId, value: 14 });
    expect(summary.windiest).toMatchObject({ locationId: places[1]!.locationId, value: 3 });
    expect(summary.wettest).toMatchObject({ locationId: places[0]!.locationId, value: 0.2 });
    expect(summary).not.toHaveProperty('dailyExtremes');
  });

  // One place without a value (precipitation null at 1 of 139) takes no part; the rest stands.
  it.each([
    [
      'a precipitation that is null',
      [{ temperature_2m: 1, wind_speed_10m: 1, precipitation: null }, { temperature_2m: 2, wind_speed_10m: 1, precipitation: 0.4 }, { temperature_2m: 3, wind_speed_10m: 1, precipitation: 0 }],
      { wettest: { locationId: places[1]!.locationId, value: 0.4 }, warmest: { value: 3 } },
    ],
    ['a place without current data', [{ temperature_2m: 1, wind_speed_10m: 1, precipitation: 0 }, undefined, { temperature_2m: 2, wind_speed_10m: 1, precipitation: 0 }], { warmest: { value: 2 }, coldest: { value: 1 } }],
    ['impossible values', [{ temperature_2m: 99, wind_speed_10m: -3, precipitation: -1 }, { temperature_2m: 2, wind_speed_10m: 1, precipitation: 0 }, {}], { warmest: { value: 2 }, coldest: { value: 2 }, windiest: { value: 1 }, wettest: { value: 0 } }],
    [
      'no place with a temperature',
      [{ temperature_2m: null, wind_speed_10m: 1, precipitation: 0 }, { wind_speed_10m: 1, precipitation: 0 }, { temperature_2m: Number.NaN, wind_speed_10m: 1, precipitation: 0 }],
      { warmest: null, coldest: null, windiest: { value: 1 }, unknown: { warmest: { reason: 'no-temperature' } } },
    ],
    ['no place with a precipitation', [{ temperature_2m: 1, wind_speed_10m: 1, precipitation: null }, {}, {}], { wettest: null, unknown: { wettest: { reason: 'no-precipitation' } } }],
  ])('keeps the summary with %s', async (_name, currents, expected) => {
    answer(currents);
    await expect(new OpenMeteoNationalSummaryProvider(now, places).getSummary()).resolves.toMatchObject(expected);
  });

  it.each([
    ['no value at any place', [{}, undefined, { temperature_2m: null }], 200, 'National summary requires at least one observation.'],
    ['two results for three places', [{}, {}], 200, 'Open-Meteo national summary returned 2 locations; expected 3.'],
    ['HTTP 502', [], 502, 'Open-Meteo national summary request failed with HTTP 502.'],
  ])('fails with %s', async (_name, currents, status, message) => {
    answer(currents, status);
    await expect(new OpenMeteoNationalSummaryProvider(now, places).getSummary()).rejects.toThrow(message);
  });
});
