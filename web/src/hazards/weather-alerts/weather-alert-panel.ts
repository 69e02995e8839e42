// The national weather-warning card. Feed texts (headlines, areas, types) go in as
// text only; the providers' own fixed texts are shown translated.
import '../../../styles/weather-alerts.css';
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { clockLocale, formatClock, formatWeekdayClock, type ClockLocale } from '../../foundation/clock-format';
import { buildElement as element, buildProviderLines } from '../../foundation/element-builder';
import { languageChangeEvent, languageService, type LanguageService, translationAttributes } from '../../foundation/language-service';
import { cardStatusAttribute, describeProviderStatus, writeCardReady } from '../../foundation/provider-status';
import {
  alertSource,
  allIcelandName,
  areasLabel,
  defaultAlertDescription,
  defaultAlertTitle,
  noAlertsDescription,
  noAlertsTitle,
  severalAlertsSuffix,
  typesLabel,
  unavailableDescription,
  unavailableTitle,
} from './weather-alert-texts';
import type { SnapshotLevel, WeatherAlertSnapshot } from './weather-alert-model';

/** The card's root: the highest level. */
export const weatherAlertPanelAttributes = {
  level: defineAttribute('data-level', textFormat),
} as const;
const rootKeys = weatherAlertPanelAttributes;

export const alertLevelKeys: Readonly<Record<SnapshotLevel, string>> = Object.freeze({
  green: 'weatherAlerts.level.green',
  yellow: 'weatherAlerts.level.yellow',
  orange: 'weatherAlerts.level.orange',
  red: 'weatherAlerts.level.red',
  unknown: 'weatherAlerts.level.unknown',
});

const fixedTitles: ReadonlyMap<string, string> = new Map([
  [noAlertsTitle, 'weatherAlerts.noAlerts.title'],
  [defaultAlertTitle, 'weatherAlerts.warning.defaultTitle'],
  [unavailableTitle, 'weatherAlerts.unavailable.title'],
]);

const fixedDescriptions: ReadonlyMap<string, string> = new Map([
  [noAlertsDescription, 'weatherAlerts.noAlerts.description'],
  [defaultAlertDescription, 'weatherAlerts.warning.defaultDescription'],
  [unavailableDescription, 'weatherAlerts.unavailable.description'],
]);

const severalAlertsTitle = new RegExp(`^(\\d+)${severalAlertsSuffix}$`);
const areasAtStart = new RegExp(`^${areasLabel}:\\s*`);
const typesLabelPattern = new RegExp(`(^|\\s+)${typesLabel}:\\s*`);
const moreAreas = /\s+og\s+(\d+)\s+til\s+viðbótar/g;

const isFallback = (snapshot: WeatherAlertSnapshot, usedFallback: boolean) => usedFallback || snapshot.providerId.includes('deterministic');

export interface WeatherAlertPanelOptions {
  document?: Document;
  language?: LanguageService;
}

export type WeatherAlertPanelStatus = 'loading' | 'ready' | 'error';

export class WeatherAlertPanel {
  readonly root: HTMLElement;
  private readonly language: LanguageService;
  private readonly location: HTMLParagraphElement;
  private readonly primary: HTMLParagraphElement;
  private readonly detail: HTMLParagraphElement;
  private readonly updated: HTMLTimeElement;
  private readonly level: HTMLElement;
  private readonly title: HTMLHeadingElement;
  private readonly description: HTMLParagraphElement;
  private readonly period: HTMLParagraphElement;
  private snapshot: WeatherAlertSnapshot | null = null;
  private usedFallback = false;
  private errorMessage: string | null = null;

  constructor(options: WeatherAlertPanelOptions = {}) {
    const doc = options.document ?? document;
    this.language = options.language ?? languageService;
    const host = doc.querySelector('.scene-content');
    if (!host) throw new Error('Required element not found: .scene-content');

    const root = element(doc, 'section', 'weather-alert-panel', { id: 'warnings-panel' });
    root.hidden = true;
    const header = element(doc, 'header', 'weather-alert-header');
    const heading = element(doc, 'div');
    this.location = element(doc, 'p', 'weather-alert-location');
    heading.append(element(doc, 'h2', undefined, { [translationAttributes.text.name]: 'weatherAlerts.title' }), element(doc, 'p', 'weather-alert-subtitle', { [translationAttributes.text.name]: 'weatherAlerts.subtitle' }), this.location);
    const provider = buildProviderLines(doc, 'weather-alert');
    ({ primary: this.primary, detail: this.detail, updated: this.updated } = provider);
    header.append(heading, provider.block);

    const body = element(doc, 'div', 'weather-alert-body');
    this.level = element(doc, 'strong', 'weather-alert-level');
    this.title = element(doc, 'h3', 'weather-alert-title');
    this.description = element(doc, 'p', 'weather-alert-description');
    this.period = element(doc, 'p', 'weather-alert-period');
    body.append(this.level, this.title, this.description, this.period);

    root.append(header, body);
    this.root = root;
    this.language.applyTranslations(root);
    host.append(root);
    // The card follows the language for the page's whole life.
    doc.defaultView?.addEventListener(languageChangeEvent, () => this.handleLanguageChange());
  }

