// Loads the national summary once per page while it shows live data, hands it to the
// card, tells the unit presenters, and publishes the outcome on #scene. No timer: after a
// real failure the next change of the data mode loads again.
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { Disposables } from '../../foundation/disposables';
import { isLiveMode, watchScene } from '../../foundation/live-data';
import { RequestTracker } from '../../foundation/request-tracker';
import { nationalSummaryUnitSourceEvent } from '../../foundation/unit-source-events';
import { NationalSummaryPanel, type NationalSummaryPanelOptions } from './national-summary-panel';
import type { NationalSummaryResult } from './national-summary-data';
import { failureText, ImoObservationsNationalSummaryProvider, NationalSummaryEngine, OpenMeteoNationalSummaryProvider } from './national-summary-providers';
import { developerModeAttribute, providerModeAttribute } from '../../foundation/scene-attributes';

/** On #scene: the national summary load and its source. */
export const nationalSummarySceneAttributes = {
  status: defineAttribute('data-national-summary-status', textFormat),
  provider: defineAttribute('data-national-summary-provider', textFormat),
  fallback: defineAttribute('data-national-summary-fallback', textFormat),
} as const;
const sceneKeys = nationalSummarySceneAttributes;

export { nationalSummaryUnitSourceEvent };

export interface NationalSummarySource {
  getSummary(signal?: AbortSignal): Promise<NationalSummaryResult>;
}

export interface NationalSummaryControllerOptions extends NationalSummaryPanelOptions {
  engine?: NationalSummarySource;
}

export class NationalSummaryController {
  readonly panel: NationalSummaryPanel;
  private readonly engine: NationalSummarySource;
  private readonly doc: Document;
  private scene: HTMLElement | null = null;
  private readonly lifetime = new Disposables();
  private readonly requests = new RequestTracker();
  private loaded = false;

  constructor(options: NationalSummaryControllerOptions = {}) {
    this.doc = options.document ?? document;
    this.panel = new NationalSummaryPanel(options);
    this.engine = options.engine ?? new NationalSummaryEngine(new ImoObservationsNationalSummaryProvider(), new OpenMeteoNationalSummaryProvider());
  }

  start(): void {
    if (this.lifetime.size > 0) return;
    const scene = this.doc.querySelector<HTMLElement>('#scene');
    if (!scene) return;
    this.scene = scene;
    watchScene(scene, this.lifetime, this.requests, [developerModeAttribute, providerModeAttribute], () => this.refreshIfReady());
  }

  stop(): void {
    this.lifetime.dispose();
  }

  refreshIfReady(): void {
    const scene = this.scene;
    if (!scene || this.loaded || !isLiveMode(scene)) return;
    this.loaded = true;
    const request = this.requests.begin();
    this.panel.setLoading();
    sceneKeys.status.write(scene, 'loading');
    this.engine.getSummary(request.signal).then(
      (result) => {
        if (!request.isCurrent()) return;
        this.panel.render(result.summary, result.usedFallback, result.primaryError);
        (this.doc.defaultView ?? window).dispatchEvent(new CustomEvent(nationalSummaryUnitSourceEvent, { detail: result.summary }));
        sceneKeys.status.write(scene, 'ready');
        sceneKeys.provider.write(scene, result.summary.providerId);
        sceneKeys.fallback.write(scene, String(result.usedFallback));
      },
      (failure: unknown) => {
        // Aborted by stop or by a newer request: nothing to show.
        if (!request.isCurrent()) return;
        this.loaded = false;
        this.panel.setError(failureText(failure));
        sceneKeys.status.write(scene, 'error');
      },
    );
  }
}
