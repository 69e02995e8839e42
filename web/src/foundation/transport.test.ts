import { afterEach, describe, expect, it, vi } from 'vitest';
import shellContract from './shell-contract.json';
import { resolveTransportMode, sendTransportRequest, serializeQuery, currentTransportMode, type TransportRequest } from './transport';
import { deferred } from '../test-support/deferred';
import { inShell } from '../test-support/shell-bridge';

afterEach(() => {
  vi.unstubAllGlobals();
});

function request(extra: Partial<TransportRequest> = {}): TransportRequest {
  return {
    command: 'fetch_imo_xml',
    query: 'op_w=xml&ids=1475',
    proxyUrl: '/api/imo/?op_w=xml&ids=1475',
    directUrl: 'https://imo.test/?op_w=xml&ids=1475',
    headers: { Accept: 'application/xml,text/xml' },
    service: 'IMO XML',
    ...extra,
  };
}

async function expectAborted(promise: Promise<unknown>) {
  const failure = await promise.then(
    () => null,
    (error: unknown) => error,
  );
  expect(failure).toBeInstanceOf(DOMException);
  expect((failure as DOMException).name).toBe('AbortError');
  expect((failure as DOMException).message).toBe('Aborted');
}

describe('resolveTransportMode', () => {
  it.each([
    [true, true, 'native'],
    [true, false, 'proxy'],
    [false, false, 'direct'],
    [false, true, 'direct'],
  ] as const)('window %s, shell %s → %s', (hasWindow, inNativeShell, mode) => {
    expect(resolveTransportMode(hasWindow, inNativeShell)).toBe(mode);
  });

  it('works out the mode of the running page', () => {
    expect(currentTransportMode()).toBe('direct');
    vi.stubGlobal('window', globalThis);
    expect(currentTransportMode()).toBe('proxy');
    vi.stubGlobal(shellContract.shellFlag, true);
    expect(currentTransportMode()).toBe('native');
  });
});

describe('serializeQuery', () => {
  it('form-encodes the parameters in their order without "?"', () => {
    expect(serializeQuery({ op_w: 'xml', ids: '1475' })).toBe('op_w=xml&ids=1475');
    expect(serializeQuery([['current', 'a,b'], ['name', 'Vík í Mýrdal']])).toBe('current=a%2Cb&name=V%C3%ADk+%C3%AD+M%C3%BDrdal');
    expect(serializeQuery({})).toBe('');
  });
});

describe('native path', () => {
  it('invokes the command with the query alone or with its resource, and maps the answer', async () => {
    const invoke = inShell(async () => ({ status: 404, content_type: null, body: 'missing' }));
    await expect(sendTransportRequest(request())).resolves.toEqual({ status: 404, contentType: null, body: 'missing' });
    await sendTransportRequest(request({ command: 'fetch_imo_weather', resource: 'hour', query: 'x=1' }));
    expect(invoke.mock.calls).toEqual([
      ['fetch_imo_xml', { query: 'op_w=xml&ids=1475' }],
      ['fetch_imo_weather', { resource: 'hour', query: 'x=1' }],
    ]);
  });

  it('keeps a 500 answer and its content type as a normal response', async () => {
    inShell(async () => ({ status: 500, content_type: 'text/html', body: '<h1>down</h1>' }));
    await expect(sendTransportRequest(request())).resolves.toEqual({ status: 500, contentType: 'text/html', body: '<h1>down</h1>' });
  });

  it('passes a command rejection through as its message text', async () => {
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- the host rejects with plain text
    inShell(() => Promise.reject('IMO request failed: connection refused'));
    await expect(sendTransportRequest(request())).rejects.toBe('IMO request failed: connection refused');
  });

  it('never reaches the bridge when the signal is aborted before the call', async () => {
    const invoke = inShell(async () => ({ status: 200, content_type: null, body: '' }));
    const controller = new AbortController();
    controller.abort();
    await expectAborted(sendTransportRequest(request({ signal: controller.signal })));
    expect(invoke).not.toHaveBeenCalled();
  });

  it.each([
    ['answers', (pending: ReturnType<typeof deferred<unknown>>) => pending.resolve({ status: 200, content_type: 'text/xml', body: '<x/>' }), { name: 'AbortError', message: 'Aborted' }],
    ['rejects', (pending: ReturnType<typeof deferred<unknown>>) => pending.reject('IMO request failed: timeout'), 'IMO request failed: timeout'],
  ])('an abort during the call shows only once the command %s: an answer becomes an AbortError, a rejection stays its own message', async (_label, settle, expected) => {
    const pending = deferred<unknown>();
    inShell(() => pending.promise);
    const controller = new AbortController();
    let settled = false;
    const result = sendTransportRequest(request({ signal: controller.signal })).finally(() => {
      settled = true;
    });
    controller.abort();
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(settled).toBe(false);
    settle(pending);
    const failure = await result.then(
      () => null,
      (error: unknown) => error,
    );
    if (typeof expected === 'string') expect(failure).toBe(expected);
    else expect(failure).toMatchObject(expected);
  });
});

