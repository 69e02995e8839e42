// Loads the road weather card in live mode: the station for the requested place
// (or the one chosen), its measurement and its section's road status. Each load
// aborts the one before; leaving live mode aborts the load in flight, so a late
// answer can never show the card again outside live mode.
import { defineAttribute, oneOf, textFormat } from '../../foundation/attribute-key';
import { observeAttributes } from '../../foundation/attribute-observer';
import { Disposables } from '../../foundation/disposables';
import { isLiveMode } from '../../foundation/live-data';
import { RequestTracker, isAbortError } from '../../foundation/request-tracker';
import { readNumber } from '../../foundation/readings';
import { describeFailure } from '../../foundation/shell-bridge';
import {
  RoadStationSelectionService,
  pageLocalStorage,
  roadStationSelectionEvent,
  type GeoPoint,
} from './road-weather-station-selection';
import { roadStatusLevels, type RoadStatusLevel, type RoadStatusRecord } from '../road-status/road-status-record';
import { VegagerdinRoadStatusProvider } from '../road-status/road-status-provider';
import { RoadWeatherPanel, type RoadWeatherPanelStatus } from './road-weather-panel';
import type { RoadWeatherStation } from './road-weather-station';
import { matchStationRoadSegment } from './road-weather-status-match';

import { roadWeatherDistanceSourceEvent, roadWeatherUnitSourceEvent } from '../../foundation/unit-source-events';
import { developerModeAttribute, requestedLatitudeAttribute, requestedLongitudeAttribute } from '../../foundation/scene-attributes';

export { roadWeatherDistanceSourceEvent, roadWeatherUnitSourceEvent };

const observedAttributes = [developerModeAttribute, requestedLatitudeAttribute, requestedLongitudeAttribute];

/** On #scene: the card's load state and the station and road status it shows. */
export const roadWeatherSceneAttributes = {
  status: defineAttribute('data-vegagerdin-status', oneOf<RoadWeatherPanelStatus>(['loading', 'empty', 'ready', 'partial', 'error'])),
  stationId: defineAttribute('data-vegagerdin-station-id', textFormat),
  stationName: defineAttribute('data-vegagerdin-station-name', textFormat),
  roadStatus: defineAttribute('data-vegagerdin-road-status', oneOf(roadStatusLevels)),
} as const;

/** What the card shows on #scene besides its state: nothing, or a station and its road's status. */
type SceneShown = { station: RoadWeatherStation | null; roadStatus: RoadStatusLevel | null };
const nothingShown: SceneShown = { station: null, roadStatus: null };

export interface RoadWeatherControllerOptions {
  selection?: Pick<RoadStationSelectionService, 'refresh' | 'setManualStation' | 'setAutomaticSelection'>;
  roadStatus?: Pick<VegagerdinRoadStatusProvider, 'getForStation'>;
  /** The clock a reading's age is judged by. */
  now?: () => Date;
}

export class RoadWeatherController {
  readonly panel: RoadWeatherPanel;
  private readonly selection: NonNullable<RoadWeatherControllerOptions['selection']>;
  private readonly roadStatus: NonNullable<RoadWeatherControllerOptions['roadStatus']>;
  private readonly disposables = new Disposables();
  private readonly tracker = new RequestTracker();
  private scene: HTMLElement | null = null;

  constructor(options: RoadWeatherControllerOptions = {}) {
    this.selection = options.selection ?? new RoadStationSelectionService(pageLocalStorage);
    this.roadStatus = options.roadStatus ?? new VegagerdinRoadStatusProvider();
    this.panel = new RoadWeatherPanel((stationId) => this.choose(stationId), options.now);
  }

  start(): void {
    if (this.scene) return;
    const scene = document.querySelector<HTMLElement>('#scene');
    if (!scene) return;
    this.scene = scene;
    this.disposables.observe(observeAttributes(scene, observedAttributes, () => void this.refresh()));
    this.disposables.listen(window, roadStationSelectionEvent, () => void this.refresh());
    this.disposables.add(() => this.tracker.cancel());
    void this.refresh();
  }

  stop(): void {
    this.disposables.dispose();
    this.scene = null;
  }

  private choose(stationId: string | null): void {
    try {
      if (stationId === null) this.selection.setAutomaticSelection();
      else this.selection.setManualStation(stationId);
    } catch (error) {
      // Storage refused the choice: nothing is announced and the card keeps what it shows.
      console.warn('[Frerin] road station choice not stored', error);
      this.panel.restoreStationSelection();
      return;
    }
    window.dispatchEvent(new Event(roadStationSelectionEvent));
  }

  private requestedOrigin(scene: HTMLElement): GeoPoint | null {
    const latitude = readNumber(requestedLatitudeAttribute.text(scene), 'latitude');
    const longitude = readNumber(requestedLongitudeAttribute.text(scene), 'longitude');
    return latitude !== null && longitude !== null ? { latitude, longitude } : null;
  }

  /** The load state on #scene; without `shown` the station and road status written last stay. */
  private writeScene(status: RoadWeatherPanelStatus, shown?: SceneShown): void {
    const scene = this.scene;
    if (!scene) return;
    const keys = roadWeatherSceneAttributes;
    keys.status.write(scene, status);
    if (!shown) return;
    keys.stationId.write(scene, shown.station?.id);
    keys.stationName.write(scene, shown.station?.name);
    keys.roadStatus.write(scene, shown.roadStatus);
  }

  /** Resolves when the load it began has ended, rendered or dropped. */
  async refresh(): Promise<void> {
    const scene = this.scene;
    if (!scene) return;
    if (!isLiveMode(scene)) {
      this.tracker.cancel();
      this.panel.hide();
      return;
    }
    const request = this.tracker.begin();
    this.panel.setLoading();
    this.writeScene('loading');
    try {
      const result = await this.selection.refresh(this.requestedOrigin(scene), request.signal);
      if (!request.isCurrent()) return;
      this.panel.setStationOptions(result.stations, result.selection.mode, result.selection.manualStationId);
      const { station, source, distanceKm } = result.resolution;
      if (!station) {
        this.panel.setEmpty(source === 'manual-missing' ? 'manual-missing' : 'no-station');
        this.writeScene('empty', nothingShown);
        return;
      }
      let record: RoadStatusRecord | null = null;
      try {
        const rows = await this.roadStatus.getForStation(station, request.signal);
        if (!request.isCurrent()) return;
        record = matchStationRoadSegment(station, rows).segment;
      } catch (error) {
        if (!request.isCurrent()) return;
        // Without the road status the rest of the card still shows.
        console.warn('[Frerin] road status unavailable', describeFailure(error));
      }
      const observation = result.observation;
      this.panel.render(station, observation, source, distanceKm, record);
      window.dispatchEvent(new CustomEvent(roadWeatherUnitSourceEvent, { detail: observation }));
      window.dispatchEvent(new CustomEvent(roadWeatherDistanceSourceEvent, { detail: { source, distanceKm } }));
      this.writeScene(observation ? 'ready' : 'partial', { station, roadStatus: record?.level ?? 'unknown' });
    } catch (error) {
      if (!request.isCurrent() || isAbortError(error)) return;
      this.panel.setError(describeFailure(error));
      this.writeScene('error', nothingShown);
    }
  }
}
