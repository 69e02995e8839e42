import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../../foundation/build-settings';
import { inShell } from '../../test-support/shell-bridge';
import type { TransportResponse } from '../../foundation/transport';
import { mapSurfaceCodeToRoadStatusLevel, parseRoadStatusRecord, resolveSurfaceCode } from './road-status-record';
import { VegagerdinRoadStatusProvider, quoteSqlLiteral, roadStatusQuery } from './road-status-provider';
import { RoadWeatherTransport, type RoadWeatherResource } from '../road-weather-transport';

afterEach(() => {
  vi.unstubAllGlobals();
});

const layerRow = {
  IDBUTUR: 1203,
  NRVEGUR: '1',
  NRKAFLI: 'f2',
  NAFN_LEIDAR: 'Vesturlandsvegur: Reykjavík – Mosfellsbær',
  DB_MODIFY: 1747033500000,
  TIMIKEYRSLA: '2025-05-12T07:05:00',
  AST1_LITUR: '#00DF30',
  AST1_NAFN: ' Greiðfært ',
  AST1_SKILTI: null,
  MOKAD: 'Daglega',
};

/** A transport that answers from a list and records what it was asked. */
function scriptedTransport(answer: TransportResponse | (() => Promise<TransportResponse>)) {
  const calls: Array<{ resource: RoadWeatherResource; query: ReadonlyArray<readonly [string, string]> }> = [];
  const transport = {
    getJson: async (resource: RoadWeatherResource, query: ReadonlyArray<readonly [string, string]> = []) => {
      calls.push({ resource, query });
      return typeof answer === 'function' ? answer() : answer;
    },
  } satisfies RoadWeatherTransport;
  return { transport, calls };
}

const ok = (body: unknown): TransportResponse => ({ status: 200, contentType: 'application/json', body: typeof body === 'string' ? body : JSON.stringify(body) });

describe('road-status rows', () => {
  it('reads a map-layer row, falling back to the route name for both names', () => {
    const record = parseRoadStatusRecord(layerRow);
    expect(record).toMatchObject({
      segmentId: '1203',
      roadNumber: '1',
      roadSection: 'f2',
      shortName: 'Vesturlandsvegur: Reykjavík – Mosfellsbær',
      fullName: 'Vesturlandsvegur: Reykjavík – Mosfellsbær',
      surfaceCode: 'GREIDFAERT',
      conditionText: 'Greiðfært',
      additionalConditionCode: null,
      winterServiceRule: 'Daglega',
      level: 'open',
    });
    expect(record?.recordedAt?.toISOString()).toBe('2025-05-12T07:05:00.000Z');
    // A zone-less text is Iceland time (UTC), whatever the device's zone.
    expect(record?.exportedAt?.toISOString()).toBe('2025-05-12T07:05:00.000Z');
  });

  it.each([
    ['a present null under the first name ends the lookup', { IdButur: null }, null],
    ['an empty first name ends the lookup too', { IdButur: '  ' }, null],
    ['the upper-case layer field serves when the base name is absent', {}, '1203'],
    ['the lower-camel name is tried after the upper case', { IDBUTUR: undefined, idButur: 'x-7' }, 'x-7'],
  ])('identifier: %s', (_label, override, segmentId) => {
    const row: Record<string, unknown> = { ...layerRow, ...override };
    if ('IDBUTUR' in override && override.IDBUTUR === undefined) delete row.IDBUTUR;
    expect(parseRoadStatusRecord(row)?.segmentId ?? null).toBe(segmentId);
  });

  it.each([
    ['#00DF30', null, 'GREIDFAERT', 'open'],
    ['#ff8000', null, 'LOKAD', 'closed'],
    ['#FF0000', null, 'OFAERT_VEDUR', 'impassable'],
    ['#3f3f3f', null, 'THUNGFAERT', 'difficult'],
    ['#6E670D', null, 'OTHEKKT', 'unknown'],
    ['#00DF30', 'ALLUR_AKSTUR_BANN', 'GREIDFAERT', 'closed'],
  ])('colour %s with sign %s gives %s, %s', (colour, sign, code, level) => {
    expect(parseRoadStatusRecord({ ...layerRow, AST1_LITUR: colour, AST1_SKILTI: sign })).toMatchObject({ surfaceCode: code, level });
  });

  it('drops a row whose colour the table lacks ("Ekki í þjónustu", #8C8A88) and one without any surface', () => {
    expect(parseRoadStatusRecord({ ...layerRow, AST1_LITUR: '#8C8A88', AST1_NAFN: 'Ekki í þjónustu' })).toBeNull();
    expect(parseRoadStatusRecord({ ...layerRow, AST1_LITUR: undefined })).toBeNull();
  });

  it('takes an own surface code unchanged before the colour', () => {
    expect(resolveSurfaceCode({ AstandYfirbord: 'KRAP', AST1_LITUR: '#FF8000' })).toBe('KRAP');
    expect(resolveSurfaceCode({ astandYfirbord: 'faert_fjallabilum' })).toBe('faert_fjallabilum');
    expect(resolveSurfaceCode({ AstandYfirbord: '', AST1_LITUR: '#ff8000' })).toBe('LOKAD');
  });

  it.each([
    ['FAERT_FJALLABILUM', null, 'restricted'],
    ['EKKI_I_THJONUSTU', null, 'unknown'],
    ['SOMETHING_NEW', null, 'unknown'],
    [null, 'ALLUR_AKSTUR_BANN', 'closed'],
  ] as const)('level of %s / %s is %s', (code, additional, level) => {
    expect(mapSurfaceCodeToRoadStatusLevel(code, additional)).toBe(level);
  });

  it('reads upper and lower camel feeds of the same data', () => {
    const record = parseRoadStatusRecord({
      IdButur: 88,
      nrVegur: '54',
      nrKafli: '03',
      StuttNafnButs: 'Snæfellsnesvegur',
      FulltNafnButs: 'Snæfellsnesvegur: Vatnaleið',
      AstandYfirbord: 'HALKUBLETTIR',
      AstandLysing: 'Hálkublettir',
      AstandLysingEn: 'Slippery spots',
      DagsSkrad: 'no date',
      dagsKeyrtUt: '12.5.2025 7:05',
    });
    expect(record).toMatchObject({ segmentId: '88', roadNumber: '54', roadSection: '03', shortName: 'Snæfellsnesvegur', conditionTextEn: 'Slippery spots', recordedAt: null, level: 'open' });
    expect(record?.exportedAt?.toISOString()).toBe('2025-05-12T07:05:00.000Z');
  });
});

