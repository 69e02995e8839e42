// One time-out and one body limit for every request the page makes itself: a service
// that accepts the request and never answers (or dribbles its body) counts as failed
// after the time-out, and one that answers more than the page can hold (a compressed
// body that unpacks to gigabytes, an endless stream) fails once the limit is passed,
// so every chain of fallbacks goes on as on any other failure.
import { buildSettings } from './build-settings';

/** The page's one request time-out (the build setting FRERIN_REQUEST_TIMEOUT_MS, 8 s by default). */
export const pageRequestTimeoutMs: number = buildSettings.requestTimeoutMs ?? 8000;

const mib = 1024 * 1024;

/**
 * A kind of answer's own body limit, never above the build setting FRERIN_BODY_LIMIT_BYTES
 * (which tests lower to keep their bodies small).
 */
export function bodyLimit(kindBytes: number): number {
  const lowered = buildSettings.bodyLimitBytes ?? null;
  return lowered === null ? kindBytes : Math.min(kindBytes, lowered);
}

/** The most the page reads of one answer (4 MiB): every answer it reads is far smaller. */
export const pageBodyLimitBytes: number = bodyLimit(4 * mib);

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

/** Named "TimeoutError", never "AbortError": callers that drop aborts silently must still show it. */
export class RequestTimeoutError extends Error {
  override readonly name = 'TimeoutError';
}

function requestTimeoutMessage(service: string, timeoutMs: number = pageRequestTimeoutMs): string {
  return `${service} request timed out after ${timeoutMs / 1000} seconds.`;
}

function isRequestTimeout(failure: unknown): failure is RequestTimeoutError {
  return failure instanceof RequestTimeoutError;
}

/** "4 MiB", "64 KiB", or the bytes when the limit is no whole number of either. */
function describeBytes(bytes: number): string {
  if (bytes % mib === 0) return `${bytes / mib} MiB`;
  return bytes % 1024 === 0 ? `${bytes / 1024} KiB` : `${bytes} bytes`;
}

/** An answer past its body limit, counted on the unpacked bytes. */
export class BodyTooLargeError extends Error {
  override readonly name = 'BodyTooLargeError';
  constructor(
    readonly service: string,
    readonly limitBytes: number,
  ) {
    super(`${service} response is larger than the ${describeBytes(limitBytes)} limit.`);
  }
}

/** The charset parameter of a Content-Type value, or null when it names none. */
function charsetOf(contentType: string | null): string | null {
  if (contentType === null) return null;
  for (const parameter of contentType.split(';').slice(1)) {
    const at = parameter.indexOf('=');
    if (at < 0 || parameter.slice(0, at).trim().toLowerCase() !== 'charset') continue;
    const value = parameter.slice(at + 1).trim().replace(/^"(.*)"$/s, '$1').trim();
    return value === '' ? null : value;
  }
  return null;
}

/** A decoder for the answer's declared charset; UTF-8 when it declares none or one the page does not know. */
function decoderFor(contentType: string | null): TextDecoder {
  const charset = charsetOf(contentType);
  if (charset !== null) {
    try {
      return new TextDecoder(charset);
    } catch {
      // An unknown label: UTF-8, as for an answer that names no charset.
    }
  }
  return new TextDecoder('utf-8');
}

/** The UTF-8 length of a text, counted without encoding it; stops counting once past `stopAfter`. */
function utf8Length(text: string, stopAfter: number): number {
  let bytes = 0;
  for (let i = 0; i < text.length && bytes <= stopAfter; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      bytes += 4;
      i += 1;
    } else bytes += 3;
  }
  return bytes;
}

/** A text already read (a relay command's body) held to the same limit, in UTF-8 bytes. */
export function checkTextWithin(text: string, service: string, limit: number): void {
  // Every UTF-16 unit is at least one byte and at most three, so most texts need no count.
  if (text.length > limit || (text.length * 3 > limit && utf8Length(text, limit) > limit)) throw new BodyTooLargeError(service, limit);
}

// Statuses whose answer has no body (a Response cannot be built with one).
const bodilessStatuses = new Set([101, 103, 204, 205, 304]);

/**
 * The body as text, decoded by its declared charset, reading no more than `limit` bytes.
 * The bytes are counted as the stream hands them over, after any content encoding is
 * undone, so a small compressed body that unpacks large stops at the limit. `stop` is
 * called past the limit, before the failure.
 */
