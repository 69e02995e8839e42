// Loads the aurora card in live mode for the requested place, at once and every
// 10 minutes, falls back to the fixed snapshot and publishes the score on #scene
// for the aurora ribbons.
import { booleanFormat, defineAttribute, oneOf, textFormat } from '../../foundation/attribute-key';
import { observeAttributes } from '../../foundation/attribute-observer';
import { Disposables } from '../../foundation/disposables';
import { ChosenPlace } from '../../foundation/live-data';
import { RequestTracker } from '../../foundation/request-tracker';
import { describeFailure } from '../../foundation/shell-bridge';
import type { AuroraSnapshot } from './aurora-outlook';
import { AuroraPanel, type AuroraPanelOptions } from './aurora-panel';
import { DeterministicAuroraProvider, LiveAuroraProvider, type AuroraProvider } from './aurora-providers';
import { currentAuroraTransportMode } from './aurora-transport';
import { auroraScoreAttribute, developerModeAttribute, providerModeAttribute, requestedLocationIdAttribute } from '../../foundation/scene-attributes';

/** On #scene: how the aurora card's last load went. */
export const auroraTransportAttribute = defineAttribute('data-aurora-transport', textFormat);
export const auroraStatusAttribute = defineAttribute('data-aurora-status', oneOf(['ready', 'error']));
export const auroraProviderAttribute = defineAttribute('data-aurora-provider', textFormat);
export const auroraFallbackAttribute = defineAttribute('data-aurora-fallback', booleanFormat);
/** The latest failure seen, "none" after a load began without one. */
export const auroraLastErrorAttribute = defineAttribute('data-aurora-last-error', textFormat);
export const auroraLocationIdAttribute = defineAttribute('data-aurora-location-id', textFormat);

export const auroraRefreshIntervalMs = 600_000;

const observedAttributes = [developerModeAttribute, providerModeAttribute, requestedLocationIdAttribute];

export interface AuroraControllerOptions extends AuroraPanelOptions {
  panel?: AuroraPanel;
  liveProvider?: AuroraProvider;
  fallbackProvider?: AuroraProvider;
}

export class AuroraController {
  readonly scene: HTMLElement | null;
  readonly panel: AuroraPanel;
  readonly liveProvider: AuroraProvider;
  readonly fallbackProvider: AuroraProvider;
  private readonly place = new ChosenPlace();
  private readonly disposables = new Disposables();
  // Counts loads only: live requests are never cancelled, a stale answer is dropped.
  private readonly requests = new RequestTracker();
  private started = false;
  /** The last score read (null: the answer had none); undefined until a load ends. */
  private readScore: string | null | undefined = undefined;

  constructor(options: AuroraControllerOptions = {}) {
    const doc = options.document ?? document;
    this.scene = doc.querySelector<HTMLElement>('#scene');
    this.panel = options.panel ?? new AuroraPanel(options);
    this.liveProvider = options.liveProvider ?? new LiveAuroraProvider();
    this.fallbackProvider = options.fallbackProvider ?? new DeterministicAuroraProvider();
  }

  start(): void {
    const scene = this.scene;
    if (!scene || this.started) return;
    this.started = true;
    this.disposables.observe(
      observeAttributes(scene, observedAttributes, () => {
        this.publishScore(scene);
        void this.refreshIfReady(false);
      }),
    );
    this.disposables.interval(() => void this.refreshIfReady(true), auroraRefreshIntervalMs);
    void this.refreshIfReady(true);
  }

  stop(): void {
    this.started = false;
    this.disposables.dispose();
    this.requests.cancel();
  }

  get lastLocationId(): string | null {
    return this.place.lastLocationId;
  }

  async refreshIfReady(force = false): Promise<void> {
    const scene = this.scene;
    const location = scene ? this.place.next(scene, force) : null;
    if (!scene || !location) return;
    const { locationId } = location;
    const request = this.requests.begin();
    auroraTransportAttribute.write(scene, currentAuroraTransportMode());
    auroraLastErrorAttribute.write(scene, 'none');
    this.panel.setLoading();

    try {
      let snapshot: AuroraSnapshot;
      let usedFallback = false;
      try {
        snapshot = await this.liveProvider.getAurora({
          latitude: location.latitude,
          longitude: location.longitude,
          locationId: location.locationId,
          locationName: location.name,
        });
      } catch (failure) {
        // Written even for a load that turns out stale: it is the latest failure seen.
        auroraLastErrorAttribute.write(scene, describeFailure(failure));
        snapshot = await this.fallbackProvider.getAurora();
        usedFallback = true;
      }
      if (!request.isCurrent()) return;
      this.panel.render(snapshot, usedFallback);
      auroraStatusAttribute.write(scene, 'ready');
      auroraProviderAttribute.write(scene, snapshot.providerId);
      auroraFallbackAttribute.write(scene, usedFallback);
      // A score that was not read is none: the night sky draws no ribbons from it.
      this.readScore = snapshot.score === null ? null : String(snapshot.score);
      this.publishScore(scene);
      auroraLocationIdAttribute.write(scene, locationId);
    } catch (failure) {
      if (!request.isCurrent()) return;
      const message = describeFailure(failure);
      this.panel.setError(message);
      auroraStatusAttribute.write(scene, 'error');
      auroraLastErrorAttribute.write(scene, message);
    }
  }

  /**
   * The sky takes the score read, except while the developer tools simulate: an answer
   * that arrives then is kept for when simulation ends.
   */
  private publishScore(scene: HTMLElement): void {
    if (this.readScore === undefined || developerModeAttribute.read(scene) === 'simulation') return;
    if (auroraScoreAttribute.text(scene) !== this.readScore) auroraScoreAttribute.write(scene, this.readScore);
  }
}
