// The hero card's controller and the driver of the scene: it holds the scene state,
// fills it with current weather, publishes weather and the requested place on
// #scene, and follows the developer panel's data source when the tools are on.
import { DeveloperPanel, type DeveloperDataMode, type DeveloperPanelOptions } from '../devtools/developer-panel';
import { AtmosphereComposer } from '../scene/atmosphere';
import { SceneRuntime } from '../scene/scene-runtime';
import type { SceneState } from '../scene/scene-state';
import { lightingPhaseOverrideAttribute } from '../scene/sky-phase-lighting';
import { skyPresetFor } from '../scene/sky-phases';
import { sunTimes } from '../foundation/sun-astronomy';
import { icelandDateKey } from '../weather/iceland-time';
import { createProviderEngine } from '../weather/current/create-provider-engine';
import type { CurrentWeatherResult, NormalizedWeather, WeatherQuery } from '../weather/weather-types';
import {
  applyFogPreset,
  applySkyPhaseStep,
  applySunClock,
  awaitingReadingView,
  heroTimeAttribute,
  heroView,
  lightingOverridePhase,
  liveRefreshIntervalMs,
  missingValueText,
  nextSkyPhaseStep,
  simulationAuroraScore,
  skyPhaseAttribute,
  visualSceneAttribute,
  weatherAttributes,
} from './app-shell-view';
import type { AnyAttributeKey, AttributeKey } from '../foundation/attribute-key';
import { writeAttribute } from '../foundation/attribute-observer';
import { Disposables, MutableDisposable } from '../foundation/disposables';
import { missingReadingAttribute } from '../foundation/unit-source-events';
import { languageChangeEvent, languageService, type LanguageService } from '../foundation/language-service';
import { defaultLocation, type CatalogueLocation } from '../foundation/location-catalogue';
import { LocationSelector } from '../foundation/location-selector';
import { RequestTracker } from '../foundation/request-tracker';
import { runtimeFlags } from '../foundation/runtime-flags';
import {
  auroraScoreAttribute,
  developerModeAttribute,
  providerErrorAttribute,
  providerFallbackAttribute,
  providerIdAttribute,
  providerLocationIdAttribute,
  providerLocationNameAttribute,
  providerModeAttribute,
  providerObservedAtAttribute,
  providerStatusAttribute,
  requestedLatitudeAttribute,
  requestedLocationIdAttribute,
  requestedLocationNameAttribute,
  requestedLongitudeAttribute,
} from '../foundation/scene-attributes';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { describeFailure } from '../foundation/shell-bridge';
import { unitPreferences, unitsChangeEvent, type UnitsService } from '../foundation/units-service';

/** What the shell needs of the current-weather engine. */
export interface CurrentWeatherEngine {
  setActiveProvider(id: string): void;
  getActiveProviderId(): string;
  fetchCurrentWeather(query?: WeatherQuery): Promise<CurrentWeatherResult>;
}

/** What the shell needs of the scene runtime. */
export interface SceneDriver {
  start(): void;
  stop(): void;
  getState(): SceneState;
  update(fn: (state: SceneState) => SceneState): void;
  reset(): void;
  subscribe(listener: (state: SceneState) => void): () => void;
}

export interface AppShellOptions {
  document?: Document;
  developerTools?: boolean;
  /** Query text of the page address; decides `provider=off` and `visualScene=fog`. */
  query?: string;
  engine?: CurrentWeatherEngine;
  runtime?: (scene: HTMLElement) => SceneDriver;
  language?: LanguageService;
  units?: UnitsService;
  panel?: DeveloperPanelOptions;
  now?: () => Date;
}

interface ShellElements {
  scene: HTMLElement;
  status: HTMLElement;
  location: HTMLElement;
  temperature: HTMLElement;
  temperatureUnit: HTMLElement;
  wind: HTMLElement;
  condition: HTMLElement;
  nextPhase: HTMLElement;
  reset: HTMLElement;
  /** The place name as text, for the hero's label and the heading's description. */
  place: HTMLElement;
  fallbackMark: HTMLElement;
  humidity: HTMLElement;
  sunrise: HTMLElement;
  sunset: HTMLElement;
}

