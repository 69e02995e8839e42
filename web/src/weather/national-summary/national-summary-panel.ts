// The "Iceland today" card: the warmest, coldest and windiest place of the day and the
// place with most precipitation now, five more extremes behind "Sjá meira", and any
// station's latest observation. Station names and failure messages are outside text:
// they are only ever set as text or attribute values.
import '../../../styles/national-summary.css';
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { languageChangeEvent, languageService, type LanguageService, translationAttributes } from '../../foundation/language-service';
import { formatFixedPoint } from '../../foundation/number-format';
import { precipitationDecimals, unitPreferences, unitSpace, unitsChangeEvent, type UnitsService } from '../../foundation/units-service';
import { formatIcelandClock } from '../iceland-time';
import type { DailyExtremes, NationalExtreme, NationalSummary, StationObservationDetail, UnknownExtreme } from './national-summary-data';
import { cardFallbackAttribute, cardProviderAttribute, cardStatusAttribute } from '../../foundation/provider-status';
import { summaryMetricAttribute } from '../../foundation/unit-source-events';

/** Each metric card and its extreme's button: which metric, whether it is unknown, which place. */
export const nationalSummaryPanelAttributes = {
  metric: summaryMetricAttribute,
  unknown: defineAttribute('data-unknown', textFormat),
  locationId: defineAttribute('data-location-id', textFormat),
} as const;
const panelKeys = nationalSummaryPanelAttributes;

/** Stands for a value nobody measured. */
const absent = '\u2014';

/** The card's line for each reason an extreme could not be read. */
const unknownExtremeKeys: Readonly<Record<UnknownExtreme['reason'], string>> = Object.freeze({
  'no-temperature': 'nationalSummary.unknown.temperature',
  'no-wind': 'nationalSummary.unknown.wind',
  'no-precipitation-interval': 'nationalSummary.unknown.precipitation',
  'no-precipitation': 'nationalSummary.unknown.precipitationNow',
  'ten-minute-failed': 'nationalSummary.unknown.tenMinuteFailed',
});

type Quantity = 'temperature' | 'wind' | 'precipitation' | 'percent' | 'temperature-change';

export const nationalSummaryMetrics = Object.freeze([
  { key: 'warmest', icon: '\u{1F321}\uFE0F', label: 'nationalSummary.metric.warmest', quantity: 'temperature', decimals: 0 },
  { key: 'coldest', icon: '\u2744\uFE0F', label: 'nationalSummary.metric.coldest', quantity: 'temperature', decimals: 0 },
  { key: 'windiest', icon: '\u{1F4A8}', label: 'nationalSummary.metric.windiest', quantity: 'wind', decimals: 1 },
  { key: 'wettest', icon: '\u{1F327}\uFE0F', label: null, quantity: 'precipitation', decimals: 1 },
] as const);

const dailyItems: ReadonlyArray<{ key: string; icon: string; is: string; en: string; quantity: Quantity; decimals: number; from: keyof DailyExtremes }> = [
  { key: 'strongest-gust', icon: '\u{1F4A8}', is: 'Mesta hviða', en: 'Strongest gust', quantity: 'wind', decimals: 1, from: 'strongestGust' },
  { key: 'precipitation-now', icon: '\u{1F327}\uFE0F', is: 'Mesta úrkoma núna', en: 'Most precipitation now', quantity: 'precipitation', decimals: 1, from: 'precipitationNow' },
  { key: 'highest-humidity', icon: '\u{1F4A7}', is: 'Hæsta rakastig', en: 'Highest humidity', quantity: 'percent', decimals: 0, from: 'highestHumidity' },
  { key: 'lowest-wind-chill', icon: '\u{1F976}', is: 'Lægsti vindkæling', en: 'Lowest wind chill', quantity: 'temperature', decimals: 1, from: 'lowestWindChill' },
  {
    key: 'largest-temperature-change',
    icon: '\u{1F321}\uFE0F',
    is: `Mesta hitabreyting · 1${unitSpace}klst.`,
    en: `Largest temperature change · 1${unitSpace}hr`,
    quantity: 'temperature-change',
    decimals: 1,
    from: 'largestTemperatureChange',
  },
];

