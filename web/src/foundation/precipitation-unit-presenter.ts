// Rewrites the precipitation amounts that the forecast and national summary
// cards write in mm, in the chosen precipitation unit.
import { decimalSeparator, missingValue, probabilitySuffix, spokenPrecipitationUnit, UnitPresenter, type UnitPresenterOptions } from './unit-presenter-support';
import {
  cardLabelLeadAttribute,
  forecastUnitSourceEvent,
  nationalSummaryUnitSourceEvent,
  summaryMetricAttribute,
  type ForecastUnitSource,
  type NationalSummaryUnitSource,
} from './unit-source-events';
import { formatFixedDecimals, precipitationDecimals, unitSpace } from './units-service';

export class PrecipitationUnitPresenter extends UnitPresenter {
  private forecast: ForecastUnitSource | null = null;
  private summary: NationalSummaryUnitSource | null = null;

  constructor(options: UnitPresenterOptions = {}) {
    super(options, 'in-a-microtask');
  }

  protected listenToSources(): void {
    this.keep(forecastUnitSourceEvent, (forecast) => (this.forecast = forecast));
    this.keep(nationalSummaryUnitSourceEvent, (summary) => (this.summary = summary));
  }

  private decimals(): number {
    return precipitationDecimals(this.units.getPrecipitationUnit());
  }

  private format(millimeters: number | null): string {
    if (millimeters === null) return `${missingValue}${unitSpace}${this.units.getPrecipitationUnitSymbol()}`;
    return this.units.formatPrecipitationFromMillimeters(millimeters, this.decimals(), decimalSeparator(this.language));
  }

  protected rewrite(): void {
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
        const lead = cardLabelLeadAttribute.text(card);
        if (lead === null) continue;
        const millimeters = day.precipitationMillimeters;
        const amount = millimeters === null ? missingValue : formatFixedDecimals(this.units.convertPrecipitationFromMillimeters(millimeters), this.decimals(), separator);
        card.setAttribute('aria-label', `${lead}, ${t('forecast.aria.precipitation')} ${amount} ${spoken}`);
      }
    }
    const wettest = this.summary?.wettest?.value;
    const target = doc.querySelector(`#national-summary-panel [${summaryMetricAttribute.name}="wettest"] .national-summary-value`);
    if (target && typeof wettest === 'number') target.textContent = this.format(wettest);
  }
}
