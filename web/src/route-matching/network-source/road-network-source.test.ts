import { afterEach, describe, expect, it, vi } from 'vitest';
import { inShell } from '../../test-support/shell-bridge';
import {
  ArcGisRoadSegmentSource,
  buildEnvelopeQuery,
  parseRoadNetworkFeature,
  parseRoadNetworkFeatures,
  RoadGeometryTransport,
  type RoadNetworkResponse,
  type RoadNetworkTransport,
} from './road-network-source';

afterEach(() => {
  vi.unstubAllGlobals();
});

const BOX = { minLongitude: -21.9426, minLatitude: 64.1, maxLongitude: -21.5, maxLatitude: 64.55 };

/** A feature of the layer with the real attribute shapes. */
function feature(objectId: number | null, extra: Record<string, unknown> = {}, paths: unknown = [[[-21.9, 64.1], [-21.8, 64.2, 12.5]]]) {
  return {
    attributes: {
      OBJECTID: objectId,
      NRVEGUR: '1',
      NRKAFLI: '07',
      KAFLIVEGURHEITI: 'Vesturlandsvegur',
      VEGFLOKKUR: 1,
      VEGTEGUND: 'Stofnvegur',
      VEGHLUTI: 0,
      NRVEGHLUTI: 1,
      STEFNA: 0,
      ...extra,
    },
    geometry: { paths },
  };
}

const page = (ids: number[], more?: unknown) => JSON.stringify({ features: ids.map((id) => feature(id)), ...(more === undefined ? {} : { exceededTransferLimit: more }) });
const ok = (body: string): RoadNetworkResponse => ({ status: 200, body });

/** Answers the scripted pages in turn (a function answer may throw) and records every query. */
function scriptedTransport(answers: Array<RoadNetworkResponse | (() => never)>) {
  const queries: URLSearchParams[] = [];
  const transport: RoadNetworkTransport = {
    async getJson(parameters) {
      queries.push(parameters);
      const answer = answers[queries.length - 1] ?? ok('{}');
      return typeof answer === 'function' ? answer() : answer;
    },
  };
  return { transport, queries, offsets: () => queries.map((query) => Number(query.get('resultOffset'))) };
}

describe('envelope query', () => {
  it('writes the parameters in order, numbers in their shortest form, commas encoded', () => {
    expect(buildEnvelopeQuery(BOX, 2000, 1000).toString()).toBe(
      'geometryType=esriGeometryEnvelope&geometry=-21.9426%2C64.1%2C-21.5%2C64.55&inSR=4326&outSR=4326' +
        '&spatialRel=esriSpatialRelIntersects&returnGeometry=true' +
        '&outFields=OBJECTID%2CIDKAFLI%2CNRVEGUR%2CNRKAFLI%2CKAFLIVEGURHEITI%2CVEGFLOKKUR%2CVEGTEGUND%2CVEGHLUTI%2CNRVEGHLUTI%2CSTEFNA' +
        '&resultOffset=2000&resultRecordCount=1000&f=json',
    );
  });
});

