// The three air-quality providers: the Environment Agency's nearest station,
// Open-Meteo's air-quality service, and the snapshot shown when neither answers.
import { serviceAddresses } from '../foundation/build-settings';
import { currentTransportMode, type TransportMode } from '../foundation/transport';
import { fetchWithinLimit, fetchWithTimeout } from '../foundation/request-timeout';
import { parseIcelandTime } from '../weather/iceland-time';
import {
  airQualityAdvice,
  aqiLevel,
  findStationMeasurement,
  haversineDistanceKm,
  isPlainObject,
  parseUstStations,
  readStationReadings,
  ustAirQualityIndex,
  type AirQualityProvider,
  type AirQualityQuery,
  type AirQualitySnapshot,
  type StationReadings,
  type UstStation,
} from './air-quality-model';

export const ustProviderId = 'ust-air-quality';
export const openMeteoAirQualityProviderId = 'open-meteo-air-quality';
export const deterministicAirQualityProviderId = 'air-quality-deterministic';
export const ustTimeoutMs = 5000;
export const ustStationsPath = '/aq/a/getStations';
export const ustLatestPath = '/aq/a/getLatest';
export const ustProxyBase = '/api/ust';

/**
 * The agency's two resources. A browser page goes through its same-origin proxy; the
 * desktop window has no proxy (its "/api/" answers the start page) and no relay command
 * for this service, so there, as without a window, the page asks the service at its
 * own address, as it does the CAP list and the routing service: the service answers
 * cross-origin requests.
 */
export function ustUrls(mode: TransportMode = currentTransportMode()): { stations: string; latest: string } {
  const base = mode === 'proxy' ? ustProxyBase : serviceAddresses.environmentAgency;
  return { stations: `${base}${ustStationsPath}`, latest: `${base}${ustLatestPath}` };
}
export const noUsableStationsMessage = 'UST air quality response contains no usable stations.';
export const missingCurrentMessage = 'Air quality response is missing current data.';

type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

const measuredAny = (readings: StationReadings): boolean =>
  readings.pm25 !== null || readings.pm10 !== null || readings.nitrogenDioxide !== null || readings.ozone !== null;

interface StationChoice {
  station: UstStation;
  distanceKm: number;
  readings: StationReadings;
}

/** The nearest station that measured at least one of the four pollutants; the first of equals wins. */
export function nearestUsableStation(stations: readonly UstStation[], latest: unknown, latitude: number, longitude: number): StationChoice | null {
  let best: StationChoice | null = null;
  for (const station of stations) {
    const measurement = findStationMeasurement(latest, station.id);
    if (measurement === null) continue;
    const readings = readStationReadings(measurement);
    if (!measuredAny(readings)) continue;
    const distanceKm = haversineDistanceKm(latitude, longitude, station.latitude, station.longitude);
    if (best === null || distanceKm < best.distanceKm) best = { station, distanceKm, readings };
  }
  return best;
}

export class UstAirQualityProvider implements AirQualityProvider {
  readonly id = ustProviderId;
  private readonly fetcher: Fetch;
  private readonly now: () => Date;

  private readonly mode: () => TransportMode;

  constructor(options: { fetch?: Fetch; now?: () => Date; mode?: () => TransportMode } = {}) {
    this.fetcher = fetchWithinLimit('UST air quality', options.fetch);
    this.now = options.now ?? (() => new Date());
    this.mode = options.mode ?? currentTransportMode;
  }