export interface NationalSummaryPanelOptions {
  document?: Document;
  language?: LanguageService;
  units?: UnitsService;
}

type Status = 'loading' | 'ready' | 'error';

export class NationalSummaryPanel {
  readonly root: HTMLElement;
  private readonly doc: Document;
  private readonly language: LanguageService;
  private readonly units: UnitsService;
  private readonly provider: HTMLParagraphElement;
  private readonly updated: HTMLTimeElement;
  private readonly grid: HTMLDivElement;
  private readonly stationDetail: HTMLElement;
  private readonly moreToggle: HTMLButtonElement;
  private readonly more: HTMLElement;
  private readonly moreTitle: HTMLHeadingElement;
  private readonly moreGrid: HTMLDivElement;
  private lastSummary: NationalSummary | null = null;
  private lastUsedFallback = false;
  private lastPrimaryError: string | null = null;
  private errorDetail: string | null = null;
  private detailsExpanded = false;
  private selectedStationId: string | null = null;

  constructor(options: NationalSummaryPanelOptions = {}) {
    this.doc = options.document ?? document;
    this.language = options.language ?? languageService;
    this.units = options.units ?? unitPreferences;

    this.root = this.element('section', 'national-summary-panel');
    this.root.id = 'national-summary-panel';
    this.root.hidden = true;
    this.root.setAttribute('aria-labelledby', 'national-summary-title');

    const header = this.element('header', 'national-summary-header');
    const heading = this.element('div', 'national-summary-heading');
    const title = this.element('h2');
    title.id = 'national-summary-title';
    translationAttributes.text.write(title, 'nationalSummary.title');
    const subtitle = this.element('p', 'national-summary-subtitle');
    translationAttributes.text.write(subtitle, 'nationalSummary.subtitle');
    heading.append(title, subtitle);
    const meta = this.element('div', 'national-summary-meta');
    this.provider = this.element('p', 'national-summary-provider');
    this.updated = this.element('time', 'national-summary-updated');
    meta.append(this.provider, this.updated);
    header.append(heading, meta);

    this.grid = this.element('div', 'national-summary-grid');
    this.stationDetail = this.element('section', 'national-summary-station-detail');
    this.stationDetail.id = 'national-summary-station-detail';
    this.stationDetail.hidden = true;
    this.stationDetail.setAttribute('aria-live', 'polite');
    this.moreToggle = this.element('button', 'national-summary-more-toggle');
    this.moreToggle.type = 'button';
    this.moreToggle.hidden = true;
    this.moreToggle.setAttribute('aria-controls', 'national-summary-more');
    this.moreToggle.addEventListener('click', () => this.toggleDetails());
    this.more = this.element('section', 'national-summary-more');
    this.more.id = 'national-summary-more';
    this.more.hidden = true;
    this.moreTitle = this.element('h3', 'national-summary-more-title');
    this.moreGrid = this.element('div', 'national-summary-more-grid');
    this.more.append(this.moreTitle, this.moreGrid);

    this.root.append(header, this.grid, this.stationDetail, this.moreToggle, this.more);
    this.language.applyTranslations(this.root);
    this.doc.querySelector('.scene-content')?.append(this.root);

    // For the page's whole life, like the card itself.
    const view = this.doc.defaultView ?? window;
    const refresh = () => this.onLanguageOrUnitsChange();
    view.addEventListener(languageChangeEvent, refresh);
    view.addEventListener(unitsChangeEvent, refresh);
  }

  get status(): Status | null {
    return (cardStatusAttribute.text(this.root) as Status | null) ?? null;
  }

  setLoading(): void {
    this.show('loading');
    this.lastSummary = null;
    this.errorDetail = null;
    this.selectedStationId = null;
    this.clearStationDetail();
    this.hideMore();
    this.provider.textContent = this.language.t('nationalSummary.loading');
    this.clearUpdated();
  }

