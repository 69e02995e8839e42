// The transport rule: inside the desktop shell a service is reached through a
// relay command of the native host, in a browser page through a same-origin proxy
// path under "/api/", and without a window straight at the service's address.
// Every service transport goes through `sendTransportRequest`.
import { withRequestTimeout } from './request-timeout';
import { invokeShellCommand, isNativeShell, type CommandResponse } from './shell-bridge';

export type TransportMode = 'native' | 'proxy' | 'direct';

/** What a text transport hands back on every path; status and body are not judged here. */
export interface TransportResponse {
  status: number;
  contentType: string | null;
  body: string;
}

export type QueryParameters = URLSearchParams | Record<string, string> | ReadonlyArray<readonly [string, string]>;

export function resolveTransportMode(hasWindow: boolean, inNativeShell: boolean): TransportMode {
  if (!hasWindow) return 'direct';
  return inNativeShell ? 'native' : 'proxy';
}

export function hasWindowObject(): boolean {
  return typeof window !== 'undefined';
}

/** The mode for a request made now. */
export function currentTransportMode(): TransportMode {
  const hasWindow = hasWindowObject();
  return resolveTransportMode(hasWindow, hasWindow && isNativeShell());
}

/** Form-encoded query text without "?" (empty when there are no parameters). */
export function serializeQuery(parameters: QueryParameters): string {
  const search =
    parameters instanceof URLSearchParams ? parameters : new URLSearchParams(parameters as Record<string, string> | string[][]);
  return search.toString();
}

export function abortedError(): DOMException {
  return new DOMException('Aborted', 'AbortError');
}

export interface TransportRequest {
  /** Relay command used inside the desktop shell. */
  command: string;
  /** The command's resource; left out for commands that take the query alone. */
  resource?: string;
  /** Finished query text without "?". */
  query: string;
  /** Same-origin proxy address (beginning "/api/") used in a browser page. */
  proxyUrl: string;
  /** The service's own address, used without a window. */
  directUrl: string;
  /** Headers of the page's own fetch (the relay command sends its own). */
  headers?: Record<string, string>;
  signal?: AbortSignal | undefined;
  /**
   * In the desktop shell, a failing command keeps its own message even when the
   * signal was aborted while it ran (an answer after the abort is still an abort).
   */
  keepCommandFailure?: boolean;
  /** The largest body read, in UTF-8 bytes; a longer one fails with `BodyTooLargeError`. */
  maxBodyBytes?: number;
  /**
   * The service named by the page's request time-out. The page's own fetch (proxy or
   * direct) then fails after it; a relay command keeps the host's own time-out.
   */
  timeoutService?: string;
}

/** A body past the request's `maxBodyBytes`; the transport that set the bound words the message. */
export class BodyTooLargeError extends Error {
  constructor(readonly limitBytes: number) {
    super(`Response body is larger than ${describeBytes(limitBytes)}.`);
    this.name = 'BodyTooLargeError';
  }
}

/** "4 MiB", or the bytes when the limit is no whole number of MiB. */
export function describeBytes(bytes: number): string {
  const mib = 1024 * 1024;
  return bytes % mib === 0 ? `${bytes / mib} MiB` : `${bytes} bytes`;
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

function checkTextWithin(text: string, limit: number): void {
  // Every UTF-16 unit is at least one byte and at most three, so most texts need no count.
  if (text.length > limit || (text.length * 3 > limit && utf8Length(text, limit) > limit)) throw new BodyTooLargeError(limit);
}

/** The body as text, reading no more than `limit` bytes of it. */
async function readBodyWithin(response: Response, limit: number): Promise<string> {
  const declared = Number(response.headers.get('content-length'));
  if (Number.isFinite(declared) && declared > limit) {
    await response.body?.cancel().catch(() => undefined);
    throw new BodyTooLargeError(limit);
  }
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const parts: string[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    received += value.byteLength;
    if (received > limit) {
      await reader.cancel().catch(() => undefined);
      throw new BodyTooLargeError(limit);
    }
    parts.push(decoder.decode(value, { stream: true }));
  }
  parts.push(decoder.decode());
  return parts.join('');
}

/** One request by the transport rule, answered as a `TransportResponse`. */
export async function sendTransportRequest(request: TransportRequest, mode: TransportMode = currentTransportMode()): Promise<TransportResponse> {
  const signal = request.signal;
  if (mode === 'native') {
    if (signal?.aborted) throw abortedError();
    const args: Record<string, string> = request.resource === undefined ? { query: request.query } : { resource: request.resource, query: request.query };
    let answer: CommandResponse;
    try {
      answer = await invokeShellCommand<CommandResponse>(request.command, args);
    } catch (failure) {
      // The command cannot be cancelled: an abort shows once it has answered, either way.
      if (signal?.aborted && !request.keepCommandFailure) throw abortedError();
      throw failure;
    }
    if (signal?.aborted) throw abortedError();
    if (request.maxBodyBytes !== undefined) checkTextWithin(answer.body, request.maxBodyBytes);
    return { status: answer.status, contentType: answer.content_type ?? null, body: answer.body };
  }
  const address = mode === 'proxy' ? request.proxyUrl : request.directUrl;
  const send = async (requestSignal: AbortSignal | undefined): Promise<TransportResponse> => {
    const init: RequestInit = { headers: request.headers ?? {} };
    if (requestSignal) init.signal = requestSignal;
    const response = await fetch(address, init);
    const body = request.maxBodyBytes === undefined ? await response.text() : await readBodyWithin(response, request.maxBodyBytes);
    return { status: response.status, contentType: response.headers.get('content-type'), body };
  };
  return request.timeoutService === undefined ? send(signal) : withRequestTimeout(request.timeoutService, signal, send);
}
