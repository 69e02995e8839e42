// The three air-quality providers: the Environment Agency's nearest station,
// Open-Meteo's air-quality service, and the snapshot shown when neither answers.
import { serviceAddresses } from '../../foundation/build-settings';
import { currentTransportMode, type TransportMode } from '../../foundation/transport';
import { fetchWithinLimit, fetchWithTimeout } from '../../foundation/request-timeout';
import { haversineDistanceMeters } from '../../foundation/geo';
import { isCurrentReading, isRecord, parseIcelandTime, readNumber, readingFreshness, type ReadingFreshness } from '../../foundation/readings';
import {
  airQualityAdvice,
  aqiLevel,
  findStationMeasurement,
  isFaultMarker,
  parseUstStations,
  readStationReadings,
  ustAirQualityIndex,
  type AirQualityProvider,
  type AirQualityQuery,
  type AirQualitySnapshot,
  type MeasuredValue,
  type StationReadings,
  type UstStation,
} from './air-quality-model';

const ustProviderId = 'ust-air-quality';
const openMeteoAirQualityProviderId = 'open-meteo-air-quality';
const deterministicAirQualityProviderId = 'air-quality-deterministic';
export const ustTimeoutMs = 5000;
const ustStationsPath = '/aq/a/getStations';
const ustLatestPath = '/aq/a/getLatest';
const ustProxyBase = '/api/ust';

/**
 * The agency's two resources. A browser page goes through its same-origin proxy; the
 * desktop window has no proxy (its "/api/" answers the start page) and no relay command
 * for this service, so there, as without a window, the page asks the service at its
 * own address, as it does the CAP list and the routing service: the service answers
 * cross-origin requests.
 */
function ustUrls(mode: TransportMode = currentTransportMode()): { stations: string; latest: string } {
  const base = mode === 'proxy' ? ustProxyBase : serviceAddresses.environmentAgency;
  return { stations: `${base}${ustStationsPath}`, latest: `${base}${ustLatestPath}` };
}
const noUsableStationsMessage = 'UST air quality response contains no usable stations.';
const missingCurrentMessage = 'Air quality response is missing current data.';

type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

const pollutantNames = ['pm25', 'pm10', 'nitrogenDioxide', 'ozone'] as const;

const measuredAny = (readings: StationReadings): boolean => pollutantNames.some((name) => readings[name] !== null);

/** The time of a station's readings: its newest reading's; null when none carries a time. */
function readingsTime(readings: StationReadings): Date | null {
  let newest: Date | null = null;
  for (const name of pollutantNames) {
    const readAt = readings[name]?.readAt ?? null;
    if (readAt !== null && (newest === null || readAt > newest)) newest = readAt;
  }
  return newest;
}

interface StationChoice {
  station: UstStation;
  distanceKm: number;
  readings: StationReadings;
  freshness: ReadingFreshness;
}

/**
 * The nearest station whose readings are current; failing that, the nearest that
 * measured anything at all, to be shown as old. The first of equals wins.
 */
function nearestUsableStation(stations: readonly UstStation[], latest: unknown, latitude: number, longitude: number, now: Date = new Date()): StationChoice | null {
  let best: StationChoice | null = null;
  const rank = (choice: StationChoice) => (choice.freshness === 'old' ? 1 : 0);
  for (const station of stations) {
    const measurement = findStationMeasurement(latest, station.id);
    if (measurement === null) continue;
    const readings = readStationReadings(measurement);
    if (!measuredAny(readings)) continue;
    const distanceKm = haversineDistanceMeters({ latitude, longitude }, station) / 1000;
    const choice: StationChoice = { station, distanceKm, readings, freshness: readingFreshness(readingsTime(readings), now, 'airQuality') };
    if (best === null || rank(choice) < rank(best) || (rank(choice) === rank(best) && distanceKm < best.distanceKm)) best = choice;
  }
  return best;
}

