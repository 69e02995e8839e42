// Where the national summary comes from: the IMO stations' observations since midnight
// (one hourly request, then eleven ten-minute requests, three at a time), else Open-Meteo's
// current values at every catalogue place in one request.
import { serviceAddresses } from '../../foundation/build-settings';
import { locationCatalogue, type CatalogueLocation } from '../../foundation/location-catalogue';
import { mapWithConcurrency } from '../../foundation/map-with-concurrency';
import { isRecord, readNumber } from '../../foundation/readings';
import { bodyLimit, fetchWithTimeout } from '../../foundation/request-timeout';
import { abortedError, sendTransportRequest, serializeQuery, type TransportMode, type TransportResponse } from '../../foundation/transport';
import {
  computeImoSummary,
  hourlyObservationRegionId,
  icelandDateKey,
  icelandTimeZone,
  midnightOf,
  parseObservationResponse,
  tenMinuteObservationRegionIds,
  tenMinuteRequestConcurrency,
  type NationalExtreme,
  type NationalSummary,
  type TenMinuteRows,
  type NationalSummaryResult,
} from './national-summary-data';

export type ObservationResource = 'hour' | '10min';

export function observationPath(resource: string): string {
  return resource === '10min' ? '/observations/aws/10min' : '/observations/aws/hour';
}

/** The address of one observation request; "?" even before an empty query. */
export function buildObservationUrl(resource: string, query: string, mode: TransportMode): string {
  const base = mode === 'direct' ? `${serviceAddresses.imoApi}/weather` : '/api/imo-weather';
  return `${base}${observationPath(resource)}?${query}`;
}

function observationQuery(region: string, dateKey: string): Array<[string, string]> {
  return [
    ['region_id', region],
    ['parameters', 'all'],
    ['format', 'json'],
    ['order', 'asc'],
    ['day_from', dateKey],
    ['day_to', dateKey],
  ];
}

export const hourlyObservationQuery = (dateKey: string) => observationQuery(hourlyObservationRegionId, dateKey);
export const tenMinuteObservationQuery = (region: string, dateKey: string) => observationQuery(region, dateKey);

export interface ImoWeatherObservationTransport {
  getHourlyObservations(parameters: Array<[string, string]>, signal?: AbortSignal): Promise<TransportResponse>;
  getTenMinuteObservations(parameters: Array<[string, string]>, signal?: AbortSignal): Promise<TransportResponse>;
  getObservations(resource: ObservationResource, parameters: Array<[string, string]>, signal?: AbortSignal): Promise<TransportResponse>;
}

export function createImoWeatherObservationTransport(): ImoWeatherObservationTransport {
  const transport: ImoWeatherObservationTransport = {
    getHourlyObservations: (parameters, signal) => transport.getObservations('hour', parameters, signal),
    getTenMinuteObservations: (parameters, signal) => transport.getObservations('10min', parameters, signal),
    getObservations(resource, parameters, signal) {
      const query = serializeQuery(parameters);
      return sendTransportRequest({
        command: 'fetch_imo_weather',
        resource,
        query,
        proxyUrl: buildObservationUrl(resource, query, 'proxy'),
        directUrl: buildObservationUrl(resource, query, 'direct'),
        headers: { Accept: 'application/json' },
        signal,
        service: 'IMO observation',
        // A day of one region's rows is under 1 MB; every row of a longer body is read on the page's thread.
        maxBodyBytes: bodyLimit(2 * 1024 * 1024),
      });
    },
  };
  return transport;
}

export interface NationalSummaryProvider {
  readonly id: string;
  readonly name: string;
  getSummary(signal?: AbortSignal): Promise<NationalSummary>;
}

export class ImoObservationsNationalSummaryProvider implements NationalSummaryProvider {
  readonly id = 'imo-observations-national-summary';
  readonly name = 'Veðurstofa Íslands · mælingar frá miðnætti';
  private readonly transport: ImoWeatherObservationTransport;
  private readonly now: () => Date;

  constructor(transport: ImoWeatherObservationTransport = createImoWeatherObservationTransport(), now: () => Date = () => new Date()) {
    this.transport = transport;
    this.now = now;
  }

  async getSummary(signal?: AbortSignal): Promise<NationalSummary> {
    const now = this.now();
    const dateKey = icelandDateKey(now);
    const midnight = midnightOf(dateKey);
    const hourly = parseObservationResponse(await this.transport.getHourlyObservations(hourlyObservationQuery(dateKey), signal), 'hourly');
    return computeImoSummary(hourly, await this.tenMinuteRows(dateKey, signal), midnight, now);
  }

  /**
   * Every region's ten-minute rows, or the failure of one: without all of them there is
   * no telling where it rains most, but the hourly extremes still stand.
   */
  private async tenMinuteRows(dateKey: string, signal?: AbortSignal): Promise<TenMinuteRows> {
    try {
      const responses = await mapWithConcurrency(tenMinuteObservationRegionIds, tenMinuteRequestConcurrency, (region) =>
        this.transport.getTenMinuteObservations(tenMinuteObservationQuery(region, dateKey), signal),
      );
      return responses.flatMap((response, index) => parseObservationResponse(response, `10-minute region ${tenMinuteObservationRegionIds[index]!}`));
    } catch (failure) {
      if (signal?.aborted) throw failure;
      return { failure: failureText(failure) };
    }
  }
}

