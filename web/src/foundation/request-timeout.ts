// One time-out for every request the page makes itself: a service that accepts the
// request and never answers (or dribbles its body) counts as failed after it, so every
// chain of fallbacks goes on as on any other failure.
import { buildSettings } from './build-settings';

/** The page's one request time-out (the build setting FRERIN_REQUEST_TIMEOUT_MS, 8 s by default). */
export const pageRequestTimeoutMs: number = buildSettings.requestTimeoutMs ?? 8000;

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

/** Named "TimeoutError", never "AbortError": callers that drop aborts silently must still show it. */
export class RequestTimeoutError extends Error {
  override readonly name = 'TimeoutError';
}

export function requestTimeoutMessage(service: string, timeoutMs: number = pageRequestTimeoutMs): string {
  return `${service} request timed out after ${timeoutMs / 1000} seconds.`;
}

export function isRequestTimeout(failure: unknown): failure is RequestTimeoutError {
  return failure instanceof RequestTimeoutError;
}

/**
 * Runs `operation` with a signal that aborts when the caller's signal does or when the
 * time-out passes. A time-out fails with "<service> request timed out after N seconds.";
 * an abort by the caller stays the caller's abort.
 */
export async function withRequestTimeout<T>(
  service: string,
  callerSignal: AbortSignal | null | undefined,
  operation: (signal: AbortSignal) => Promise<T>,
  timeoutMs: number = pageRequestTimeoutMs,
): Promise<T> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  const onCallerAbort = () => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) controller.abort(callerSignal.reason);
  else callerSignal?.addEventListener('abort', onCallerAbort, { once: true });
  try {
    return await operation(controller.signal);
  } catch (failure) {
    if (timedOut && !callerSignal?.aborted) throw new RequestTimeoutError(requestTimeoutMessage(service, timeoutMs), { cause: failure });
    throw failure;
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onCallerAbort);
  }
}

// Statuses whose answer has no body (a Response cannot be built with one).
const bodilessStatuses = new Set([101, 103, 204, 205, 304]);

/**
 * `fetch` under the page's time-out. The body is read inside the time-out and handed
 * back in a fresh Response, so a body that never ends fails like a request that never
 * answers. A stand-in fetch that answers something other than a Response is passed on.
 */
export function fetchWithTimeout(
  service: string,
  input: string,
  init: RequestInit = {},
  options: { fetch?: FetchFunction; timeoutMs?: number } = {},
): Promise<Response> {
  const fetchImpl: FetchFunction = options.fetch ?? ((url, requestInit) => fetch(url, requestInit));
  return withRequestTimeout(
    service,
    init.signal,
    async (signal) => {
      const response = await fetchImpl(input, { ...init, signal });
      if (typeof Response === 'undefined' || !(response instanceof Response)) return response;
      const body = bodilessStatuses.has(response.status) ? null : await response.arrayBuffer();
      return new Response(body, { status: response.status, statusText: response.statusText, headers: response.headers });
    },
    options.timeoutMs,
  );
}
