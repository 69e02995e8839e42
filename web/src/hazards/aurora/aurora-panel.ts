// The aurora card: score, outlook, four metrics and the hourly timeline of one
// `AuroraSnapshot`. Every outside value goes in as text.
import '../../../styles/aurora.css';
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { formatClock, formatDateClock, clockLocale, type ClockLocale } from '../../foundation/clock-format';
import { buildElement as element, buildProviderLines } from '../../foundation/element-builder';
import { languageChangeEvent, languageService, type LanguageService, translationAttributes } from '../../foundation/language-service';
import { formatDisplayNumber, roundHalfUp } from '../../foundation/number-format';
import { cardStatusAttribute, describeProviderStatus, writeCardReady } from '../../foundation/provider-status';
import type { AuroraOutlook, AuroraSnapshot } from './aurora-outlook';

/** The card's root: the score, the outlook, the timeline's length and the Kp reading's age; each timeline point's score. */
export const auroraPanelAttributes = {
  score: defineAttribute('data-score', textFormat),
  outlook: defineAttribute('data-outlook', textFormat),
  timelinePoints: defineAttribute('data-timeline-points', textFormat),
  kpFreshness: defineAttribute('data-kp-freshness', textFormat),
} as const;
const rootKeys = auroraPanelAttributes;

export const auroraOutlookKeys: Readonly<Record<AuroraOutlook, string>> = Object.freeze({
  weak: 'aurora.outlook.weak',
  fair: 'aurora.outlook.fair',
  good: 'aurora.outlook.good',
  excellent: 'aurora.outlook.excellent',
});

/** Shown for a value that was not read. */
const notRead = '—';

export type AuroraPanelStatus = 'loading' | 'ready' | 'error';

export interface AuroraPanelOptions {
  document?: Document;
  language?: LanguageService;
}

function withText<T extends HTMLElement>(node: T, text: string): T {
  node.textContent = text;
  return node;
}

function isoOrNull(date: Date): string | null {
  return Number.isFinite(date.getTime()) ? date.toISOString() : null;
}

export class AuroraPanel {
  readonly root: HTMLElement;
  lastSnapshot: AuroraSnapshot | null = null;
  lastUsedFallback = false;
  errorDetail: string | null = null;

  private readonly doc: Document;
  private readonly language: LanguageService;
  private readonly primary: HTMLParagraphElement;
  private readonly detail: HTMLParagraphElement;
  private readonly updated: HTMLTimeElement;
  private readonly scoreValue: HTMLElement;
  private readonly outlook: HTMLParagraphElement;
  private readonly fill: HTMLSpanElement;
  private readonly metrics: HTMLDivElement;
  private readonly timeline: HTMLDivElement;

  constructor(options: AuroraPanelOptions = {}) {
    const doc = options.document ?? document;
    this.doc = doc;
    this.language = options.language ?? languageService;
    const host = doc.querySelector('.scene-content');
    if (!host) throw new Error('Required element not found: .scene-content');

    const root = element(doc, 'section', 'aurora-panel', { id: 'aurora-panel', 'aria-labelledby': 'aurora-title' });
    root.hidden = true;

    const header = element(doc, 'header', 'aurora-header');
    const titles = element(doc, 'div');
    titles.append(element(doc, 'h2', undefined, { id: 'aurora-title', [translationAttributes.text.name]: 'aurora.title' }), element(doc, 'p', 'aurora-subtitle', { [translationAttributes.text.name]: 'aurora.subtitle' }));
    const provider = buildProviderLines(doc, 'aurora');
    ({ primary: this.primary, detail: this.detail, updated: this.updated } = provider);
    header.append(titles, provider.block);

    const scoreCard = element(doc, 'div', 'aurora-score-card');
    const scoreRow = element(doc, 'div', 'aurora-score-row');
    this.scoreValue = element(doc, 'strong', 'aurora-score-value');
    scoreRow.append(this.scoreValue, withText(element(doc, 'span', 'aurora-score-suffix'), '/100'));
    this.outlook = element(doc, 'p', 'aurora-outlook');
    const track = element(doc, 'div', 'aurora-score-track', { 'aria-hidden': 'true' });
    this.fill = element(doc, 'span', 'aurora-score-fill');
    track.append(this.fill);
    scoreCard.append(withText(element(doc, 'span', 'aurora-score-label'), 'Aurora Score'), scoreRow, this.outlook, track);

    this.metrics = element(doc, 'div', 'aurora-metrics');

    const timelineSection = element(doc, 'section', 'aurora-timeline-section');
    const timelineHeader = element(doc, 'div', 'aurora-timeline-header');
    timelineHeader.append(element(doc, 'h3', undefined, { [translationAttributes.text.name]: 'aurora.timeline.title' }), element(doc, 'span', undefined, { [translationAttributes.text.name]: 'aurora.timeline.hint' }));
    // It scrolls sideways in a narrow card: focusable, so the keyboard scrolls it too.
    this.timeline = element(doc, 'div', 'aurora-timeline', { [translationAttributes.ariaLabel.name]: 'aurora.timeline.aria', role: 'group', tabindex: '0' });
    timelineSection.append(timelineHeader, this.timeline);

    root.append(header, scoreCard, this.metrics, timelineSection);
    this.root = root;
    this.language.applyTranslations(root);
    host.append(root);

    // The card follows the language for the page's whole life, started or not.
    doc.defaultView?.addEventListener(languageChangeEvent, () => this.handleLanguageChange());
  }

  get status(): AuroraPanelStatus | null {
    return (cardStatusAttribute.text(this.root) as AuroraPanelStatus | null) ?? null;
  }

