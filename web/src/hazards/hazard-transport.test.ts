import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../foundation/build-settings';
import shellContract from '../foundation/shell-contract.json';
import { inShell } from '../test-support/shell-bridge';
import { buildHazardUrl, ImoHazardTransport, maxHazardBodyBytes, parseHazardJson } from './hazard-transport';

afterEach(() => {
  vi.unstubAllGlobals();
});

const query: [string, string][] = [
  ['start_time', '2026-08-01T12:00:00.000Z'],
  ['format', 'json'],
];

describe('buildHazardUrl', () => {
  const api = serviceAddresses.imoApi;
  const quakes = 'start_time=2026-08-01T12%3A00%3A00.000Z&format=json';
  it.each([
    ['earthquakes', query, 'direct', `${api}/quakes/events?${quakes}`],
    ['earthquakes', query, 'proxy', `/api/imo-quakes/events?${quakes}`],
    ['earthquakes', query, 'native', `/api/imo-quakes/events?${quakes}`],
    ['volcano', [], 'direct', `${api}/epos/volcano/general-information/volcanoes-status`],
    ['volcano', [], 'proxy', '/api/imo-volcano/volcano/general-information/volcanoes-status'],
    ['volcano', [['a', 'b c']], 'proxy', '/api/imo-volcano/volcano/general-information/volcanoes-status?a=b+c'],
    // Outside the shell an unknown name is the volcano resource.
    ['lava', [], 'direct', `${api}/epos/volcano/general-information/volcanoes-status`],
    ['earthquakes', new URLSearchParams(), 'direct', `${api}/quakes/events`],
  ] as const)('%s %j in %s mode', (resource, parameters, mode, expected) => {
    expect(buildHazardUrl(resource, parameters, mode)).toBe(expected);
  });
});

describe('parseHazardJson', () => {
  it.each([
    ['HTML, even with a JSON type', '  \n<!doctype html><p>busy</p>', 'application/json', 'IMO hazard service returned HTML instead of JSON.'],
    ['a type without json', '{"a":1}', 'text/plain; charset=utf-8', 'IMO hazard service returned unexpected content type: text/plain; charset=utf-8.'],
    ['text that does not parse', '{"a":', 'application/json', 'IMO hazard service returned invalid JSON.'],
    ['an empty body', '', null, 'IMO hazard service returned invalid JSON.'],
  ])('refuses %s', (_name, body, type, message) => {
    expect(() => parseHazardJson(body, type)).toThrow(message);
  });

  it.each([
    ['application/geo+json', '{"type":"FeatureCollection","features":[]}', { type: 'FeatureCollection', features: [] }],
    ['APPLICATION/JSON', '[1]', [1]],
    [null, '[]', []],
    ['', '{}', {}],
  ])('reads a body typed %j', (type, body, value) => {
    expect(parseHazardJson(body, type)).toEqual(value);
  });
});

describe('ImoHazardTransport', () => {
  function stubFetch(status: number, body: string, type = 'application/json') {
    vi.stubGlobal('window', globalThis);
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response(body, { status, headers: { 'content-type': type } }));
    vi.stubGlobal('fetch', fetchMock);
    return fetchMock;
  }

  it('sends the version header only with earthquake requests, on the proxy path', async () => {
    const fetchMock = stubFetch(200, '[]');
    const transport = new ImoHazardTransport();
    await transport.getJson('earthquakes', query);
    await transport.getJson('volcano');
    expect(fetchMock.mock.calls.map(([url, init]) => [url, init?.headers])).toEqual([
      ['/api/imo-quakes/events?start_time=2026-08-01T12%3A00%3A00.000Z&format=json', { Accept: 'application/geo+json, application/json', 'x-vi-api-version': '2026-07-01' }],
      ['/api/imo-volcano/volcano/general-information/volcanoes-status', { Accept: 'application/geo+json, application/json' }],
    ]);
  });

  it.each([
    [503, 'busy', 'text/plain', 'IMO hazard request failed with HTTP 503.'],
    [200, '<html>maintenance</html>', 'text/html', 'IMO hazard service returned HTML instead of JSON.'],
  ])('checks the status before the body: %i', async (status, body, type, message) => {
    stubFetch(status, body, type);
    await expect(new ImoHazardTransport().getJson('volcano')).rejects.toThrow(message);
  });

  describe('in the desktop shell', () => {
    it('hands the resource name and query text to the relay command unchanged', async () => {
      const invoke = inShell(async () => ({ status: 200, content_type: 'application/json', body: '{"features":[]}' }));
      await expect(new ImoHazardTransport().getJson('earthquakes', query)).resolves.toEqual({ features: [] });
      await new ImoHazardTransport().getJson('lava').catch(() => undefined);
      expect(invoke.mock.calls).toEqual([
        ['fetch_imo_hazard', { resource: 'earthquakes', query: 'start_time=2026-08-01T12%3A00%3A00.000Z&format=json' }],
        ['fetch_imo_hazard', { resource: 'lava', query: '' }],
      ]);
    });

    it('fails on a status outside 2xx and on the command\'s content type', async () => {
      inShell(async () => ({ status: 502, content_type: 'application/json', body: '{}' }));
      await expect(new ImoHazardTransport().getJson('volcano')).rejects.toThrow('IMO hazard request failed with HTTP 502.');
      inShell(async () => ({ status: 200, content_type: 'text/csv', body: 'a,b' }));
      await expect(new ImoHazardTransport().getJson('volcano')).rejects.toThrow('IMO hazard service returned unexpected content type: text/csv.');
    });

    it('keeps the relay\'s own message when the command fails after the page gave up', async () => {
      let fail!: (reason: unknown) => void;
      inShell(() => new Promise((_resolve, reject) => (fail = reject)));
      const controller = new AbortController();
      const pending = new ImoHazardTransport().getJson('earthquakes', query, controller.signal);
      controller.abort();
      fail('IMO hazard request failed: operation timed out after 20 seconds');
      await expect(pending).rejects.toBe('IMO hazard request failed: operation timed out after 20 seconds');
    });

    it('fails with an abort when the signal is aborted before the call, without calling', async () => {
      const invoke = inShell(async () => ({ status: 200, content_type: null, body: '[]' }));
      const controller = new AbortController();
      controller.abort();
      await expect(new ImoHazardTransport().getJson('volcano', [], controller.signal)).rejects.toMatchObject({ name: 'AbortError', message: 'Aborted' });
      expect(invoke).not.toHaveBeenCalled();
    });
  });
});