/** How often the sky follows the sun, and an open window checks whether Iceland's date has turned. */
const clockCheckIntervalMs = 60_000;

function requireElement(root: Document, selector: string): HTMLElement {
  const element = root.querySelector<HTMLElement>(selector);
  if (!element) throw new Error(`Required element not found: ${selector}`);
  return element;
}

function queryShellElements(root: Document): ShellElements {
  return {
    scene: requireElement(root, '#scene'),
    status: requireElement(root, '#scene-status'),
    location: requireElement(root, '#location-name'),
    temperature: requireElement(root, '#temperature-value'),
    temperatureUnit: requireElement(root, '#temperature-unit'),
    wind: requireElement(root, '#wind-value'),
    condition: requireElement(root, '#weather-condition'),
    nextPhase: requireElement(root, '#toggle-time'),
    reset: requireElement(root, '#reset-scene'),
    place: requireElement(root, '#location-place'),
    fallbackMark: requireElement(root, '#hero-fallback'),
    humidity: requireElement(root, '#humidity-value'),
    sunrise: requireElement(root, '#sunrise-value'),
    sunset: requireElement(root, '#sunset-value'),
  };
}

function setText(element: HTMLElement, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

function currentQuery(): string {
  return typeof window === 'undefined' ? '' : window.location.search;
}

export class AppShell {
  private readonly elements: ShellElements;
  private readonly composer = new AtmosphereComposer();
  private readonly engine: CurrentWeatherEngine;
  private readonly runtime: SceneDriver;
  private readonly panel: DeveloperPanel;
  private readonly locationSelector: LocationSelector;
  private readonly language: LanguageService;
  private readonly units: UnitsService;
  private readonly developerTools: boolean;
  private readonly providerOff: boolean;
  private readonly fogPreset: boolean;
  private readonly now: () => Date;
  private readonly disposables = new Disposables();
  // Only the answer to the newest weather request is applied.
  private readonly requests = new RequestTracker();
  private mode: DeveloperDataMode;
  private liveLocation: CatalogueLocation = defaultLocation;
  private savedAuroraScore: string | null = null;
  private started = false;
  /** The live weather's refresh, held while the page runs on the live providers. */
  private readonly liveRefresh = new MutableDisposable();
  // Null until the first weather arrives: the start text stands until then.
  private humidityMeasured: boolean | null = null;
  private windMeasured = true;
  private conditionMeasured = true;
  private renderedDate: string | null = null;
  // The real sun governs the sky until the phase button steps it or a preset fixes it; reset returns to it.
  private sunGoverns = true;
  // The mode and place whose reading the scene state holds; null before any.
  private readingKey: string | null = null;

  constructor(options: AppShellOptions = {}) {
    const doc = options.document ?? document;
    this.elements = queryShellElements(doc);
    this.developerTools = options.developerTools ?? runtimeFlags.developerTools;
    const query = new URLSearchParams(options.query ?? currentQuery());
    this.providerOff = query.get('provider') === 'off';
    this.fogPreset = query.get('visualScene') === 'fog';
    this.language = options.language ?? languageService;
    this.units = options.units ?? unitPreferences;
    this.now = options.now ?? (() => new Date());
    this.mode = this.developerTools ? 'mock' : 'live';
    this.engine = options.engine ?? createProviderEngine();
    this.runtime = options.runtime ? options.runtime(this.elements.scene) : new SceneRuntime(this.elements.scene);
    this.panel = new DeveloperPanel(
      {
        getWeather: () => ({ ...this.runtime.getState().weather }),
        onModeChange: (mode) => this.changeMode(mode),
        onWeatherChange: (weather) => this.simulateWeather(weather),
        onLocationChange: (location) => this.changeLocation(location),
      },
      { document: doc, ...options.panel },
    );
    this.locationSelector = new LocationSelector(this.elements.location, (location) => this.changeLocation(location), { language: this.language });
  }

  /** The developer data mode: "mock", "simulation" or "live". */
  get dataMode(): DeveloperDataMode {
    return this.mode;
  }

  get location(): CatalogueLocation {
    return this.liveLocation;
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    const d = this.disposables;
    d.add(this.runtime.subscribe((state) => this.render(state)));
    d.listen(this.elements.nextPhase, 'click', (event) => {
      event.preventDefault();
      this.showNextPhase();
    });
    d.listen(this.elements.reset, 'click', (event) => {
      event.preventDefault();
      this.resetScene();
    });
    d.listen(window, languageChangeEvent, () => this.render(this.runtime.getState()));
    d.listen(window, unitsChangeEvent, () => this.render(this.runtime.getState()));
    d.interval(() => {
      if (this.sunGoverns) this.followSun();
      else if (icelandDateKey(this.now()) !== this.renderedDate) this.render(this.runtime.getState());
    }, clockCheckIntervalMs);

    // The sky of the real sun is in place before the runtime's first render.
    this.sunGoverns = true;
    this.followSun();
    this.runtime.start();
    this.locationSelector.start();

    if (this.developerTools) {
      this.panel.start();
      this.write(developerModeAttribute, this.mode);
      this.publishRequestedLocation();
    } else {
      this.engine.setActiveProvider('open-meteo');
      this.write(developerModeAttribute, 'live');
      this.write(providerModeAttribute, 'live');
      this.publishRequestedLocation();
      this.startLiveRefresh();
    }

    if (this.fogPreset) this.applyFogPreset();
    else if (this.providerRuntimeEnabled()) void this.refreshWeather();
    else this.write(providerStatusAttribute, 'disabled');
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.stopLiveRefresh();
    this.requests.cancel();
    if (this.mode === 'simulation') this.restoreAuroraScore();
    this.locationSelector.stop();
    this.panel.stop();
    this.disposables.dispose();
    this.runtime.stop();
  }

  private write<T>(key: AttributeKey<T>, value: T | null): void {
    key.write(this.elements.scene, value);
  }

  /** The attribute's text as it stands. */
  private read(key: AnyAttributeKey): string | null {
    return key.text(this.elements.scene);
  }

  private providerRuntimeEnabled(): boolean {
    return this.mode !== 'simulation' && !this.providerOff;
  }

  private publishRequestedLocation(): void {
    const location = this.liveLocation;
    this.write(requestedLocationIdAttribute, location.locationId);
    this.write(requestedLocationNameAttribute, location.name);
    this.write(requestedLatitudeAttribute, location.latitude);
    this.write(requestedLongitudeAttribute, location.longitude);
  }

  /** `publish` false: only the hero's texts follow (the weather itself did not change). */
  private render(state: SceneState, publish = true): void {
    const el = this.elements;
    const now = this.now();
    this.renderedDate = icelandDateKey(now);
    const place = this.liveLocation;
    const fetched = heroView(state, {
      t: (key) => this.language.t(key),
      language: this.language.getLanguage(),
      convertTemperature: (celsius) => this.units.convertTemperatureFromCelsius(celsius),
      temperatureSymbol: this.units.getTemperatureUnitSymbol(),
      requestedPlace: this.read(requestedLocationNameAttribute),
      providerPlace: this.read(providerLocationNameAttribute),
      humidityMeasured: this.humidityMeasured,
      windMeasured: this.windMeasured,
      conditionMeasured: this.conditionMeasured,
      sunTimes: sunTimes(place.latitude, place.longitude, now),
    });
    const status = this.read(providerStatusAttribute);
    const awaiting = (status === 'loading' || status === 'error') && this.readingKey !== this.readingKeyNow();
    const view = awaiting ? awaitingReadingView(fetched, (key) => this.language.t(key), status === 'loading') : fetched;
    // The wind presenter leaves a dash alone.
    missingReadingAttribute.write(el.wind, view.wind === missingValueText ? '' : null);
    if (this.mode === 'simulation') this.write(lightingPhaseOverrideAttribute, lightingOverridePhase(view.phase));

    if (publish) {
      for (const [name, value] of Object.entries(weatherAttributes(state.weather))) writeAttribute(el.scene, name, value);
      el.scene.dispatchEvent(new CustomEvent<NormalizedWeather>(sceneWeatherChangeEvent, { detail: state.weather, bubbles: false }));
    }

    setText(el.temperature, view.temperature);
    setText(el.temperatureUnit, view.temperatureUnit);
    setText(el.wind, view.wind);
    setText(el.condition, view.condition);
    setText(el.status, view.status);
    if (view.humidity !== null) setText(el.humidity, view.humidity);
    setText(el.sunrise, view.sunrise);
    setText(el.sunset, view.sunset);
    setText(el.nextPhase, view.nextButton);
    el.nextPhase.setAttribute('aria-label', view.nextButtonLabel);
    this.write(heroTimeAttribute, view.time);
    this.write(skyPhaseAttribute, view.phase);
  }

  private followSun(): void {
    const place = this.liveLocation;
    const now = this.now();
    this.runtime.update((state) => applySunClock(state, place.latitude, place.longitude, now));
  }

  private showNextPhase(): void {
    this.sunGoverns = false;
    const phase = skyPresetFor(this.runtime.getState().time).phase;
    const step = nextSkyPhaseStep(phase);
    const now = this.now();
    this.runtime.update((state) => applySkyPhaseStep(state, step, now));
  }

  private resetScene(): void {
    this.runtime.reset();
    this.sunGoverns = true;
    this.followSun();
    if (this.mode !== 'simulation' && this.fogPreset) {
      // The preset page stays a preset page: reset brings the fog back, not live weather.
      this.applyFogPreset();
      this.panel.sync({ ...this.runtime.getState().weather });
    } else if (this.providerRuntimeEnabled()) {
      void this.refreshWeather();
    } else {
      this.panel.sync({ ...this.runtime.getState().weather });
    }
  }

  private showPlaceName(name: string): void {
    setText(this.elements.location, name);
    setText(this.elements.place, name);
  }

  private showFallbackMark(shown: boolean): void {
    this.elements.fallbackMark.hidden = !shown;
  }

  /** Whose reading a weather answer is now: live answers belong to the place, others to the mode. */
  private readingKeyNow(): string {
    return this.mode === 'live' ? `live:${this.liveLocation.locationId}` : this.mode;
  }

  /** Stand-ins and missing values drive the scene but show as "—" in the hero. */
  private readWhatWasMeasured(estimated: readonly string[], windRead: boolean): void {
    this.humidityMeasured = !estimated.includes('humidity');
    this.conditionMeasured = !estimated.includes('condition');
    this.windMeasured = windRead;
  }

  private applyFogPreset(): void {
    this.readWhatWasMeasured([], true);
    this.sunGoverns = false;
    this.readingKey = this.readingKeyNow();
    this.runtime.update((state) => applyFogPreset(state, (weather, time) => this.composer.compose(weather, time)));
    this.write(visualSceneAttribute, 'fog');
    this.write(providerStatusAttribute, 'visual-preset');
  }

  private applyWeather(weather: NormalizedWeather): void {
    this.runtime.update((state) => ({ ...state, weather, atmosphere: this.composer.compose(weather, state.time) }));
  }

  private async refreshWeather(): Promise<void> {
    const request = this.requests.begin();
    this.write(providerStatusAttribute, 'loading');
    this.write(providerIdAttribute, this.engine.getActiveProviderId());
    const readingKey = this.readingKeyNow();
    this.render(this.runtime.getState(), false);
    const location = this.liveLocation;
    const query: WeatherQuery =
      this.mode === 'live'
        ? { latitude: location.latitude, longitude: location.longitude, locationId: location.locationId, name: location.name, signal: request.signal }
        : { signal: request.signal };
    // An answer counts only while it belongs to the newest request of a started shell outside simulation.
    const stillWanted = (): boolean => this.started && request.isCurrent() && this.mode !== 'simulation';
    let result: CurrentWeatherResult;
    try {
      result = await this.engine.fetchCurrentWeather(query);
    } catch (error) {
      if (!stillWanted()) return;
      this.write(providerStatusAttribute, 'error');
      this.write(providerErrorAttribute, describeFailure(error));
      this.render(this.runtime.getState(), false);
      return;
    }
    if (!stillWanted()) return;
    try {
      // In live mode the fixed snapshot stands in for a failed service: it is marked
      // as such, and the place the user chose stays in the heading.
      const fixedSnapshot = this.mode === 'live' && result.providerId === 'mock';
      this.readWhatWasMeasured(result.snapshot.estimated ?? [], result.snapshot.windSpeedMetersPerSecond !== null);
      this.readingKey = readingKey;
      this.applyWeather(result.weather);
      this.panel.sync({ ...result.weather });
      this.showPlaceName(fixedSnapshot ? this.liveLocation.name : result.snapshot.location.name);
      this.showFallbackMark(fixedSnapshot);
      const observedAt = result.snapshot.observedAt;
      this.write(providerStatusAttribute, 'ready');
      this.write(providerIdAttribute, result.providerId);
      this.write(providerFallbackAttribute, result.usedFallback);
      this.write(providerLocationIdAttribute, result.snapshot.location.id);
      this.write(providerLocationNameAttribute, result.snapshot.location.name);
      this.write(providerObservedAtAttribute, observedAt instanceof Date && Number.isFinite(observedAt.getTime()) ? observedAt.toISOString() : null);
    } catch (error) {
      console.error('[Frerin] applying current weather failed', error);
    }
  }

  private startLiveRefresh(): void {
    this.stopLiveRefresh();
    const timer = setInterval(() => {
      if (this.started && this.mode === 'live') void this.refreshWeather();
    }, liveRefreshIntervalMs);
    this.liveRefresh.set(() => clearInterval(timer));
  }

  private stopLiveRefresh(): void {
    this.liveRefresh.clear();
  }

  private changeLocation(location: CatalogueLocation): void {
    this.liveLocation = location;
    this.showPlaceName(location.name);
    this.publishRequestedLocation();
    // The sun times and the sky follow the place at once; the weather follows when it arrives.
    if (this.started && this.sunGoverns) this.followSun();
    else if (this.started) this.render(this.runtime.getState());
    if (this.started && this.mode === 'live') void this.refreshWeather();
  }

  private changeMode(mode: DeveloperDataMode): void {
    const previous = this.mode;
    this.mode = mode;
    this.write(developerModeAttribute, mode);
    this.stopLiveRefresh();
    if (mode === 'simulation') {
      if (previous !== 'simulation') this.savedAuroraScore = this.read(auroraScoreAttribute);
      this.write(providerStatusAttribute, 'simulation');
      this.write(providerModeAttribute, 'simulation');
      this.write(providerIdAttribute, 'simulation');
      this.write(auroraScoreAttribute, simulationAuroraScore);
      this.showFallbackMark(false);
      const state = this.runtime.getState();
      this.write(lightingPhaseOverrideAttribute, lightingOverridePhase(skyPresetFor(state.time).phase));
      this.panel.sync({ ...state.weather });
      return;
    }
    this.write(lightingPhaseOverrideAttribute, null);
    this.restoreAuroraScore();
    if (mode === 'live') {
      this.engine.setActiveProvider('open-meteo');
      this.write(providerModeAttribute, 'live');
      this.publishRequestedLocation();
      void this.refreshWeather();
      this.startLiveRefresh();
    } else {
      this.engine.setActiveProvider('mock');
      this.write(providerModeAttribute, 'mock');
      void this.refreshWeather();
    }
  }

  /** Puts back the score found when simulation began; with none saved the score goes. */
  private restoreAuroraScore(): void {
    this.write(auroraScoreAttribute, this.savedAuroraScore);
    this.savedAuroraScore = null;
  }

  private simulateWeather(weather: NormalizedWeather): void {
    this.readWhatWasMeasured([], true);
    this.applyWeather(weather);
    this.write(providerStatusAttribute, 'simulation');
    this.write(providerModeAttribute, 'simulation');
    this.write(providerIdAttribute, 'simulation');
    this.write(developerModeAttribute, 'simulation');
  }
}