describe('road-status provider', () => {
  it('builds the where clause from quoted literals, in the service parameter order', () => {
    expect(new URLSearchParams(roadStatusQuery('1', 'f2')).toString()).toBe(
      'where=NRVEGUR%3D%271%27+AND+NRKAFLI%3D%27f2%27&outFields=IDBUTUR%2CNRVEGUR%2CNRKAFLI%2CNAFN_LEIDAR%2CDB_MODIFY%2CTIMIKEYRSLA%2CAST1_LITUR%2CAST1_NAFN%2CAST1_SKILTI%2CAST2_SKILTI%2CAST2_NAFN%2CAST3_SKILTI%2CAST3_NAFN%2CMOKAD&returnGeometry=false&f=json',
    );
    expect(quoteSqlLiteral("f'2")).toBe("'f''2'");
    expect(quoteSqlLiteral("' OR '1'='1")).toBe("''' OR ''1''=''1'");
    expect(roadStatusQuery('1', "f'2")[0]).toEqual(['where', "NRVEGUR='1' AND NRKAFLI='f''2'"]);
  });

  it.each([
    ['an empty section', { roadNumber: '1', roadSection: '' }],
    ['a blank section', { roadNumber: '1', roadSection: '   ' }],
    ['no road number', { roadNumber: null, roadSection: 'f2' }],
  ])('answers nothing and sends nothing for %s', async (_label, station) => {
    const { transport, calls } = scriptedTransport(ok({ features: [] }));
    expect(await new VegagerdinRoadStatusProvider(transport).getForStation(station)).toEqual([]);
    expect(calls).toHaveLength(0);
  });

  it('trims the identity, keeps the row order and drops rows without attributes or a record', async () => {
    const { transport, calls } = scriptedTransport(
      ok({ features: [{ attributes: layerRow }, { geometry: {} }, { attributes: { ...layerRow, AST1_LITUR: '#8C8A88' } }, { attributes: { ...layerRow, IDBUTUR: 2, AST1_LITUR: '#FF8000', AST1_NAFN: 'Lokað' } }] }),
    );
    const records = await new VegagerdinRoadStatusProvider(transport).getForStation({ roadNumber: ' 1 ', roadSection: ' f2 ' });
    expect(records.map((record) => [record.segmentId, record.level])).toEqual([
      ['1203', 'open'],
      ['2', 'closed'],
    ]);
    expect(calls[0]?.resource).toBe('road-status');
    expect(calls[0]?.query[0]).toEqual(['where', "NRVEGUR='1' AND NRKAFLI='f2'"]);
  });

  it.each([
    ['HTTP 503', { status: 503, contentType: 'text/html', body: '<h1>503</h1>' }, 'Vegagerdin road status request failed with HTTP 503.'],
    ['a body that is not JSON', ok('<html>'), 'Vegagerdin road status response was not valid JSON.'],
    ['an error object on HTTP 200 with a message', ok({ error: { code: 400, message: 'Unable to complete operation.', details: [] } }), 'Unable to complete operation.'],
    ['an error object on HTTP 200 without one', ok({ error: { code: 400 } }), 'Vegagerdin road status service returned an error.'],
  ])('fails with a plain error on %s', async (_label, answer, message) => {
    const { transport } = scriptedTransport(answer);
    const failure = await new VegagerdinRoadStatusProvider(transport).getForStation({ roadNumber: '1', roadSection: 'f2' }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).name).toBe('Error');
    expect((failure as Error).message).toBe(message);
  });
});

