// Loads the volcano card 3.5 s after the data mode turns (or stays) live, then
// every 30 minutes after each attempt while the mode stays live.
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { Disposables, TimerSlot } from '../../foundation/disposables';
import { isLiveMode, watchScene } from '../../foundation/live-data';
import { RequestTracker } from '../../foundation/request-tracker';
import { describeFailure } from '../../foundation/shell-bridge';
import type { HazardPanelOptions } from '../hazard-card-frame';
import { ImoVolcanoStatusProvider, volcanoInitialDelayMs, volcanoProviderId, volcanoRefreshIntervalMs, type VolcanoStatusSnapshot } from './volcano-provider';
import { VolcanoPanel } from './volcano-panel';
import { developerModeAttribute } from '../../foundation/scene-attributes';

/** On #scene: the volcano load and the highest level it found. */
export const volcanoSceneAttributes = {
  status: defineAttribute('data-volcano-status', textFormat),
  provider: defineAttribute('data-volcano-provider', textFormat),
  level: defineAttribute('data-volcano-level', textFormat),
  activeCount: defineAttribute('data-volcano-active-count', textFormat),
  name: defineAttribute('data-volcano-name', textFormat),
} as const;
const sceneKeys = volcanoSceneAttributes;

export interface VolcanoSource {
  getVolcanoStatus(now?: Date, signal?: AbortSignal): Promise<VolcanoStatusSnapshot>;
}

export interface VolcanoControllerOptions extends HazardPanelOptions {
  provider?: VolcanoSource;
}

export class VolcanoController {
  readonly panel: VolcanoPanel;
  private readonly provider: VolcanoSource;
  private readonly scene: HTMLElement | null;
  private readonly lifetime = new Disposables();
  private readonly refreshTimer = new TimerSlot();
  private readonly initialTimer = new TimerSlot();
  private readonly requests = new RequestTracker();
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
    this.lifetime.add(() => this.initialTimer.clear());
    this.lifetime.add(() => this.refreshTimer.clear());
    watchScene(this.scene, this.lifetime, this.requests, [developerModeAttribute], () => this.queueInitialRefresh());
  }

  stop(): void {
    this.started = false;
    this.lifetime.dispose();
  }

  /** One load 3.5 s after the last change that leaves the mode live; the 30-minute timer is left alone. */
  queueInitialRefresh(): void {
    if (!isLiveMode(this.scene)) return;
    this.initialTimer.set(() => void this.refresh(), volcanoInitialDelayMs);
  }

  async refresh(): Promise<void> {
    const scene = this.scene;
    // A load that finds another mode does nothing and ends the cycle.
    if (!scene || !this.started || !isLiveMode(scene)) return;
    const request = this.requests.begin();
    this.panel.setLoading();
    sceneKeys.status.write(scene, 'loading');
    try {
      const snapshot = await this.provider.getVolcanoStatus(new Date(), request.signal);
      if (!request.isCurrent()) return;
      this.panel.render(snapshot);
      sceneKeys.status.write(scene, 'ready');
      sceneKeys.provider.write(scene, snapshot.providerId);
      sceneKeys.level.write(scene, snapshot.highestLevel);
      sceneKeys.activeCount.write(scene, String(snapshot.active.length));
      sceneKeys.name.write(scene, snapshot.primary?.name ?? '');
    } catch (failure) {
      if (!request.isCurrent()) return;
      this.panel.setError(describeFailure(failure));
      sceneKeys.status.write(scene, 'error');
      sceneKeys.provider.write(scene, volcanoProviderId);
    }
    if (request.isCurrent()) this.scheduleRefresh();
  }

  scheduleRefresh(): void {
    if (!this.started) return;
    this.refreshTimer.set(() => void this.refresh(), volcanoRefreshIntervalMs);
  }
}
