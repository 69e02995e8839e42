// The forecast card: the next 12 hours and 7 days for the chosen place, with a
// source line naming where hours and days came from. Outside text (place and
// station names, failure messages) is always set as text.
import '../../../styles/forecast.css';
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { cardFallbackAttribute, cardProviderHealthyAttribute, cardProviderQualityAttribute, cardStatusAttribute, describeForecastProviderStatus, isImoProvider, isOpenMeteoProvider } from '../../foundation/provider-status';
import { languageChangeEvent, languageService, type LanguageService, translationAttributes } from '../../foundation/language-service';
import { formatWholeNumber } from '../../foundation/number-format';
import { weekdayKeys } from '../../foundation/clock-format';
import { cardLabelLeadAttribute } from '../../foundation/unit-source-events';
import { formatFixedDecimals, unitPreferences, unitSpace, unitsChangeEvent, type UnitsService } from '../../foundation/units-service';
import { ForecastUnavailableError, type DailyForecastPoint, type Forecast, type ForecastResult, type HourlyForecastPoint, type ImoForecastHealth } from './forecast-types';
import { isSunDown } from './forecast-night';
import { formatIcelandClock } from '../iceland-time';
import { conditionLabelKeys, type WeatherCondition } from '../weather-types';

/** The card's root: the providers and the station that answered; each hour's and day's condition. */
export const forecastPanelAttributes = {
  hourlyProvider: defineAttribute('data-hourly-provider', textFormat),
  dailyProvider: defineAttribute('data-daily-provider', textFormat),
  imoHealth: defineAttribute('data-imo-health', textFormat),
  imoStationId: defineAttribute('data-imo-station-id', textFormat),
  imoStationName: defineAttribute('data-imo-station-name', textFormat),
  locationName: defineAttribute('data-location-name', textFormat),
  condition: defineAttribute('data-condition', textFormat),
  night: defineAttribute('data-night', textFormat),
} as const;
const panelKeys = forecastPanelAttributes;

export const conditionIcons: Readonly<Record<WeatherCondition, string>> = Object.freeze({
  clear: '\u2600\uFE0F',
  'partly-cloudy': '\u{1F324}\uFE0F',
  cloudy: '\u2601\uFE0F',
  rain: '\u{1F327}\uFE0F',
  snow: '\u2744\uFE0F',
  storm: '\u{1F329}\uFE0F',
  fog: '\u{1F32B}\uFE0F',
});

/** The night form of the conditions that show the sky itself (the style sheet adds the cloud of "partly-cloudy"). */
const nightConditionIcons: Readonly<Partial<Record<WeatherCondition, string>>> = Object.freeze({
  clear: '\u{1F319}',
  'partly-cloudy': '\u{1F319}',
});

/** Stands for a value the source did not send. */
const missingForecastValue = '\u2014';

/** A whole temperature with its degree sign; a missing one is the dash alone. */
function degrees(text: string): string {
  return text === missingForecastValue ? text : `${text}°`;
}

/** The icon of an hour or a day; none is guessed for a missing condition. */
function forecastIcon(condition: WeatherCondition | null, night: boolean): string {
  if (condition === null) return missingForecastValue;
  return (night ? nightConditionIcons[condition] : undefined) ?? conditionIcons[condition];
}

/** The dictionary key of the line that names the failed services. */
function forecastFailureKey(failure: ForecastUnavailableError | null): string {
  if (failure === null) return 'forecast.error.serviceUnavailable';
  const services = failure.failedServices;
  if (services.includes('imo') && services.includes('open-meteo')) return 'forecast.error.bothUnavailable';
  return services.includes('open-meteo') ? 'forecast.error.openMeteoUnavailable' : 'forecast.error.serviceUnavailable';
}

/**
 * A card's label: what only this card knows (time, condition, temperatures) and the
 * part in SI units. The lead is kept on the card, so the unit presenters rewrite the
 * wind or precipitation part alone.
 */
function labelCard(card: HTMLElement, lead: string, units: string): void {
  cardLabelLeadAttribute.write(card, lead);
  card.setAttribute('aria-label', `${lead}, ${units}`);
}

export { weekdayKeys };

export const extendedForecastInsufficientMessage = 'IMO extended forecast did not contain at least five daily periods.';

const hourCardCount = 12;
const dayCardCount = 7;

export interface ForecastPanelOptions {
  document?: Document;
  language?: LanguageService;
  units?: UnitsService;
}