  get status(): WeatherAlertPanelStatus | null {
    return cardStatusAttribute.text(this.root) as WeatherAlertPanelStatus | null;
  }

  setLoading(): void {
    this.snapshot = null;
    this.errorMessage = null;
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'loading');
    this.renderLoadingLines();
    this.detail.textContent = alertSource;
    this.setUpdated(null);
  }

  render(snapshot: WeatherAlertSnapshot, usedFallback = false): void {
    this.snapshot = snapshot;
    this.usedFallback = usedFallback;
    this.errorMessage = null;
    const descriptor = describeProviderStatus('weather-alerts', snapshot.providerId, usedFallback, snapshot.generatedAt);
    const root = this.root;
    root.hidden = false;
    writeCardReady(root, snapshot.providerId, descriptor, usedFallback);
    rootKeys.level.write(root, snapshot.level);

    const t = (key: string) => this.language.t(key);
    this.location.textContent = this.formatLocation(snapshot.locationName);
    this.renderProviderStatus(snapshot, usedFallback);
    // The fixed snapshot knows nothing, so it has no time to show.
    this.setUpdated(isFallback(snapshot, usedFallback) ? null : descriptor.updatedAt);
    this.level.textContent = t(alertLevelKeys[snapshot.level] ?? alertLevelKeys.unknown);
    this.title.textContent = this.language.getLanguage() === 'en' && snapshot.titleEn ? snapshot.titleEn : this.formatAlertTitle(snapshot.title);
    this.description.textContent = this.formatAlertDescription(snapshot.description);
    this.period.textContent = this.formatPeriod(snapshot.validFrom, snapshot.validTo);
  }

  setError(message: string): void {
    this.snapshot = null;
    this.errorMessage = message;
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'error');
    this.renderError();
  }

  getLocale(): ClockLocale {
    return clockLocale(this.language.getLanguage());
  }

  formatLocation(name: string): string {
    return name === allIcelandName ? this.language.t('weatherAlerts.allIceland') : name;
  }

  formatAlertTitle(title: string): string {
    const key = fixedTitles.get(title);
    if (key) return this.language.t(key);
    if (this.language.getLanguage() === 'en') {
      const several = severalAlertsTitle.exec(title);
      if (several) return `${several[1]} active weather warnings in Iceland`;
    }
    return title;
  }

  formatAlertDescription(description: string): string {
    const key = fixedDescriptions.get(description);
    if (key) return this.language.t(key);
    if (this.language.getLanguage() !== 'en') return description;
    const t = (name: string) => this.language.t(name);
    return description
      .replace(areasAtStart, `${t('weatherAlerts.description.areas')}: `)
      .replace(typesLabelPattern, (_match, before: string) => `${before === '' ? '' : ' '}${t('weatherAlerts.description.types')}: `)
      .replace(moreAreas, ' and $1 more');
  }

  /** Short weekday with the 24-hour clock, in Iceland time. */
  formatDate(date: Date): string {
    return formatWeekdayClock(date, this.language.getLanguage());
  }

  formatHour(date: Date): string {
    return formatClock(date, this.language.getLanguage());
  }

  private formatPeriod(from: Date | null, to: Date | null): string {
    if (from === null && to === null) return this.language.t('weatherAlerts.period.none');
    const text = (date: Date | null) => (date === null ? '—' : this.formatDate(date));
    return `${text(from)} – ${text(to)}`;
  }

  private renderProviderStatus(snapshot: WeatherAlertSnapshot, usedFallback: boolean): void {
    if (isFallback(snapshot, usedFallback)) {
      this.primary.textContent = this.language.t('common.fallbackData');
      this.detail.textContent = this.language.t('common.liveProviderUnavailable');
    } else {
      this.primary.textContent = alertSource;
      this.detail.textContent = this.language.t('weatherAlerts.provider.capDetail');
    }
  }

  private renderLoadingLines(): void {
    this.location.textContent = this.language.t('weatherAlerts.allIceland');
    this.primary.textContent = this.language.t('weatherAlerts.loading');
  }

  private renderError(): void {
    this.location.textContent = this.language.t('weatherAlerts.allIceland');
    this.primary.textContent = `${this.language.t('weatherAlerts.errorPrefix')}: ${this.errorMessage ?? ''}`;
    this.detail.textContent = '';
    this.setUpdated(null);
  }

  private setUpdated(date: Date | null): void {
    if (date === null || !Number.isFinite(date.getTime())) {
      this.updated.textContent = '';
      this.updated.removeAttribute('datetime');
      return;
    }
    this.updated.textContent = `${this.language.t('common.updated')} ${this.formatHour(date)}`;
    this.updated.dateTime = date.toISOString();
  }

  private handleLanguageChange(): void {
    const status = this.status;
    if (status === 'loading') this.renderLoadingLines();
    else if (status === 'ready' && this.snapshot) this.render(this.snapshot, this.usedFallback);
    else if (status === 'error') this.renderError();
  }
}
