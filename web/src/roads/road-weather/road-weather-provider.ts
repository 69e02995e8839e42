// The station catalogue (map layer) and the live station feed (GraphQL,
// persisted query over GET). Both report failures inside HTTP 200 answers, so
// every answer is checked for an error member before its data is read.
import { isRecord, newestBy } from '../../foundation/readings';
import type { TransportResponse } from '../../foundation/transport';
import { createRoadWeatherTransport, type RoadWeatherTransport } from '../road-weather-transport';
import { feedStationId, hasCurrentMeasurement, normalizeRoadObservation, normalizeRoadStation, type RoadWeatherObservation, type RoadWeatherStation } from './road-weather-station';
import type { FeedRecord } from './road-weather-values';

export class VegagerdinProviderError extends Error {
  override readonly name = 'VegagerdinProviderError';
  readonly status: number | string | null;

  constructor(message: string, status: number | string | null = null) {
    super(message);
    this.status = status;
  }
}

/** The feed's identifier of its WeatherStations query. */
const weatherStationsQueryHash = '50cc89261be8bc788bdfdadf62bf075ec26b72d9e2096a94d411a242dc521ddf';

export const stationCatalogQuery: ReadonlyArray<readonly [string, string]> = Object.freeze([
  ['where', 'VIRK = 1'],
  ['outFields', 'NR,NAFN,VIRK,NRVEGUR,NRKAFLI,PNT_Z,VEDURSTOFUNUMER'],
  ['returnGeometry', 'true'],
  ['outSR', '4326'],
  ['f', 'json'],
] as const);

export const weatherStationsQuery: ReadonlyArray<readonly [string, string]> = Object.freeze([
  ['operationName', 'WeatherStations'],
  ['variables', JSON.stringify({ testdata: false })],
  ['extensions', JSON.stringify({ persistedQuery: { version: 1, sha256Hash: weatherStationsQueryHash } })],
] as const);

function readPayload(response: TransportResponse): unknown {
  if (response.status < 200 || response.status > 299) {
    throw new VegagerdinProviderError(`Vegagerdin request failed with HTTP ${response.status}.`, response.status);
  }
  try {
    return JSON.parse(response.body);
  } catch {
    throw new VegagerdinProviderError('Vegagerdin returned invalid JSON.');
  }
}

function checkMapLayer(payload: unknown): void {
  if (!isRecord(payload) || !Object.prototype.hasOwnProperty.call(payload, 'error')) return;
  const error = payload['error'];
  const message = isRecord(error) && typeof error['message'] === 'string' && error['message'] !== '' ? error['message'] : 'Vegagerdin ArcGIS request failed.';
  const code = isRecord(error) && (typeof error['code'] === 'number' || typeof error['code'] === 'string') ? error['code'] : null;
  throw new VegagerdinProviderError(message, code);
}

function feedResults(payload: unknown): FeedRecord[] {
  const errors = isRecord(payload) ? payload['errors'] : undefined;
  if (Array.isArray(errors) && errors.length > 0) {
    const first: unknown = errors[0];
    const message = isRecord(first) && typeof first['message'] === 'string' && first['message'] !== '' ? first['message'] : 'Umferdin GraphQL request failed.';
    throw new VegagerdinProviderError(message);
  }
  const data = isRecord(payload) ? payload['data'] : undefined;
  const stations = isRecord(data) ? data['WeatherStations'] : undefined;
  const results = isRecord(stations) ? stations['results'] : undefined;
  if (!Array.isArray(results)) throw new VegagerdinProviderError('Umferdin weather feed returned an unexpected payload.');
  return results.filter(isRecord);
}

export class RoadWeatherProvider {
  constructor(private readonly transport: RoadWeatherTransport = createRoadWeatherTransport()) {}

  async getStations(signal?: AbortSignal | null): Promise<RoadWeatherStation[]> {
    const payload = readPayload(await this.transport.getJson('station-catalog', stationCatalogQuery, signal));
    checkMapLayer(payload);
    const features = isRecord(payload) && Array.isArray(payload['features']) ? (payload['features'] as unknown[]) : [];
    const stations: RoadWeatherStation[] = [];
    for (const feature of features) {
      const row = isRecord(feature) ? feature : {};
      const attributes = isRecord(row['attributes']) ? row['attributes'] : {};
      const geometry = isRecord(row['geometry']) ? row['geometry'] : {};
      const station = normalizeRoadStation(attributes, geometry);
      if (station && station.active) stations.push(station);
    }
    return stations;
  }

  async getObservation(stationId: string, signal?: AbortSignal | null): Promise<RoadWeatherObservation | null> {
    const id = stationId.trim();
    if (id === '') throw new VegagerdinProviderError('Vegagerdin station id is required.');
    const payload = readPayload(await this.transport.getJson('weather-live', weatherStationsQuery, signal));
    // The feed answers every station at once; a station may be listed more than once,
    // and then its newest row with a measurement is the reading (rows without a time
    // lose to one with a time). A row that names no station is never the requested
    // one, not even for the id "unknown".
    const matches = feedResults(payload)
      .filter((record) => feedStationId(record) === id)
      .map(normalizeRoadObservation);
    const measured = matches.filter(hasCurrentMeasurement);
    const observedAt = (observation: RoadWeatherObservation) => observation.observedAt;
    return newestBy(measured, observedAt) ?? measured[0] ?? newestBy(matches, observedAt) ?? matches[0] ?? null;
  }
}

export function createRoadWeatherProvider(): RoadWeatherProvider {
  return new RoadWeatherProvider();
}
