// The air-quality card: index and level, four pollutants, the advice of the level,
// and which source answered. Station names and messages are set as text only.
import '../../../styles/air-quality.css';
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { languageChangeEvent, languageService, type LanguageService } from '../../foundation/language-service';
import { buildProviderLines } from '../../foundation/element-builder';
import { formatDisplayNumber } from '../../foundation/number-format';
import { cardStatusAttribute, describeProviderStatus, writeCardReady } from '../../foundation/provider-status';
import { formatClock, formatDateClock } from '../../foundation/clock-format';
import { decimalSeparator } from '../../foundation/unit-presenter-support';
import { unitPreferences, unitSpace, unitsChangeEvent, type UnitsService } from '../../foundation/units-service';
import { make } from '../hazard-card-frame';
import { airQualityAdviceKeys, airQualityLevelKeys, type AirQualitySnapshot } from './air-quality-model';

/** The card's root: the station, its index and level and the reading's age; a metric without a value. */
export const airQualityPanelAttributes = {
  stationId: defineAttribute('data-station-id', textFormat),
  aqi: defineAttribute('data-aqi', textFormat),
  level: defineAttribute('data-level', textFormat),
  readingFreshness: defineAttribute('data-reading-freshness', textFormat),
  measured: defineAttribute('data-measured', textFormat),
} as const;
const rootKeys = airQualityPanelAttributes;

const ustProviderLabel = 'Umhverfis- og orkustofnun';
/** Shown for a value the source did not give. */
const notMeasured = '—';

export interface AirQualityPanelOptions {
  document?: Document;
  language?: LanguageService;
  units?: UnitsService;
}

export class AirQualityPanel {
  readonly root: HTMLElement;
  private readonly doc: Document;
  private readonly language: LanguageService;
  private readonly units: UnitsService;
  private readonly location: HTMLParagraphElement;
  private readonly primary: HTMLParagraphElement;
  private readonly detail: HTMLParagraphElement;
  private readonly updated: HTMLTimeElement;
  private readonly aqi: HTMLElement;
  private readonly level: HTMLParagraphElement;
  private readonly metrics: HTMLDivElement;
  private readonly advice: HTMLParagraphElement;
  lastSnapshot: AirQualitySnapshot | null = null;
  lastUsedFallback = false;
  loadingLocationName: string | null = null;
  errorDetail: string | null = null;

  constructor(options: AirQualityPanelOptions = {}) {
    const doc = (this.doc = options.document ?? document);
    this.language = options.language ?? languageService;
    this.units = options.units ?? unitPreferences;

    this.root = make(doc, 'section', 'air-quality-panel');
    this.root.id = 'air-quality-panel';
    this.root.hidden = true;

    const header = make(doc, 'header', 'air-quality-header');
    const heading = make(doc, 'div');
    this.location = make(doc, 'p', 'air-quality-location');
    heading.append(make(doc, 'h2', undefined, 'airQuality.title'), make(doc, 'p', 'air-quality-subtitle', 'airQuality.subtitle'), this.location);
    const provider = buildProviderLines(doc, 'air-quality');
    ({ primary: this.primary, detail: this.detail, updated: this.updated } = provider);
    header.append(heading, provider.block);

    const summary = make(doc, 'div', 'air-quality-summary');
    const label = make(doc, 'span', 'air-quality-aqi-label');
    label.textContent = 'European AQI';
    this.aqi = make(doc, 'strong', 'air-quality-aqi-value');
    this.level = make(doc, 'p', 'air-quality-level');
    summary.append(label, this.aqi, this.level);

    this.metrics = make(doc, 'div', 'air-quality-metrics');
    this.advice = make(doc, 'p', 'air-quality-advice');

    this.root.append(header, summary, this.metrics, this.advice);
    this.language.applyTranslations(this.root);
    doc.querySelector('.scene-content')?.append(this.root);
    // For the page's whole life, like the card.
    const view = doc.defaultView ?? window;
    view.addEventListener(languageChangeEvent, () => this.rerender());
    view.addEventListener(unitsChangeEvent, () => this.rerender());
  }

