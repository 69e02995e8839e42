import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../../foundation/build-settings';
import { inShell } from '../../test-support/shell-bridge';
import { auroraWeatherQuery } from './aurora-providers';
import { AuroraTransport, buildAuroraUrl, maxAuroraBodyBytes, parseAuroraJson, type AuroraResource } from './aurora-transport';

afterEach(() => {
  vi.unstubAllGlobals();
});

function inBrowser(answer: () => Promise<Response>) {
  const spy = vi.fn((_url: string, _init?: RequestInit) => answer());
  vi.stubGlobal('window', globalThis);
  vi.stubGlobal('fetch', spy);
  return spy;
}

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error('expected a failure');
    },
    (error: unknown) => error,
  );
}

const reykjavik = { latitude: 64.1466, longitude: -21.9426 };
const weatherQueryText =
  'latitude=64.1466&longitude=-21.9426&current=cloud_cover%2Cis_day&hourly=cloud_cover%2Cis_day&daily=sunrise%2Csunset&timezone=auto&forecast_days=2';

describe('aurora transport paths', () => {
  it('inside the shell relays {resource, query} with an empty query for the K products', async () => {
    const invoke = inShell(async () => ({ status: 200, content_type: 'application/json', body: '[{"Kp":2.33}]' }));
    const transport = new AuroraTransport();
    await expect(transport.getJson('kp')).resolves.toEqual([{ Kp: 2.33 }]);
    await transport.getJson('kp-forecast');
    await transport.getJson('weather', auroraWeatherQuery(reykjavik));
    expect(invoke.mock.calls).toEqual([
      ['fetch_aurora_json', { resource: 'kp', query: '' }],
      ['fetch_aurora_json', { resource: 'kp-forecast', query: '' }],
      ['fetch_aurora_json', { resource: 'weather', query: weatherQueryText }],
    ]);
  });

  it('in a browser page fetches the proxy paths with Accept JSON', async () => {
    const fetchSpy = inBrowser(async () => new Response('{"ok":1}', { status: 200, headers: { 'content-type': 'application/json; charset=utf-8' } }));
    const transport = new AuroraTransport();
    await transport.getJson('kp');
    await transport.getJson('weather', auroraWeatherQuery(reykjavik));
    expect(fetchSpy.mock.calls.map(([url]) => url)).toEqual([
      '/api/aurora-noaa/products/noaa-planetary-k-index.json',
      `/api/aurora-weather/v1/forecast?${weatherQueryText}`,
    ]);
    expect(fetchSpy.mock.calls[0]![1]!.headers).toEqual({ Accept: 'application/json' });
  });

  it.each([
    ['kp', 'direct', `${serviceAddresses.noaaSwpc}/products/noaa-planetary-k-index.json`],
    ['kp-forecast', 'direct', `${serviceAddresses.noaaSwpc}/products/noaa-planetary-k-index-forecast.json`],
    ['kp-forecast', 'proxy', '/api/aurora-noaa/products/noaa-planetary-k-index-forecast.json'],
    ['weather', 'direct', `${serviceAddresses.openMeteo}/v1/forecast?${weatherQueryText}`],
  ] as const)('buildAuroraUrl %s in %s mode', (resource, mode, url) => {
    expect(buildAuroraUrl(resource, resource === 'weather' ? auroraWeatherQuery(reykjavik) : {}, mode)).toBe(url);
  });

  it('without a window asks the services themselves', async () => {
    const fetchSpy = vi.fn(async (_url: string) => new Response('[]', { headers: { 'content-type': 'application/json' } }));
    vi.stubGlobal('fetch', fetchSpy);
    await new AuroraTransport().getJson('kp');
    expect(fetchSpy.mock.calls[0]![0]).toBe(`${serviceAddresses.noaaSwpc}/products/noaa-planetary-k-index.json`);
  });
});

