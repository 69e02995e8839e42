// Loads the volcano card 3.5 s after the data mode turns (or stays) live, then
// every 30 minutes after each attempt while the mode stays live.
import { observeAttributes } from '../../foundation/attribute-observer';
import { describeFailure } from '../../foundation/shell-bridge';
import type { HazardPanelOptions } from '../hazard-card-frame';
import { ImoVolcanoStatusProvider, volcanoInitialDelayMs, volcanoProviderId, volcanoRefreshIntervalMs, type VolcanoStatusSnapshot } from './volcano-provider';
import { VolcanoPanel } from './volcano-panel';
import { developerModeAttribute } from '../../foundation/scene-attributes';

export interface VolcanoSource {
  getVolcanoStatus(now?: Date): Promise<VolcanoStatusSnapshot>;
}

export interface VolcanoControllerOptions extends HazardPanelOptions {
  provider?: VolcanoSource;
}

export class VolcanoController {
  readonly panel: VolcanoPanel;
  private readonly provider: VolcanoSource;
  private readonly scene: HTMLElement | null;
  private observer: MutationObserver | null = null;
  private refreshTimer: ReturnType<typeof setTimeout> | null = null;
  private initialTimer: ReturnType<typeof setTimeout> | null = null;
  private activeRequest = 0;
  private started = false;

  constructor(options: VolcanoControllerOptions = {}) {
    const doc = options.document ?? document;
    this.scene = doc.querySelector<HTMLElement>('#scene');
    this.panel = new VolcanoPanel(options);
    this.provider = options.provider ?? new ImoVolcanoStatusProvider();
  }

  start(): void {
    if (!this.scene || this.started) return;
    this.started = true;
    this.observer = observeAttributes(this.scene, [developerModeAttribute], () => this.queueInitialRefresh());
    this.queueInitialRefresh();
  }

  stop(): void {
    this.started = false;
    this.observer?.disconnect();
    this.observer = null;
    if (this.initialTimer !== null) clearTimeout(this.initialTimer);
    if (this.refreshTimer !== null) clearTimeout(this.refreshTimer);
    this.initialTimer = null;
    this.refreshTimer = null;
    this.activeRequest += 1;
  }

  /** One load 3.5 s after the last change that leaves the mode live; the 30-minute timer is left alone. */
  queueInitialRefresh(): void {
    if (!this.isLive()) return;
    if (this.initialTimer !== null) clearTimeout(this.initialTimer);
    this.initialTimer = setTimeout(() => {
      this.initialTimer = null;
      void this.refresh();
    }, volcanoInitialDelayMs);
  }

  async refresh(): Promise<void> {
    const scene = this.scene;
    // A load that finds another mode does nothing and ends the cycle.
    if (!scene || !this.started || !this.isLive()) return;
    const request = ++this.activeRequest;
    this.panel.setLoading();
    scene.setAttribute('data-volcano-status', 'loading');
    try {
      const snapshot = await this.provider.getVolcanoStatus(new Date());
      if (request !== this.activeRequest) return;
      this.panel.render(snapshot);
      scene.setAttribute('data-volcano-status', 'ready');
      scene.setAttribute('data-volcano-provider', snapshot.providerId);
      scene.setAttribute('data-volcano-level', snapshot.highestLevel);
      scene.setAttribute('data-volcano-active-count', String(snapshot.active.length));
      scene.setAttribute('data-volcano-name', snapshot.primary?.name ?? '');
    } catch (failure) {
      if (request !== this.activeRequest) return;
      this.panel.setError(describeFailure(failure));
      scene.setAttribute('data-volcano-status', 'error');
      scene.setAttribute('data-volcano-provider', volcanoProviderId);
    }
    if (request === this.activeRequest) this.scheduleRefresh();
  }

  scheduleRefresh(): void {
    if (!this.started) return;
    if (this.refreshTimer !== null) clearTimeout(this.refreshTimer);
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = null;
      void this.refresh();
    }, volcanoRefreshIntervalMs);
  }

  private isLive(): boolean {
    return this.scene?.getAttribute('data-developer-mode') === 'live';
  }
}
