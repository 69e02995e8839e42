// The Weather tab's controls of the developer panel: data source, place search,
// weather sliders, and the frame diagnostics of the Performance tab. The hero card
// owns it; it only reports choices through its callbacks.
import { defineAttribute, textFormat, type AnyAttributeKey } from '../foundation/attribute-key';
import '../../styles/developer-panel.css';
import { fogRenderAttributes } from '../scene/fog-layer';
import { Disposables, FrameSlot } from '../foundation/disposables';
import { locationCatalogue, searchLocations, type CatalogueLocation } from '../foundation/location-catalogue';
import { formatAttributeNumber } from '../foundation/number-format';
import type { NormalizedWeather } from '../weather/weather-types';
import { browserFrameScheduler, requireDeveloperElement, type FrameScheduler } from './developer-dom';
import { developerWeatherControls, simulateWeather, type DeveloperWeatherControl } from './developer-weather-controls';
import { diagnosticsAttributes } from './diagnostics-attributes';
import { FrameSampler, type FrameSample } from './frame-diagnostics';

/** The developer panel: its mode and the chosen place; each place item's id. */
export const developerPanelAttributes = {
  mode: defineAttribute('data-mode', textFormat),
  locationId: defineAttribute('data-location-id', textFormat),
  selectedLocationId: defineAttribute('data-selected-location-id', textFormat),
  selectedLocationName: defineAttribute('data-selected-location-name', textFormat),
} as const;
const panelKeys = developerPanelAttributes;

export type DeveloperDataMode = 'mock' | 'simulation' | 'live';

const developerDataModes: readonly DeveloperDataMode[] = Object.freeze(['mock', 'simulation', 'live']);

function isDeveloperDataMode(value: unknown): value is DeveloperDataMode {
  return typeof value === 'string' && (developerDataModes as readonly string[]).includes(value);
}

export interface DeveloperPanelCallbacks {
  getWeather(): NormalizedWeather;
  onModeChange(mode: DeveloperDataMode): void;
  onWeatherChange(weather: NormalizedWeather): void;
  onLocationChange(location: CatalogueLocation): void;
}

export interface DeveloperPanelOptions {
  document?: Document;
  frames?: FrameScheduler;
  locations?: readonly CatalogueLocation[];
}

interface SliderElements {
  control: DeveloperWeatherControl;
  input: HTMLInputElement;
  output: HTMLOutputElement;
}

interface DiagnosticCells {
  cloudEngine: HTMLElement;
  cloudMasses: HTMLElement;
  skyVolume: HTMLElement;
  volumeLayers: HTMLElement;
  fogEngine: HTMLElement;
  fogBands: HTMLElement;
  fps: HTMLElement;
  frameTime: HTMLElement;
}

/**
 * The cloud and sky-volume engines the Performance tab reports on. No layer writes
 * these, so there is no writer's module to declare them: the panel declares the names
 * it reads, and their cells show the fallbacks.
 */
const engineAttributes = {
  cloudEngine: defineAttribute('data-cloud-engine', textFormat),
  cloudMassCount: defineAttribute('data-mass-count', textFormat),
  skyVolumeEngine: defineAttribute('data-sky-volume-engine', textFormat),
  skyVolumeBandCount: defineAttribute('data-sky-volume-band-count', textFormat),
} as const;

/** Engine cells: the first element of the class, its attribute, and what stands in when either is missing. */
const engineReadings: ReadonlyArray<{ cell: keyof DiagnosticCells; className: string; attribute: AnyAttributeKey; fallback: string; tooltip: boolean }> = [
  { cell: 'cloudEngine', className: 'cloud-layer', attribute: engineAttributes.cloudEngine, fallback: 'inactive', tooltip: true },
  { cell: 'cloudMasses', className: 'cloud-layer', attribute: engineAttributes.cloudMassCount, fallback: '0', tooltip: false },
  { cell: 'skyVolume', className: 'sky-volume-layer', attribute: engineAttributes.skyVolumeEngine, fallback: 'inactive', tooltip: true },
  { cell: 'volumeLayers', className: 'sky-volume-layer', attribute: engineAttributes.skyVolumeBandCount, fallback: '0', tooltip: false },
  { cell: 'fogEngine', className: 'fog-layer', attribute: fogRenderAttributes.engine, fallback: 'inactive', tooltip: true },
  { cell: 'fogBands', className: 'fog-layer', attribute: fogRenderAttributes.bandCount, fallback: '0', tooltip: false },
];

