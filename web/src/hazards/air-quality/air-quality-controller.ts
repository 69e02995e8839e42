// Loads the air-quality card in live mode, once for each new requested place,
// through the Environment Agency, then Open-Meteo, then the fixed snapshot.
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { Disposables } from '../../foundation/disposables';
import { ChosenPlace, watchScene } from '../../foundation/live-data';
import { RequestTracker, type TrackedRequest } from '../../foundation/request-tracker';
import { describeFailure } from '../../foundation/shell-bridge';
import type { AirQualityProvider, AirQualityQuery, AirQualitySnapshot } from './air-quality-model';
import { AirQualityPanel, type AirQualityPanelOptions } from './air-quality-panel';
import { DeterministicAirQualityProvider, OpenMeteoAirQualityProvider, UstAirQualityProvider } from './air-quality-providers';
import { developerModeAttribute, requestedLocationIdAttribute } from '../../foundation/scene-attributes';

/** On #scene: the air-quality load, the provider chain tried and the station that answered. */
export const airQualitySceneAttributes = {
  providerChain: defineAttribute('data-air-quality-provider-chain', textFormat),
  primaryAttempted: defineAttribute('data-air-quality-primary-attempted', textFormat),
  primaryError: defineAttribute('data-air-quality-primary-error', textFormat),
  status: defineAttribute('data-air-quality-status', textFormat),
  provider: defineAttribute('data-air-quality-provider', textFormat),
  fallback: defineAttribute('data-air-quality-fallback', textFormat),
  locationId: defineAttribute('data-air-quality-location-id', textFormat),
  stationId: defineAttribute('data-air-quality-station-id', textFormat),
  stationName: defineAttribute('data-air-quality-station-name', textFormat),
  aqi: defineAttribute('data-air-quality-aqi', textFormat),
} as const;
const sceneKeys = airQualitySceneAttributes;

const airQualityProviderChain = 'ust>open-meteo>deterministic';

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
    sceneKeys.providerChain.write(this.scene, airQualityProviderChain);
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
    sceneKeys.primaryAttempted.write(scene, 'true');
    sceneKeys.primaryError.write(scene, '');
    let usedFallback = false;
    try {
      let snapshot: AirQualitySnapshot;
      try {
        snapshot = await this.primaryProvider.getAirQuality(query, request.signal);
      } catch (failure) {
        if (!request.isCurrent()) return;
        usedFallback = true;
        sceneKeys.primaryError.write(scene, describeFailure(failure));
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
      sceneKeys.status.write(scene, 'ready');
      sceneKeys.provider.write(scene, snapshot.providerId);
      sceneKeys.fallback.write(scene, usedFallback ? 'true' : 'false');
      sceneKeys.locationId.write(scene, query.locationId);
      sceneKeys.stationId.write(scene, snapshot.stationId ?? '');
      sceneKeys.stationName.write(scene, snapshot.stationName ?? '');
      // An index that was not read is none.
      sceneKeys.aqi.write(scene, snapshot.europeanAqi === null ? null : String(Math.trunc(snapshot.europeanAqi)));
    } catch (failure) {
      if (!request.isCurrent()) return;
      this.panel.setError(describeFailure(failure));
      sceneKeys.status.write(scene, 'error');
    }
  }
}
