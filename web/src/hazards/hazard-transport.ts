// The IMO API's hazard resources ("earthquakes", "volcano") by the transport rule,
// answered as parsed JSON. Messages pass on unwrapped.
import { serviceAddresses } from '../foundation/build-settings';
import { bodyLimit } from '../foundation/request-timeout';
import { isAbortError } from '../foundation/request-tracker';
import { currentTransportMode, sendTransportRequest, serializeQuery, type QueryParameters, type TransportMode } from '../foundation/transport';

/** What the hazard providers read from: the transport, or a stand-in in tests. */
export interface HazardJsonSource {
  getJson(resource: string, query?: [string, string][], signal?: AbortSignal): Promise<unknown>;
}

/** The resource names; in the desktop shell any other name goes to the relay command, which refuses it. */
export type HazardResource = 'earthquakes' | 'volcano';

interface HazardRoute {
  servicePath: string;
  proxyPath: string;
  headers: Record<string, string>;
}

const accept = 'application/geo+json, application/json';

/**
 * The largest hazard answer read (4 MiB): a day of quakes is tens of kilobytes, a day of
 * an intense swarm (a few thousand events of some 500 bytes) about 2 MB, the volcano
 * status a few kilobytes; every record of a larger body would be read on the page's one thread.
 */
export const maxHazardBodyBytes = bodyLimit(4 * 1024 * 1024);

const routes: Readonly<Record<HazardResource, HazardRoute>> = Object.freeze({
  earthquakes: { servicePath: '/quakes/events', proxyPath: '/api/imo-quakes/events', headers: { Accept: accept, 'x-vi-api-version': '2026-07-01' } },
  // The proxy path has no "/epos": the page server's target for this family adds it.
  volcano: {
    servicePath: '/epos/volcano/general-information/volcanoes-status',
    proxyPath: '/api/imo-volcano/volcano/general-information/volcanoes-status',
    headers: { Accept: accept },
  },
});

/** Outside the desktop shell every name but "earthquakes" is the volcano resource. */
function routeOf(resource: string): HazardRoute {
  return resource === 'earthquakes' ? routes.earthquakes : routes.volcano;
}

export function buildHazardUrl(resource: string, query: QueryParameters, mode: TransportMode): string {
  const route = routeOf(resource);
  const base = mode === 'direct' ? `${serviceAddresses.imoApi}${route.servicePath}` : route.proxyPath;
  const text = serializeQuery(query);
  return text === '' ? base : `${base}?${text}`;
}

/** The body as JSON, refusing an HTML page, a content type that is not JSON and text that does not parse. */
export function parseHazardJson(body: string, contentType: string | null): unknown {
  if (body.trimStart().startsWith('<')) throw new Error('IMO hazard service returned HTML instead of JSON.');
  if (contentType !== null && contentType !== '' && !contentType.toLowerCase().includes('json')) {
    throw new Error(`IMO hazard service returned unexpected content type: ${contentType}.`);
  }
  try {
    return JSON.parse(body) as unknown;
  } catch {
    throw new Error('IMO hazard service returned invalid JSON.');
  }
}

export class ImoHazardTransport {
  async getJson(resource: string, query: QueryParameters = [], signal?: AbortSignal): Promise<unknown> {
    const mode = currentTransportMode();
    const text = serializeQuery(query);
    const answer = await sendTransportRequest(
      {
        service: 'IMO hazard',
        maxBodyBytes: maxHazardBodyBytes,
        // Every caller arms its own time-out (15 s for quakes, 20 s for the volcanoes) with its own message.
        timeoutMs: null,
        command: 'fetch_imo_hazard',
        // The relay command takes the name unchanged and refuses any other.
        resource,
        query: text,
        proxyUrl: buildHazardUrl(resource, query, 'proxy'),
        directUrl: buildHazardUrl(resource, query, 'direct'),
        headers: routeOf(resource).headers,
        signal,
      },
      mode,
    );
    if (answer.status < 200 || answer.status > 299) throw new Error(`IMO hazard request failed with HTTP ${answer.status}.`);
    return parseHazardJson(answer.body, answer.contentType);
  }
}

export function createImoHazardTransport(): ImoHazardTransport {
  return new ImoHazardTransport();
}

/**
 * One hazard read under the card's own time-out. The time-out fails with the card's
 * message; an abort by the caller (a stopped card) stays an abort.
 */
export async function readWithin<T>(timeoutMs: number, timeoutMessage: string, callerSignal: AbortSignal | undefined, read: (signal: AbortSignal) => Promise<T>): Promise<T> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  const onCallerAbort = () => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) controller.abort(callerSignal.reason);
  else callerSignal?.addEventListener('abort', onCallerAbort, { once: true });
  try {
    return await read(controller.signal);
  } catch (failure) {
    if (isAbortError(failure) && !callerSignal?.aborted) throw new Error(timeoutMessage, { cause: failure });
    throw failure;
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener('abort', onCallerAbort);
  }
}