  render(summary: NationalSummary, usedFallback = false, primaryError: string | null = null): void {
    this.lastSummary = summary;
    this.lastUsedFallback = usedFallback;
    this.lastPrimaryError = primaryError;
    this.errorDetail = null;
    this.show('ready');
    cardProviderAttribute.write(this.root, summary.providerId);
    cardFallbackAttribute.write(this.root, usedFallback);

    this.provider.textContent = this.language.t(usedFallback ? 'nationalSummary.provider.openMeteoFallback' : 'nationalSummary.provider.imo');
    this.provider.title =
      usedFallback && primaryError !== null
        ? `${this.language.t('nationalSummary.provider.imoUnavailable')}: ${primaryError}`
        : this.language.t('nationalSummary.provider.imoDetail');

    this.updated.setAttribute('datetime', summary.generatedAt.toISOString());
    this.updated.textContent = `${this.language.t('common.updated')} ${this.clock(summary.generatedAt)}`;

    this.grid.replaceChildren(...nationalSummaryMetrics.map((metric) => this.headlineCard(metric, summary[metric.key], summary.unknown?.[metric.key])));
    this.renderDailyExtremes();
    this.renderStationDetail();
  }

  setError(message: string): void {
    this.show('error');
    this.lastSummary = null;
    this.selectedStationId = null;
    this.errorDetail = message;
    this.clearStationDetail();
    this.hideMore();
    this.showError();
  }

  // --- Rendering ---------------------------------------------------------------------

  /** "—" and the reason, with the technical text as its title: never a number nobody read. */
  private unknownLine(unknown: UnknownExtreme | undefined, className: string): HTMLElement {
    const line = this.element('span', `${className} national-summary-unknown`, this.language.t(unknownExtremeKeys[unknown?.reason ?? 'no-precipitation-interval']));
    if (unknown) line.title = unknown.detail;
    return line;
  }

  private headlineCard(metric: (typeof nationalSummaryMetrics)[number], extreme: NationalExtreme | null, unknown?: UnknownExtreme): HTMLElement {
    const card = this.element('article', 'national-summary-card');
    panelKeys.metric.write(card, metric.key);
    const heading = this.element('div', 'national-summary-card-heading');
    const icon = this.element('span', 'national-summary-icon', metric.icon);
    icon.setAttribute('aria-hidden', 'true');
    const label = metric.label === null ? this.pair('Mest úrkoma núna', 'Most precipitation now') : this.language.t(metric.label);
    heading.append(icon, this.element('span', 'national-summary-label', label));
    if (extreme === null) {
      panelKeys.unknown.write(card, 'true');
      card.append(heading, this.element('strong', 'national-summary-value', absent), this.unknownLine(unknown, 'national-summary-location'));
      return card;
    }
    const value = this.element('strong', 'national-summary-value', this.quantityText(extreme.value, metric.quantity, metric.decimals));
    card.append(heading, value);
    if (metric.key === 'windiest' && extreme.gustMetersPerSecond !== undefined) {
      const line = this.element('span', 'national-summary-location');
      const gust = this.element('span', undefined, `${this.pair('Hviða', 'Gust')} ${this.quantityText(extreme.gustMetersPerSecond, 'wind', 1)} · `);
      line.append(gust, this.locationControl(extreme, 'national-summary-inline-location'));
      card.append(line);
    } else {
      card.append(this.locationControl(extreme, 'national-summary-location'));
    }
    return card;
  }

  private locationControl(extreme: NationalExtreme, className: string): HTMLElement {
    if (!this.detailFor(extreme.locationId)) return this.element('span', className, extreme.locationName);
    const button = this.element('button', `${className} national-summary-location-button`, extreme.locationName);
    button.type = 'button';
    panelKeys.locationId.write(button, extreme.locationId);
    button.setAttribute('aria-controls', 'national-summary-station-detail');
    button.setAttribute('aria-expanded', String(extreme.locationId === this.selectedStationId));
    button.title = `${this.pair('Skoða nýjustu mælingu frá ', 'View latest observation from ')}${extreme.locationName}`;
    button.addEventListener('click', () => {
      this.selectedStationId = extreme.locationId;
      this.renderStationDetail();
    });
    return button;
  }