describe('native answers handed over together', () => {
  it('reach their callers on a later turn, each in the order asked, not in the task that brought them', async () => {
    const pending = [deferred<unknown>(), deferred<unknown>()];
    let call = 0;
    inShell(() => (pending[call++] as ReturnType<typeof deferred<unknown>>).promise);
    const answered: string[] = [];
    const results = ['first', 'second'].map((body) => sendTransportRequest(request()).then((answer) => answered.push(`${body}: ${answer.body}`)));
    for (const [index, each] of pending.entries()) each.resolve({ status: 200, content_type: null, body: String(index) });
    for (let round = 0; round < 20; round += 1) await Promise.resolve();
    expect(answered).toEqual([]);
    await Promise.all(results);
    expect(answered).toEqual(['first: 0', 'second: 1']);
  });
});

describe('proxy and direct paths', () => {
  function stubFetch(status: number, body: string, headers: Record<string, string> = {}) {
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response(new TextEncoder().encode(body), { status, headers }));
    vi.stubGlobal('fetch', fetchMock);
    return fetchMock;
  }

  it('fetches the proxy path in a browser page with the Accept header and signal', async () => {
    vi.stubGlobal('window', globalThis);
    const fetchMock = stubFetch(503, 'busy', { 'content-type': 'text/plain' });
    const controller = new AbortController();
    await expect(sendTransportRequest(request({ signal: controller.signal }))).resolves.toEqual({ status: 503, contentType: 'text/plain', body: 'busy' });
    expect(fetchMock).toHaveBeenCalledWith('/api/imo/?op_w=xml&ids=1475', { headers: { Accept: 'application/xml,text/xml' }, signal: expect.any(AbortSignal) });
  });

  it('fetches the service itself without a window, and a missing Content-Type is null', async () => {
    const fetchMock = stubFetch(200, '<forecasts/>');
    const answer = await sendTransportRequest(request());
    expect(fetchMock.mock.calls[0]![0]).toBe('https://imo.test/?op_w=xml&ids=1475');
    expect(answer.contentType).toBeNull();
    expect(answer.body).toBe('<forecasts/>');
  });

  it('lets the fetch failure of an abort pass through', async () => {
    vi.stubGlobal('window', globalThis);
    const controller = new AbortController();
    controller.abort();
    vi.stubGlobal('fetch', async (_url: string, init: RequestInit) => {
      init.signal?.throwIfAborted();
      return new Response('');
    });
    await expect(sendTransportRequest(request({ signal: controller.signal }))).rejects.toMatchObject({ name: 'AbortError' });
  });
});

describe('body limit, charset and time-out on every path', () => {
  it.each([
    // UTF-8 bytes count, not characters: 'ð' is two.
    ['a text of exactly the limit passes', 'x'.repeat(8), null],
    ['one byte past it fails', 'x'.repeat(9), 'IMO XML response is larger than the 8 bytes limit.'],
    ['multi-byte letters count by their bytes', 'ððððð', 'IMO XML response is larger than the 8 bytes limit.'],
  ])('native: %s', async (_name, body, message) => {
    inShell(async () => ({ status: 200, content_type: 'text/xml', body }));
    const outcome = await sendTransportRequest(request({ maxBodyBytes: 8 })).then(
      (answer) => answer.body,
      (failure: unknown) => (failure as Error).message,
    );
    expect(outcome).toBe(message ?? body);
  });

  it('proxy: a body past the limit fails naming the service, and one labelled ISO-8859-1 is decoded by it', async () => {
    vi.stubGlobal('window', globalThis);
    vi.stubGlobal('fetch', async () => new Response(new Uint8Array(64)));
    await expect(sendTransportRequest(request({ maxBodyBytes: 63 }))).rejects.toThrow('IMO XML response is larger than the 63 bytes limit.');
    const latin1 = new Uint8Array([...'<W>Léttskýjað</W>'].map((letter) => letter.charCodeAt(0)));
    vi.stubGlobal('fetch', async () => new Response(latin1, { headers: { 'content-type': 'text/xml; charset=ISO-8859-1' } }));
    expect((await sendTransportRequest(request())).body).toBe('<W>Léttskýjað</W>');
  });

  it('proxy: a service that never answers fails after the page time-out, unless the caller arms its own', async () => {
    vi.useFakeTimers();
    try {
      vi.stubGlobal('window', globalThis);
      vi.stubGlobal('fetch', (_url: string, init: RequestInit) => new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))));
      const failureOf = (pending: Promise<unknown>) => pending.then(() => new Error('answered'), (failure: unknown) => failure as Error);
      const timed = failureOf(sendTransportRequest(request({ service: 'Vegagerdin' })));
      const own = new AbortController();
      const untimed = failureOf(sendTransportRequest(request({ timeoutMs: null, signal: own.signal })));
      await vi.advanceTimersByTimeAsync(8000);
      expect([(await timed).name, (await timed).message]).toEqual(['TimeoutError', 'Vegagerdin request timed out after 8 seconds.']);
      own.abort();
      expect((await untimed).name).toBe('AbortError');
    } finally {
      vi.useRealTimers();
    }
  });
});
