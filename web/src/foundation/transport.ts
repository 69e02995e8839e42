// The transport rule: inside the desktop shell a service is reached through a
// relay command of the native host, in a browser page through a same-origin proxy
// path under "/api/", and without a window straight at the service's address.
// Every service transport goes through `sendTransportRequest`.
import { yieldToEventLoop } from './event-loop-slices';
import { checkTextWithin, fetchBodyWithin, pageBodyLimitBytes, pageRequestTimeoutMs, withRequestTimeout } from './request-timeout';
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

function hasWindowObject(): boolean {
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
  /** The service named in the time-out and body-limit messages, e.g. "IMO XML". */
  service: string;
  /** The largest body read, in UTF-8 bytes (the page's 4 MiB unless the kind of answer asks less or more). */
  maxBodyBytes?: number;
  /**
   * The page's own fetch (proxy or direct) fails after this time-out (the page's one by
   * default); null where every caller arms a time-out of its own. A relay command keeps the
   * host's own time-out.
   */
  timeoutMs?: number | null;
}

/** One request by the transport rule, answered as a `TransportResponse`. */
export async function sendTransportRequest(request: TransportRequest, mode: TransportMode = currentTransportMode()): Promise<TransportResponse> {
  const signal = request.signal;
  const limit = request.maxBodyBytes ?? pageBodyLimitBytes;
  if (mode === 'native') {
    if (signal?.aborted) throw abortedError();
    const args: Record<string, string> = request.resource === undefined ? { query: request.query } : { resource: request.resource, query: request.query };
    // The command cannot be cancelled: an abort shows once it has answered. Its rejection
    // is its own message and passes to the caller as it is, aborted or not.
    const answer = await invokeShellCommand<CommandResponse>(request.command, args);
    // The host may hand several answers over in one task: each caller reads its own on a
    // turn of its own, not all of them in one block.
    await yieldToEventLoop();
    if (signal?.aborted) throw abortedError();
    // The host decoded the body by its declared charset already; the text is taken as it is.
    checkTextWithin(answer.body, request.service, limit);
    return { status: answer.status, contentType: answer.content_type ?? null, body: answer.body };
  }
  const address = mode === 'proxy' ? request.proxyUrl : request.directUrl;
  const send = async (requestSignal: AbortSignal | undefined): Promise<TransportResponse> => {
    const init: RequestInit = { headers: request.headers ?? {} };
    if (requestSignal) init.signal = requestSignal;
    const { response, body } = await fetchBodyWithin(request.service, address, init, limit);
    return { status: response.status, contentType: response.headers.get('content-type'), body: body ?? '' };
  };
  const timeoutMs = request.timeoutMs === undefined ? pageRequestTimeoutMs : request.timeoutMs;
  return timeoutMs === null ? send(signal) : withRequestTimeout(request.service, signal, send, timeoutMs);
}
