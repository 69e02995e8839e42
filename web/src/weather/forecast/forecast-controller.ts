// Asks for the forecast once per newly chosen place while the page shows live
// data, hands the answer to the card, tells the unit presenters, and publishes the
// outcome on #scene. No timer and no retry: only a new place asks again.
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
        scene.setAttribute('data-forecast-status', 'error');
        scene.setAttribute('data-imo-forecast-health', 'error');
      },
    );
  }

  private apply(scene: HTMLElement, result: ForecastResult): void {
    const { forecast } = result;
    this.panel.render(forecast, result.hourlyProviderId, result.dailyProviderId, result.usedFallback, result.imoHealth, result.imoResponseTimeMilliseconds, result.fallbackReason);
    (this.doc.defaultView ?? window).dispatchEvent(new CustomEvent(forecastUnitSourceEvent, { detail: forecast }));
    const attributes: Record<string, string> = {
      'data-forecast-status': 'ready',
      'data-forecast-hourly-provider': result.hourlyProviderId,
      'data-forecast-daily-provider': result.dailyProviderId,
      'data-forecast-fallback': String(result.usedFallback),
      'data-imo-forecast-health': result.imoHealth,
      'data-imo-forecast-response-ms': result.imoResponseTimeMilliseconds === null ? '' : String(result.imoResponseTimeMilliseconds),
      'data-imo-forecast-station-id': forecast.sourceStation?.id ?? '',
      'data-imo-forecast-station-name': forecast.sourceStation?.name ?? '',
      'data-imo-forecast-fallback-reason': result.fallbackReason ?? '',
    };
    for (const [name, value] of Object.entries(attributes)) scene.setAttribute(name, value);
  }
}
