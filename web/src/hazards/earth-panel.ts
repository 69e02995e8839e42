// The earthquake card: the last 24 hours' count, the largest magnitude, an
// activity level and the five newest events. Regions and messages are set as text.
import '../../styles/hazard-cards.css';
import { formatClock } from '../foundation/clock-format';
import { languageChangeEvent, languageService, type LanguageService } from '../foundation/language-service';
import { formatDisplayNumber } from '../foundation/number-format';
import { buildHazardCardFrame, imoWebLink, make } from './hazard-card-frame';
import { earthquakeLevelKeys, earthquakeTimeoutMessage, type EarthquakeSnapshot } from './imo-earthquake-provider';

export const earthquakeWebPath = '/skjalftar-og-eldgos/jardskjalftar';
const providerName = 'Veðurstofa Íslands';

export interface HazardPanelOptions {
  document?: Document;
  language?: LanguageService;
}

export class EarthPanel {
  readonly root: HTMLElement;
  private readonly doc: Document;
  private readonly language: LanguageService;
  private readonly primary: HTMLParagraphElement;
  private readonly detail: HTMLParagraphElement;
  private readonly updated: HTMLTimeElement;
  private readonly count: HTMLElement;
  private readonly largest: HTMLElement;
  private readonly level: HTMLSpanElement;
  private readonly region: HTMLParagraphElement;
  private readonly recent: HTMLUListElement;
  lastSnapshot: EarthquakeSnapshot | null = null;
  errorDetail: string | null = null;

  constructor(options: HazardPanelOptions = {}) {
    const doc = (this.doc = options.document ?? document);
    this.language = options.language ?? languageService;

    const frame = buildHazardCardFrame(doc, 'earth');
    this.root = frame.root;
    this.primary = frame.primary;
    this.detail = frame.detail;
    this.updated = frame.updated;

    const metrics = make(doc, 'div', 'earthquake-metrics');
    const countMetric = make(doc, 'div', 'earthquake-metric');
    this.count = make(doc, 'strong', 'earthquake-count');
    countMetric.append(make(doc, 'span', undefined, 'earth.metric.count'), this.count);
    const largestMetric = make(doc, 'div', 'earthquake-metric');
    this.largest = make(doc, 'strong', 'earthquake-largest');
    largestMetric.append(make(doc, 'span', undefined, 'earth.metric.largest'), this.largest);
    metrics.append(countMetric, largestMetric);

    const summary = make(doc, 'div', 'earthquake-summary');
    this.level = make(doc, 'span', 'earthquake-level');
    this.region = make(doc, 'p', 'earthquake-region');
    summary.append(this.level, this.region);

    this.recent = make(doc, 'ul', 'earthquake-recent');
    this.recent.hidden = true;

    const link = imoWebLink(doc, 'earthquake-link', 'earth.link', earthquakeWebPath);

    this.root.append(metrics, summary, this.recent, link);
    this.language.applyTranslations(this.root);
    doc.querySelector('.scene-content')?.append(this.root);
    // For the page's whole life, like the card.
    (doc.defaultView ?? window).addEventListener(languageChangeEvent, () => this.handleLanguageChange());
  }

  setLoading(): void {
    this.root.hidden = false;
    this.root.setAttribute('data-status', 'loading');
    this.lastSnapshot = null;
    this.errorDetail = null;
    this.primary.textContent = this.t('earth.loading');
    this.detail.textContent = providerName;
    this.clearUpdated();
  }

  render(snapshot: EarthquakeSnapshot): void {
    this.lastSnapshot = snapshot;
    this.errorDetail = null;
    const root = this.root;
    root.hidden = false;
    root.setAttribute('data-status', 'ready');
    root.setAttribute('data-provider', snapshot.providerId);
    root.setAttribute('data-provider-quality', 'primary');
    root.setAttribute('data-provider-healthy', 'true');
    root.setAttribute('data-level', snapshot.level);
    root.setAttribute('data-count', String(snapshot.count));
    root.setAttribute('data-largest-magnitude', snapshot.largestMagnitude === null ? '' : String(snapshot.largestMagnitude));

    this.primary.textContent = providerName;
    this.detail.textContent = this.t('earth.provider.detail');
    this.updated.dateTime = snapshot.generatedAt.toISOString();
    this.updated.textContent = `${this.t('common.updated')} ${this.formatHour(snapshot.generatedAt)}`;
    this.count.textContent = String(snapshot.count);
    this.largest.textContent = this.formatMagnitude(snapshot.largestMagnitude);
    this.level.textContent = this.t(earthquakeLevelKeys[snapshot.level]);
    if (snapshot.largestRegion !== null) this.region.textContent = `${this.t('earth.summary.largestPrefix')} ${snapshot.largestRegion}`;
    else this.region.textContent = this.t(snapshot.count === 0 ? 'earth.summary.none24h' : 'earth.summary.locationUnknown');

    this.recent.replaceChildren(
      ...snapshot.recent.map((event) => {
        const row = make(this.doc, 'li');
        const magnitude = make(this.doc, 'strong');
        magnitude.textContent = this.formatMagnitude(event.magnitude);
        const place = make(this.doc, 'span');
        place.textContent = event.region ?? this.t('earth.region.unknown');
        const time = make(this.doc, 'time');
        time.dateTime = event.occurredAt.toISOString();
        time.textContent = this.formatHour(event.occurredAt);
        row.append(magnitude, place, time);
        return row;
      }),
    );
    this.recent.hidden = snapshot.recent.length === 0;
  }

  setError(message: string): void {
    this.lastSnapshot = null;
    this.errorDetail = message;
    this.renderError();
  }

  private renderError(): void {
    const root = this.root;
    root.hidden = false;
    root.setAttribute('data-status', 'error');
    root.setAttribute('data-provider-healthy', 'false');
    // The pill says "unknown status"; an earlier level must not colour it.
    root.removeAttribute('data-level');
    this.primary.textContent = this.t('earth.error.providerUnavailable');
    this.detail.textContent = this.errorDetail === earthquakeTimeoutMessage ? this.t('earth.error.timeout') : (this.errorDetail ?? '');
    this.clearUpdated();
    this.count.textContent = '—';
    this.largest.textContent = '—';
    this.level.textContent = this.t('earth.error.unknownStatus');
    this.region.textContent = this.t('earth.error.retry');
    this.recent.replaceChildren();
    this.recent.hidden = true;
  }

  formatMagnitude(magnitude: number | null): string {
    return magnitude === null ? '—' : `M${this.formatDecimal(magnitude)}`;
  }

  formatDecimal(value: number): string {
    // Never "-0,0": a value that rounds to zero is written without a sign.
    return formatDisplayNumber(value, 1, this.language.getLanguage());
  }

  formatHour(date: Date): string {
    return formatClock(date, this.language.getLanguage());
  }

  private handleLanguageChange(): void {
    const status = this.root.getAttribute('data-status');
    if (status === 'loading') this.primary.textContent = this.t('earth.loading');
    else if (status === 'ready' && this.lastSnapshot) this.render(this.lastSnapshot);
    else if (status === 'error') this.renderError();
  }

  private clearUpdated(): void {
    this.updated.textContent = '';
    this.updated.removeAttribute('datetime');
  }

  private t(key: string): string {
    return this.language.t(key);
  }
}
