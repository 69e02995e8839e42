// Rewrites the road weather card's station line ("Sjálfvirkt val · 7,5 mi") in the
// chosen distance unit. It writes at once: the road weather card is built before the
// unit selector starts, so the card's own listeners of the same events run first.
import { Disposables } from './disposables';
import { languageChangeEvent, languageService, type LanguageService } from './language-service';
import { decimalSeparator, type UnitPresenterOptions } from './unit-presenter-support';
import { roadWeatherDistanceSourceEvent, type RoadWeatherDistanceSource } from './unit-source-events';
import { unitPreferences, unitsChangeEvent, type UnitsService } from './units-service';

const rewrittenStatuses = new Set(['ready', 'partial']);

export class DistanceUnitPresenter {
  private readonly units: UnitsService;
  private readonly language: LanguageService;
  private readonly doc: Document;
  private readonly disposables = new Disposables();
  private started = false;
  private source: RoadWeatherDistanceSource | null = null;

  constructor(options: UnitPresenterOptions = {}) {
    this.units = options.units ?? unitPreferences;
    this.language = options.language ?? languageService;
    this.doc = options.document ?? document;
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    const view = this.doc.defaultView ?? window;
    this.disposables.listen(view, unitsChangeEvent, () => this.rewrite());
    this.disposables.listen(view, languageChangeEvent, () => this.rewrite());
    this.disposables.listen(view, roadWeatherDistanceSourceEvent, (event) => {
      this.source = event.detail ?? null;
      this.rewrite();
    });
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.disposables.dispose();
  }

  private rewrite(): void {
    const source = this.source;
    const panel = this.doc.getElementById('vegagerdin-panel');
    const line = panel?.querySelector('.vegagerdin-selection');
    if (!source || !panel || !line || !rewrittenStatuses.has(panel.getAttribute('data-status') ?? '')) return;
    if (source.source !== 'automatic') {
      line.textContent = this.language.t('vegagerdin.selection.manual');
      return;
    }
    const automatic = this.language.t('vegagerdin.selection.automatic');
    line.textContent =
      source.distanceKm === null || !Number.isFinite(source.distanceKm)
        ? automatic
        : `${automatic} · ${this.units.formatDistanceFromKilometers(source.distanceKm, 1, decimalSeparator(this.language))}`;
  }
}