  setLoading(): void {
    this.errorDetail = null;
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'loading');
    this.primary.textContent = this.language.t('aurora.loading');
    this.detail.textContent = '';
    this.clearUpdated();
  }

  render(snapshot: AuroraSnapshot, usedFallback = false): void {
    const descriptor = describeProviderStatus('aurora', snapshot.providerId, usedFallback, snapshot.generatedAt);
    this.lastSnapshot = snapshot;
    this.lastUsedFallback = usedFallback;
    this.errorDetail = null;
    const root = this.root;
    root.hidden = false;
    writeCardReady(root, snapshot.providerId, descriptor, usedFallback);
    rootKeys.score.write(root, snapshot.score === null ? null : String(snapshot.score));
    rootKeys.outlook.write(root, snapshot.outlook ?? 'unknown');
    rootKeys.timelinePoints.write(root, String(snapshot.timeline.length));
    rootKeys.kpFreshness.write(root, snapshot.kpFreshness ?? 'unknown');

    const t = (key: string) => this.language.t(key);
    const fallback = usedFallback || snapshot.providerId.includes('deterministic');
    if (fallback) {
      this.primary.textContent = t('common.fallbackData');
      this.detail.textContent = t('common.liveProviderUnavailable');
    } else {
      this.primary.textContent = descriptor.primaryLabel;
      this.detail.textContent = t('aurora.provider.detail');
    }
    // The fixed snapshot was read from no answer: it has no time of its own to show.
    const updatedIso = fallback ? null : isoOrNull(descriptor.updatedAt);
    if (updatedIso) {
      this.updated.textContent = `${t('common.updated')} ${this.formatHour(descriptor.updatedAt)}`;
      this.updated.dateTime = updatedIso;
    } else this.clearUpdated();

    const score = snapshot.score;
    this.scoreValue.textContent = score === null ? notRead : String(roundHalfUp(score));
    this.outlook.textContent = t(snapshot.outlook === null ? 'aurora.outlook.unknown' : auroraOutlookKeys[snapshot.outlook]);
    this.fill.style.width = `${score === null ? 0 : Math.min(100, Math.max(0, score))}%`;

    const read = <T>(value: T | null, text: (value: T) => string) => (value === null ? notRead : text(value));
    this.metrics.replaceChildren(
      this.metric('KP', read(snapshot.kpIndex, (kp) => this.formatDecimal(kp)), this.oldKpNote(snapshot)),
      this.metric(t('aurora.metric.bestTime'), read(snapshot.bestWindow, (window) => window)),
      this.metric(t('aurora.metric.cloudCover'), read(snapshot.cloudCover, (cover) => `${roundHalfUp(cover)}%`)),
      this.metric(t('aurora.metric.darkness'), read(snapshot.darkness, (darkness) => `${roundHalfUp(darkness * 100)}%`)),
    );
    this.timeline.replaceChildren(...snapshot.timeline.map((point) => this.timelinePoint(point)));
  }

  setError(message: string): void {
    this.errorDetail = message;
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'error');
    this.renderError();
  }

  getLocale(): ClockLocale {
    return clockLocale(this.language.getLanguage());
  }

  /** An old index is marked old, with the time of its row. */
  private oldKpNote(snapshot: AuroraSnapshot): string | null {
    const readAt = snapshot.kpReadAt ?? null;
    if (snapshot.kpIndex === null || snapshot.kpFreshness !== 'old' || readAt === null) return null;
    return `${this.language.t('aurora.kp.old')} ${formatDateClock(readAt, this.language.getLanguage())}`;
  }

  /** One decimal, with a comma in Icelandic. */
  formatDecimal(value: number): string {
    return formatDisplayNumber(value, 1, this.language.getLanguage());
  }

  formatHour(date: Date): string {
    return formatClock(date, this.language.getLanguage());
  }

  private renderError(): void {
    this.primary.textContent = `${this.language.t('aurora.errorPrefix')}: ${this.errorDetail ?? ''}`;
    this.detail.textContent = '';
    this.clearUpdated();
  }

  private clearUpdated(): void {
    this.updated.textContent = '';
    this.updated.removeAttribute('datetime');
  }

  private handleLanguageChange(): void {
    const status = this.status;
    if (status === 'loading') this.primary.textContent = this.language.t('aurora.loading');
    else if (status === 'ready' && this.lastSnapshot) this.render(this.lastSnapshot, this.lastUsedFallback);
    else if (status === 'error') this.renderError();
  }

  private metric(label: string, value: string, note: string | null = null): HTMLElement {
    const article = element(this.doc, 'article', 'aurora-metric');
    article.append(withText(element(this.doc, 'span'), label), withText(element(this.doc, 'strong'), value));
    if (note !== null) article.append(withText(element(this.doc, 'small', 'aurora-metric-note'), note));
    return article;
  }

  private timelinePoint(point: AuroraSnapshot['timeline'][number]): HTMLElement {
    const article = element(this.doc, 'article', 'aurora-timeline-point', { [rootKeys.score.name]: String(point.score) });
    const time = withText(element(this.doc, 'time'), this.formatHour(point.time));
    const iso = isoOrNull(point.time);
    if (iso) time.dateTime = iso;
    const bar = element(this.doc, 'span', 'aurora-timeline-bar', { 'aria-hidden': 'true' });
    bar.style.setProperty('--aurora-point-score', `${point.score}%`);
    const details = withText(
      element(this.doc, 'span', 'aurora-timeline-details'),
      `KP ${this.formatDecimal(point.kpIndex)} · ${roundHalfUp(point.cloudCover)}% ${this.language.t('aurora.timeline.clouds')}`,
    );
    article.append(time, bar, withText(element(this.doc, 'strong'), String(point.score)), details);
    return article;
  }
}