export class DeveloperPanel {
  private readonly doc: Document;
  private readonly frames: FrameScheduler;
  private readonly locations: readonly CatalogueLocation[];
  private readonly toggle: HTMLButtonElement;
  private readonly closeButton: HTMLButtonElement;
  private readonly panel: HTMLElement;
  private readonly cells: DiagnosticCells;
  private readonly modeSelector: HTMLFieldSetElement;
  private readonly radios: HTMLInputElement[];
  private readonly sliders: SliderElements[];
  private readonly searchSection: HTMLElement;
  private readonly searchInput: HTMLInputElement;
  private readonly resultList: HTMLUListElement;
  private readonly disposables = new Disposables();
  private started = false;
  private results: CatalogueLocation[] = [];
  private activeIndex = -1;
  /** Set while the panel hands the focus back to the search field, which would otherwise open the list. */
  private refocusing = false;
  private selectedLocation: CatalogueLocation;
  private readonly frame: FrameSlot;
  private sampler: FrameSampler | null = null;

  constructor(
    private readonly callbacks: DeveloperPanelCallbacks,
    options: DeveloperPanelOptions = {},
  ) {
    this.doc = options.document ?? document;
    this.frames = options.frames ?? browserFrameScheduler;
    this.frame = new FrameSlot(this.frames);
    this.locations = options.locations ?? locationCatalogue;
    const doc = this.doc;
    this.toggle = requireDeveloperElement<HTMLButtonElement>('#toggle-developer-panel', doc);
    this.panel = requireDeveloperElement('#developer-panel', doc);
    this.cells = {
      cloudEngine: requireDeveloperElement('#diagnostic-cloud-engine', doc),
      cloudMasses: requireDeveloperElement('#diagnostic-cloud-masses', doc),
      skyVolume: requireDeveloperElement('#diagnostic-sky-volume', doc),
      volumeLayers: requireDeveloperElement('#diagnostic-volume-layers', doc),
      fogEngine: requireDeveloperElement('#diagnostic-fog-engine', doc),
      fogBands: requireDeveloperElement('#diagnostic-fog-bands', doc),
      fps: requireDeveloperElement('#diagnostic-fps', doc),
      frameTime: requireDeveloperElement('#diagnostic-frame-time', doc),
    };
    this.modeSelector = requireDeveloperElement<HTMLFieldSetElement>('.developer-mode-selector', doc);
    this.sliders = developerWeatherControls.map((control) => ({
      control,
      input: requireDeveloperElement<HTMLInputElement>(`#${control.inputId}`, doc),
      output: requireDeveloperElement<HTMLOutputElement>(`#${control.inputId}-value`, doc),
    }));
    this.radios = [...this.modeSelector.querySelectorAll<HTMLInputElement>('input[type="radio"][name="developer-data-mode"]')];
    this.selectedLocation = this.locations[0] as CatalogueLocation;

    this.closeButton = doc.createElement('button');
    this.closeButton.type = 'button';
    this.closeButton.className = 'developer-panel-close';
    this.closeButton.setAttribute('aria-label', 'Loka Developer Mode');
    this.closeButton.textContent = '×';
    (this.panel.querySelector('.developer-panel-header') ?? this.panel).append(this.closeButton);

    const search = this.buildSearch();
    this.searchSection = search.section;
    this.searchInput = search.input;
    this.resultList = search.list;
    this.modeSelector.after(this.searchSection);
  }

  private openPanel(): void {
    this.panel.hidden = false;
    this.toggle.setAttribute('aria-expanded', 'true');
    this.revealToggle();
  }

  /** Closing hands the focus back to the toggle when it was inside the panel. */
  private closePanel(returnFocus: boolean): void {
    this.panel.hidden = true;
    this.toggle.setAttribute('aria-expanded', 'false');
    if (returnFocus) this.toggle.focus();
  }

