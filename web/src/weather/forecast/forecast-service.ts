// Combines the two forecast sources: hours from the IMO station, days from
// Open-Meteo; Open-Meteo for both when IMO fails; the station's own days when
// Open-Meteo fails and the station gives at least five of them.
import { maximumForecastDays } from './forecast-days';
import { failureMessage, ForecastUnavailableError, hourMs, type Forecast, type ForecastProvider, type ForecastResult, type HourlyForecastPoint } from './forecast-types';
import { maximumForecastHours } from './imo-auto-forecast-provider';
import type { WeatherQuery } from '../weather-types';

const minimumImoForecastDays = 5;

function cut(forecast: Forecast, hourly: HourlyForecastPoint[] = forecast.hourly): Forecast {
  return { ...forecast, hourly: hourly.slice(0, maximumForecastHours), daily: forecast.daily.slice(0, maximumForecastDays) };
}

/** An abort stays the caller's abort; any other failure says which services failed. */
function unavailable(services: ForecastUnavailableError['failedServices'], failures: unknown[]): unknown {
  const last = failures[failures.length - 1];
  if (typeof last === 'object' && last !== null && (last as { name?: unknown }).name === 'AbortError') return last;
  return new ForecastUnavailableError(services, failures.map(failureMessage), { cause: last });
}

export class ForecastService {
  constructor(
    private readonly imoProvider: ForecastProvider,
    private readonly fallbackProvider: ForecastProvider,
    /** Monotonic milliseconds, for the IMO response time. */
    private readonly clock: () => number = () => performance.now(),
  ) {}

  async getForecast(query: WeatherQuery = {}): Promise<ForecastResult> {
    const startedAt = this.clock();
    let imo: Forecast;
    try {
      imo = await this.imoProvider.getForecast(query);
    } catch (imoFailure) {
      let fallback: Forecast;
      try {
        fallback = await this.fallbackProvider.getForecast(query);
      } catch (fallbackFailure) {
        throw unavailable(['imo', 'open-meteo'], [imoFailure, fallbackFailure]);
      }
      // Open-Meteo's hours begin at the place's midnight; keep the same window as the station's.
      const earliest = Date.now() - hourMs;
      const upcoming = fallback.hourly.filter((hour) => hour.time.getTime() >= earliest);
      return {
        forecast: cut(fallback, upcoming),
        hourlyProviderId: fallback.providerId,
        dailyProviderId: fallback.providerId,
        usedFallback: true,
        imoHealth: 'fallback',
        imoResponseTimeMilliseconds: null,
        fallbackReason: failureMessage(imoFailure),
      };
    }
    const responseTime = Math.max(0, Math.round(this.clock() - startedAt));

    let days: Forecast;
    try {
      days = await this.fallbackProvider.getForecast(query);
    } catch (daysFailure) {
      if (imo.daily.length < minimumImoForecastDays) throw unavailable(['open-meteo'], [daysFailure]);
      return {
        forecast: cut(imo),
        hourlyProviderId: imo.providerId,
        dailyProviderId: imo.providerId,
        usedFallback: false,
        imoHealth: 'healthy',
        imoResponseTimeMilliseconds: responseTime,
        fallbackReason: failureMessage(daysFailure),
      };
    }

    const merged: Forecast = {
      providerId: `${imo.providerId}+${days.providerId}`,
      generatedAt: imo.generatedAt.getTime() >= days.generatedAt.getTime() ? imo.generatedAt : days.generatedAt,
      location: imo.location,
      hourly: imo.hourly.slice(0, maximumForecastHours),
      daily: days.daily.slice(0, maximumForecastDays),
    };
    if (imo.sourceStation) merged.sourceStation = imo.sourceStation;
    return {
      forecast: merged,
      hourlyProviderId: imo.providerId,
      dailyProviderId: days.providerId,
      usedFallback: false,
      imoHealth: 'healthy',
      imoResponseTimeMilliseconds: responseTime,
      fallbackReason: null,
    };
  }
}