  private renderDailyExtremes(): void {
    const extremes = this.lastSummary?.dailyExtremes;
    if (!extremes) {
      this.detailsExpanded = false;
      this.hideMore();
      return;
    }
    const cards: HTMLElement[] = [];
    for (const item of dailyItems) {
      const extreme = extremes[item.from];
      // The precipitation item always shows, as "—" with its reason when nothing was read.
      const always = item.from === 'precipitationNow';
      if (!extreme && !always) continue;
      const card = this.element('article', 'national-summary-more-card');
      panelKeys.metric.write(card, item.key);
      const heading = this.element('div', 'national-summary-more-card-heading');
      const icon = this.element('span', 'national-summary-more-icon', item.icon);
      icon.setAttribute('aria-hidden', 'true');
      heading.append(icon, this.element('span', undefined, this.pair(item.is, item.en)));
      if (extreme) {
        card.append(heading, this.element('strong', 'national-summary-more-value', this.quantityText(extreme.value, item.quantity, item.decimals)), this.locationControl(extreme, 'national-summary-more-location'));
      } else {
        panelKeys.unknown.write(card, 'true');
        card.append(heading, this.element('strong', 'national-summary-more-value', absent), this.unknownLine(this.lastSummary?.unknown?.wettest, 'national-summary-more-location'));
      }
      cards.push(card);
    }
    this.moreToggle.hidden = cards.length === 0;
    this.moreToggle.setAttribute('aria-expanded', String(this.detailsExpanded));
    this.moreToggle.textContent = this.detailsExpanded ? this.pair('Sjá minna', 'Show less') : this.pair('Sjá meira', 'Show more');
    this.moreTitle.textContent = this.pair('Öfgastöðvar dagsins', 'Today\u2019s extreme stations');
    this.moreGrid.replaceChildren(...cards);
    this.more.hidden = !this.detailsExpanded;
  }

  private toggleDetails(): void {
    this.detailsExpanded = !this.detailsExpanded;
    if (!this.lastSummary) return;
    this.renderDailyExtremes();
    this.syncLocationButtons();
  }

  private detailFor(locationId: string): StationObservationDetail | undefined {
    return this.lastSummary?.stationDetails?.find((detail) => detail.locationId === locationId);
  }

  private renderStationDetail(): void {
    const selected = this.selectedStationId;
    const detail = selected === null ? undefined : this.detailFor(selected);
    if (!detail) {
      this.selectedStationId = null;
      this.clearStationDetail();
      this.syncLocationButtons();
      return;
    }
    const header = this.element('header', 'national-summary-station-detail-header');
    const titles = this.element('div');
    titles.append(this.element('p', 'national-summary-station-detail-kicker', this.pair('Nýjasta mæling', 'Latest observation')), this.element('h3', undefined, detail.locationName));
    const close = this.element('button', 'national-summary-station-detail-close', '×');
    close.type = 'button';
    close.setAttribute('aria-label', this.pair('Loka stöðvarupplýsingum', 'Close station details'));
    close.title = this.pair('Loka', 'Close');
    close.addEventListener('click', () => {
      this.selectedStationId = null;
      this.clearStationDetail();
      this.syncLocationButtons();
    });
    header.append(titles, close);

    const grid = this.element('div', 'national-summary-station-detail-grid');
    const value = (number: number | undefined, quantity: Quantity, decimals: number) => (number === undefined ? absent : this.quantityText(number, quantity, decimals));
    const gust = detail.gustMetersPerSecond === undefined ? null : `${this.pair('Hviða', 'Gust')} ${this.quantityText(detail.gustMetersPerSecond, 'wind', 1)}`;
    const rain = detail.precipitationMillimeters === undefined ? null : this.pair(`síðustu ~10${unitSpace}mín.`, `last ~10${unitSpace}min`);
    const pressure = detail.pressureHectopascals === undefined ? absent : `${this.fixed(detail.pressureHectopascals, 1)}${unitSpace}hPa`;
    grid.append(
      this.tile('\u{1F321}\uFE0F', this.pair('Hiti', 'Temperature'), value(detail.temperatureCelsius, 'temperature', 1), null),
      this.tile('\u{1F4A8}', this.pair('Vindur', 'Wind'), value(detail.windSpeedMetersPerSecond, 'wind', 1), gust),
      this.tile('\u{1F327}\uFE0F', this.pair('Úrkoma', 'Precipitation'), value(detail.precipitationMillimeters, 'precipitation', 1), rain),
      this.tile('\u{1F4A7}', this.pair('Raki', 'Humidity'), value(detail.humidityPercent, 'percent', 0), null),
      this.tile('\u25C9', this.pair('Loftþrýstingur', 'Air pressure'), pressure, null),
    );
    const time = this.element('p', 'national-summary-station-detail-time', `${this.pair('Síðasta mæling', 'Last observation')} ${this.clock(detail.observedAt)}`);
    this.stationDetail.replaceChildren(header, grid, time);
    this.stationDetail.hidden = false;
    this.syncLocationButtons();
  }

