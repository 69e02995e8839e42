// Loads the national warning card once per start, when the page is in live mode.
// A failed list shows the labelled "unknown" snapshot, never "no warnings".
import { observeAttributes, writeAttribute } from '../../foundation/attribute-observer';
import { Disposables } from '../../foundation/disposables';
import { isLiveMode } from '../../foundation/live-data';
import { RequestTracker } from '../../foundation/request-tracker';
import { describeFailure } from '../../foundation/shell-bridge';
import { WeatherAlertPanel, type WeatherAlertPanelOptions } from './weather-alert-panel';
import {
  DeterministicWeatherAlertProvider,
  ImoCapWeatherAlertProvider,
  nationalAlertLocation,
  type WeatherAlertProvider,
  type WeatherAlertSnapshot,
} from './weather-alert-model';
import { developerModeAttribute } from '../../foundation/scene-attributes';

export interface WeatherAlertControllerOptions extends WeatherAlertPanelOptions {
  panel?: WeatherAlertPanel;
  liveProvider?: WeatherAlertProvider;
  fallbackProvider?: WeatherAlertProvider;
}

export class WeatherAlertController {
  readonly scene: HTMLElement | null;
  readonly panel: WeatherAlertPanel;
  readonly liveProvider: WeatherAlertProvider;
  readonly fallbackProvider: WeatherAlertProvider;
  loaded = false;

  private readonly disposables = new Disposables();
  // Counts loads only: the CAP request cannot be cancelled, a stale answer is dropped.
  private readonly requests = new RequestTracker();
  private started = false;

  constructor(options: WeatherAlertControllerOptions = {}) {
    const doc = options.document ?? document;
    this.scene = doc.querySelector<HTMLElement>('#scene');
    this.panel = options.panel ?? new WeatherAlertPanel(options);
    this.liveProvider = options.liveProvider ?? new ImoCapWeatherAlertProvider();
    this.fallbackProvider = options.fallbackProvider ?? new DeterministicWeatherAlertProvider();
  }

  start(): void {
    const scene = this.scene;
    if (!scene || this.started) return;
    this.started = true;
    this.disposables.observe(observeAttributes(scene, [developerModeAttribute], () => void this.refreshIfReady()));
    void this.refreshIfReady();
  }

  stop(): void {
    this.started = false;
    this.disposables.dispose();
    this.requests.cancel();
    this.loaded = false;
  }

  async refreshIfReady(): Promise<void> {
    const scene = this.scene;
    if (!scene || !isLiveMode(scene) || this.loaded) return;
    this.loaded = true;
    const request = this.requests.begin();
    this.panel.setLoading();
    try {
      let snapshot: WeatherAlertSnapshot;
      let usedFallback = false;
      try {
        snapshot = await this.liveProvider.getAlerts(nationalAlertLocation);
      } catch {
        snapshot = await this.fallbackProvider.getAlerts(nationalAlertLocation);
        usedFallback = true;
      }
      if (!request.isCurrent()) return;
      this.panel.render(snapshot, usedFallback);
      writeAttribute(scene, 'data-weather-alerts-status', 'ready');
      writeAttribute(scene, 'data-weather-alerts-provider', snapshot.providerId);
      writeAttribute(scene, 'data-weather-alerts-fallback', String(usedFallback));
      writeAttribute(scene, 'data-weather-alerts-level', snapshot.level);
      writeAttribute(scene, 'data-weather-alerts-location-id', nationalAlertLocation.locationId);
      writeAttribute(scene, 'data-weather-alerts-scope', 'national');
    } catch (failure) {
      if (!request.isCurrent()) return;
      this.panel.setError(describeFailure(failure));
      writeAttribute(scene, 'data-weather-alerts-status', 'error');
      this.loaded = false;
    }
  }
}
