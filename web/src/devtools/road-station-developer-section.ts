// The Weather tab's road weather block: loads the road administration's station
// catalogue on demand, switches between automatic and manual station selection,
// and picks a station by name or number (the search and the view live beside it). It writes the same stored selection as
// the road weather card and tells the card of every change with the selection event.
import { defineAttribute, textFormat } from '../foundation/attribute-key';
import { observeAttributes } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
import { compareIcelandic } from '../foundation/icelandic-collation';
import { isAbortError, RequestTracker } from '../foundation/request-tracker';
import { describeFailure } from '../foundation/shell-bridge';
import {
  RoadStationSelectionService,
  pageLocalStorage,
  roadStationSelectionEvent,
  type GeoPoint,
  type RoadStationRefreshResult,
  type RoadStationSelection,
} from '../roads/road-weather/road-weather-station-selection';
import type { RoadWeatherStation } from '../roads/road-weather/road-weather-station';
import { buildRoadStationChooser, roadStationTexts as texts, suggestionItems, type ChooserElements } from './road-station-chooser-view';
import { describeResolvedStation, findExactRoadStation, matchRoadStations, roadStationLabel } from './road-station-search';
import { requestedLatitudeAttribute, requestedLongitudeAttribute } from '../foundation/scene-attributes';

/** The road station section: the selection mode, the manual and resolved stations and how the station was found. */
export const roadStationSectionAttributes = {
  resolutionSource: defineAttribute('data-resolution-source', textFormat),
  selectedStationId: defineAttribute('data-selected-station-id', textFormat),
  selectedStationName: defineAttribute('data-selected-station-name', textFormat),
  selectionMode: defineAttribute('data-selection-mode', textFormat),
  manualStationId: defineAttribute('data-manual-station-id', textFormat),
  resolvedStationId: defineAttribute('data-resolved-station-id', textFormat),
} as const;
const sectionKeys = roadStationSectionAttributes;

/** What the section needs of the selection service; tests hand in their own. */
export type RoadStationChooserService = Pick<
  RoadStationSelectionService,
  'getSelection' | 'setAutomaticSelection' | 'setManualSelection' | 'setManualStation' | 'loadStations' | 'refresh'
>;

export interface RoadStationDeveloperSectionOptions {
  service?: RoadStationChooserService;
  document?: Document;
}

const observedSceneAttributes = [requestedLatitudeAttribute, requestedLongitudeAttribute];
const fallbackSelection: RoadStationSelection = Object.freeze({ mode: 'automatic', manualStationId: null });

export class RoadStationDeveloperSection {
  private readonly doc: Document;
  private readonly service: RoadStationChooserService;
  private readonly disposables = new Disposables();
  private elements: ChooserElements | null = null;
  private scene: HTMLElement | null = null;
  private started = false;
  private stations: RoadWeatherStation[] = [];
  private resolvedStationId: string | null = null;
  private readonly requests = new RequestTracker();
  /** The suggestion the arrow keys are on (-1: none). */
  private activeIndex = -1;
  /** Set while the section itself hands the focus back to the input, which would otherwise open the list. */
  private refocusing = false;

  constructor(options: RoadStationDeveloperSectionOptions = {}) {
    this.doc = options.document ?? document;
    this.service = options.service ?? new RoadStationSelectionService(pageLocalStorage);
  }

  /** The section once started; null before. */
  get element(): HTMLElement | null {
    return this.elements?.section ?? null;
  }

  start(): void {
    if (this.started) return;
    const scene = this.doc.getElementById('scene');
    const tab = this.doc.getElementById('developer-panel-weather');
    if (!scene || !tab) return;
    this.started = true;
    this.scene = scene;
    const elements = this.elements ?? buildRoadStationChooser(this.doc, tab);
    this.elements = elements;
    this.sync();

    const d = this.disposables;
    d.listen(elements.automatic, 'change', () => {
      if (elements.automatic.checked) this.onAutomatic();
    });
    d.listen(elements.manual, 'change', () => {
      if (elements.manual.checked) this.onManual();
    });
    d.listen(elements.input, 'input', () => this.showSuggestions());
    d.listen(elements.input, 'focus', () => {
      if (!this.refocusing) this.showSuggestions();
    });
    // The list closes when the focus leaves the field and its list, so it never covers the controls below.
    const picker = elements.input.parentElement ?? elements.section;
    d.listen(picker, 'focusout', (event) => {
      const next = event.relatedTarget;
      if (!(next instanceof Node) || !picker.contains(next)) this.hideSuggestions();
    });
    d.listen(elements.input, 'change', () => this.commitTyped());
    d.listen(elements.input, 'keydown', (event) => this.onKey(event));
    d.listen(elements.button, 'click', () => void this.refresh());
    d.listen(this.doc, 'pointerdown', (event) => {
      if (!(event.target instanceof Node) || !elements.section.contains(event.target)) this.hideSuggestions();
    });
    d.observe(
      observeAttributes(scene, observedSceneAttributes, () => {
        if (this.stations.length > 0 && this.readSelection().mode === 'automatic') void this.refresh();
      }),
    );
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.requests.cancel();
    this.disposables.dispose();
    if (this.elements) this.elements.button.disabled = false;
    this.scene = null;
  }

