// The road weather card: the chosen or nearest station, its five measurements,
// the official road status and a travel rating. Station names, condition texts
// and messages come from outside and are only ever set as text.
import '../../../styles/road-weather.css';
import { formatClock, formatDateClock } from '../../foundation/clock-format';
import { compareIcelandic } from '../../foundation/icelandic-collation';
import { languageService, translationAttributes } from '../../foundation/language-service';
import { formatDisplayNumber } from '../../foundation/number-format';
import { unitPreferences, unitSpace } from '../../foundation/units-service';
import { isCurrentReading, isFiniteNumber } from '../../foundation/readings';
import type { RoadStationSelectionMode, RoadStationSource } from './road-weather-station-selection';
import { roadStatusLevels, type RoadStatusRecord } from '../road-status/road-status-record';
import { defineAttribute, oneOf, textFormat } from '../../foundation/attribute-key';
import type { RoadWeatherObservation, RoadWeatherStation } from './road-weather-station';
import { hasCurrentMeasurement } from './road-weather-station';
import { assessTravelSafety, travelSafetyLevels, type TravelSafetyAssessment, type TravelSafetyReason } from './road-weather-safety';
import { cardStatusAttribute } from '../../foundation/provider-status';

export type RoadWeatherPanelStatus = 'loading' | 'ready' | 'partial' | 'empty' | 'error';
export type RoadWeatherEmptyReason = 'manual-missing' | 'no-station';

/** The card's root: the reading's age, the station shown and how it was chosen, and both ratings. */
export const roadWeatherPanelAttributes = {
  measurementAge: defineAttribute('data-measurement-age', oneOf(['current', 'old'])),
  stationId: defineAttribute('data-station-id', textFormat),
  selectionSource: defineAttribute('data-selection-source', oneOf(['automatic', 'manual'])),
  roadStatus: defineAttribute('data-road-status', oneOf(roadStatusLevels)),
  travelSafety: defineAttribute('data-travel-safety', oneOf(travelSafetyLevels)),
  /** The road status box's level and the safety box's: the root's two ratings again, for the boxes' colours. */
  roadStatusBoxLevel: defineAttribute('data-level', oneOf(roadStatusLevels)),
  safetyBoxLevel: defineAttribute('data-level', oneOf(travelSafetyLevels)),
} as const;
const keys = roadWeatherPanelAttributes;

interface RenderArguments {
  station: RoadWeatherStation;
  observation: RoadWeatherObservation | null;
  source: RoadStationSource;
  distanceKm: number | null;
  roadStatus: RoadStatusRecord | null;
}

interface MetricTile {
  labelKey: string;
  icon: string;
  unit: '°C' | 'm/s' | '%';
  decimals: number;
  value: (observation: RoadWeatherObservation) => number | null;
}

const roadWeatherMetricTiles: readonly MetricTile[] = Object.freeze([
  { labelKey: 'vegagerdin.metric.airTemperature', icon: '🌡️', unit: '°C', decimals: 1, value: (o) => o.airTemperatureC },
  { labelKey: 'vegagerdin.metric.roadTemperature', icon: '🛣️', unit: '°C', decimals: 1, value: (o) => o.roadTemperatureC },
  { labelKey: 'vegagerdin.metric.wind', icon: '💨', unit: 'm/s', decimals: 1, value: (o) => o.windSpeedMs },
  { labelKey: 'vegagerdin.metric.gust', icon: '↗', unit: 'm/s', decimals: 1, value: (o) => o.windGustMs },
  { labelKey: 'vegagerdin.metric.humidity', icon: '💧', unit: '%', decimals: 0, value: (o) => o.humidityPercent },
]);

