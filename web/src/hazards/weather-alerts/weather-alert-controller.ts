// Loads the national warning card once per start, when the page is in live mode.
// A failed list shows the labelled "unknown" snapshot, never "no warnings".
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { observeAttributes } from '../../foundation/attribute-observer';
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

/** On #scene: the warnings load, its source and its level. */
export const weatherAlertSceneAttributes = {
  status: defineAttribute('data-weather-alerts-status', textFormat),
  provider: defineAttribute('data-weather-alerts-provider', textFormat),
  fallback: defineAttribute('data-weather-alerts-fallback', textFormat),
  level: defineAttribute('data-weather-alerts-level', textFormat),
  locationId: defineAttribute('data-weather-alerts-location-id', textFormat),
  scope: defineAttribute('data-weather-alerts-scope', textFormat),
} as const;
const sceneKeys = weatherAlertSceneAttributes;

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
      sceneKeys.status.write(scene, 'ready');
      sceneKeys.provider.write(scene, snapshot.providerId);
      sceneKeys.fallback.write(scene, String(usedFallback));
      sceneKeys.level.write(scene, snapshot.level);
      sceneKeys.locationId.write(scene, nationalAlertLocation.locationId);
      sceneKeys.scope.write(scene, 'national');
    } catch (failure) {
      if (!request.isCurrent()) return;
      this.panel.setError(describeFailure(failure));
      sceneKeys.status.write(scene, 'error');
      this.loaded = false;
    }
  }
}