function element<K extends keyof HTMLElementTagNameMap>(doc: Document, tag: K, className?: string, text?: string): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export class ForecastPanel {
  readonly root: HTMLElement;
  private readonly doc: Document;
  private readonly language: LanguageService;
  private readonly units: UnitsService;
  private readonly location: HTMLParagraphElement;
  private readonly primary: HTMLParagraphElement;
  private readonly detail: HTMLParagraphElement;
  private readonly updated: HTMLTimeElement;
  private readonly hourlyTrack: HTMLDivElement;
  private readonly dailyGrid: HTMLDivElement;
  private loadingLocationName: string | null = null;
  private lastRender: ForecastResult | null = null;
  private errorDetail: string | null = null;
  private errorFailure: ForecastUnavailableError | null = null;

  constructor(options: ForecastPanelOptions = {}) {
    this.doc = options.document ?? document;
    this.language = options.language ?? languageService;
    this.units = options.units ?? unitPreferences;
    const doc = this.doc;

    this.root = element(doc, 'section', 'forecast-panel');
    this.root.id = 'forecast-panel';
    this.root.hidden = true;
    this.root.setAttribute('aria-labelledby', 'forecast-title');

    const header = element(doc, 'header', 'forecast-panel-header');
    const heading = element(doc, 'div', 'forecast-heading');
    const title = element(doc, 'h2');
    title.id = 'forecast-title';
    translationAttributes.text.write(title, 'forecast.title');
    this.location = element(doc, 'p', 'forecast-location');
    heading.append(title, this.location);
    const provider = element(doc, 'div', 'forecast-provider');
    this.primary = element(doc, 'p', 'forecast-provider-primary');
    this.detail = element(doc, 'p', 'forecast-provider-detail');
    this.updated = element(doc, 'time', 'forecast-provider-updated');
    provider.append(this.primary, this.detail, this.updated);
    header.append(heading, provider);

    const hourlySection = element(doc, 'section', 'forecast-section');
    const hourlyTitle = element(doc, 'h3');
    translationAttributes.text.write(hourlyTitle, 'forecast.hourly.title');
    this.hourlyTrack = element(doc, 'div', 'forecast-hourly-track');
    this.hourlyTrack.tabIndex = 0;
    // A labelled, focusable scroll box is a group, also when a failed load leaves it empty.
    this.hourlyTrack.setAttribute('role', 'group');
    translationAttributes.ariaLabel.write(this.hourlyTrack, 'forecast.hourly.aria');
    hourlySection.append(hourlyTitle, this.hourlyTrack);

    const dailySection = element(doc, 'section', 'forecast-section');
    const dailyTitle = element(doc, 'h3');
    translationAttributes.text.write(dailyTitle, 'forecast.daily.title');
    this.dailyGrid = element(doc, 'div', 'forecast-daily-grid');
    this.dailyGrid.tabIndex = 0;
    this.dailyGrid.setAttribute('role', 'group');
    translationAttributes.ariaLabel.write(this.dailyGrid, 'forecast.daily.aria');
    dailySection.append(dailyTitle, this.dailyGrid);

    this.root.append(header, hourlySection, dailySection);
    this.language.applyTranslations(this.root);
    doc.querySelector('.scene-content')?.append(this.root);

    // For the page's whole life, like the card itself.
    const view = doc.defaultView ?? window;
    const refresh = () => this.onLanguageOrUnitsChange();
    view.addEventListener(languageChangeEvent, refresh);
    view.addEventListener(unitsChangeEvent, refresh);
  }

  setLoading(locationName: string): void {
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'loading');
    this.loadingLocationName = locationName;
    this.lastRender = null;
    this.errorDetail = null;
    this.location.textContent = locationName;
    this.primary.textContent = this.language.t('forecast.loading');
    this.clearDetail();
  }

  render(
    forecast: Forecast,
    hourlyProviderId: string,
    dailyProviderId: string,
    usedFallback: boolean,
    imoHealth: ImoForecastHealth,
    imoResponseTimeMilliseconds: number | null,
    fallbackReason: string | null,
  ): void {
    const descriptor = describeForecastProviderStatus(hourlyProviderId, dailyProviderId, usedFallback, forecast.generatedAt);
    this.lastRender = { forecast, hourlyProviderId, dailyProviderId, usedFallback, imoHealth, imoResponseTimeMilliseconds, fallbackReason };
    this.loadingLocationName = null;
    this.errorDetail = null;
    const t = (key: string) => this.language.t(key);
    const station = forecast.sourceStation;

    const root = this.root;
    root.hidden = false;
    cardStatusAttribute.write(root, 'ready');
    panelKeys.hourlyProvider.write(root, hourlyProviderId);
    panelKeys.dailyProvider.write(root, dailyProviderId);
    cardFallbackAttribute.write(root, usedFallback);
    cardProviderQualityAttribute.write(root, descriptor.quality);
    cardProviderHealthyAttribute.write(root, descriptor.healthy);
    panelKeys.imoHealth.write(root, imoHealth);
    panelKeys.imoStationId.write(root, station?.id ?? '');
    panelKeys.imoStationName.write(root, station?.name ?? '');
    panelKeys.locationName.write(root, forecast.location.name);
    this.location.textContent = forecast.location.name;

    let primary: string;
    let detail: string;
    if (usedFallback || (isOpenMeteoProvider(hourlyProviderId) && isOpenMeteoProvider(dailyProviderId))) {
      primary = t('forecast.provider.openMeteoFallback');
      detail = t('forecast.provider.imoUnavailable');
    } else if (isImoProvider(hourlyProviderId) && isOpenMeteoProvider(dailyProviderId)) {
      primary = 'Veðurstofa Íslands';
      detail = t('forecast.provider.hourlyOpenMeteo');
    } else if (isImoProvider(hourlyProviderId) && isImoProvider(dailyProviderId)) {
      primary = 'Veðurstofa Íslands';
      detail = t('forecast.provider.imoFull');
    } else {
      primary = t('forecast.provider.weatherData');
      detail = descriptor.detail;
    }
    if (imoHealth === 'healthy' && station) {
      detail = [t('forecast.provider.imoResponded'), `${String(imoResponseTimeMilliseconds ?? 0)}${unitSpace}ms ·`, t('forecast.provider.station'), station.name, `(${station.id})`].join(' ');
    } else if (fallbackReason) {
      const reason = fallbackReason === extendedForecastInsufficientMessage ? t('forecast.fallback.extendedInsufficient') : fallbackReason;
      detail = `${t('forecast.provider.imoFailed')} · ${reason}`;
    }
    this.primary.textContent = primary;
    this.detail.textContent = detail;
    this.updated.dateTime = descriptor.updatedAt.toISOString();
    this.updated.textContent = `${t('common.updated')} ${formatIcelandClock(descriptor.updatedAt, this.language.getLanguage())}`;

    const { latitude, longitude } = forecast.location;
    this.hourlyTrack.replaceChildren(...forecast.hourly.slice(0, hourCardCount).map((hour) => this.hourCard(hour, isSunDown(latitude, longitude, hour.time))));
    this.dailyGrid.replaceChildren(...forecast.daily.slice(0, dayCardCount).map((day) => this.dayCard(day)));
  }

  /** The failure itself, when known, names the services that failed. */
  setError(message: string, failure?: unknown): void {
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'error');
    this.lastRender = null;
    this.errorDetail = message;
    this.errorFailure = failure instanceof ForecastUnavailableError ? failure : null;
    this.showError();
  }

  private showError(): void {
    if (this.errorDetail === null) return;
    // The translated line first, naming the services; the technical text after it, smaller.
    const t = (key: string) => this.language.t(key);
    this.primary.textContent = `${t('forecast.errorPrefix')}: ${t(forecastFailureKey(this.errorFailure))}`;
    this.clearDetail();
    this.detail.textContent = this.errorFailure ? this.errorFailure.details.join(' · ') : this.errorDetail;
    this.hourlyTrack.replaceChildren();
    this.dailyGrid.replaceChildren();
  }

  private clearDetail(): void {
    this.detail.textContent = '';
    this.updated.textContent = '';
    this.updated.removeAttribute('datetime');
  }

  private onLanguageOrUnitsChange(): void {
    const status = cardStatusAttribute.text(this.root);
    if (status === 'loading') {
      this.primary.textContent = this.language.t('forecast.loading');
      this.location.textContent = this.loadingLocationName ?? '';
    } else if (status === 'ready' && this.lastRender) {
      const last = this.lastRender;
      this.render(last.forecast, last.hourlyProviderId, last.dailyProviderId, last.usedFallback, last.imoHealth, last.imoResponseTimeMilliseconds, last.fallbackReason);
    } else if (status === 'error') {
      this.showError();
    }
  }

  private decimal(value: number): string {
    return formatFixedDecimals(value, 1, this.language.getLanguage() === 'is' ? ',' : '.');
  }

  private optionalDecimal(value: number | null): string {
    return value === null ? missingForecastValue : this.decimal(value);
  }

  private temperature(celsius: number | null): string {
    return celsius === null ? missingForecastValue : formatWholeNumber(this.units.convertTemperatureFromCelsius(celsius));
  }

  private icon(condition: WeatherCondition | null, night: boolean): HTMLElement {
    const icon = element(this.doc, 'span', condition === null ? 'forecast-icon forecast-icon-missing' : 'forecast-icon', forecastIcon(condition, night));
    icon.setAttribute('aria-hidden', 'true');
    return icon;
  }

  private hourCard(hour: HourlyForecastPoint, night: boolean): HTMLElement {
    const t = (key: string) => this.language.t(key);
    const card = element(this.doc, 'article', 'forecast-hour-card');
    panelKeys.condition.write(card, hour.condition ?? 'unknown');
    if (night) panelKeys.night.write(card, 'true');
    const time = element(this.doc, 'time', undefined, formatIcelandClock(hour.time, this.language.getLanguage()));
    time.dateTime = hour.time.toISOString();
    const icon = this.icon(hour.condition, night);
    const temperature = this.temperature(hour.temperatureCelsius);
    const wind = this.optionalDecimal(hour.windSpeedMetersPerSecond);
    const probability = hour.precipitationProbability === null ? '' : ` · ${formatFixedDecimals(hour.precipitationProbability * 100, 0)}%`;
    card.append(time, icon, element(this.doc, 'strong', 'forecast-temperature', `${temperature}°`), element(this.doc, 'span', 'forecast-detail', `${wind}${unitSpace}m/s${probability}`));
    labelCard(card, `${time.textContent}, ${this.conditionWords(hour.condition)}${temperature} ${t('forecast.aria.degrees')}`, `${t('forecast.aria.wind')} ${wind} ${t('forecast.aria.metersPerSecond')}`);
    return card;
  }

  /** The condition as a screen reader says it, with its separator; nothing when the source sent none. */
  private conditionWords(condition: WeatherCondition | null): string {
    return condition === null ? '' : `${this.language.t(conditionLabelKeys[condition])}, `;
  }

  private dayCard(day: DailyForecastPoint): HTMLElement {
    const t = (key: string) => this.language.t(key);
    const card = element(this.doc, 'article', 'forecast-day-card');
    panelKeys.condition.write(card, day.condition ?? 'unknown');
    // The weekday of the day's Iceland date, wherever the device is.
    const weekday = t(weekdayKeys[day.date.getUTCDay()]!);
    const time = element(this.doc, 'time', undefined, weekday);
    time.dateTime = day.date.toISOString();
    const icon = this.icon(day.condition, false);
    const maximum = this.temperature(day.maximumTemperatureCelsius);
    const minimum = this.temperature(day.minimumTemperatureCelsius);
    const range = element(this.doc, 'div', 'forecast-temperature-range');
    const high = element(this.doc, 'strong', 'forecast-maximum', degrees(maximum));
    high.title = t('forecast.temperature.maximum');
    const separator = element(this.doc, 'span', 'forecast-temperature-separator', '/');
    separator.setAttribute('aria-hidden', 'true');
    const low = element(this.doc, 'span', 'forecast-minimum', degrees(minimum));
    low.title = t('forecast.temperature.minimum');
    range.append(high, separator, low);
    const millimetres = this.optionalDecimal(day.precipitationMillimeters);
    const probability = day.precipitationProbability === null ? '' : ` · ${formatFixedDecimals(day.precipitationProbability * 100, 0)}%`;
    card.append(time, icon, range, element(this.doc, 'span', 'forecast-precipitation', `\u{1F4A7} ${millimetres}${unitSpace}mm${probability}`));
    labelCard(
      card,
      `${weekday}, ${this.conditionWords(day.condition)}${t('forecast.aria.high')} ${maximum} ${t('forecast.aria.degrees')}, ${t('forecast.aria.low')} ${minimum} ${t('forecast.aria.degrees')}`,
      `${t('forecast.aria.precipitation')} ${millimetres} ${t('forecast.aria.millimeters')}`,
    );
    return card;
  }
}