  /** Loads the stations, then resolves the stored selection and reads its measurement. Resolves when done or dropped. */
  async refresh(): Promise<void> {
    const elements = this.elements;
    if (!this.started || !elements) return;
    const request = this.requests.begin();
    const dropped = (): boolean => !this.started || !request.isCurrent();
    elements.button.disabled = true;
    elements.status.textContent = texts.loading;
    try {
      const stations = await this.service.loadStations(request.signal);
      if (dropped()) return;
      this.takeStations(stations);
      this.sync();
      // An open list follows the new stations; one closed by a choice stays closed.
      if (this.doc.activeElement === elements.input && !elements.suggestions.hidden) this.showSuggestions();
      elements.status.textContent = texts.stationsLoaded;

      const result = await this.service.refresh(this.requestedOrigin(), request.signal);
      if (dropped()) return;
      this.takeStations(result.stations);
      this.resolvedStationId = result.resolution.station?.id ?? null;
      this.sync();
      elements.stationNote.textContent = describeResolvedStation(result);
      elements.status.textContent = this.resultStatus(result);
      const station = result.resolution.station;
      sectionKeys.resolutionSource.write(elements.section, result.resolution.source);
      sectionKeys.selectedStationId.write(elements.section, station?.id ?? '');
      sectionKeys.selectedStationName.write(elements.section, station?.name ?? '');
    } catch (error) {
      if (dropped() || isAbortError(error)) return;
      elements.status.textContent = `${texts.errorPrefix}${describeFailure(error)}${this.stations.length > 0 ? texts.listKept : ''}`;
      this.sync();
    } finally {
      // A refresh that was replaced leaves the button to the one that replaced it.
      if (request.isCurrent()) elements.button.disabled = false;
    }
  }

  private resultStatus(result: RoadStationRefreshResult): string {
    if (result.observation) return texts.withObservation;
    if (result.resolution.station) return texts.withoutObservation;
    return this.readSelection().mode === 'manual' ? texts.chooseStation : texts.unresolved;
  }

  private onAutomatic(): void {
    this.store(() => this.service.setAutomaticSelection());
    this.announce();
    this.sync();
    if (this.stations.length > 0) void this.refresh();
  }

  private onManual(): void {
    const elements = this.elements!;
    this.store(() => this.service.setManualSelection());
    this.resolvedStationId = null;
    this.announce();
    this.sync();
    if (this.stations.length === 0) {
      elements.status.textContent = texts.manualWithoutStations;
      return;
    }
    elements.status.textContent = texts.manualWithStations;
    elements.input.focus();
    this.showSuggestions();
  }

  private choose(station: RoadWeatherStation): void {
    const elements = this.elements;
    if (!elements || this.readSelection().mode !== 'manual') return;
    this.store(() => this.service.setManualStation(station.id));
    this.resolvedStationId = station.id;
    elements.input.value = roadStationLabel(station);
    this.hideSuggestions();
    if (this.doc.activeElement !== elements.input) {
      this.refocusing = true;
      try {
        elements.input.focus();
      } finally {
        this.refocusing = false;
      }
    }
    this.announce();
    this.sync();
    void this.refresh();
  }

  private commitTyped(): void {
    const elements = this.elements;
    if (!elements || this.readSelection().mode !== 'manual') return;
    const station = findExactRoadStation(this.stations, elements.input.value);
    if (station) this.choose(station);
    else elements.status.textContent = texts.notExact;
  }

