// Loads the earthquake card in live mode, at once on each change of the data mode
// while live, and again 30 minutes after each finished load, in any mode.
import { observeAttributes } from '../../foundation/attribute-observer';
import { describeFailure } from '../../foundation/shell-bridge';
import type { HazardPanelOptions } from '../hazard-card-frame';
import { EarthPanel } from './earthquake-panel';
import { earthquakeProviderId, earthquakeRefreshIntervalMs, ImoEarthquakeProvider, type EarthquakeSnapshot } from './earthquake-provider';
import { developerModeAttribute } from '../../foundation/scene-attributes';

export interface EarthquakeSource {
  getEarthquakes(now?: Date): Promise<EarthquakeSnapshot>;
}

export interface EarthquakeControllerOptions extends HazardPanelOptions {
  provider?: EarthquakeSource;
}

export class EarthquakeController {
  readonly panel: EarthPanel;
  private readonly provider: EarthquakeSource;
  private readonly scene: HTMLElement | null;
  private observer: MutationObserver | null = null;
  private refreshTimer: ReturnType<typeof setTimeout> | null = null;
  private activeRequest = 0;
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
    this.observer = observeAttributes(this.scene, [developerModeAttribute], () => this.refreshIfReady());
    this.refreshIfReady();
  }

  stop(): void {
    this.started = false;
    this.observer?.disconnect();
    this.observer = null;
    this.clearTimer();
    this.activeRequest += 1;
  }

  refreshIfReady(): void {
    if (this.scene?.getAttribute('data-developer-mode') === 'live') void this.refresh();
  }

  async refresh(): Promise<void> {
    const scene = this.scene;
    if (!scene || !this.started) return;
    const request = ++this.activeRequest;
    this.panel.setLoading();
    scene.setAttribute('data-earthquakes-status', 'loading');
    try {
      const snapshot = await this.provider.getEarthquakes(new Date());
      if (request !== this.activeRequest) return;
      this.panel.render(snapshot);
      scene.setAttribute('data-earthquakes-status', 'ready');
      scene.setAttribute('data-earthquakes-provider', snapshot.providerId);
      scene.setAttribute('data-earthquakes-count', String(snapshot.count));
      scene.setAttribute('data-earthquakes-level', snapshot.level);
      scene.setAttribute('data-earthquakes-largest', snapshot.largestMagnitude === null ? '' : String(snapshot.largestMagnitude));
    } catch (failure) {
      if (request !== this.activeRequest) return;
      this.panel.setError(describeFailure(failure));
      scene.setAttribute('data-earthquakes-status', 'error');
      scene.setAttribute('data-earthquakes-provider', earthquakeProviderId);
    }
    if (request === this.activeRequest) this.scheduleRefresh();
  }

  scheduleRefresh(): void {
    if (!this.started) return;
    this.clearTimer();
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = null;
      void this.refresh();
    }, earthquakeRefreshIntervalMs);
  }

  private clearTimer(): void {
    if (this.refreshTimer !== null) clearTimeout(this.refreshTimer);
    this.refreshTimer = null;
  }
}
