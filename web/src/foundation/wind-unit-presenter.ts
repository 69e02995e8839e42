// Rewrites the wind speeds that the hero card and the forecast, national summary
// and road weather cards write in m/s, in the chosen wind unit.
import { Disposables } from './disposables';
import { languageChangeEvent, languageService, type LanguageService } from './language-service';
import { sceneWeatherChangeEvent } from './scene-events';
import { decimalSeparator, PendingRewrite, probabilitySuffix, spokenWindUnit, type UnitPresenterOptions } from './unit-presenter-support';
import {
  forecastUnitSourceEvent,
  nationalSummaryUnitSourceEvent,
  roadWeatherUnitSourceEvent,
  type ForecastUnitSource,
  type NationalSummaryUnitSource,
  type RoadWeatherUnitSource,
} from './unit-source-events';
import { formatFixedDecimals, unitPreferences, unitsChangeEvent, type UnitsService } from './units-service';

export class WindUnitPresenter {
  private readonly units: UnitsService;
  private readonly language: LanguageService;
  private readonly doc: Document;
  private readonly disposables = new Disposables();
  private readonly pending = new PendingRewrite(() => this.rewrite());
  private started = false;
  private sceneWind: number | null = null;
  private forecast: ForecastUnitSource | null = null;
  private summary: NationalSummaryUnitSource | null = null;
  private road: RoadWeatherUnitSource | null = null;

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
    this.disposables.listen(view, roadWeatherUnitSourceEvent, (event) => {
      this.road = event.detail ?? null;
      later();
    });
    const scene = this.doc.getElementById('scene');
    if (scene) {
      this.disposables.listen(scene, sceneWeatherChangeEvent, (event) => {
        const speed = (event as CustomEvent<{ windSpeedMetersPerSecond?: unknown } | null>).detail?.windSpeedMetersPerSecond;
        if (typeof speed === 'number' && Number.isFinite(speed)) this.sceneWind = speed;
        later();
      });
    }
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.pending.cancel();
    this.disposables.dispose();
  }

  private format(metersPerSecond: number): string {
    return this.units.formatWindSpeedFromMetersPerSecond(metersPerSecond, 1, decimalSeparator(this.language));
  }

  private rewrite(): void {
    const doc = this.doc;
    const hero = doc.getElementById('wind-value');
    if (hero && this.sceneWind !== null) hero.textContent = this.format(this.sceneWind);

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
        const time = card.querySelector('time')?.textContent ?? '';
        const temperature = (card.querySelector('.forecast-temperature')?.textContent ?? '').replace(/°$/, '');
        const wind = formatFixedDecimals(this.units.convertWindSpeedFromMetersPerSecond(hour.windSpeedMetersPerSecond), 1, separator);
        card.setAttribute('aria-label', `${time}, ${temperature} ${this.language.t('forecast.aria.degrees')}, ${this.language.t('forecast.aria.wind')} ${wind} ${spoken}`);
      }
    }

    const windiest = this.summary?.windiest?.value;
    const windiestTarget = doc.querySelector('#national-summary-panel [data-metric="windiest"] .national-summary-value');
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
