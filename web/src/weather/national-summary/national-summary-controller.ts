// Loads the national summary once per page while it shows live data, hands it to the
// card, tells the unit presenters, and publishes the outcome on #scene. No timer: after a
// real failure the next change of the data mode loads again.
import { observeAttributes } from '../../foundation/attribute-observer';
import { nationalSummaryUnitSourceEvent } from '../../foundation/unit-source-events';
import { NationalSummaryPanel, type NationalSummaryPanelOptions } from './national-summary-panel';
import type { NationalSummaryResult } from './national-summary-data';
import { failureText, ImoObservationsNationalSummaryProvider, NationalSummaryEngine, OpenMeteoNationalSummaryProvider } from './national-summary-providers';
import { developerModeAttribute, providerModeAttribute } from '../../foundation/scene-attributes';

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
  private observer: MutationObserver | null = null;
  private abortController: AbortController | null = null;
  private loaded = false;

  constructor(options: NationalSummaryControllerOptions = {}) {
    this.doc = options.document ?? document;
    this.panel = new NationalSummaryPanel(options);
    this.engine = options.engine ?? new NationalSummaryEngine(new ImoObservationsNationalSummaryProvider(), new OpenMeteoNationalSummaryProvider());
  }

  start(): void {
    if (this.observer) return;
    const scene = this.doc.querySelector<HTMLElement>('#scene');
    if (!scene) return;
    this.scene = scene;
    this.observer = observeAttributes(scene, [developerModeAttribute, providerModeAttribute], () => this.refreshIfReady());
    this.refreshIfReady();
  }

  stop(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.abortController?.abort();
    this.abortController = null;
  }

  refreshIfReady(): void {
    const scene = this.scene;
    if (!scene || this.loaded || scene.getAttribute('data-developer-mode') !== 'live') return;
    this.loaded = true;
    this.abortController?.abort();
    const controller = new AbortController();
    this.abortController = controller;
    this.panel.setLoading();
    scene.setAttribute('data-national-summary-status', 'loading');
    this.engine.getSummary(controller.signal).then(
      (result) => {
        if (controller.signal.aborted) return;
        this.panel.render(result.summary, result.usedFallback, result.primaryError);
        (this.doc.defaultView ?? window).dispatchEvent(new CustomEvent(nationalSummaryUnitSourceEvent, { detail: result.summary }));
        scene.setAttribute('data-national-summary-status', 'ready');
        scene.setAttribute('data-national-summary-provider', result.summary.providerId);
        scene.setAttribute('data-national-summary-fallback', String(result.usedFallback));
      },
      (failure: unknown) => {
        // Aborted by stop or by a newer request: nothing to show.
        if (controller.signal.aborted) return;
        this.loaded = false;
        this.panel.setError(failureText(failure));
        scene.setAttribute('data-national-summary-status', 'error');
      },
    );
  }
}