describe('road weather transport', () => {
  const query = [['where', "NRVEGUR='1' AND NRKAFLI='f2'"]] as const;

  it('in a browser page fetches the proxy path, with "?" only when there are parameters', async () => {
    vi.stubGlobal('window', globalThis);
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response('{}', { status: 200, headers: { 'content-type': 'application/json' } }));
    vi.stubGlobal('fetch', fetchMock);
    const transport = new RoadWeatherTransport();
    await transport.getJson('road-status', query);
    await transport.getJson('weather-live', []);
    await transport.getJson('station-catalog');
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual([
      '/api/vegagerdin/arcgis/rest/services/data/faerd/FeatureServer/15/query?where=NRVEGUR%3D%271%27+AND+NRKAFLI%3D%27f2%27',
      '/api/vegagerdin-weather/graphql',
      '/api/vegagerdin/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query',
    ]);
    // The page sends Accept alone: the proxy adds the feed's operation header.
    expect(fetchMock.mock.calls[1]?.[1]?.headers).toEqual({ Accept: 'application/json' });
  });

  it('without a window fetches the service addresses', async () => {
    const fetchMock = vi.fn(async (_url: string) => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    await new RoadWeatherTransport().getJson('weather-live', [['operationName', 'WeatherStations']]);
    await new RoadWeatherTransport().getJson('road-status', []);
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual([
      `${serviceAddresses.roadTraffic}/graphql?operationName=WeatherStations`,
      `${serviceAddresses.roadMaps}/arcgis/rest/services/data/faerd/FeatureServer/15/query`,
    ]);
  });

  describe('inside the desktop shell', () => {
    it('invokes fetch_vegagerdin_json with the resource and the query text', async () => {
      const invoke = inShell(async () => ({ status: 200, content_type: null, body: '{"features":[]}' }));
      const answer = await new RoadWeatherTransport().getJson('road-status', query);
      expect(invoke).toHaveBeenCalledWith('fetch_vegagerdin_json', { resource: 'road-status', query: 'where=NRVEGUR%3D%271%27+AND+NRKAFLI%3D%27f2%27' });
      expect(answer).toEqual({ status: 200, contentType: null, body: '{"features":[]}' });
    });

    it.each([
      ['before the call', true],
      ['during the call', false],
    ])('an abort %s ends in an AbortError', async (_label, abortFirst) => {
      const controller = new AbortController();
      if (abortFirst) controller.abort();
      const invoke = inShell(async () => {
        controller.abort();
        return { status: 200, content_type: 'application/json', body: '{}' };
      });
      const failure = await new RoadWeatherTransport().getJson('weather-live', [], controller.signal).catch((error: unknown) => error);
      expect(failure).toMatchObject({ name: 'AbortError', message: 'Aborted' });
      expect(invoke).toHaveBeenCalledTimes(abortFirst ? 0 : 1);
    });

    it('passes a command message through unchanged', async () => {
      // The bridge rejects with the command's message text, not an Error.
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
      inShell(async () => Promise.reject('Vegagerdin request failed: timed out'));
      await expect(new RoadWeatherTransport().getJson('road-status', query)).rejects.toBe('Vegagerdin request failed: timed out');
    });
  });
});