async function readBodyWithin(response: Response, service: string, limit: number = pageBodyLimitBytes, stop: () => void = () => undefined): Promise<string> {
  const decoder = decoderFor(response.headers.get('content-type'));
  const tooLarge = async (cancel: () => Promise<void>): Promise<never> => {
    stop();
    await cancel().catch(() => undefined);
    throw new BodyTooLargeError(service, limit);
  };
  // A declared length speaks for the unpacked body only when nothing is packed.
  const declared = response.headers.get('content-encoding') === null ? Number(response.headers.get('content-length') ?? Number.NaN) : Number.NaN;
  if (Number.isFinite(declared) && declared > limit) return tooLarge(async () => response.body?.cancel());
  if (!response.body) return '';
  const reader = response.body.getReader();
  const parts: string[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    if (received > limit) return tooLarge(() => reader.cancel());
    parts.push(decoder.decode(value, { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join('');
}

/**
 * Fetches with a signal of its own, linked to the caller's, and reads the body within
 * `limit`. Past the limit the request itself is aborted too: cancelling the body alone
 * leaves some engines downloading (and handing the page) the rest of it.
 */
export async function fetchBodyWithin(
  service: string,
  input: string,
  init: RequestInit,
  limit: number = pageBodyLimitBytes,
  fetchImpl: FetchFunction = (url, requestInit) => fetch(url, requestInit),
): Promise<{ response: Response; body: string | null }> {
  const own = new AbortController();
  const outer = init.signal;
  const onOuterAbort = () => own.abort(outer?.reason);
  if (outer?.aborted) own.abort(outer.reason);
  else outer?.addEventListener('abort', onOuterAbort, { once: true });
  try {
    const response = await fetchImpl(input, { ...init, signal: own.signal });
    // A stand-in fetch may answer something other than a Response: its body is the caller's.
    if (typeof Response === 'undefined' || !(response instanceof Response)) return { response, body: null };
    if (bodilessStatuses.has(response.status)) return { response, body: null };
    return { response, body: await readBodyWithin(response, service, limit, () => own.abort()) };
  } finally {
    outer?.removeEventListener('abort', onOuterAbort);
  }
}

/**
 * A fetch whose answers come back with their body already read within `limit` and
 * decoded by its declared charset, in a fresh Response (so `json()` and `text()` of the
 * caller cost nothing more). A stand-in fetch that answers something other than a
 * Response is passed on.
 */
export function fetchWithinLimit(service: string, fetchImpl?: FetchFunction, limit: number = pageBodyLimitBytes): FetchFunction {
  return async (input, init = {}) => {
    const { response, body } = await fetchBodyWithin(service, input, init, limit, fetchImpl);
    if (typeof Response === 'undefined' || !(response instanceof Response)) return response;
    const init2 = { status: response.status, statusText: response.statusText, headers: response.headers };
    // Bytes, not a text: a text body would add a Content-Type the service never sent.
    return new Response(body === null ? null : new TextEncoder().encode(body), init2);
  };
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
  let expire: (failure: Error) => void = () => undefined;
  // Settles at the time-out even when the operation does not heed its signal.
  const expired = new Promise<never>((_resolve, reject) => (expire = reject));
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
    expire(new RequestTimeoutError(requestTimeoutMessage(service, timeoutMs)));
  }, timeoutMs);
  const onCallerAbort = () => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) controller.abort(callerSignal.reason);
  else callerSignal?.addEventListener('abort', onCallerAbort, { once: true });
  try {
    return await Promise.race([operation(controller.signal), expired]);
  } catch (failure) {
    if (timedOut && !callerSignal?.aborted && !isRequestTimeout(failure)) throw new RequestTimeoutError(requestTimeoutMessage(service, timeoutMs), { cause: failure });
    throw failure;
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onCallerAbort);
  }
}

/**
 * `fetch` under the page's time-out and body limit. The body is read inside the
 * time-out, so a body that never ends fails like a request that never answers.
 */
export function fetchWithTimeout(
  service: string,
  input: string,
  init: RequestInit = {},
  options: { fetch?: FetchFunction; timeoutMs?: number; maxBodyBytes?: number } = {},
): Promise<Response> {
  const limited = fetchWithinLimit(service, options.fetch, options.maxBodyBytes);
  return withRequestTimeout(service, init.signal, (signal) => limited(input, { ...init, signal }), options.timeoutMs);
}
