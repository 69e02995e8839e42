// The aurora card's three resources by the transport rule. Unlike the text
// transports it judges status and body itself and hands back parsed JSON.
import { serviceAddresses } from '../../foundation/build-settings';
import { bodyLimit } from '../../foundation/request-timeout';
import { isAbortError } from '../../foundation/request-tracker';
import { describeFailure } from '../../foundation/shell-bridge';
import { currentTransportMode, sendTransportRequest, serializeQuery, type QueryParameters, type TransportMode } from '../../foundation/transport';

export type AuroraResource = 'kp' | 'kp-forecast' | 'weather';

interface ResourceRoute {
  /** The service named in the time-out and body-limit messages. */
  name: string;
  service: () => string;
  path: string;
  proxyPath: string;
}

const routes: Readonly<Record<AuroraResource, ResourceRoute>> = {
  kp: {
    name: 'NOAA SWPC',
    service: () => serviceAddresses.noaaSwpc,
    path: '/products/noaa-planetary-k-index.json',
    proxyPath: '/api/aurora-noaa/products/noaa-planetary-k-index.json',
  },
  'kp-forecast': {
    name: 'NOAA SWPC',
    service: () => serviceAddresses.noaaSwpc,
    path: '/products/noaa-planetary-k-index-forecast.json',
    proxyPath: '/api/aurora-noaa/products/noaa-planetary-k-index-forecast.json',
  },
  weather: {
    name: 'Open-Meteo',
    service: () => serviceAddresses.openMeteo,
    path: '/v1/forecast',
    proxyPath: '/api/aurora-weather/v1/forecast',
  },
};

const auroraRelayCommand = 'fetch_aurora_json';

/**
 * Each answer is small: the K index and its forecast are some 60 and 100 three-hour rows
 * (5–10 kB), the cloud cover a few days of hours (about 5 kB); 1 MiB is far past any real one.
 */
export const maxAuroraBodyBytes = bodyLimit(1024 * 1024);

/** The transport rule applied to the page as it is now. */
export function currentAuroraTransportMode(): TransportMode {
  return currentTransportMode();
}

export function buildAuroraUrl(resource: AuroraResource, query: QueryParameters = {}, mode: TransportMode = currentAuroraTransportMode()): string {
  const route = routes[resource];
  const base = mode === 'proxy' ? route.proxyPath : `${route.service()}${route.path}`;
  const text = serializeQuery(query);
  return text === '' ? base : `${base}?${text}`;
}

/** JSON of an aurora answer, refusing HTML, a non-JSON content type and broken JSON, in that order. */
export function parseAuroraJson(body: string, contentType: string | null): unknown {
  if (body.trimStart().startsWith('<')) throw new Error('Aurora service returned HTML instead of JSON.');
  if (contentType !== null && contentType !== '' && !contentType.toLowerCase().includes('json')) {
    throw new Error(`Aurora service returned unexpected content type: ${contentType}.`);
  }
  try {
    return JSON.parse(body) as unknown;
  } catch {
    throw new Error('Aurora service returned invalid JSON.');
  }
}

export class AuroraTransport {
  /** The parsed answer; every failure but an abort comes back as "Aurora <resource>: <cause>". */
  async getJson(resource: AuroraResource, query: QueryParameters = {}, signal?: AbortSignal): Promise<unknown> {
    try {
      const mode = currentAuroraTransportMode();
      const answer = await sendTransportRequest(
        {
          command: auroraRelayCommand,
          resource,
          query: serializeQuery(query),
          proxyUrl: buildAuroraUrl(resource, query, 'proxy'),
          directUrl: buildAuroraUrl(resource, query, 'direct'),
          headers: { Accept: 'application/json' },
          signal,
          service: routes[resource].name,
          maxBodyBytes: maxAuroraBodyBytes,
        },
        mode,
      );
      if (answer.status < 200 || answer.status > 299) throw new Error(`HTTP ${answer.status}.`);
      return parseAuroraJson(answer.body, answer.contentType);
    } catch (failure) {
      if (isAbortError(failure)) throw failure;
      // A rejected relay command is a plain message text, not an error object.
      throw new Error(`Aurora ${resource}: ${describeFailure(failure)}`, { cause: failure });
    }
  }
}

export function createAuroraTransport(): AuroraTransport {
  return new AuroraTransport();
}