  async getAirQuality(query: AirQualityQuery): Promise<AirQualitySnapshot> {
    const urls = ustUrls(this.mode());
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, ustTimeoutMs);
    try {
      const init: RequestInit = { signal: controller.signal };
      const [stationsResponse, latestResponse] = await Promise.all([this.fetcher(urls.stations, init), this.fetcher(urls.latest, init)]);
      if (stationsResponse.status < 200 || stationsResponse.status > 299) throw new Error(`UST stations request failed (${stationsResponse.status}).`);
      if (latestResponse.status < 200 || latestResponse.status > 299) throw new Error(`UST latest request failed (${latestResponse.status}).`);
      const [stationsBody, latest] = await Promise.all([stationsResponse.json() as Promise<unknown>, latestResponse.json() as Promise<unknown>]);
      const choice = nearestUsableStation(parseUstStations(stationsBody), latest, query.latitude, query.longitude);
      if (choice === null) throw new Error(noUsableStationsMessage);
      const { pm25, pm10, nitrogenDioxide, ozone } = choice.readings;
      // At least one was measured, so there is an index.
      const europeanAqi = ustAirQualityIndex(pm25, pm10, nitrogenDioxide, ozone) ?? 0;
      const level = aqiLevel(europeanAqi);
      return {
        providerId: this.id,
        generatedAt: this.now(),
        locationId: query.locationId,
        locationName: query.locationName,
        stationId: choice.station.id,
        stationName: choice.station.name,
        stationDistanceKm: choice.distanceKm,
        europeanAqi,
        level,
        pm25,
        pm10,
        nitrogenDioxide,
        ozone,
        advice: airQualityAdvice(level),
      };
    } catch (failure) {
      if (timedOut) throw new Error(`UST air quality timed out after ${ustTimeoutMs} ms.`, { cause: failure });
      throw failure;
    } finally {
      clearTimeout(timer);
      // The other request of the pair has nothing left to answer for.
      controller.abort();
    }
  }
}

export const openMeteoAirQualityVariables = ['european_aqi', 'pm2_5', 'pm10', 'nitrogen_dioxide', 'ozone'] as const;

export function buildOpenMeteoAirQualityUrl(latitude: number, longitude: number): string {
  const query = new URLSearchParams([
    ['latitude', String(latitude)],
    ['longitude', String(longitude)],
    ['current', openMeteoAirQualityVariables.join(',')],
    ['timezone', 'auto'],
  ]);
  return `${serviceAddresses.openMeteoAirQuality}/v1/air-quality?${query.toString()}`;
}

/** A concentration as given, at least 0; null when the service has none. */
function concentration(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? Math.max(0, value) : null;
}

export class OpenMeteoAirQualityProvider implements AirQualityProvider {
  readonly id = openMeteoAirQualityProviderId;
  private readonly fetcher: Fetch;
  private readonly now: () => Date;

  constructor(options: { fetch?: Fetch; now?: () => Date } = {}) {
    this.fetcher = options.fetch ?? ((input, init) => fetch(input, init));
    this.now = options.now ?? (() => new Date());
  }

  async getAirQuality(query: AirQualityQuery): Promise<AirQualitySnapshot> {
    const response = await fetchWithTimeout('Open-Meteo air quality', buildOpenMeteoAirQualityUrl(query.latitude, query.longitude), { headers: { Accept: 'application/json' } }, { fetch: this.fetcher });
    if (response.status < 200 || response.status > 299) throw new Error(`Air quality request failed (${response.status}).`);
    const answer = (await response.json()) as unknown;
    if (!isPlainObject(answer) || !isPlainObject(answer.current)) throw new Error(missingCurrentMessage);
    const current = answer.current;
    // Without the index there is nothing to show as live; the fixed snapshot follows, labelled.
    const europeanAqi = concentration(current.european_aqi);
    if (europeanAqi === null) throw new Error(missingCurrentMessage);
    const offset = typeof answer.utc_offset_seconds === 'number' ? answer.utc_offset_seconds : 0;
    const time = typeof current.time === 'string' ? parseIcelandTime(current.time, offset) : null;
    const level = aqiLevel(europeanAqi);
    return {
      providerId: this.id,
      generatedAt: time ?? this.now(),
      locationId: query.locationId,
      locationName: query.locationName,
      europeanAqi,
      level,
      pm25: concentration(current.pm2_5),
      pm10: concentration(current.pm10),
      nitrogenDioxide: concentration(current.nitrogen_dioxide),
      ozone: concentration(current.ozone),
      advice: airQualityAdvice(level),
    };
  }
}

/**
 * Shown when neither source answered: nothing is known, so nothing is claimed. A fixed
 * "good" with its advice would tell someone with asthma the air is fine when nobody knows.
 */
export class DeterministicAirQualityProvider implements AirQualityProvider {
  readonly id = deterministicAirQualityProviderId;

  getAirQuality(query: AirQualityQuery): Promise<AirQualitySnapshot> {
    return Promise.resolve({
      providerId: this.id,
      generatedAt: new Date(Date.UTC(2026, 7, 2, 12, 0, 0)),
      locationId: query.locationId,
      locationName: query.locationName,
      europeanAqi: null,
      level: null,
      pm25: null,
      pm10: null,
      nitrogenDioxide: null,
      ozone: null,
      advice: null,
    });
  }
}
