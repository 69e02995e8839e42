// The volcano card: the system that matters most with its alert level and
// description, and up to four systems above green. Names, labels, descriptions
// and messages are set as text.
import '../../styles/hazard-cards.css';
import '../../styles/volcano.css';
import { formatClock } from '../foundation/clock-format';
import { languageChangeEvent, languageService, type LanguageService } from '../foundation/language-service';
import type { HazardPanelOptions } from './earth-panel';
import { buildHazardCardFrame, imoWebLink, make } from './hazard-card-frame';
import {
  volcanoActivityKeys,
  volcanoLevelKeys,
  volcanoLevelLabel,
  volcanoTimeoutMessage,
  type VolcanoRecord,
  type VolcanoStatusSnapshot,
} from './imo-volcano-status-provider';

export const volcanoWebPath = '/skjalftar-og-eldgos/eldgos/';
export const volcanoListedCount = 4;
const providerName = 'Veðurstofa Íslands';

export class VolcanoPanel {
  readonly root: HTMLElement;
  private readonly doc: Document;
  private readonly language: LanguageService;
  private readonly primary: HTMLParagraphElement;
  private readonly detail: HTMLParagraphElement;
  private readonly updated: HTMLTimeElement;
  private readonly level: HTMLElement;
  private readonly name: HTMLElement;
  private readonly summary: HTMLParagraphElement;
  private readonly active: HTMLUListElement;
  lastSnapshot: VolcanoStatusSnapshot | null = null;
  errorDetail: string | null = null;

  constructor(options: HazardPanelOptions = {}) {
    const doc = (this.doc = options.document ?? document);
    this.language = options.language ?? languageService;

    const frame = buildHazardCardFrame(doc, 'volcano');
    this.root = frame.root;
    this.primary = frame.primary;
    this.detail = frame.detail;
    this.updated = frame.updated;

    const metrics = make(doc, 'div', 'volcano-metrics');
    const levelMetric = make(doc, 'div', 'volcano-metric');
    this.level = make(doc, 'strong', 'volcano-level');
    levelMetric.append(make(doc, 'span', undefined, 'volcano.metric.alertLevel'), this.level);
    const systemMetric = make(doc, 'div', 'volcano-metric');
    this.name = make(doc, 'strong', 'volcano-name');
    systemMetric.append(make(doc, 'span', undefined, 'volcano.metric.system'), this.name);
    metrics.append(levelMetric, systemMetric);

    this.summary = make(doc, 'p', 'volcano-summary');
    this.active = make(doc, 'ul', 'volcano-active');
    this.active.hidden = true;

    const link = imoWebLink(doc, 'volcano-link', 'volcano.link', volcanoWebPath);

    this.root.append(metrics, this.summary, this.active, link);
    this.language.applyTranslations(this.root);
    doc.querySelector('.scene-content')?.append(this.root);
    (doc.defaultView ?? window).addEventListener(languageChangeEvent, () => this.handleLanguageChange());
  }

  setLoading(): void {
    this.root.hidden = false;
    this.root.setAttribute('data-status', 'loading');
    this.lastSnapshot = null;
    this.errorDetail = null;
    this.primary.textContent = this.t('volcano.loading');
    this.detail.textContent = providerName;
    this.clearUpdated();
  }

  render(snapshot: VolcanoStatusSnapshot): void {
    this.lastSnapshot = snapshot;
    this.errorDetail = null;
    const root = this.root;
    root.hidden = false;
    root.setAttribute('data-status', 'ready');
    root.setAttribute('data-provider', snapshot.providerId);
    root.setAttribute('data-level', snapshot.highestLevel);
    root.setAttribute('data-active-count', String(snapshot.active.length));

    this.primary.textContent = providerName;
    this.detail.textContent = this.t('volcano.provider.detail');
    this.updated.dateTime = snapshot.generatedAt.toISOString();
    this.updated.textContent = `${this.t('common.updated')} ${this.formatHour(snapshot.generatedAt)}`;

    const primary = snapshot.primary;
    this.level.textContent = primary ? this.formatStatusLevelLabel(primary) : this.t('volcano.value.unknown');
    this.name.textContent = primary?.name ?? '—';
    if (primary?.description) this.summary.textContent = primary.description;
    // "None above green" only when the highest level read is green: unknown levels are no all-clear.
    else if (snapshot.highestLevel === 'green') this.summary.textContent = this.t('volcano.summary.noneAboveGreen');
    else this.summary.textContent = this.t(volcanoActivityKeys[snapshot.highestLevel]);

    this.active.replaceChildren(
      ...snapshot.active.slice(0, volcanoListedCount).map((record) => {
        const row = make(this.doc, 'li');
        row.setAttribute('data-level', record.level);
        const name = make(this.doc, 'strong');
        name.textContent = record.name;
        const label = make(this.doc, 'span');
        label.textContent = this.formatStatusLevelLabel(record);
        row.append(name, label);
        return row;
      }),
    );
    this.active.hidden = snapshot.active.length === 0;
  }

  setError(message: string): void {
    this.lastSnapshot = null;
    this.errorDetail = message;
    this.renderError();
  }

  /** The level's own translated text for a default label; the feed's own label unchanged. */
  formatStatusLevelLabel(record: VolcanoRecord): string {
    return record.levelLabel === volcanoLevelLabel(record.level) ? this.t(volcanoLevelKeys[record.level]) : record.levelLabel;
  }

  formatHour(date: Date): string {
    return formatClock(date, this.language.getLanguage());
  }

  private renderError(): void {
    const root = this.root;
    root.hidden = false;
    root.setAttribute('data-status', 'error');
    root.setAttribute('data-level', 'unknown');
    this.primary.textContent = this.t('volcano.error.providerUnavailable');
    this.detail.textContent = this.errorDetail === volcanoTimeoutMessage ? this.t('volcano.error.timeout') : (this.errorDetail ?? '');
    this.clearUpdated();
    this.level.textContent = this.t('volcano.value.unknown');
    this.name.textContent = '—';
    this.summary.textContent = this.t('volcano.error.retry');
    this.active.replaceChildren();
    this.active.hidden = true;
  }

  private handleLanguageChange(): void {
    const status = this.root.getAttribute('data-status');
    if (status === 'loading') this.primary.textContent = this.t('volcano.loading');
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