  setLoading(locationName: string): void {
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'loading');
    this.loadingLocationName = locationName;
    this.errorDetail = null;
    this.location.textContent = locationName;
    this.primary.textContent = this.t('airQuality.loading');
    this.detail.textContent = '';
    this.clearUpdated();
  }

  render(snapshot: AirQualitySnapshot, usedFallback = false): void {
    // The descriptor passes the time through unused here; a reading without one has none.
    const descriptor = describeProviderStatus('air-quality', snapshot.providerId, usedFallback, snapshot.generatedAt ?? new Date(Number.NaN));
    this.lastSnapshot = snapshot;
    this.lastUsedFallback = usedFallback;
    this.loadingLocationName = null;
    this.errorDetail = null;
    const root = this.root;
    const aqi = snapshot.europeanAqi === null ? null : Math.trunc(snapshot.europeanAqi);
    root.hidden = false;
    writeCardReady(root, snapshot.providerId, descriptor, usedFallback);
    rootKeys.stationId.write(root, snapshot.stationId ?? '');
    rootKeys.aqi.write(root, aqi === null ? null : String(aqi));
    rootKeys.level.write(root, snapshot.level ?? 'unknown');
    rootKeys.readingFreshness.write(root, snapshot.freshness);

    this.location.textContent = snapshot.stationName
      ? `${snapshot.locationName} · ${snapshot.stationName} (${this.units.formatDistanceFromKilometers(snapshot.stationDistanceKm ?? 0, 1, decimalSeparator(this.language))})`
      : snapshot.locationName;
    this.renderProviderStatus(snapshot, usedFallback, descriptor.primaryLabel, descriptor.detail);
    const readAt = snapshot.generatedAt;
    // The reading's own time: an old one with its date, marked old; the fixed snapshot
    // and an answer without a time have none to show.
    if (readAt === null || !Number.isFinite(readAt.getTime()) || (aqi === null && snapshot.freshness !== 'old')) this.clearUpdated();
    else {
      this.updated.dateTime = readAt.toISOString();
      this.updated.textContent =
        snapshot.freshness === 'old'
          ? `${this.t('airQuality.oldReading')} ${formatDateClock(readAt, this.language.getLanguage())}`
          : `${this.t('common.updated')} ${this.formatHour(readAt)}`;
    }
    this.aqi.textContent = aqi === null ? notMeasured : String(aqi);
    this.level.textContent = this.t(snapshot.level === null ? 'airQuality.level.unknown' : airQualityLevelKeys[snapshot.level]);
    const metrics: ReadonlyArray<readonly [string, number | null]> = [
      ['PM2.5', snapshot.pm25],
      ['PM10', snapshot.pm10],
      ['NO₂', snapshot.nitrogenDioxide],
      ['O₃', snapshot.ozone],
    ];
    this.metrics.replaceChildren(
      ...metrics.map(([name, value]) => {
        const metric = make(this.doc, 'article', 'air-quality-metric');
        const label = make(this.doc, 'span');
        label.textContent = name;
        const strong = make(this.doc, 'strong');
        strong.textContent = value === null ? notMeasured : `${this.formatDecimal(value)}${unitSpace}µg/m³`;
        if (value === null) rootKeys.measured.write(metric, 'false');
        metric.append(label, strong);
        return metric;
      }),
    );
    // No level, no advice: advice for air nobody measured would be a guess.
    this.advice.textContent = snapshot.level === null ? '' : this.t(airQualityAdviceKeys[snapshot.level]);
    this.advice.hidden = snapshot.level === null;
  }

  setError(message: string): void {
    this.lastSnapshot = null;
    this.loadingLocationName = null;
    this.errorDetail = message;
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, 'error');
    this.renderError();
  }

  private renderProviderStatus(snapshot: AirQualitySnapshot, usedFallback: boolean, primaryLabel: string, detail: string): void {
    const id = snapshot.providerId;
    if (id === 'ust-air-quality') {
      this.primary.textContent = ustProviderLabel;
      this.detail.textContent = this.t('airQuality.provider.nearestStation');
    } else if (id.startsWith('open-meteo')) {
      this.primary.textContent = this.t('airQuality.provider.openMeteoFallback');
      this.detail.textContent = this.t('airQuality.provider.icelandicUnavailable');
    } else if (usedFallback || id.includes('deterministic')) {
      this.primary.textContent = this.t('common.fallbackData');
      this.detail.textContent = this.t('common.liveProviderUnavailable');
    } else {
      this.primary.textContent = primaryLabel;
      this.detail.textContent = detail;
    }
  }

  private renderError(): void {
    this.primary.textContent = `${this.t('airQuality.errorPrefix')}: ${this.errorDetail ?? ''}`;
    this.detail.textContent = '';
    this.clearUpdated();
  }

  private rerender(): void {
    const status = cardStatusAttribute.text(this.root);
    if (status === 'loading' && this.loadingLocationName !== null) this.setLoading(this.loadingLocationName);
    else if (status === 'ready' && this.lastSnapshot) this.render(this.lastSnapshot, this.lastUsedFallback);
    else if (status === 'error') this.renderError();
  }

  private clearUpdated(): void {
    this.updated.textContent = '';
    this.updated.removeAttribute('datetime');
  }

  private formatDecimal(value: number): string {
    return formatDisplayNumber(value, 1, this.language.getLanguage());
  }

  private formatHour(date: Date): string {
    return formatClock(date, this.language.getLanguage());
  }

  private t(key: string): string {
    return this.language.t(key);
  }
}