describe('the body limit', () => {
  const tooLarge = 'IMO hazard response is larger than the 4 MiB limit.';
  // A JSON array padded with spaces to the given size in bytes.
  const padded = (bytes: number) => `[${' '.repeat(bytes - 2)}]`;

  /** A body that never ends, in 64 KiB chunks; counts the chunks handed out. */
  function endlessBody() {
    const chunk = new TextEncoder().encode(' '.repeat(64 * 1024));
    const state = { pulled: 0, cancelled: false };
    const stream = new ReadableStream<Uint8Array>({
      pull(controller) {
        state.pulled += 1;
        controller.enqueue(chunk);
      },
      cancel() {
        state.cancelled = true;
      },
    });
    return { stream, state };
  }

  it('reads a body of exactly the limit and refuses one byte more, declared or not', async () => {
    vi.stubGlobal('window', globalThis);
    const answers = [
      () => new Response(padded(maxHazardBodyBytes), { headers: { 'content-type': 'application/json' } }),
      () => new Response(padded(maxHazardBodyBytes + 1), { headers: { 'content-type': 'application/json' } }),
      // A declared length past the limit is refused before the body is read.
      () => new Response('[]', { headers: { 'content-type': 'application/json', 'content-length': String(maxHazardBodyBytes + 1) } }),
    ];
    vi.stubGlobal('fetch', async () => answers.shift()!());
    await expect(new ImoHazardTransport().getJson('volcano')).resolves.toEqual([]);
    await expect(new ImoHazardTransport().getJson('volcano')).rejects.toThrow(tooLarge);
    await expect(new ImoHazardTransport().getJson('volcano')).rejects.toThrow(tooLarge);
  });

  it('stops reading an endless body at the limit', async () => {
    vi.stubGlobal('window', globalThis);
    const { stream, state } = endlessBody();
    vi.stubGlobal('fetch', async () => new Response(stream, { headers: { 'content-type': 'application/json' } }));
    await expect(new ImoHazardTransport().getJson('earthquakes')).rejects.toThrow(tooLarge);
    expect(state.cancelled).toBe(true);
    // The limit in chunks, and at most what the stream had queued ahead.
    expect(state.pulled).toBeLessThan(maxHazardBodyBytes / (64 * 1024) + 4);
  });

  it('counts UTF-8 bytes of a relay answer, not characters', async () => {
    vi.stubGlobal('window', globalThis);
    vi.stubGlobal(shellContract.shellFlag, true);
    // "þ" is two bytes: half the limit in letters is the limit in bytes.
    const letters = (count: number) => `["${'þ'.repeat(count)}"]`;
    const answers = [letters((maxHazardBodyBytes - 4) / 2), letters((maxHazardBodyBytes - 4) / 2 + 1)];
    vi.stubGlobal(shellContract.bridgeObject, { invoke: async () => ({ status: 200, content_type: 'application/json', body: answers.shift() }) });
    await expect(new ImoHazardTransport().getJson('volcano')).resolves.toHaveLength(1);
    await expect(new ImoHazardTransport().getJson('volcano')).rejects.toThrow(tooLarge);
  });
});
