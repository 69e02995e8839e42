// Rewrites the road weather card's station line ("Sjálfvirkt val · 7,5 mi") in the
// chosen distance unit. It writes at once: the road weather card is built before the
// unit selector starts, so the card's own listeners of the same events run first.
import { decimalSeparator, UnitPresenter, type UnitPresenterOptions } from './unit-presenter-support';
import { roadWeatherDistanceSourceEvent, type RoadWeatherDistanceSource } from './unit-source-events';
import { cardStatusAttribute } from './provider-status';

const rewrittenStatuses = new Set(['ready', 'partial']);

export class DistanceUnitPresenter extends UnitPresenter {
  private source: RoadWeatherDistanceSource | null = null;

  constructor(options: UnitPresenterOptions = {}) {
    super(options, 'at-once');
  }

  protected listenToSources(): void {
    this.keep(roadWeatherDistanceSourceEvent, (source) => (this.source = source));
  }

  protected rewrite(): void {
    const source = this.source;
    const panel = this.doc.getElementById('vegagerdin-panel');
    const line = panel?.querySelector('.vegagerdin-selection');
    if (!source || !panel || !line || !rewrittenStatuses.has(cardStatusAttribute.text(panel) ?? '')) return;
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