  private onKey(event: KeyboardEvent): void {
    const elements = this.elements;
    if (!elements) return;
    if (event.key === 'Escape') {
      this.hideSuggestions();
      return;
    }
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (elements.suggestions.hidden) this.showSuggestions();
      const options = this.options();
      if (options.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      this.activeIndex = this.activeIndex < 0 && step < 0 ? options.length - 1 : (((this.activeIndex + step) % options.length) + options.length) % options.length;
      this.markActive();
      return;
    }
    if (event.key !== 'Enter') return;
    event.preventDefault();
    const active = elements.suggestions.hidden ? undefined : this.options()[this.activeIndex];
    if (active) active.click();
    else this.commitTyped();
  }

  private options(): HTMLButtonElement[] {
    return this.elements ? [...this.elements.suggestions.querySelectorAll<HTMLButtonElement>('.developer-vegagerdin-suggestion')] : [];
  }

  private markActive(): void {
    const elements = this.elements;
    if (!elements) return;
    const options = this.options();
    options.forEach((option, index) => option.setAttribute('aria-selected', String(index === this.activeIndex)));
    const active = options[this.activeIndex];
    if (active && !elements.suggestions.hidden) {
      elements.input.setAttribute('aria-activedescendant', active.id);
      active.scrollIntoView?.({ block: 'nearest' });
    } else {
      elements.input.removeAttribute('aria-activedescendant');
    }
  }

  /** A refused write puts the controls back on the stored selection and fails the caller before anything is announced. */
  private store(write: () => RoadStationSelection): void {
    try {
      write();
    } catch (error) {
      this.sync();
      throw error;
    }
  }

  private announce(): void {
    window.dispatchEvent(new Event(roadStationSelectionEvent));
  }

  private readSelection(): RoadStationSelection {
    try {
      return this.service.getSelection();
    } catch (error) {
      // A storage that cannot be read leaves the section on the default, not the rest of the panel unstarted.
      console.warn('[Frerin] road station selection unreadable', describeFailure(error));
      return fallbackSelection;
    }
  }

  private takeStations(stations: readonly RoadWeatherStation[]): void {
    this.stations = [...stations].sort((a, b) => compareIcelandic(a.name, b.name));
  }

  private sync(): void {
    const elements = this.elements;
    if (!elements) return;
    const selection = this.readSelection();
    const manual = selection.mode === 'manual';
    elements.automatic.checked = !manual;
    elements.manual.checked = manual;
    const loaded = this.stations.length > 0;
    elements.input.disabled = !(manual && loaded);
    elements.input.placeholder = loaded ? texts.placeholderReady : texts.placeholderEmpty;
    const shownId = manual ? selection.manualStationId : this.resolvedStationId;
    const shown = shownId === null ? undefined : this.stations.find((station) => station.id === shownId);
    if (shown) elements.input.value = roadStationLabel(shown);
    else if (manual && shownId === null) elements.input.value = '';
    if (!manual) this.hideSuggestions();
    sectionKeys.selectionMode.write(elements.section, selection.mode);
    sectionKeys.manualStationId.write(elements.section, selection.manualStationId ?? '');
    sectionKeys.resolvedStationId.write(elements.section, this.resolvedStationId ?? '');
  }

  private showSuggestions(): void {
    const elements = this.elements;
    if (!elements) return;
    if (this.readSelection().mode !== 'manual' || elements.input.disabled) {
      this.hideSuggestions();
      return;
    }
    elements.suggestions.replaceChildren(...suggestionItems(this.doc, matchRoadStations(this.stations, elements.input.value), (station) => this.choose(station)));
    elements.suggestions.hidden = false;
    elements.input.setAttribute('aria-expanded', 'true');
    this.activeIndex = -1;
    this.markActive();
  }

  private hideSuggestions(): void {
    if (!this.elements) return;
    this.elements.suggestions.hidden = true;
    this.elements.input.setAttribute('aria-expanded', 'false');
    this.elements.input.removeAttribute('aria-activedescendant');
    this.activeIndex = -1;
  }

  private requestedOrigin(): GeoPoint | null {
    const scene = this.scene;
    if (!scene) return null;
    const latitude = requestedLatitudeAttribute.read(scene);
    const longitude = requestedLongitudeAttribute.read(scene);
    return latitude !== undefined && longitude !== undefined ? { latitude, longitude } : null;
  }


}
