// Loads the road weather card in live mode: the station for the requested place
// (or the one chosen), its measurement and its section's road status. Each load
// aborts the one before; leaving live mode aborts the load in flight, so a late
// answer can never show the card again outside live mode.
import { observeAttributes, writeAttribute } from '../../foundation/attribute-observer';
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
import type { RoadStatusRecord } from '../road-status/road-status-record';
import { VegagerdinRoadStatusProvider } from '../road-status/road-status-provider';
import { RoadWeatherPanel } from './road-weather-panel';
import { matchStationRoadSegment } from './road-weather-status-match';

import { roadWeatherDistanceSourceEvent, roadWeatherUnitSourceEvent } from '../../foundation/unit-source-events';
import { developerModeAttribute, requestedLatitudeAttribute, requestedLongitudeAttribute } from '../../foundation/scene-attributes';

export { roadWeatherDistanceSourceEvent, roadWeatherUnitSourceEvent };

const observedAttributes = [developerModeAttribute, requestedLatitudeAttribute, requestedLongitudeAttribute];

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

  private writeScene(values: Record<string, string | null>): void {
    if (!this.scene) return;
    for (const [name, value] of Object.entries(values)) writeAttribute(this.scene, name, value);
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
    this.writeScene({ 'data-vegagerdin-status': 'loading' });
    try {
      const result = await this.selection.refresh(this.requestedOrigin(scene), request.signal);
      if (!request.isCurrent()) return;
      this.panel.setStationOptions(result.stations, result.selection.mode, result.selection.manualStationId);
      const { station, source, distanceKm } = result.resolution;
      if (!station) {
        this.panel.setEmpty(source === 'manual-missing' ? 'manual-missing' : 'no-station');
        this.writeScene({ 'data-vegagerdin-status': 'empty', 'data-vegagerdin-station-id': null, 'data-vegagerdin-station-name': null, 'data-vegagerdin-road-status': null });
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
      this.writeScene({
        'data-vegagerdin-status': observation ? 'ready' : 'partial',
        'data-vegagerdin-station-id': station.id,
        'data-vegagerdin-station-name': station.name,
        'data-vegagerdin-road-status': record?.level ?? 'unknown',
      });
    } catch (error) {
      if (!request.isCurrent() || isAbortError(error)) return;
      this.panel.setError(describeFailure(error));
      this.writeScene({ 'data-vegagerdin-status': 'error', 'data-vegagerdin-station-id': null, 'data-vegagerdin-station-name': null, 'data-vegagerdin-road-status': null });
    }
  }
}
