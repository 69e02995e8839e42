// Loads the air-quality card in live mode, once for each new requested place,
// through the Environment Agency, then Open-Meteo, then the fixed snapshot.
import { writeAttribute } from '../../foundation/attribute-observer';
import { Disposables } from '../../foundation/disposables';
import { ChosenPlace, watchScene } from '../../foundation/live-data';
import { RequestTracker, type TrackedRequest } from '../../foundation/request-tracker';
import { describeFailure } from '../../foundation/shell-bridge';
import type { AirQualityProvider, AirQualityQuery, AirQualitySnapshot } from './air-quality-model';
import { AirQualityPanel, type AirQualityPanelOptions } from './air-quality-panel';
import { DeterministicAirQualityProvider, OpenMeteoAirQualityProvider, UstAirQualityProvider } from './air-quality-providers';
import { developerModeAttribute, requestedLocationIdAttribute } from '../../foundation/scene-attributes';

export const airQualityProviderChain = 'ust>open-meteo>deterministic';

export interface AirQualityControllerOptions extends AirQualityPanelOptions {
  primaryProvider?: AirQualityProvider;
  secondaryProvider?: AirQualityProvider;
  finalFallbackProvider?: AirQualityProvider;
}

export class AirQualityController {
  readonly panel: AirQualityPanel;
  readonly primaryProvider: AirQualityProvider;
  readonly secondaryProvider: AirQualityProvider;
  readonly finalFallbackProvider: AirQualityProvider;
  private readonly scene: HTMLElement | null;
  private readonly lifetime = new Disposables();
  private readonly requests = new RequestTracker();
  // The last place stays across stop, so a restart does not reload it.
  private readonly place = new ChosenPlace();
  private started = false;

  constructor(options: AirQualityControllerOptions = {}) {
    const doc = options.document ?? document;
    this.scene = doc.querySelector<HTMLElement>('#scene');
    this.panel = new AirQualityPanel(options);
    this.primaryProvider = options.primaryProvider ?? new UstAirQualityProvider();
    this.secondaryProvider = options.secondaryProvider ?? new OpenMeteoAirQualityProvider();
    this.finalFallbackProvider = options.finalFallbackProvider ?? new DeterministicAirQualityProvider();
  }

  get lastLocationId(): string | null {
    return this.place.lastLocationId;
  }

  start(): void {
    if (!this.scene || this.started) return;
    this.started = true;
    this.scene.setAttribute('data-air-quality-provider-chain', airQualityProviderChain);
    watchScene(this.scene, this.lifetime, this.requests, [developerModeAttribute, requestedLocationIdAttribute], () => this.refreshIfReady());
  }

  stop(): void {
    this.started = false;
    this.lifetime.dispose();
  }

  refreshIfReady(): void {
    const scene = this.scene;
    const location = scene ? this.place.next(scene) : null;
    if (!location) return;
    const query: AirQualityQuery = { latitude: location.latitude, longitude: location.longitude, locationId: location.locationId, locationName: location.name };
    void this.load(query, this.requests.begin());
  }

  private async load(query: AirQualityQuery, request: TrackedRequest): Promise<void> {
    const scene = this.scene!;
    this.panel.setLoading(query.locationName);
    scene.setAttribute('data-air-quality-primary-attempted', 'true');
    scene.setAttribute('data-air-quality-primary-error', '');
    let usedFallback = false;
    try {
      let snapshot: AirQualitySnapshot;
      try {
        snapshot = await this.primaryProvider.getAirQuality(query, request.signal);
      } catch (failure) {
        if (!request.isCurrent()) return;
        usedFallback = true;
        scene.setAttribute('data-air-quality-primary-error', describeFailure(failure));
        try {
          snapshot = await this.secondaryProvider.getAirQuality(query, request.signal);
        } catch {
          if (!request.isCurrent()) return;
          // Open-Meteo's failure is not recorded: the fixed snapshot is labelled as such.
          snapshot = await this.finalFallbackProvider.getAirQuality(query);
        }
      }
      if (!request.isCurrent()) return;
      this.panel.render(snapshot, usedFallback);
      scene.setAttribute('data-air-quality-status', 'ready');
      scene.setAttribute('data-air-quality-provider', snapshot.providerId);
      scene.setAttribute('data-air-quality-fallback', usedFallback ? 'true' : 'false');
      scene.setAttribute('data-air-quality-location-id', query.locationId);
      scene.setAttribute('data-air-quality-station-id', snapshot.stationId ?? '');
      scene.setAttribute('data-air-quality-station-name', snapshot.stationName ?? '');
      // An index that was not read is none.
      writeAttribute(scene, 'data-air-quality-aqi', snapshot.europeanAqi === null ? null : String(Math.trunc(snapshot.europeanAqi)));
    } catch (failure) {
      if (!request.isCurrent()) return;
      this.panel.setError(describeFailure(failure));
      scene.setAttribute('data-air-quality-status', 'error');
    }
  }
}
