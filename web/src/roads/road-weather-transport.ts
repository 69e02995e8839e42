// The one way to the road administration's services: three named resources on
// two hosts, reached by the transport rule. Status and body are not judged here.
import { serviceAddresses } from '../foundation/build-settings';
import { bodyLimit } from '../foundation/request-timeout';
import { currentTransportMode, sendTransportRequest, serializeQuery, type TransportMode, type TransportResponse } from '../foundation/transport';

export type RoadWeatherResource = 'station-catalog' | 'road-status' | 'weather-live';

interface ResourceRoute {
  proxyPrefix: string;
  /** The largest answer read: past any real answer of the resource, far below what the page cannot hold. */
  maxBodyBytes: number;
  host: 'roadMaps' | 'roadTraffic';
  path: string;
}

export const roadWeatherResources: Readonly<Record<RoadWeatherResource, ResourceRoute>> = Object.freeze({
  // Some 150 stations with their attributes: a few hundred kB.
  'station-catalog': { maxBodyBytes: bodyLimit(4 * 1024 * 1024), proxyPrefix: '/api/vegagerdin', host: 'roadMaps', path: '/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query' },
  // The rows of one road section: a few kB.
  'road-status': { maxBodyBytes: bodyLimit(1024 * 1024), proxyPrefix: '/api/vegagerdin', host: 'roadMaps', path: '/arcgis/rest/services/data/faerd/FeatureServer/15/query' },
  // The latest measurements of every station: a few hundred kB.
  'weather-live': { maxBodyBytes: bodyLimit(4 * 1024 * 1024), proxyPrefix: '/api/vegagerdin-weather', host: 'roadTraffic', path: '/graphql' },
});

export type RoadQuery = ReadonlyArray<readonly [string, string]>;

/** The address of a resource in proxy or direct mode; "?" only when there is a query. */
function buildRoadWeatherUrl(resource: RoadWeatherResource, query: string, mode: Exclude<TransportMode, 'native'>): string {
  const route = roadWeatherResources[resource];
  const base = mode === 'proxy' ? route.proxyPrefix : serviceAddresses[route.host].replace(/\/+$/, '');
  return query === '' ? `${base}${route.path}` : `${base}${route.path}?${query}`;
}

export class RoadWeatherTransport {
  getJson(resource: RoadWeatherResource, query: RoadQuery = [], signal?: AbortSignal | null): Promise<TransportResponse> {
    if (!Object.prototype.hasOwnProperty.call(roadWeatherResources, resource)) {
      return Promise.reject(new Error(`Unknown Vegagerdin resource: ${String(resource)}`));
    }
    const text = serializeQuery(query);
    return sendTransportRequest(
      {
        command: 'fetch_vegagerdin_json',
        resource,
        query: text,
        proxyUrl: buildRoadWeatherUrl(resource, text, 'proxy'),
        directUrl: buildRoadWeatherUrl(resource, text, 'direct'),
        headers: { Accept: 'application/json' },
        signal: signal ?? undefined,
        service: 'Vegagerdin',
        maxBodyBytes: roadWeatherResources[resource].maxBodyBytes,
      },
      currentTransportMode(),
    );
  }
}

export function createRoadWeatherTransport(): RoadWeatherTransport {
  return new RoadWeatherTransport();
}