describe('parseAuroraJson', () => {
  it.each([
    ['JSON with any json content type', '{"a":1}', 'application/vnd.api+JSON', { a: 1 }],
    ['no content type', '[1]', null, [1]],
    ['an empty content type', '[1]', '', [1]],
  ])('reads %s', (_name, body, contentType, expected) => {
    expect(parseAuroraJson(body, contentType)).toEqual(expected);
  });

  it('checks HTML before the content type and the content type before the JSON', () => {
    expect(() => parseAuroraJson('  \n<html>', 'application/json')).toThrow('Aurora service returned HTML instead of JSON.');
    expect(() => parseAuroraJson('not json', 'text/plain')).toThrow('Aurora service returned unexpected content type: text/plain.');
    expect(() => parseAuroraJson('{', 'application/json')).toThrow('Aurora service returned invalid JSON.');
  });
});

describe('aurora transport failures', () => {
  type Answer = { status: number; content_type: string | null; body: string };
  it.each<[string, AuroraResource, Answer, string]>([
    ['an HTML body with 200', 'kp', { status: 200, content_type: 'text/html', body: '<!doctype html><p>Maintenance</p>' }, 'Aurora kp: Aurora service returned HTML instead of JSON.'],
    ['text/plain', 'kp', { status: 200, content_type: 'text/plain', body: '[]' }, 'Aurora kp: Aurora service returned unexpected content type: text/plain.'],
    ['bad JSON', 'weather', { status: 200, content_type: 'application/json', body: '{"current":' }, 'Aurora weather: Aurora service returned invalid JSON.'],
    ['HTTP 503', 'kp-forecast', { status: 503, content_type: 'application/json', body: '{}' }, 'Aurora kp-forecast: HTTP 503.'],
    ['HTTP 300', 'kp', { status: 300, content_type: 'application/json', body: '[]' }, 'Aurora kp: HTTP 300.'],
  ])('native: %s', async (_name, resource, answer, message) => {
    inShell(async () => answer);
    const failure = await failureOf(new AuroraTransport().getJson(resource));
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
  });

  it('wraps a rejected relay string and a network failure alike', async () => {
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the host rejects with plain text
    inShell(() => Promise.reject('Aurora request failed: connection refused'));
    expect(((await failureOf(new AuroraTransport().getJson('kp'))) as Error).message).toBe('Aurora kp: Aurora request failed: connection refused');
    vi.unstubAllGlobals();
    inBrowser(() => Promise.reject(new TypeError('Failed to fetch')));
    expect(((await failureOf(new AuroraTransport().getJson('weather'))) as Error).message).toBe('Aurora weather: Failed to fetch');
  });

  it('passes an abort unwrapped, and an early-aborted signal never reaches the relay', async () => {
    const invoke = inShell(async () => ({ status: 200, content_type: 'application/json', body: '[]' }));
    const early = new AbortController();
    early.abort();
    const failure = await failureOf(new AuroraTransport().getJson('kp', {}, early.signal));
    expect(invoke).not.toHaveBeenCalled();
    expect(failure).toMatchObject({ name: 'AbortError', message: 'Aborted' });

    const during = new AbortController();
    invoke.mockImplementationOnce(async () => {
      during.abort();
      return { status: 200, content_type: 'application/json', body: '[]' };
    });
    expect(await failureOf(new AuroraTransport().getJson('kp', {}, during.signal))).toMatchObject({ name: 'AbortError', message: 'Aborted' });
  });
});

describe('aurora transport bounds', () => {
  it('refuses an answer past 1 MiB, naming the resource and its service', async () => {
    inShell(async () => ({ status: 200, content_type: 'application/json', body: ' '.repeat(maxAuroraBodyBytes + 1) }));
    expect(maxAuroraBodyBytes).toBe(1024 * 1024);
    expect(((await failureOf(new AuroraTransport().getJson('weather'))) as Error).message).toBe('Aurora weather: Open-Meteo response is larger than the 1 MiB limit.');
  });

  it('fails a proxy path that never answers after the page time-out', async () => {
    vi.useFakeTimers();
    try {
      inBrowser(() => new Promise<Response>(() => undefined));
      const failure = failureOf(new AuroraTransport().getJson('kp'));
      await vi.advanceTimersByTimeAsync(8000);
      expect(((await failure) as Error).message).toBe('Aurora kp: NOAA SWPC request timed out after 8 seconds.');
    } finally {
      vi.useRealTimers();
    }
  });
});