const reasonKeys: Readonly<Record<TravelSafetyReason, string>> = Object.freeze({
  'strong-gusts': 'vegagerdin.reason.strongGusts',
  'very-strong-gusts': 'vegagerdin.reason.veryStrongGusts',
  'strong-wind': 'vegagerdin.reason.strongWind',
  'very-strong-wind': 'vegagerdin.reason.veryStrongWind',
  'road-freezing': 'vegagerdin.reason.roadFreezing',
  'road-near-freezing': 'vegagerdin.reason.roadNearFreezing',
  'cold-humid': 'vegagerdin.reason.coldHumid',
  'insufficient-data': 'vegagerdin.reason.insufficientData',
  'old-reading': 'vegagerdin.reason.oldReading',
});

/** The sign that bans all driving, whatever the surface text under it says. */
const drivingBanCode = 'ALLUR_AKSTUR_BANN';

const t = (key: string): string => languageService.t(key);

function element<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

/** The option text of a station: its name, then road number and section where known. */
function stationOptionText(station: Pick<RoadWeatherStation, 'name' | 'roadNumber' | 'roadSection'>): string {
  const road = [station.roadNumber, station.roadSection].filter((part): part is string => typeof part === 'string' && part !== '').join(' / ');
  return road === '' ? station.name : `${station.name} · ${road}`;
}

export class RoadWeatherPanel {
  readonly root: HTMLElement;
  private readonly stationText: HTMLElement;
  private readonly selectionText: HTMLElement;
  private readonly updated: HTMLTimeElement;
  private readonly select: HTMLSelectElement;
  private readonly roadStatusBox: HTMLElement;
  private readonly roadStatusLabel: HTMLElement;
  private readonly roadStatusDetail: HTMLElement;
  private readonly safetyBox: HTMLElement;
  private readonly safetyLabel: HTMLElement;
  private readonly safetyReasons: HTMLUListElement;
  private readonly grid: HTMLElement;
  private readonly statusLine: HTMLElement;

  private stations: RoadWeatherStation[] = [];
  private mode: RoadStationSelectionMode = 'automatic';
  private manualStationId: string | null = null;
  private status: RoadWeatherPanelStatus | null = null;
  private lastRender: RenderArguments | null = null;
  private emptyReason: RoadWeatherEmptyReason | null = null;
  private errorDetail: string | null = null;

  constructor(
    private readonly onStationSelection: (stationId: string | null) => void,
    private readonly now: () => Date = () => new Date(),
  ) {
    this.root = element('section', 'vegagerdin-panel', { id: 'vegagerdin-panel', 'aria-labelledby': 'vegagerdin-title' });
    this.root.hidden = true;

    const header = element('header', 'vegagerdin-header');
    const heading = element('div', 'vegagerdin-heading');
    const title = element('h2', 'vegagerdin-title', { id: 'vegagerdin-title', [translationAttributes.text.name]: 'vegagerdin.title' });
    const subtitle = element('p', 'vegagerdin-subtitle', { [translationAttributes.text.name]: 'vegagerdin.subtitle' });
    this.stationText = element('strong', 'vegagerdin-station');
    this.selectionText = element('span', 'vegagerdin-selection');
    heading.append(title, subtitle, this.stationText, this.selectionText);
    const meta = element('div', 'vegagerdin-meta');
    this.updated = element('time', 'vegagerdin-updated');
    meta.append(this.updated);
    header.append(heading, meta);

    const control = element('label', 'vegagerdin-station-control');
    const controlLabel = element('span', 'vegagerdin-station-control-label', { [translationAttributes.text.name]: 'vegagerdin.station.control' });
    this.select = element('select', 'vegagerdin-station-select');
    this.select.disabled = true;
    control.append(controlLabel, this.select);

    this.roadStatusBox = element('section', 'vegagerdin-road-status', { [translationAttributes.ariaLabel.name]: 'vegagerdin.roadStatus.aria' });
    const roadKicker = element('span', 'vegagerdin-road-status-kicker', { [translationAttributes.text.name]: 'vegagerdin.roadStatus.title' });
    this.roadStatusLabel = element('strong', 'vegagerdin-road-status-label');
    this.roadStatusDetail = element('span', 'vegagerdin-road-status-detail');
    this.roadStatusBox.append(roadKicker, this.roadStatusLabel, this.roadStatusDetail);

    this.safetyBox = element('section', 'vegagerdin-safety', { [translationAttributes.ariaLabel.name]: 'vegagerdin.safety.aria' });
    this.safetyBox.hidden = true;
    const safetyKicker = element('span', 'vegagerdin-safety-kicker', { [translationAttributes.text.name]: 'vegagerdin.safety.title' });
    this.safetyLabel = element('strong', 'vegagerdin-safety-label');
    this.safetyReasons = element('ul', 'vegagerdin-safety-reasons');
    this.safetyBox.append(safetyKicker, this.safetyLabel, this.safetyReasons);

    this.grid = element('div', 'vegagerdin-grid');
    this.statusLine = element('p', 'vegagerdin-status');
    this.statusLine.hidden = true;

    this.root.append(header, control, this.roadStatusBox, this.safetyBox, this.grid, this.statusLine);
    languageService.applyTranslations(this.root);
    this.renderOptions();
    document.querySelector('.scene-content')?.append(this.root);

    this.select.addEventListener('change', () => this.onStationSelection(this.select.value === '' ? null : this.select.value));
    // The card lives as long as the page, and so do these two listeners.
    window.addEventListener('frerin:languagechange', () => this.rerender());
    window.addEventListener('frerin:unitschange', () => this.rerender());
  }