describe('paging', () => {
  const P = 3;
  const source = (answers: Parameters<typeof scriptedTransport>[0], maxPages = 50) => {
    const fake = scriptedTransport(answers);
    return { fake, run: () => new ArcGisRoadSegmentSource(fake.transport, P, maxPages).getRoadSegments(BOX) };
  };

  it.each([
    ['{}', [ok('{}')], 'complete', [0], 0, []],
    ['a full page without the flag', [ok(page([1, 2, 3]))], 'complete', [0], 3, []],
    ['a full page with the flag false', [ok(page([1, 2, 3], false))], 'complete', [0], 3, []],
    ['a full page with the flag "true" as text', [ok(page([1, 2, 3], 'true'))], 'complete', [0], 3, []],
    ['the flag on the last allowed page', [ok(page([1, 2, 3], true)), ok(page([4, 5, 6], true))], 'partial', [0, P], 6, [['pagination-limit-exceeded', 'Stopped after 2 pages without reaching the end of the ArcGIS result set.']]],
    [
      'a page of already-seen records',
      [ok(page([1, 2, 3], true)), ok(page([2, 3], true))],
      'partial',
      [0, P],
      3,
      [
        ['duplicate-source-record', 'Page at offset 3 contained 2 duplicate source record(s); duplicates were skipped.'],
        ['pagination-no-progress', 'Page at offset 3 returned no new records; stopped pagination to avoid an infinite loop.'],
      ],
    ],
    [
      'a failure on page 3',
      [ok(page([1, 2, 3], true)), ok(page([4, 5, 6], true)), () => { throw new TypeError('Failed to fetch'); }],
      'partial',
      [0, P, 2 * P],
      6,
      [['page-request-failed', 'ArcGIS request failed at offset 6: Failed to fetch']],
    ],
    ['HTTP 404', [{ status: 404, body: 'Not Found' }], 'partial', [0], 0, [['page-request-failed', 'ArcGIS request failed with HTTP 404 at offset 0.']]],
    [
      'HTTP 200 with an error object',
      [ok(page([1], true)), ok('{"error":{"code":400,"message":"Unable to complete operation.","details":[]}}')],
      'partial',
      [0, P],
      1,
      [['page-response-error', 'Unable to complete operation.']],
    ],
    ['an error object without a message', [ok('{"error":{"code":500}}')], 'partial', [0], 0, [['page-response-error', 'ArcGIS returned an error at offset 0.']]],
    ['HTML', [ok('<html><body>Proxy error</body></html>')], 'partial', [0], 0, [['page-response-invalid-json', 'ArcGIS response at offset 0 was not valid JSON.']]],
    ['null after a good page', [ok(page([1, 2, 3], true)), ok('null')], 'partial', [0, P], 3, [['page-response-invalid-json', 'ArcGIS response at offset 3 was not valid JSON.']]],
    ['a list as the body', [ok('[]')], 'partial', [0], 0, [['page-response-invalid-json', 'ArcGIS response at offset 0 was not valid JSON.']]],
    ['features that are not a list', [ok('{"features":{}}')], 'partial', [0], 0, [['page-response-invalid-json', 'ArcGIS response at offset 0 was not valid JSON.']]],
    [
      'a short page, an empty flagged page, then the last page',
      [ok(page([1], true)), ok(JSON.stringify({ features: [], exceededTransferLimit: true })), ok(page([7, 8]))],
      'complete',
      [0, P, 2 * P],
      3,
      [],
    ],
  ] as const)('%s', async (_name, answers, status, offsets, segmentCount, issues) => {
    const { fake, run } = source([...answers], _name === 'the flag on the last allowed page' ? 2 : 50);
    const result = await run();
    expect(result.status).toBe(status);
    expect(fake.offsets()).toEqual(offsets);
    expect(result.segments).toHaveLength(segmentCount);
    expect(result.issues.filter((issue) => issue.code !== 'optional-metadata-missing').map((issue) => [issue.code, issue.message])).toEqual(issues);
  });

  it('reads a null feature as one without attributes or geometry and keeps its page', async () => {
    const { run } = source([ok(JSON.stringify({ features: [null, feature(5)] }))]);
    const result = await run();
    expect(result).toMatchObject({ status: 'complete', receivedFeatureCount: 2, acceptedFeatureCount: 1, rejectedFeatureCount: 1, warningCount: 0 });
    expect(result.issues.map((issue) => issue.code)).toEqual(['missing-nrvegur', 'missing-nrkafli', 'missing-source-id', 'missing-geometry']);
    expect(result.issues[0]).not.toHaveProperty('sourceId');
    expect(result.segments[0]?.sourceId).toBe('objectid:5');
  });

  it('counts warnings of pages and features together and stamps the time in UTC', async () => {
    const { run } = source([ok(JSON.stringify({ features: [feature(1, { STEFNA: null }), feature(2)], exceededTransferLimit: true })), ok(page([2, 9]))]);
    const result = await run();
    expect(result.warningCount).toBe(2);
    expect(result.issues.map((issue) => issue.code)).toEqual(['duplicate-source-record', 'optional-metadata-missing']);
    expect(result.fetchedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });
});

describe('feature parsing', () => {
  it.each([
    [
      'every attribute',
      feature(17, { IDKAFLI: 55 }),
      {
        segment: {
          sourceId: 'objectid:17',
          nrvegur: '1',
          nrkafli: '07',
          geometry: { type: 'LineString', coordinates: [{ longitude: -21.9, latitude: 64.1 }, { longitude: -21.8, latitude: 64.2 }] },
          roadName: 'Vesturlandsvegur',
          roadClass: '1',
          roadType: 'Stofnvegur',
          roadPart: '0',
          roadPartNumber: '1',
          direction: '0',
        },
        issues: [],
      },
    ],
    [
      'an IDKAFLI padded with blanks and a numeric road number',
      feature(null, { IDKAFLI: '  k-12 ', NRVEGUR: 1, STEFNA: undefined, KAFLIVEGURHEITI: '   ' }),
      {
        segment: {
          sourceId: 'idkafli:k-12',
          nrvegur: '1',
          nrkafli: '07',
          geometry: { type: 'LineString', coordinates: [{ longitude: -21.9, latitude: 64.1 }, { longitude: -21.8, latitude: 64.2 }] },
          roadClass: '1',
          roadType: 'Stofnvegur',
          roadPart: '0',
          roadPartNumber: '1',
        },
        issues: [{ code: 'optional-metadata-missing', severity: 'warning', message: 'Optional metadata not present on this feature: KAFLIVEGURHEITI, STEFNA.', sourceId: 'idkafli:k-12' }],
      },
    ],
  ])('accepts a feature with %s', (_name, input, expected) => {
    expect(parseRoadNetworkFeature(input)).toStrictEqual(expected);
  });

  it('keeps feature order in the list parse: a rejected feature gives its issues, no segment', () => {
    const rejected = { attributes: { ...feature(5).attributes, NRVEGUR: null }, geometry: feature(5).geometry };
    const parsed = parseRoadNetworkFeatures([feature(6, { STEFNA: null }), rejected, feature(7)]);
    expect(parsed.segments.map((segment) => segment.sourceId)).toStrictEqual(['objectid:6', 'objectid:7']);
    expect(parsed.issues.map((issue) => [issue.code, issue.sourceId])).toStrictEqual([
      ['optional-metadata-missing', 'objectid:6'],
      ['missing-nrvegur', 'objectid:5'],
    ]);
  });

  it('reads two paths as a MultiLineString', () => {
    const parsed = parseRoadNetworkFeature(feature(3, {}, [[[0, 60], [1, 60]], [[1, 60], [2, 61, 5, 9]]]));
    expect(parsed.segment?.geometry).toStrictEqual({
      type: 'MultiLineString',
      coordinates: [
        [{ longitude: 0, latitude: 60 }, { longitude: 1, latitude: 60 }],
        [{ longitude: 1, latitude: 60 }, { longitude: 2, latitude: 61 }],
      ],
    });
  });

  const error = (code: string, message: string, sourceId = 'objectid:4') => ({ code, severity: 'error', message, sourceId });
  it.each([
    ['blank section number', { attributes: { ...feature(4).attributes, NRKAFLI: '   ' }, geometry: feature(4).geometry }, [error('missing-nrkafli', 'Feature is missing a required NRKAFLI (section number) value.')]],
    ['a one-point path', feature(4, {}, [[[0, 60]]]), [error('invalid-geometry', 'Feature geometry contains a path with fewer than two coordinates.')]],
    ['a path that is not a list', feature(4, {}, [{}]), [error('invalid-geometry', 'Feature geometry contains a path that is not an array.')]],
    ['a text coordinate', feature(4, {}, [[[0, '60'], [1, 60]]]), [error('invalid-geometry', 'Feature geometry contains a non-finite or malformed coordinate.')]],
    ['geometry without paths', { attributes: feature(4).attributes, geometry: {} }, [error('invalid-geometry', 'Feature geometry is missing.')]],
    ['geometry null', { attributes: feature(4).attributes, geometry: null }, [error('missing-geometry', 'Feature geometry is missing.')]],
    [
      'nothing usable',
      { attributes: { OBJECTID: Number.NaN, NRVEGUR: null } },
      [
        { code: 'missing-nrvegur', severity: 'error', message: 'Feature is missing a required NRVEGUR (road number) value.' },
        { code: 'missing-nrkafli', severity: 'error', message: 'Feature is missing a required NRKAFLI (section number) value.' },
        { code: 'missing-source-id', severity: 'error', message: 'Feature is missing both OBJECTID and IDKAFLI source identifiers.' },
        { code: 'missing-geometry', severity: 'error', message: 'Feature geometry is missing.' },
      ],
    ],
  ])('rejects a feature with %s', (_name, input, issues) => {
    expect(parseRoadNetworkFeature(input)).toStrictEqual({ issues });
  });
});

describe('road geometry transport', () => {
  const query = buildEnvelopeQuery(BOX, 0, 1000);

  it('asks the relay command with the resource and the query unchanged', async () => {
    const invoke = inShell(async () => ({ status: 200, content_type: 'text/plain', body: '{}' }));
    expect(await new RoadGeometryTransport().getJson(query)).toEqual({ status: 200, body: '{}' });
    expect(invoke).toHaveBeenCalledWith('fetch_vegagerdin_json', { resource: 'road-geometry', query: query.toString() });
  });

  it('never calls the bridge once aborted, and answers "Aborted" when aborted during the call', async () => {
    let answer!: (value: unknown) => void;
    const invoke = inShell(() => new Promise((resolve) => (answer = resolve)));
    const before = new AbortController();
    before.abort();
    await expect(new RoadGeometryTransport().getJson(query, before.signal)).rejects.toMatchObject({ name: 'AbortError', message: 'Aborted' });
    expect(invoke).not.toHaveBeenCalled();
    const during = new AbortController();
    const pending = new RoadGeometryTransport().getJson(query, during.signal);
    during.abort();
    let settled = false;
    pending.catch(() => undefined).finally(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    answer({ status: 200, content_type: null, body: '{}' });
    await expect(pending).rejects.toMatchObject({ name: 'AbortError', message: 'Aborted' });
  });

  it('carries a rejected relay command verbatim into the page issue', async () => {
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the relay command rejects with its message text
    inShell(() => Promise.reject('Road administration request failed: connection refused'));
    const result = await new ArcGisRoadSegmentSource(new RoadGeometryTransport()).getRoadSegments(BOX);
    expect(result.issues).toEqual([
      { code: 'page-request-failed', severity: 'error', message: 'ArcGIS request failed at offset 0: Road administration request failed: connection refused' },
    ]);
  });

  it('uses the proxy path in a browser page and the map host without a window', async () => {
    const fetch = vi.fn(async () => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    await new RoadGeometryTransport().getJson(query);
    vi.stubGlobal('window', globalThis);
    await new RoadGeometryTransport().getJson(query);
    const urls = fetch.mock.calls.map((call) => String((call as unknown[])[0]));
    expect(urls[0]).toMatch(/^https?:\/\/[^/]+\/arcgis\/rest\/services\/data\/vegakerfi\/MapServer\/6\/query\?geometryType=/);
    expect(urls[1]).toBe(`/api/vegagerdin/arcgis/rest/services/data/vegakerfi/MapServer/6/query?${query.toString()}`);
  });
});
