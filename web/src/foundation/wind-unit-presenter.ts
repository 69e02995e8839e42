// Rewrites the wind speeds that the hero card and the forecast, national summary
// and road weather cards write in m/s, in the chosen wind unit.
import { sceneWeatherChangeEvent } from './scene-events';
import { decimalSeparator, missingValue, probabilitySuffix, spokenWindUnit, UnitPresenter, type UnitPresenterOptions } from './unit-presenter-support';
import {
  cardLabelLeadAttribute,
  missingReadingAttribute,
  forecastUnitSourceEvent,
  nationalSummaryUnitSourceEvent,
  roadWeatherUnitSourceEvent,
  type ForecastUnitSource,
  type NationalSummaryUnitSource,
  type RoadWeatherUnitSource,
  summaryMetricAttribute,
} from './unit-source-events';
import { formatFixedDecimals, unitSpace } from './units-service';

export class WindUnitPresenter extends UnitPresenter {
  private sceneWind: number | null = null;
  private forecast: ForecastUnitSource | null = null;
  private summary: NationalSummaryUnitSource | null = null;
  private road: RoadWeatherUnitSource | null = null;

  constructor(options: UnitPresenterOptions = {}) {
    super(options, 'in-a-microtask');
  }

  protected listenToSources(): void {
    this.keep(forecastUnitSourceEvent, (forecast) => (this.forecast = forecast));
    this.keep(nationalSummaryUnitSourceEvent, (summary) => (this.summary = summary));
    this.keep(roadWeatherUnitSourceEvent, (road) => (this.road = road));
    const scene = this.doc.getElementById('scene');
    if (scene) {
      this.disposables.listen(scene, sceneWeatherChangeEvent, (event) => {
        const speed = (event as CustomEvent<{ windSpeedMetersPerSecond?: unknown } | null>).detail?.windSpeedMetersPerSecond;
        if (typeof speed === 'number' && Number.isFinite(speed)) this.sceneWind = speed;
        this.request();
      });
    }
  }

  private format(metersPerSecond: number | null): string {
    if (metersPerSecond === null) return `${missingValue}${unitSpace}${this.units.getWindSpeedUnitSymbol()}`;
    return this.units.formatWindSpeedFromMetersPerSecond(metersPerSecond, 1, decimalSeparator(this.language));
  }

  protected rewrite(): void {
    const doc = this.doc;
    const hero = doc.getElementById('wind-value');
    // The hero marks a wind it shows as not known (no reading yet): nothing to convert.
    if (hero && this.sceneWind !== null && missingReadingAttribute.text(hero) === null) hero.textContent = this.format(this.sceneWind);

    if (this.forecast) {
      const cards = doc.querySelectorAll<HTMLElement>('.forecast-hour-card');
      const hours = this.forecast.hourly;
      const spoken = spokenWindUnit(this.units, this.language);
      const separator = decimalSeparator(this.language);
      for (let index = 0; index < Math.min(cards.length, hours.length); index += 1) {
        const card = cards[index]!;
        const hour = hours[index]!;
        const detail = card.querySelector('.forecast-detail');
        if (detail) detail.textContent = `${this.format(hour.windSpeedMetersPerSecond)}${probabilitySuffix(hour.precipitationProbability)}`;
        const lead = cardLabelLeadAttribute.text(card);
        if (lead === null) continue;
        const speed = hour.windSpeedMetersPerSecond;
        const wind = speed === null ? missingValue : formatFixedDecimals(this.units.convertWindSpeedFromMetersPerSecond(speed), 1, separator);
        card.setAttribute('aria-label', `${lead}, ${this.language.t('forecast.aria.wind')} ${wind} ${spoken}`);
      }
    }

    const windiest = this.summary?.windiest?.value;
    const windiestTarget = doc.querySelector(`#national-summary-panel [${summaryMetricAttribute.name}="windiest"] .national-summary-value`);
    if (windiestTarget && typeof windiest === 'number') windiestTarget.textContent = this.format(windiest);

    if (this.road) {
      const values = doc.querySelectorAll('#vegagerdin-panel .vegagerdin-metric-value');
      const wind = values[2];
      const gust = values[3];
      if (wind && this.road.windSpeedMs !== null) wind.textContent = this.format(this.road.windSpeedMs);
      if (gust && this.road.windGustMs !== null) gust.textContent = this.format(this.road.windGustMs);
    }
  }
}