  hide(): void {
    this.root.hidden = true;
  }

  setLoading(): void {
    this.show('loading');
    keys.measurementAge.write(this.root, null);
    this.lastRender = null;
    this.emptyReason = null;
    this.errorDetail = null;
    this.stationText.textContent = t('vegagerdin.loading.station');
    this.clearTexts();
    this.setSelectBusy();
    this.setRoadStatus(null);
    this.clearSafety();
    this.grid.replaceChildren();
    this.hideStatusLine();
  }

  setStationOptions(stations: readonly RoadWeatherStation[], mode: RoadStationSelectionMode, manualStationId: string | null): void {
    this.stations = [...stations];
    this.mode = mode;
    this.manualStationId = mode === 'manual' ? manualStationId : null;
    this.renderOptions();
  }

  /** Puts the select back on the stored choice (after a choice that could not be kept). */
  restoreStationSelection(): void {
    this.renderOptions();
    if (this.status === 'loading') this.setSelectBusy();
  }

  render(station: RoadWeatherStation, observation: RoadWeatherObservation | null, source: RoadStationSource, distanceKm: number | null, roadStatus: RoadStatusRecord | null): void {
    this.lastRender = { station, observation, source, distanceKm, roadStatus };
    this.emptyReason = null;
    this.errorDetail = null;
    const current = observation !== null && hasCurrentMeasurement(observation);
    // A reading past the station data's age is shown with its date, marked old, and rated not at all.
    const old = current && observation.observedAt !== null && !isCurrentReading(observation.observedAt, this.now(), 'roadWeatherStation');
    this.show(current && !old ? 'ready' : 'partial');
    keys.measurementAge.write(this.root, current ? (old ? 'old' : 'current') : null);
    keys.stationId.write(this.root, station.id);
    keys.selectionSource.write(this.root, source === 'manual' ? 'manual' : 'automatic');
    this.stationText.textContent = station.name;
    this.selectionText.textContent = this.selectionLabel(source, distanceKm);
    this.setRoadStatus(roadStatus);

    if (!current) {
      this.setUpdated(null, t('vegagerdin.measurement.missing'));
      this.setSafety(observation);
      this.grid.replaceChildren();
      this.showStatusLine(t(observation ? 'vegagerdin.measurement.stationNoCurrent' : 'vegagerdin.measurement.noLive'));
      return;
    }
    this.hideStatusLine();
    const observedAt = observation.observedAt;
    const language = languageService.getLanguage();
    if (observedAt && old) this.setUpdated(observedAt, `${t('common.updated')} ${formatDateClock(observedAt, language)} · ${t('vegagerdin.measurement.old')}`);
    else if (observedAt) this.setUpdated(observedAt, `${t('common.updated')} ${formatClock(observedAt, language)}`);
    else this.setUpdated(null, t('vegagerdin.measurement.live'));
    this.setSafety(observation, old ? { level: 'unknown', reasons: ['old-reading'] } : undefined);
    this.grid.replaceChildren(...roadWeatherMetricTiles.map((tile) => this.tile(tile, observation)));
  }

