import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchWithTimeout, pageRequestTimeoutMs, RequestTimeoutError } from './request-timeout';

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
