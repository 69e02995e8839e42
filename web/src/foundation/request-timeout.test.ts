import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BodyTooLargeError, fetchWithTimeout, pageBodyLimitBytes, pageRequestTimeoutMs, RequestTimeoutError } from './request-timeout';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

/** A fetch that answers as told, and otherwise waits until its signal aborts. */
function service(answer: 'hang' | 'dribble' | 'ok') {
  return vi.fn((_input: string, init?: RequestInit) => {
    const aborted = () => new Promise<never>((_resolve, reject) => init?.signal?.addEventListener('abort', () => reject(new DOMException('The operation was aborted.', 'AbortError'))));
    if (answer === 'hang') return aborted();
    if (answer === 'ok') return Promise.resolve(new Response('{"ok":true}', { status: 200, headers: { 'content-type': 'application/json' } }));
    // Headers at once, a body that never ends.
    const body = new ReadableStream({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('['));
        init?.signal?.addEventListener('abort', () => controller.error(new DOMException('The operation was aborted.', 'AbortError')));
      },
    });
    return Promise.resolve(new Response(body, { status: 200 }));
  });
}

describe('fetchWithTimeout', () => {
  it('is 8 s unless the build says otherwise', () => {
    expect(pageRequestTimeoutMs).toBe(8000);
  });

  it.each([
    ['a service that never answers', 'hang'],
    ['a body that never ends', 'dribble'],
  ] as const)('fails %s after the time-out, naming the service', async (_name, answer) => {
    const outcome = fetchWithTimeout('Open-Meteo forecast', 'https://service.test/v1', {}, { fetch: service(answer) }).then(
      () => 'answered',
      (failure: unknown) => failure,
    );
    await vi.advanceTimersByTimeAsync(7999);
    await vi.advanceTimersByTimeAsync(1);
    const failure = await outcome;
    expect(failure).toBeInstanceOf(RequestTimeoutError);
    expect([(failure as Error).name, (failure as Error).message]).toEqual(['TimeoutError', 'Open-Meteo forecast request timed out after 8 seconds.']);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps the caller\'s abort an abort', async () => {
    const caller = new AbortController();
    const outcome = fetchWithTimeout('IMO CAP', 'https://service.test/cap', { signal: caller.signal }, { fetch: service('hang') }).catch((failure: unknown) => failure);
    caller.abort();
    expect(((await outcome) as Error).name).toBe('AbortError');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('hands back the whole answer, headers and body, and clears its timer', async () => {
    const fetch = service('ok');
    const response = await fetchWithTimeout('Valhalla routing', 'https://service.test/route', { method: 'POST', headers: { Accept: 'application/json' } }, { fetch });
    expect([response.status, response.headers.get('content-type'), await response.json()]).toEqual([200, 'application/json', { ok: true }]);
    expect(fetch.mock.calls[0]![1]).toMatchObject({ method: 'POST', headers: { Accept: 'application/json' } });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('passes a 204 on without a body', async () => {
    const response = await fetchWithTimeout('IMO CAP', 'https://service.test/cap', {}, { fetch: async () => new Response(null, { status: 204 }) });
    expect([response.status, await response.text()]).toEqual([204, '']);
  });
});

describe('body limit and charset', () => {
  beforeEach(() => {
    vi.useRealTimers();
  });

  /** A service on 127.0.0.1 answering every request with `body` and `headers`. */
  async function serve(body: Buffer, headers: Record<string, string>) {
    const server = createServer((_request, response) => {
      response.writeHead(200, headers);
      response.end(body);
    });
    await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));
    const { port } = server.address() as AddressInfo;
    return { url: `http://127.0.0.1:${port}/v1/forecast`, close: () => new Promise((closed) => server.close(closed)) };
  }

  it.each([
    // 1 KB of gzip or brotli that unpacks to 1 MiB: the limit counts the unpacked bytes.
    ['gzip', gzipSync(Buffer.alloc(1024 * 1024, 0x20))],
    ['br', brotliCompressSync(Buffer.alloc(1024 * 1024, 0x20))],
  ])('fails a %s body that unpacks past the limit, naming the service', async (encoding, packed) => {
    const service = await serve(packed, { 'content-type': 'application/json', 'content-encoding': encoding });
    try {
      expect(packed.length).toBeLessThan(2048);
      const failure = await fetchWithTimeout('Open-Meteo forecast', service.url, {}, { maxBodyBytes: 64 * 1024 }).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(BodyTooLargeError);
      expect((failure as Error).message).toBe('Open-Meteo forecast response is larger than the 64 KiB limit.');
    } finally {
      await service.close();
    }
  });

  it('stops reading an endless body at the limit, cancels it and aborts the request', async () => {
    let cancelled = false;
    const seen: { signal?: AbortSignal | null } = {};
    const endless = new ReadableStream<Uint8Array>({
      pull(controller) {
        controller.enqueue(new Uint8Array(4096));
      },
      cancel() {
        cancelled = true;
      },
    });
    const answer = async (_input: string, init?: RequestInit) => {
      seen.signal = init?.signal;
      return new Response(endless);
    };
    const failure = await fetchWithTimeout('Valhalla routing', 'https://service.test/route', {}, { fetch: answer, maxBodyBytes: 10_000 }).catch((error: unknown) => error);
    expect([(failure as Error).message, cancelled, seen.signal?.aborted]).toEqual(['Valhalla routing response is larger than the 10000 bytes limit.', true, true]);
  });

  it('refuses a declared length past the limit without reading, and reads a body of exactly the limit', async () => {
    const declared = fetchWithTimeout('IMO CAP', 'https://service.test/cap', {}, {
      fetch: async () => new Response('[]', { headers: { 'content-length': '5000000' } }),
      maxBodyBytes: 4096,
    });
    await expect(declared).rejects.toThrow('IMO CAP response is larger than the 4 KiB limit.');
    const exact = await fetchWithTimeout('IMO CAP', 'https://service.test/cap', {}, { fetch: async () => new Response('x'.repeat(4096)), maxBodyBytes: 4096 });
    expect((await exact.text()).length).toBe(4096);
  });

  it('holds every page request to 4 MiB unless told otherwise', () => {
    expect(pageBodyLimitBytes).toBe(4 * 1024 * 1024);
  });

  const latin1 = Buffer.from('<W>Léttskýjað</W><W>Heiðskírt</W><W>Þoka</W>', 'latin1');
  it.each([
    ['text/xml; charset=ISO-8859-1', latin1, '<W>Léttskýjað</W><W>Heiðskírt</W><W>Þoka</W>'],
    ['application/json;charset="windows-1252"', Buffer.from('"Skúrir"', 'latin1'), '"Skúrir"'],
    ['text/xml; Charset = iso-8859-1 ; q=1', Buffer.from('Snjókoma', 'latin1'), 'Snjókoma'],
    ['application/json; charset=utf-8', Buffer.from('"Snjókoma"', 'utf8'), '"Snjókoma"'],
    ['application/json', Buffer.from('"Snjókoma"', 'utf8'), '"Snjókoma"'],
    // A label no decoder knows is read as UTF-8, as is an answer without a Content-Type.
    ['text/xml; charset=x-no-such-charset', Buffer.from('Þoka', 'utf8'), 'Þoka'],
    [null, Buffer.from('Þoka', 'utf8'), 'Þoka'],
  ])('decodes a body labelled %s by its charset', async (contentType, bytes, text) => {
    const headers: Record<string, string> = contentType === null ? {} : { 'content-type': contentType };
    const response = await fetchWithTimeout('IMO XML', 'https://service.test/', {}, { fetch: async () => new Response(new Uint8Array(bytes), { headers }) });
    expect(await response.text()).toBe(text);
  });
});