  setEmpty(reason: RoadWeatherEmptyReason): void {
    this.show('empty');
    this.lastRender = null;
    this.errorDetail = null;
    this.emptyReason = reason;
    this.stationText.textContent = t('vegagerdin.empty.station');
    this.clearState();
    this.showStatusLine(t(reason === 'manual-missing' ? 'vegagerdin.empty.manualMissing' : 'vegagerdin.empty.noStation'));
  }

  setError(message: string): void {
    this.show('error');
    this.lastRender = null;
    this.emptyReason = null;
    this.errorDetail = message;
    this.stationText.textContent = t('vegagerdin.error.station');
    this.clearState();
    this.showStatusLine(`${t('vegagerdin.errorPrefix')}: ${message}`);
  }

  private show(status: RoadWeatherPanelStatus): void {
    this.status = status;
    this.root.hidden = false;
    cardStatusAttribute.write(this.root, status);
  }

  private clearTexts(): void {
    this.selectionText.textContent = '';
    this.setUpdated(null, '');
  }

  private clearState(): void {
    keys.measurementAge.write(this.root, null);
    this.clearTexts();
    this.setRoadStatus(null);
    this.clearSafety();
    this.grid.replaceChildren();
  }

  private setUpdated(at: Date | null, text: string): void {
    if (at) this.updated.setAttribute('datetime', at.toISOString());
    else this.updated.removeAttribute('datetime');
    this.updated.textContent = text;
  }

  private selectionLabel(source: RoadStationSource, distanceKm: number | null): string {
    if (source === 'manual') return t('vegagerdin.selection.manual');
    const automatic = t('vegagerdin.selection.automatic');
    if (!isFiniteNumber(distanceKm)) return automatic;
    return `${automatic} · ${formatDisplayNumber(distanceKm, 1, languageService.getLanguage())}${unitSpace}km`;
  }

  private setRoadStatus(record: RoadStatusRecord | null): void {
    this.roadStatusBox.hidden = false;
    const level = record?.level ?? 'unknown';
    keys.roadStatusBoxLevel.write(this.roadStatusBox, level);
    keys.roadStatus.write(this.root, level);
    // Under a driving ban the surface text ("Greiðfært") is not the road's status.
    const closedBySign = record?.level === 'closed' && record.additionalConditionCode === drivingBanCode;
    this.roadStatusLabel.textContent = closedBySign ? t('vegagerdin.roadStatus.closed') : (record?.conditionText ?? t('vegagerdin.roadStatus.unknown'));
    this.roadStatusDetail.textContent = record?.fullName ?? t('vegagerdin.roadStatus.noMatch');
  }

  private setSafety(observation: RoadWeatherObservation | null, rating?: TravelSafetyAssessment): void {
    const assessment = rating ?? assessTravelSafety(observation);
    this.safetyBox.hidden = false;
    keys.safetyBoxLevel.write(this.safetyBox, assessment.level);
    keys.travelSafety.write(this.root, assessment.level);
    this.safetyLabel.textContent = t(`vegagerdin.safety.${assessment.level}`);
    const reasons: TravelSafetyReason[] = assessment.reasons.length > 0 || assessment.level === 'good' ? assessment.reasons : ['insufficient-data'];
    this.safetyReasons.replaceChildren(
      ...reasons.map((reason) => {
        const item = document.createElement('li');
        item.textContent = t(reasonKeys[reason]);
        return item;
      }),
    );
    this.safetyReasons.hidden = reasons.length === 0;
  }

  private clearSafety(): void {
    this.safetyBox.hidden = true;
    keys.safetyBoxLevel.write(this.safetyBox, null);
    keys.travelSafety.write(this.root, null);
    this.safetyLabel.textContent = '';
    this.safetyReasons.replaceChildren();
  }

