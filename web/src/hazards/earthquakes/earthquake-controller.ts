// Loads the earthquake card in live mode, at once on each change of the data mode
// while live, and again 30 minutes after each finished load, in any mode.
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { Disposables, TimerSlot } from '../../foundation/disposables';
import { isLiveMode, watchScene } from '../../foundation/live-data';
import { RequestTracker } from '../../foundation/request-tracker';
import { describeFailure } from '../../foundation/shell-bridge';
import type { HazardPanelOptions } from '../hazard-card-frame';
import { EarthPanel } from './earthquake-panel';
import { earthquakeProviderId, earthquakeRefreshIntervalMs, ImoEarthquakeProvider, type EarthquakeSnapshot } from './earthquake-provider';
import { developerModeAttribute } from '../../foundation/scene-attributes';

/** On #scene: the earthquake load and what it found. */
export const earthquakeSceneAttributes = {
  status: defineAttribute('data-earthquakes-status', textFormat),
  provider: defineAttribute('data-earthquakes-provider', textFormat),
  count: defineAttribute('data-earthquakes-count', textFormat),
  level: defineAttribute('data-earthquakes-level', textFormat),
  largest: defineAttribute('data-earthquakes-largest', textFormat),
} as const;
const sceneKeys = earthquakeSceneAttributes;

export interface EarthquakeSource {
  getEarthquakes(now?: Date, signal?: AbortSignal): Promise<EarthquakeSnapshot>;
}

export interface EarthquakeControllerOptions extends HazardPanelOptions {
  provider?: EarthquakeSource;
}

export class EarthquakeController {
  readonly panel: EarthPanel;
  private readonly provider: EarthquakeSource;
  private readonly scene: HTMLElement | null;
  private readonly lifetime = new Disposables();
  private readonly refreshTimer = new TimerSlot();
  private readonly requests = new RequestTracker();
  private started = false;

  constructor(options: EarthquakeControllerOptions = {}) {
    const doc = options.document ?? document;
    this.scene = doc.querySelector<HTMLElement>('#scene');
    this.panel = new EarthPanel(options);
    this.provider = options.provider ?? new ImoEarthquakeProvider();
  }

  start(): void {
    if (!this.scene || this.started) return;
    this.started = true;
    this.lifetime.add(() => this.refreshTimer.clear());
    watchScene(this.scene, this.lifetime, this.requests, [developerModeAttribute], () => this.refreshIfReady());
  }

  stop(): void {
    this.started = false;
    this.lifetime.dispose();
  }

  refreshIfReady(): void {
    if (isLiveMode(this.scene)) void this.refresh();
  }

  async refresh(): Promise<void> {
    const scene = this.scene;
    if (!scene || !this.started) return;
    const request = this.requests.begin();
    this.panel.setLoading();
    sceneKeys.status.write(scene, 'loading');
    try {
      const snapshot = await this.provider.getEarthquakes(new Date(), request.signal);
      if (!request.isCurrent()) return;
      this.panel.render(snapshot);
      sceneKeys.status.write(scene, 'ready');
      sceneKeys.provider.write(scene, snapshot.providerId);
      sceneKeys.count.write(scene, String(snapshot.count));
      sceneKeys.level.write(scene, snapshot.level);
      sceneKeys.largest.write(scene, snapshot.largestMagnitude === null ? '' : String(snapshot.largestMagnitude));
    } catch (failure) {
      if (!request.isCurrent()) return;
      this.panel.setError(describeFailure(failure));
      sceneKeys.status.write(scene, 'error');
      sceneKeys.provider.write(scene, earthquakeProviderId);
    }
    if (request.isCurrent()) this.scheduleRefresh();
  }

  scheduleRefresh(): void {
    if (!this.started) return;
    this.refreshTimer.set(() => void this.refresh(), earthquakeRefreshIntervalMs);
  }
}