interface PlaceValues {
  location: CatalogueLocation;
  temperature: number | null;
  wind: number | null;
  precipitation: number | null;
}

/**
 * The first place with the greatest (or smallest) value, in catalogue order; places
 * without a value of this metric take no part. Null when no place has one.
 */
export function pickNationalExtreme<T extends { location: CatalogueLocation }>(rows: readonly T[], accessor: (row: T) => number | null, kind: 'maximum' | 'minimum'): NationalExtreme | null {
  let best: NationalExtreme | null = null;
  for (const row of rows) {
    const value = accessor(row);
    if (value === null) continue;
    if (best === null || (kind === 'maximum' ? value > best.value : value < best.value)) {
      best = { locationId: row.location.locationId, locationName: row.location.name, value };
    }
  }
  return best;
}

const noObservationMessage = 'National summary requires at least one observation.';

/** A place's current values; a value missing or impossible (a place without `current` has none) is no value. */
function placeValues(location: CatalogueLocation, result: unknown): PlaceValues {
  const current = isRecord(result) && isRecord(result.current) ? result.current : {};
  return {
    location,
    temperature: readNumber(current.temperature_2m, 'airTemperature'),
    wind: readNumber(current.wind_speed_10m, 'windSpeed'),
    precipitation: readNumber(current.precipitation, 'precipitation'),
  };
}

export class OpenMeteoNationalSummaryProvider implements NationalSummaryProvider {
  readonly id = 'open-meteo-national-summary';
  readonly name = 'Open-Meteo Íslandsyfirlit';
  private readonly now: () => Date;
  private readonly places: readonly CatalogueLocation[];

  constructor(now: () => Date = () => new Date(), places: readonly CatalogueLocation[] = locationCatalogue) {
    this.now = now;
    this.places = places;
  }

  async getSummary(signal?: AbortSignal): Promise<NationalSummary> {
    const query = serializeQuery([
      ['latitude', this.places.map((place) => String(place.latitude)).join(',')],
      ['longitude', this.places.map((place) => String(place.longitude)).join(',')],
      ['current', 'temperature_2m,wind_speed_10m,precipitation'],
      ['wind_speed_unit', 'ms'],
      ['precipitation_unit', 'mm'],
      ['timezone', icelandTimeZone],
    ]);
    const init: RequestInit = { headers: { Accept: 'application/json' } };
    if (signal) init.signal = signal;
    if (signal?.aborted) throw abortedError();
    const response = await fetchWithTimeout('Open-Meteo national summary', `${serviceAddresses.openMeteo}/v1/forecast?${query}`, init);
    if (!response.ok) throw new Error(`Open-Meteo national summary request failed with HTTP ${response.status}.`);
    const answer: unknown = await response.json();
    const results: unknown[] = Array.isArray(answer) ? answer : [answer];
    if (results.length !== this.places.length) {
      throw new Error(`Open-Meteo national summary returned ${results.length} locations; expected ${this.places.length}.`);
    }
    // Each extreme stands on its own: one place without a value takes no part in it.
    const rows = this.places.map((location, index) => placeValues(location, results[index]));
    const warmest = pickNationalExtreme(rows, (row) => row.temperature, 'maximum');
    const coldest = pickNationalExtreme(rows, (row) => row.temperature, 'minimum');
    const windiest = pickNationalExtreme(rows, (row) => row.wind, 'maximum');
    const wettest = pickNationalExtreme(rows, (row) => row.precipitation, 'maximum');
    if (!warmest && !windiest && !wettest) throw new Error(noObservationMessage);
    const unknown: NonNullable<NationalSummary['unknown']> = {};
    if (!warmest) unknown.warmest = { reason: 'no-temperature', detail: noObservationMessage };
    if (!coldest) unknown.coldest = { reason: 'no-temperature', detail: noObservationMessage };
    if (!windiest) unknown.windiest = { reason: 'no-wind', detail: noObservationMessage };
    if (!wettest) unknown.wettest = { reason: 'no-precipitation', detail: noObservationMessage };
    const summary: NationalSummary = { providerId: this.id, generatedAt: this.now(), warmest, coldest, windiest, wettest };
    if (Object.keys(unknown).length > 0) summary.unknown = unknown;
    return summary;
  }
}

export function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

export class NationalSummaryEngine {
  constructor(
    private readonly primary: NationalSummaryProvider,
    private readonly fallback: NationalSummaryProvider,
  ) {}

  async getSummary(signal?: AbortSignal): Promise<NationalSummaryResult> {
    try {
      return { summary: await this.primary.getSummary(signal), usedFallback: false, primaryError: null };
    } catch (failure) {
      if (signal?.aborted) throw failure;
      const summary = await this.fallback.getSummary(signal);
      return { summary, usedFallback: true, primaryError: failureText(failure) };
    }
  }
}
