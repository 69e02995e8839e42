// The station forecast of the IMO station nearest to the place: its points from
// one hour ago to eight days ahead as hours, and days derived from them.
import { aggregateDailyForecast } from './forecast-days';
import { dayMs, hourMs, type Forecast, type ForecastProvider, type HourlyForecastPoint } from './forecast-types';
import { ImoForecastXmlParser } from '../imo/imo-forecast-xml-parser';
import { ImoStationLocator } from '../imo/imo-station-locator';
import { createImoXmlTransport, imoForecastQuery } from '../imo/imo-xml-transport';
import type { TransportResponse, QueryParameters } from '../../foundation/transport';
import type { WeatherQuery } from '../weather-types';
import { nearestStationFor } from '../imo/imo-auto-station';

export const imoForecastTimeoutMs = 8000;
export const maximumForecastHours = 24;

export interface ImoXmlSource {
  getXml(parameters: QueryParameters, signal?: AbortSignal | null): Promise<TransportResponse>;
}

export class ImoAutoForecastProvider implements ForecastProvider {
  readonly id = 'imo-auto-forecast';
  readonly name = 'Veðurstofa Íslands · sjálfvirk stöð · spá';
  private readonly stationLocator: ImoStationLocator;
  private readonly parser: ImoForecastXmlParser;
  private readonly transport: ImoXmlSource;

  constructor(stationLocator?: ImoStationLocator, parser?: ImoForecastXmlParser, transport?: ImoXmlSource) {
    this.stationLocator = stationLocator ?? new ImoStationLocator();
    this.parser = parser ?? new ImoForecastXmlParser();
    this.transport = transport ?? createImoXmlTransport();
  }

  async getForecast(query: WeatherQuery = {}): Promise<Forecast> {
    const { station, latitude, longitude } = nearestStationFor(this.stationLocator, query, 'Automatic IMO forecast selection requires coordinates.');
    const response = await this.fetchWithTimeout(imoForecastQuery(station.id), query.signal ?? null);

    if (response.status < 200 || response.status > 299) throw new Error(`IMO forecast request failed with HTTP ${response.status}.`);
    const body = response.body.trim();
    if (!body.startsWith('<') || !body.includes('<forecast')) throw new Error('IMO forecast response is not valid forecast XML.');
    const document = this.parser.parse(body);

    const now = new Date();
    const earliest = now.getTime() - hourMs;
    const latest = now.getTime() + 8 * dayMs;
    // A point without a temperature has nothing to head its hour with: it is left out,
    // as Open-Meteo's are; every other value it lacks stays no value.
    const hours: HourlyForecastPoint[] = [];
    for (const point of document.points) {
      const time = point.time.getTime();
      if (time < earliest || time > latest || point.temperatureCelsius === null) continue;
      hours.push({
        time: point.time,
        condition: point.condition,
        temperatureCelsius: point.temperatureCelsius,
        precipitationMillimeters: point.precipitationIntensity,
        precipitationProbability: null,
        cloudCover: point.cloudCover,
        windSpeedMetersPerSecond: point.windSpeedMetersPerSecond,
        windDirectionDegrees: point.windDirectionDegrees,
      });
    }
    if (hours.length === 0) throw new Error('IMO forecast contains no upcoming forecast points.');

    return {
      providerId: this.id,
      generatedAt: now,
      location: { id: query.locationId ?? station.id, name: query.name ?? station.name, latitude, longitude },
      sourceStation: { id: station.id, name: station.name },
      hourly: hours.slice(0, maximumForecastHours),
      daily: aggregateDailyForecast(hours),
    };
  }

  /** The request under its own time-out; an abort from the caller's signal stays an abort. */
  private async fetchWithTimeout(parameters: QueryParameters, callerSignal: AbortSignal | null): Promise<TransportResponse> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), imoForecastTimeoutMs);
    const onCallerAbort = () => controller.abort();
    if (callerSignal?.aborted) controller.abort();
    else callerSignal?.addEventListener('abort', onCallerAbort, { once: true });
    try {
      return await this.transport.getXml(parameters, controller.signal);
    } catch (failure) {
      if (controller.signal.aborted && !callerSignal?.aborted) {
        throw new Error(`IMO forecast request timed out after ${imoForecastTimeoutMs / 1000} seconds.`, { cause: failure });
      }
      throw failure;
    } finally {
      clearTimeout(timer);
      callerSignal?.removeEventListener('abort', onCallerAbort);
    }
  }
}