  private tile(iconText: string, label: string, value: string, secondary: string | null): HTMLElement {
    const tile = this.element('article', 'national-summary-station-metric');
    const heading = this.element('div', 'national-summary-station-metric-heading');
    const icon = this.element('span', 'national-summary-station-metric-icon', iconText);
    icon.setAttribute('aria-hidden', 'true');
    heading.append(icon, this.element('span', undefined, label));
    tile.append(heading, this.element('strong', undefined, value));
    if (secondary !== null) tile.append(this.element('span', 'national-summary-station-metric-secondary', secondary));
    return tile;
  }

  private syncLocationButtons(): void {
    for (const button of this.root.querySelectorAll('.national-summary-location-button')) {
      button.setAttribute('aria-expanded', String(panelKeys.locationId.text(button) === this.selectedStationId));
    }
  }

  private showError(): void {
    if (this.errorDetail === null) return;
    this.provider.textContent = `${this.language.t('nationalSummary.errorPrefix')}: ${this.errorDetail}`;
    this.provider.removeAttribute('title');
    this.clearUpdated();
    this.grid.replaceChildren();
    this.clearStationDetail();
    this.hideMore();
  }

  private onLanguageOrUnitsChange(): void {
    const status = this.status;
    if (status === 'loading') this.provider.textContent = this.language.t('nationalSummary.loading');
    else if (status === 'ready' && this.lastSummary) this.render(this.lastSummary, this.lastUsedFallback, this.lastPrimaryError);
    else if (status === 'error') this.showError();
  }

  // --- Helpers ---------------------------------------------------------------------------

  /** A value in the chosen unit with its symbol; a temperature change converts by scale only. */
  quantityText(value: number, quantity: Quantity, decimals: number): string {
    switch (quantity) {
      case 'temperature':
        return `${this.fixed(this.units.convertTemperatureFromCelsius(value), decimals)}${unitSpace}${this.units.getTemperatureUnitSymbol()}`;
      case 'temperature-change': {
        const converted = this.units.getTemperatureUnit() === 'fahrenheit' ? (value * 9) / 5 : value;
        return `${converted > 0 ? '+' : ''}${this.fixed(converted, decimals)}${unitSpace}${this.units.getTemperatureUnitSymbol()}`;
      }
      case 'wind':
        return `${this.fixed(this.units.convertWindSpeedFromMetersPerSecond(value), decimals)}${unitSpace}${this.units.getWindSpeedUnitSymbol()}`;
      case 'precipitation':
        // One rule for every precipitation text of the card, the presenter's too: inches take two decimals.
        return `${this.fixed(this.units.convertPrecipitationFromMillimeters(value), precipitationDecimals(this.units.getPrecipitationUnit()))}${unitSpace}${this.units.getPrecipitationUnitSymbol()}`;
      case 'percent':
        return `${this.fixed(value, decimals)}${unitSpace}%`;
    }
  }

  private fixed(value: number, decimals: number): string {
    return formatFixedPoint(value, decimals, this.language.getLanguage());
  }

  private clock(date: Date): string {
    return formatIcelandClock(date, this.language.getLanguage());
  }

  private pair(icelandic: string, english: string): string {
    return this.language.getLanguage() === 'is' ? icelandic : english;
  }

  private show(status: Status): void {
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, status);
  }

  private clearUpdated(): void {
    this.updated.textContent = '';
    this.updated.removeAttribute('datetime');
  }

  private clearStationDetail(): void {
    this.stationDetail.hidden = true;
    this.stationDetail.replaceChildren();
  }

  private hideMore(): void {
    this.moreToggle.hidden = true;
    this.more.hidden = true;
    this.moreGrid.replaceChildren();
  }

  private element<K extends keyof HTMLElementTagNameMap>(tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
    const node = this.doc.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }
}