  /**
   * Where the panel lies over the hero (a window narrower than the cards and the panel
   * side by side), the page scrolls until the toggle and the reset button sit above it;
   * the page keeps room below its content for that while the panel is open.
   */
  private revealToggle(): void {
    const view = this.doc.defaultView;
    if (!view) return;
    const toggle = this.toggle.getBoundingClientRect();
    const panel = this.panel.getBoundingClientRect();
    const covered = toggle.bottom > panel.top && toggle.top < panel.bottom && toggle.right > panel.left && toggle.left < panel.right;
    if (covered) view.scrollBy({ top: toggle.bottom - panel.top + 12, behavior: 'instant' });
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    const d = this.disposables;

    this.toggle.hidden = false;
    d.listen(this.toggle, 'click', () => {
      if (this.panel.hidden) this.openPanel();
      else this.closePanel(false);
    });
    d.listen(this.closeButton, 'click', () => this.closePanel(true));
    d.listen(this.panel, 'keydown', (event) => {
      // Keys the controls inside took for themselves (the search's Escape) stay theirs.
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      this.closePanel(true);
    });

    d.listen(this.searchInput, 'input', () => this.openResults());
    d.listen(this.searchInput, 'focus', () => {
      if (!this.refocusing) this.openResults();
    });
    // The list closes when the focus leaves the search, so it never covers the controls below.
    d.listen(this.searchSection, 'focusout', (event) => {
      const next = event.relatedTarget;
      if (!(next instanceof Node) || !this.searchSection.contains(next)) this.closeResults();
    });
    d.listen(this.searchInput, 'keydown', (event) => this.onSearchKey(event));
    d.listen(this.doc, 'pointerdown', (event) => {
      if (!(event.target instanceof Node) || !this.searchSection.contains(event.target)) this.closeResults();
    });

    const live = this.radios.find((radio) => radio.value === 'live');
    if (live) {
      live.disabled = false;
      live.closest('label')?.classList.remove('is-disabled');
    }
    for (const radio of this.radios) {
      d.listen(radio, 'change', () => {
        if (!radio.checked || !isDeveloperDataMode(radio.value)) return;
        this.setMode(radio.value);
        this.callbacks.onModeChange(radio.value);
      });
    }
    for (const slider of this.sliders) d.listen(slider.input, 'input', () => this.onSliderInput());

    this.setMode('mock');
    this.sync(this.callbacks.getWeather());
    this.startDiagnostics();
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.disposables.dispose();
    this.sampler = null;
    this.closeResults();
  }

  setMode(mode: DeveloperDataMode): void {
    for (const radio of this.radios) radio.checked = radio.value === mode;
    panelKeys.mode.write(this.panel, mode);
    this.searchInput.disabled = mode !== 'live';
    if (mode !== 'live') this.closeResults();
    for (const slider of this.sliders) slider.input.disabled = mode !== 'simulation';
  }

  /** Sets every slider and its output from the record. */
  sync(weather: NormalizedWeather): void {
    for (const { control, input, output } of this.sliders) {
      const value = weather[control.field];
      if (!Number.isFinite(value)) continue;
      input.value = String(control.toPosition(value));
      output.textContent = control.format(value);
    }
  }

  get selected(): CatalogueLocation {
    return this.selectedLocation;
  }

  private onSliderInput(): void {
    const positions = new Map(this.sliders.map(({ control, input }) => [control.inputId, Number(input.value)]));
    const record = simulateWeather(this.callbacks.getWeather(), (inputId) => positions.get(inputId) ?? Number.NaN);
    this.callbacks.onWeatherChange(record);
    this.sync(record);
  }

  private buildSearch(): { section: HTMLElement; input: HTMLInputElement; list: HTMLUListElement } {
    const doc = this.doc;
    const section = doc.createElement('section');
    section.className = 'developer-location-section';
    const label = doc.createElement('label');
    label.htmlFor = 'developer-location-search';
    label.textContent = 'Staður';
    const input = doc.createElement('input');
    input.id = 'developer-location-search';
    input.type = 'search';
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.value = this.selectedLocation?.name ?? '';
    input.placeholder = 'Leita að stað…';
    input.setAttribute('role', 'combobox');
    input.setAttribute('aria-autocomplete', 'list');
    input.setAttribute('aria-expanded', 'false');
    input.setAttribute('aria-controls', 'developer-location-results');
    const list = doc.createElement('ul');
    list.id = 'developer-location-results';
    list.className = 'developer-location-results';
    list.setAttribute('role', 'listbox');
    list.hidden = true;
    section.append(label, input, list);
    return { section, input, list };
  }

  private openResults(): void {
    this.results = searchLocations(this.locations, this.searchInput.value);
    this.activeIndex = this.results.length > 0 ? 0 : -1;
    this.renderResults();
  }

