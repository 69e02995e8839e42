// Rewrites the precipitation amounts that the forecast and national summary
// cards write in mm, in the chosen precipitation unit.
import { Disposables } from './disposables';
import { languageChangeEvent, languageService, type LanguageService } from './language-service';
import { formatWholeNumber } from './number-format';
import { decimalSeparator, PendingRewrite, probabilitySuffix, spokenPrecipitationUnit, type UnitPresenterOptions } from './unit-presenter-support';
import { forecastUnitSourceEvent, nationalSummaryUnitSourceEvent, type ForecastUnitSource, type NationalSummaryUnitSource } from './unit-source-events';
import { formatFixedDecimals, unitPreferences, unitsChangeEvent, type UnitsService } from './units-service';

export class PrecipitationUnitPresenter {
  private readonly units: UnitsService;
  private readonly language: LanguageService;
  private readonly doc: Document;
  private readonly disposables = new Disposables();
  private readonly pending = new PendingRewrite(() => this.rewrite());
  private started = false;
  private forecast: ForecastUnitSource | null = null;
  private summary: NationalSummaryUnitSource | null = null;

  constructor(options: UnitPresenterOptions = {}) {
    this.units = options.units ?? unitPreferences;
    this.language = options.language ?? languageService;
    this.doc = options.document ?? document;
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    this.pending.activate();
    const view = this.doc.defaultView ?? window;
    const later = () => this.pending.request();
    this.disposables.listen(view, unitsChangeEvent, later);
    this.disposables.listen(view, languageChangeEvent, later);
    this.disposables.listen(view, forecastUnitSourceEvent, (event) => {
      this.forecast = event.detail ?? null;
      later();
    });
    this.disposables.listen(view, nationalSummaryUnitSourceEvent, (event) => {
      this.summary = event.detail ?? null;
      later();
    });
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.pending.cancel();
    this.disposables.dispose();
  }

  private decimals(): number {
    return this.units.getPrecipitationUnit() === 'inches' ? 2 : 1;
  }

  private format(millimeters: number): string {
    return this.units.formatPrecipitationFromMillimeters(millimeters, this.decimals(), decimalSeparator(this.language));
  }

  private rewrite(): void {
    const doc = this.doc;
    if (this.forecast) {
      const t = (key: string) => this.language.t(key);
      const cards = doc.querySelectorAll<HTMLElement>('.forecast-day-card');
      const days = this.forecast.daily;
      const spoken = spokenPrecipitationUnit(this.units, this.language);
      const separator = decimalSeparator(this.language);
      for (let index = 0; index < Math.min(cards.length, days.length); index += 1) {
        const card = cards[index]!;
        const day = days[index]!;
        const precipitation = card.querySelector('.forecast-precipitation');
        if (precipitation) precipitation.textContent = `\u{1F4A7} ${this.format(day.precipitationMillimeters)}${probabilitySuffix(day.precipitationProbability)}`;
        const time = card.querySelector('time')?.textContent ?? '';
        const maximum = formatWholeNumber(this.units.convertTemperatureFromCelsius(day.maximumTemperatureCelsius));
        const minimum = formatWholeNumber(this.units.convertTemperatureFromCelsius(day.minimumTemperatureCelsius));
        const amount = formatFixedDecimals(this.units.convertPrecipitationFromMillimeters(day.precipitationMillimeters), this.decimals(), separator);
        card.setAttribute(
          'aria-label',
          `${time}, ${t('forecast.aria.high')} ${maximum} ${t('forecast.aria.degrees')}, ${t('forecast.aria.low')} ${minimum} ${t('forecast.aria.degrees')}, ${t('forecast.aria.precipitation')} ${amount} ${spoken}`,
        );
      }
    }
    const wettest = this.summary?.wettest?.value;
    const target = doc.querySelector('#national-summary-panel [data-metric="wettest"] .national-summary-value');
    if (target && typeof wettest === 'number') target.textContent = this.format(wettest);
  }
}