  private showStatusLine(text: string): void {
    this.statusLine.textContent = text;
    this.statusLine.hidden = false;
  }

  private hideStatusLine(): void {
    this.statusLine.textContent = '';
    this.statusLine.hidden = true;
  }

  private tile(tile: MetricTile, observation: RoadWeatherObservation): HTMLElement {
    const article = element('article', 'vegagerdin-metric');
    const label = element('span', 'vegagerdin-metric-label');
    const icon = element('span', 'vegagerdin-metric-icon', { 'aria-hidden': 'true' });
    icon.textContent = tile.icon;
    const text = document.createElement('span');
    text.textContent = t(tile.labelKey);
    label.append(icon, text);
    const value = element('strong', 'vegagerdin-metric-value');
    value.textContent = this.valueText(tile, tile.value(observation));
    article.append(label, value);
    return article;
  }

  private valueText(tile: MetricTile, value: number | null): string {
    if (!isFiniteNumber(value)) return '—';
    const language = languageService.getLanguage();
    if (tile.unit === '°C') {
      return `${formatDisplayNumber(unitPreferences.convertTemperatureFromCelsius(value), tile.decimals, language)}${unitSpace}${unitPreferences.getTemperatureUnitSymbol()}`;
    }
    const number = formatDisplayNumber(value, tile.decimals, language);
    return tile.unit === '%' ? `${number}%` : `${number}${unitSpace}${tile.unit}`;
  }

  /**
   * While a station loads the select stays focusable: a disabled element drops the
   * focus, so a keyboard user walking the list with the arrows would land on the body.
   * With a list to choose from it only says it is busy; a choice made meanwhile starts
   * the next load, which replaces this one.
   */
  private setSelectBusy(): void {
    if (this.stations.length === 0) {
      this.select.disabled = true;
      return;
    }
    this.select.disabled = false;
    this.select.setAttribute('aria-busy', 'true');
  }

  private renderOptions(): void {
    const hadFocus = document.activeElement === this.select;
    const options: HTMLOptionElement[] = [new Option(t('vegagerdin.station.automatic'), '')];
    const manualId = this.mode === 'manual' ? this.manualStationId : null;
    if (manualId !== null && !this.stations.some((station) => station.id === manualId)) {
      options.push(new Option(`${t('vegagerdin.station.manualMissing')} (${manualId}) — ${t('vegagerdin.station.notFound')}`, manualId));
    }
    const sorted = [...this.stations].sort((a, b) => compareIcelandic(a.name, b.name));
    for (const station of sorted) options.push(new Option(stationOptionText(station), station.id));
    this.select.replaceChildren(...options);
    this.select.value = manualId ?? '';
    this.select.disabled = this.stations.length === 0;
    if (this.status === 'loading' && !this.select.disabled) this.select.setAttribute('aria-busy', 'true');
    else this.select.removeAttribute('aria-busy');
    this.select.setAttribute('aria-label', t('vegagerdin.station.control'));
    // Replacing the options must not cost a keyboard user the place they were on.
    if (hadFocus && !this.select.disabled && document.activeElement !== this.select) this.select.focus({ preventScroll: true });
  }

  private rerender(): void {
    // A hidden card takes the new texts but stays hidden.
    const hidden = this.root.hidden;
    this.renderOptions();
    switch (this.status) {
      case 'loading':
        this.stationText.textContent = t('vegagerdin.loading.station');
        this.setSelectBusy();
        this.setRoadStatus(null);
        break;
      case 'ready':
      case 'partial':
        if (this.lastRender) {
          const { station, observation, source, distanceKm, roadStatus } = this.lastRender;
          this.render(station, observation, source, distanceKm, roadStatus);
        }
        break;
      case 'empty':
        if (this.emptyReason) this.setEmpty(this.emptyReason);
        break;
      case 'error':
        if (this.errorDetail !== null) this.setError(this.errorDetail);
        break;
      default:
        break;
    }
    this.root.hidden = hidden;
  }
}
