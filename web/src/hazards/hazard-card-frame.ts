// The frame both IMO hazard cards share: the hidden section, the header with the
// title, subtitle and provider block, the outside link, and the loading, ready and
// error states around each card's own body, redrawn on a language change.
import { serviceAddresses } from '../foundation/build-settings';
import { formatClock } from '../foundation/clock-format';
import { buildProviderLines } from '../foundation/element-builder';
import { languageChangeEvent, languageService, type LanguageService, translationAttributes } from '../foundation/language-service';
import { cardProviderAttribute, cardStatusAttribute } from '../foundation/provider-status';

export function make<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, className?: string, i18n?: string): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (i18n) translationAttributes.text.write(node, i18n);
  return node;
}

/** One box of the card's metric row: its label from the dictionary above the value. */
export function metricBox(doc: Document, className: string, labelKey: string, value: HTMLElement): HTMLDivElement {
  const box = make(doc, 'div', className);
  box.append(make(doc, 'span', undefined, labelKey), value);
  return box;
}

/** A link to a page of the IMO's public web site, opened outside the page. */
export function imoWebLink(doc: Document, className: string, i18n: string, path: string): HTMLAnchorElement {
  const link = make(doc, 'a', className, i18n);
  link.href = `${serviceAddresses.imoWeb}${path}`;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  return link;
}

export interface HazardPanelOptions {
  document?: Document;
  language?: LanguageService;
}

export interface HazardCardIdentity {
  /** Names the card ("earth", "volcano"): its id, classes and dictionary keys. */
  prefix: string;
  /** The provider's message for a time-out, shown as the card's own text. */
  timeoutMessage: string;
}

const providerName = 'Veðurstofa Íslands';

export abstract class HazardCardPanel<Snapshot extends { providerId: string; generatedAt: Date }> {
  readonly root: HTMLElement;
  protected readonly doc: Document;
  protected readonly language: LanguageService;
  private readonly primary: HTMLParagraphElement;
  private readonly detail: HTMLParagraphElement;
  private readonly updated: HTMLTimeElement;
  lastSnapshot: Snapshot | null = null;
  errorDetail: string | null = null;

  protected constructor(
    options: HazardPanelOptions,
    private readonly identity: HazardCardIdentity,
  ) {
    const doc = (this.doc = options.document ?? document);
    this.language = options.language ?? languageService;
    const { prefix } = identity;
    this.root = make(doc, 'section', `${prefix}-panel`);
    this.root.id = `${prefix}-panel`;
    this.root.hidden = true;
    const header = make(doc, 'header', `${prefix}-header`);
    const heading = make(doc, 'div');
    heading.append(make(doc, 'h2', undefined, `${prefix}.title`), make(doc, 'p', `${prefix}-subtitle`, `${prefix}.subtitle`));
    const provider = buildProviderLines(doc, prefix);
    ({ primary: this.primary, detail: this.detail, updated: this.updated } = provider);
    header.append(heading, provider.block);
    this.root.append(header);
  }

  /** Puts the card's body under the header, translates it, places the card on the page and follows the language. */
  protected mount(...body: HTMLElement[]): void {
    this.root.append(...body);
    this.language.applyTranslations(this.root);
    this.doc.querySelector('.scene-content')?.append(this.root);
    // For the page's whole life, like the card.
    (this.doc.defaultView ?? window).addEventListener(languageChangeEvent, () => this.handleLanguageChange());
  }

  setLoading(): void {
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'loading');
    this.lastSnapshot = null;
    this.errorDetail = null;
    this.primary.textContent = this.t(`${this.identity.prefix}.loading`);
    this.detail.textContent = providerName;
    this.clearUpdated();
  }

  render(snapshot: Snapshot): void {
    this.lastSnapshot = snapshot;
    this.errorDetail = null;
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'ready');
    cardProviderAttribute.write(this.root, snapshot.providerId);
    this.primary.textContent = providerName;
    this.detail.textContent = this.t(`${this.identity.prefix}.provider.detail`);
    this.updated.dateTime = snapshot.generatedAt.toISOString();
    this.updated.textContent = `${this.t('common.updated')} ${this.formatHour(snapshot.generatedAt)}`;
    this.renderBody(snapshot);
  }

  setError(message: string): void {
    this.lastSnapshot = null;
    this.errorDetail = message;
    this.renderError();
  }

  formatHour(date: Date): string {
    return formatClock(date, this.language.getLanguage());
  }

  /** The card's own attributes and body for a snapshot. */
  protected abstract renderBody(snapshot: Snapshot): void;

  /** The card's own attributes and body while its provider fails. */
  protected abstract renderErrorBody(): void;

  protected t(key: string): string {
    return this.language.t(key);
  }

  private renderError(): void {
    const { prefix, timeoutMessage } = this.identity;
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'error');
    this.primary.textContent = this.t(`${prefix}.error.providerUnavailable`);
    this.detail.textContent = this.errorDetail === timeoutMessage ? this.t(`${prefix}.error.timeout`) : (this.errorDetail ?? '');
    this.clearUpdated();
    this.renderErrorBody();
  }

  private handleLanguageChange(): void {
    const status = cardStatusAttribute.text(this.root);
    if (status === 'loading') this.primary.textContent = this.t(`${this.identity.prefix}.loading`);
    else if (status === 'ready' && this.lastSnapshot) this.render(this.lastSnapshot);
    else if (status === 'error') this.renderError();
  }

  private clearUpdated(): void {
    this.updated.textContent = '';
    this.updated.removeAttribute('datetime');
  }
}
