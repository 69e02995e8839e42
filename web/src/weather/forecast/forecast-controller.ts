// Asks for the forecast once per newly chosen place while the page shows live
// data, hands the answer to the card, tells the unit presenters, and publishes the
// outcome on #scene. No timer and no retry: only a new place asks again.
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { Disposables } from '../../foundation/disposables';
import { ChosenPlace, watchScene } from '../../foundation/live-data';
import { RequestTracker } from '../../foundation/request-tracker';
import { forecastUnitSourceEvent } from '../../foundation/unit-source-events';
import { ForecastPanel, type ForecastPanelOptions } from './forecast-panel';
import { ForecastService } from './forecast-service';
import { failureMessage, type ForecastResult } from './forecast-types';
import { ImoAutoForecastProvider } from './imo-auto-forecast-provider';
import { OpenMeteoForecastProvider } from './open-meteo-forecast-provider';
import type { WeatherQuery } from '../weather-types';
import { developerModeAttribute, providerModeAttribute, requestedLocationIdAttribute } from '../../foundation/scene-attributes';

/** On #scene: the forecast load, which providers answered and how the station forecast fared. */
export const forecastSceneAttributes = {
  status: defineAttribute('data-forecast-status', textFormat),
  hourlyProvider: defineAttribute('data-forecast-hourly-provider', textFormat),
  dailyProvider: defineAttribute('data-forecast-daily-provider', textFormat),
  fallback: defineAttribute('data-forecast-fallback', textFormat),
  imoHealth: defineAttribute('data-imo-forecast-health', textFormat),
  imoResponseMs: defineAttribute('data-imo-forecast-response-ms', textFormat),
  imoStationId: defineAttribute('data-imo-forecast-station-id', textFormat),
  imoStationName: defineAttribute('data-imo-forecast-station-name', textFormat),
  imoFallbackReason: defineAttribute('data-imo-forecast-fallback-reason', textFormat),
} as const;

export { forecastUnitSourceEvent };

const watchedAttributes = [requestedLocationIdAttribute, providerModeAttribute, developerModeAttribute];

export interface ForecastSource {
  getForecast(query: WeatherQuery): Promise<ForecastResult>;
}

export interface ForecastControllerOptions extends ForecastPanelOptions {
  engine?: ForecastSource;
}

export class ForecastController {
  readonly panel: ForecastPanel;
  private readonly engine: ForecastSource;
  private readonly doc: Document;
  private scene: HTMLElement | null = null;
  private readonly lifetime = new Disposables();
  private readonly requests = new RequestTracker();
  private readonly place = new ChosenPlace();

  constructor(options: ForecastControllerOptions = {}) {
    this.doc = options.document ?? document;
    this.panel = new ForecastPanel(options);
    this.engine = options.engine ?? new ForecastService(new ImoAutoForecastProvider(), new OpenMeteoForecastProvider());
  }

  start(): void {
    if (this.lifetime.size > 0) return;
    const scene = this.doc.querySelector<HTMLElement>('#scene');
    if (!scene) return;
    this.scene = scene;
    watchScene(scene, this.lifetime, this.requests, watchedAttributes, () => this.refreshIfReady());
  }

  stop(): void {
    this.lifetime.dispose();
  }

  refreshIfReady(): void {
    const scene = this.scene;
    // A failed place is not asked again until another was chosen.
    const location = scene ? this.place.next(scene) : null;
    if (!scene || !location) return;
    const request = this.requests.begin();
    this.panel.setLoading(location.name);
    this.engine.getForecast({ ...location, signal: request.signal }).then(
      (result) => {
        if (request.isCurrent()) this.apply(scene, result);
      },
      (failure: unknown) => {
        if (!request.isCurrent()) return;
        this.panel.setError(failureMessage(failure), failure);
        forecastSceneAttributes.status.write(scene, 'error');
        forecastSceneAttributes.imoHealth.write(scene, 'error');
      },
    );
  }

  private apply(scene: HTMLElement, result: ForecastResult): void {
    const { forecast } = result;
    this.panel.render(forecast, result.hourlyProviderId, result.dailyProviderId, result.usedFallback, result.imoHealth, result.imoResponseTimeMilliseconds, result.fallbackReason);
    (this.doc.defaultView ?? window).dispatchEvent(new CustomEvent(forecastUnitSourceEvent, { detail: forecast }));
    const keys = forecastSceneAttributes;
    keys.status.write(scene, 'ready');
    keys.hourlyProvider.write(scene, result.hourlyProviderId);
    keys.dailyProvider.write(scene, result.dailyProviderId);
    keys.fallback.write(scene, String(result.usedFallback));
    keys.imoHealth.write(scene, result.imoHealth);
    keys.imoResponseMs.write(scene, result.imoResponseTimeMilliseconds === null ? '' : String(result.imoResponseTimeMilliseconds));
    keys.imoStationId.write(scene, forecast.sourceStation?.id ?? '');
    keys.imoStationName.write(scene, forecast.sourceStation?.name ?? '');
    keys.imoFallbackReason.write(scene, result.fallbackReason ?? '');
  }
}