/** What a station's readings say at `now`: a current one feeds the index, an old one is only shown. */
function stationValues(choice: StationChoice, now: Date): Record<(typeof pollutantNames)[number], number | null> & { indexed: boolean } {
  const values = { pm25: null, pm10: null, nitrogenDioxide: null, ozone: null } as Record<(typeof pollutantNames)[number], number | null>;
  const old = choice.freshness === 'old';
  for (const name of pollutantNames) {
    const reading: MeasuredValue | null = choice.readings[name];
    if (reading === null) continue;
    // Beside current readings, one past its age is left out rather than shown as current.
    if (!old && reading.readAt !== null && !isCurrentReading(reading.readAt, now, 'airQuality')) continue;
    values[name] = reading.value;
  }
  // A fault marker where a pollutant is measured: an index of the rest could call the air clean.
  return { ...values, indexed: !old && !choice.readings.faulty };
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

  async getAirQuality(query: AirQualityQuery, signal?: AbortSignal): Promise<AirQualitySnapshot> {
    const urls = ustUrls(this.mode());
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, ustTimeoutMs);
    const onCallerAbort = () => controller.abort(signal?.reason);
    if (signal?.aborted) controller.abort(signal.reason);
    else signal?.addEventListener('abort', onCallerAbort, { once: true });
    try {
      const init: RequestInit = { signal: controller.signal };
      const [stationsResponse, latestResponse] = await Promise.all([this.fetcher(urls.stations, init), this.fetcher(urls.latest, init)]);
      if (stationsResponse.status < 200 || stationsResponse.status > 299) throw new Error(`UST stations request failed (${stationsResponse.status}).`);
      if (latestResponse.status < 200 || latestResponse.status > 299) throw new Error(`UST latest request failed (${latestResponse.status}).`);
      const [stationsBody, latest] = await Promise.all([stationsResponse.json() as Promise<unknown>, latestResponse.json() as Promise<unknown>]);
      const now = this.now();
      const choice = nearestUsableStation(parseUstStations(stationsBody), latest, query.latitude, query.longitude, now);
      if (choice === null) throw new Error(noUsableStationsMessage);
      const { pm25, pm10, nitrogenDioxide, ozone, indexed } = stationValues(choice, now);
      // An old reading is shown with its date and gives no index, level or advice.
      const europeanAqi = indexed ? ustAirQualityIndex(pm25, pm10, nitrogenDioxide, ozone) : null;
      const level = europeanAqi === null ? null : aqiLevel(europeanAqi);
      return {
        providerId: this.id,
        generatedAt: readingsTime(choice.readings),
        freshness: choice.freshness,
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
        advice: level === null ? null : airQualityAdvice(level),
      };
    } catch (failure) {
      if (timedOut) throw new Error(`UST air quality timed out after ${ustTimeoutMs} ms.`, { cause: failure });
      throw failure;
    } finally {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onCallerAbort);
      // The other request of the pair has nothing left to answer for.
      controller.abort();
    }
  }
}

const openMeteoAirQualityVariables = ['european_aqi', 'pm2_5', 'pm10', 'nitrogen_dioxide', 'ozone'] as const;

export function buildOpenMeteoAirQualityUrl(latitude: number, longitude: number): string {
  const query = new URLSearchParams([
    ['latitude', String(latitude)],
    ['longitude', String(longitude)],
    ['current', openMeteoAirQualityVariables.join(',')],
    ['timezone', 'auto'],
  ]);
  return `${serviceAddresses.openMeteoAirQuality}/v1/air-quality?${query.toString()}`;
}

/** A concentration the service gave; null when it has none or gives an impossible one (−9999). */
const concentration = (value: unknown): number | null => (typeof value === 'number' ? readNumber(value, 'pollutant') : null);

export class OpenMeteoAirQualityProvider implements AirQualityProvider {
  readonly id = openMeteoAirQualityProviderId;
  private readonly fetcher: Fetch;
  private readonly now: () => Date;

  constructor(options: { fetch?: Fetch; now?: () => Date } = {}) {
    this.fetcher = options.fetch ?? ((input, init) => fetch(input, init));
    this.now = options.now ?? (() => new Date());
  }

  async getAirQuality(query: AirQualityQuery, signal?: AbortSignal): Promise<AirQualitySnapshot> {
    const init: RequestInit = signal ? { headers: { Accept: 'application/json' }, signal } : { headers: { Accept: 'application/json' } };
    const response = await fetchWithTimeout('Open-Meteo air quality', buildOpenMeteoAirQualityUrl(query.latitude, query.longitude), init, { fetch: this.fetcher });
    if (response.status < 200 || response.status > 299) throw new Error(`Air quality request failed (${response.status}).`);
    const answer = (await response.json()) as unknown;
    if (!isRecord(answer) || !isRecord(answer.current)) throw new Error(missingCurrentMessage);
    const current = answer.current;
    // Without the index there is nothing to show as live; the fixed snapshot follows, labelled.
    const aqi = typeof current.european_aqi === 'number' ? readNumber(current.european_aqi, 'airQualityIndex') : null;
    if (aqi === null) throw new Error(missingCurrentMessage);
    const offset = typeof answer.utc_offset_seconds === 'number' ? answer.utc_offset_seconds : 0;
    // No time read is no "updated" time: the fetch time is never the reading's.
    const time = typeof current.time === 'string' ? parseIcelandTime(current.time, offset) : null;
    const freshness = readingFreshness(time, this.now(), 'modelCurrent');
    // A concentration given as a fault marker (−9999) puts the service's own index in doubt.
    const faulty = openMeteoAirQualityVariables.slice(1).some((name) => typeof current[name] === 'number' && isFaultMarker(current[name]));
    const europeanAqi = freshness === 'old' || faulty ? null : aqi;
    const level = europeanAqi === null ? null : aqiLevel(europeanAqi);
    return {
      providerId: this.id,
      generatedAt: time,
      freshness,
      locationId: query.locationId,
      locationName: query.locationName,
      europeanAqi,
      level,
      pm25: concentration(current.pm2_5),
      pm10: concentration(current.pm10),
      nitrogenDioxide: concentration(current.nitrogen_dioxide),
      ozone: concentration(current.ozone),
      advice: level === null ? null : airQualityAdvice(level),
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
      freshness: 'unknown',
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