  private renderResults(): void {
    const doc = this.doc;
    const items = this.results.map((location, index) => {
      const item = doc.createElement('li');
      item.id = `developer-location-option-${index}`;
      item.setAttribute('role', 'option');
      panelKeys.locationId.write(item, location.locationId);
      const name = doc.createElement('strong');
      name.textContent = location.name;
      const coordinates = doc.createElement('span');
      coordinates.textContent = `${formatAttributeNumber(location.latitude, 3)}, ${formatAttributeNumber(location.longitude, 3)}`;
      item.append(name, coordinates);
      item.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        this.select(location);
      });
      return item;
    });
    this.resultList.replaceChildren(...items);
    const open = items.length > 0;
    this.resultList.hidden = !open;
    this.searchInput.setAttribute('aria-expanded', open ? 'true' : 'false');
    this.markActive();
  }

  private markActive(): void {
    const items = [...this.resultList.children] as HTMLElement[];
    items.forEach((item, index) => item.setAttribute('aria-selected', index === this.activeIndex ? 'true' : 'false'));
    const active = items[this.activeIndex];
    if (active && !this.resultList.hidden) {
      this.searchInput.setAttribute('aria-activedescendant', active.id);
      active.scrollIntoView?.({ block: 'nearest' });
    } else {
      this.searchInput.removeAttribute('aria-activedescendant');
    }
  }

  private onSearchKey(event: KeyboardEvent): void {
    switch (event.key) {
      case 'ArrowDown':
      case 'ArrowUp': {
        event.preventDefault();
        if (this.resultList.hidden) this.openResults();
        const count = this.results.length;
        if (count === 0) return;
        const step = event.key === 'ArrowDown' ? 1 : -1;
        this.activeIndex = (((this.activeIndex + step) % count) + count) % count;
        this.markActive();
        return;
      }
      case 'Enter': {
        const active = this.resultList.hidden ? undefined : this.results[this.activeIndex];
        if (!active) return;
        event.preventDefault();
        this.select(active);
        return;
      }
      case 'Escape':
        // With no list open, Escape is the panel's (it closes).
        if (this.resultList.hidden) return;
        // A search field's own Escape would empty it again right after.
        event.preventDefault();
        this.searchInput.value = this.selectedLocation.name;
        this.closeResults();
        return;
      default:
    }
  }

  private select(location: CatalogueLocation): void {
    this.selectedLocation = location;
    this.searchInput.value = location.name;
    panelKeys.selectedLocationId.write(this.panel, location.locationId);
    panelKeys.selectedLocationName.write(this.panel, location.name);
    this.closeResults();
    if (this.doc.activeElement !== this.searchInput && !this.searchInput.disabled) {
      this.refocusing = true;
      try {
        this.searchInput.focus();
      } finally {
        this.refocusing = false;
      }
    }
    this.callbacks.onLocationChange(location);
  }

  private closeResults(): void {
    this.resultList.hidden = true;
    this.searchInput.setAttribute('aria-expanded', 'false');
    this.searchInput.removeAttribute('aria-activedescendant');
  }

  private startDiagnostics(): void {
    this.sampler = new FrameSampler(this.frames.now());
    const onFrame = (time: number): void => {
      if (!this.started || !this.sampler) return;
      const sample = this.sampler.frame(time);
      if (sample) this.publishDiagnostics(sample);
      this.frame.request(onFrame);
    };
    this.disposables.add(() => this.frame.cancel());
    this.frame.request(onFrame);
  }

  private publishDiagnostics(sample: FrameSample): void {
    for (const reading of engineReadings) {
      const source = this.doc.querySelector(`.${reading.className}`);
      const text = (source ? reading.attribute.text(source) : null) ?? reading.fallback;
      const cell = this.cells[reading.cell];
      cell.textContent = text;
      if (reading.tooltip) cell.title = text;
    }
    const frameTime = formatAttributeNumber(sample.frameTimeMs, 1);
    this.cells.fps.textContent = String(sample.fps);
    this.cells.frameTime.textContent = `${frameTime} ms`;
    diagnosticsAttributes.ready.write(this.panel, 'true');
    diagnosticsAttributes.fps.write(this.panel, String(sample.fps));
    diagnosticsAttributes.frameTime.write(this.panel, frameTime);
  }
}
