// What the page builds, starts and stops, in order. Each component joins these
// lists where the start-up order gives it a place; the mechanism is bootstrap.ts.
import { DeveloperHud } from '../devtools/developer-hud';
import { RouteAssessmentEngine, RouteRoadConditionEngine, RouteSegmentRoadStatusSource, RouteWarningEngine, RouteWeatherEngine } from '../roads/route/route-conditions';
import { RouteConditionsController } from '../roads/route/route-conditions-controller';
import { reykjavikAkureyriRoute } from '../roads/route/route-definition';
import { RoutePanel } from '../roads/route/route-panel';
import { AuroraController } from '../hazards/aurora/aurora-controller';
import { WeatherAlertController } from '../hazards/weather-alerts/weather-alert-controller';
import { capAreaNames, fetchImoCapAlerts, isMeteorologicalAlert, parseOptionalDate } from '../hazards/weather-alerts/weather-alert-cap';
import { createDemoJourneyProviders } from '../journey/demo-journey';
import { JourneyController } from '../journey/journey-controller';
import { JourneyPanel } from '../journey/journey-panel';
import { chooseJourneyProviders, resolveJourneyMode } from '../journey/journey-providers';
import { createLiveJourneyProviders } from '../journey/live/live-journey-providers';
import {
  AtmosphereHudSection,
  AuroraVisualHudSection,
  CloudHudSection,
  FogHudSection,
  LightingHudSection,
  ParallaxHudSection,
  RainHudSection,
  SceneStateHudSection,
  SnowHudSection,
} from '../devtools/layer-hud-sections';
import { QualityController } from '../devtools/quality-controller';
import { RoadStationDeveloperSection } from '../devtools/road-station-developer-section';
import { RoadWeatherController } from '../roads/road-weather/road-weather-controller';
import { AtmosphereLayer } from '../scene/atmosphere-layer';
import { AuroraVisualLayer } from '../scene/aurora-visual-layer';
import { CameraController } from '../scene/camera-controller';
import { CloudLayer } from '../scene/cloud-layer';
import { FogBankLayer } from '../scene/fog-bank-layer';
import { MasterScene } from '../scene/master-scene';
import { ParallaxController } from '../scene/parallax-controller';
import { RainLayer } from '../scene/rain-layer';
import { SceneWeatherOrchestrator } from '../scene/scene-weather-orchestrator';
import { SkyPhaseLightingLayer } from '../scene/sky-phase-lighting';
import { SnowLayer } from '../scene/snow-layer';
import { WeatherPreviewReset } from '../scene/weather-preview-reset';
import { AppShell } from './app-shell';
import type { BootContext, BootPlan, Stoppable } from '../foundation/bootstrap';
import { Dashboard } from '../foundation/dashboard';
import { IcelandTimeNote } from '../foundation/iceland-time-note';
import { LanguageSelector } from '../foundation/language-selector';
import { languageService } from '../foundation/language-service';
import type { RuntimeFlags } from '../foundation/runtime-flags';
import { DistanceUnitPresenter } from '../foundation/distance-unit-presenter';
import { PrecipitationUnitPresenter } from '../foundation/precipitation-unit-presenter';
import { UnitSelector } from '../foundation/unit-selector';
import { WindUnitPresenter } from '../foundation/wind-unit-presenter';
import { unitPreferences } from '../foundation/units-service';
import { AirQualityController } from '../hazards/air-quality/air-quality-controller';
import { EarthquakeController } from '../hazards/earthquakes/earthquake-controller';
import { VolcanoController } from '../hazards/volcanoes/volcano-controller';
import { createProviderEngine } from '../weather/current/create-provider-engine';
import { ForecastController } from '../weather/forecast/forecast-controller';
import { NationalSummaryController } from '../weather/national-summary/national-summary-controller';

export interface PageComponents {
  atmosphereHudSection: AtmosphereHudSection;
  auroraVisualHudSection: AuroraVisualHudSection;
  cloudHudSection: CloudHudSection;
  fogHudSection: FogHudSection;
  lightingHudSection: LightingHudSection;
  parallaxHudSection: ParallaxHudSection;
  qualityController: QualityController;
  rainHudSection: RainHudSection;
  sceneStateHudSection: SceneStateHudSection;
  snowHudSection: SnowHudSection;
  appShell: AppShell;
  airQualityController: AirQualityController;
  atmosphereLayer: AtmosphereLayer;
  auroraController: AuroraController;
  auroraVisualLayer: AuroraVisualLayer;
  cameraController: CameraController;
  cloudLayer: CloudLayer;
  dashboard: Dashboard;
  developerHud: DeveloperHud;
  fogBankLayer: FogBankLayer;
  icelandTimeNote: IcelandTimeNote;
  earthquakeController: EarthquakeController;
  forecastController: ForecastController;
  journeyController: JourneyController;
  journeyPanel: JourneyPanel;
  languageSelector: LanguageSelector;
  masterScene: MasterScene;
  nationalSummaryController: NationalSummaryController;
  roadWeatherController: RoadWeatherController;
  roadStationDeveloperSection: RoadStationDeveloperSection;
  parallaxController: ParallaxController;
  rainLayer: RainLayer;
  routeConditionsController: RouteConditionsController;
  routePanel: RoutePanel;
  sceneWeatherOrchestrator: SceneWeatherOrchestrator;
  skyPhaseLightingLayer: SkyPhaseLightingLayer;
  snowLayer: SnowLayer;
  unitSelector: UnitSelector;
  volcanoController: VolcanoController;
  weatherAlertController: WeatherAlertController;
  weatherPreviewReset: WeatherPreviewReset;
}

type Context = BootContext<PageComponents>;

function startServices(): void {
  languageService.start();
  unitPreferences.start();
}

function construct(scene: HTMLElement, flags: RuntimeFlags): PageComponents {
  const cameraController = new CameraController(scene);
  const routePanel = new RoutePanel();
  // The route's checkpoints get an engine of their own, never stopped.
  const routeWeather = createProviderEngine();
  routeWeather.setActiveProvider('open-meteo');
  const journeyPanel = new JourneyPanel();
  const demoJourneyProviders = createDemoJourneyProviders();
  // The live set is built only in live mode; a tester build always runs live.
  const journeyMode = resolveJourneyMode(new URLSearchParams(window.location.search), flags.testerBuild);
  const liveJourneyProviders = journeyMode === 'live'
      ? createLiveJourneyProviders({ capClient: { fetchImoCapAlerts, isMeteorologicalAlert, capAreaNames, parseOptionalDate } })
      : null;
  const journey = chooseJourneyProviders(journeyMode, demoJourneyProviders, liveJourneyProviders);
  const journeyController = new JourneyController({ view: journeyPanel, mode: journey.mode, ...journey.providers });
  journeyPanel.bindDelegate(journeyController);
  return {
    atmosphereHudSection: new AtmosphereHudSection(),
    auroraVisualHudSection: new AuroraVisualHudSection(),
    cloudHudSection: new CloudHudSection(),
    fogHudSection: new FogHudSection(),
    lightingHudSection: new LightingHudSection(),
    parallaxHudSection: new ParallaxHudSection(),
    qualityController: new QualityController(),
    rainHudSection: new RainHudSection(),
    sceneStateHudSection: new SceneStateHudSection(),
    snowHudSection: new SnowHudSection(),
    appShell: new AppShell({ developerTools: flags.developerTools }),
    airQualityController: new AirQualityController(),
    atmosphereLayer: new AtmosphereLayer(),
    auroraController: new AuroraController(),
    auroraVisualLayer: new AuroraVisualLayer(),
    cameraController,
    cloudLayer: new CloudLayer(),
    dashboard: new Dashboard(),
    developerHud: new DeveloperHud(),
    fogBankLayer: new FogBankLayer(),
    icelandTimeNote: new IcelandTimeNote(),
    earthquakeController: new EarthquakeController(),
    forecastController: new ForecastController(),
    journeyController,
    journeyPanel,
    languageSelector: new LanguageSelector(),
    nationalSummaryController: new NationalSummaryController(),
    // Before the unit selector: the card's language and unit listeners come first.
    roadWeatherController: new RoadWeatherController(),
    roadStationDeveloperSection: new RoadStationDeveloperSection(),
    // The selector starts the presenters after its own listeners and stops them in reverse.
    unitSelector: new UnitSelector({ presenters: [new WindUnitPresenter(), new DistanceUnitPresenter(), new PrecipitationUnitPresenter()] }),
    masterScene: new MasterScene(),
    parallaxController: new ParallaxController(scene, cameraController),
    rainLayer: new RainLayer(),
    routeConditionsController: new RouteConditionsController(
      new RouteWeatherEngine(routeWeather),
      new RouteRoadConditionEngine(new RouteSegmentRoadStatusSource()),
      new RouteWarningEngine(),
      routePanel,
      reykjavikAkureyriRoute,
      new RouteAssessmentEngine(),
    ),
    routePanel,
    sceneWeatherOrchestrator: new SceneWeatherOrchestrator(),
    skyPhaseLightingLayer: new SkyPhaseLightingLayer(),
    snowLayer: new SnowLayer(),
    volcanoController: new VolcanoController(),
    weatherAlertController: new WeatherAlertController(),
    weatherPreviewReset: new WeatherPreviewReset(scene),
  };
}

const core: ReadonlyArray<(context: Context) => void> = [
  ({ components }) => components.masterScene.start(),
  ({ components, scene }) => components.sceneWeatherOrchestrator.start(scene),
  // The lighting puts its phase on .master-scene before the aurora first reads it.
  ({ components, scene }) => components.skyPhaseLightingLayer.start(scene),
  ({ components, scene }) => components.atmosphereLayer.start(scene),
  ({ components, scene }) => components.auroraVisualLayer.start(scene),
  ({ components, scene }) => components.fogBankLayer.start(scene),
  ({ components, scene }) => components.rainLayer.start(scene),
  ({ components, scene }) => components.snowLayer.start(scene),
  // Last among the weather layers: it reads the orchestrator's attributes inside the same event.
  ({ components, scene }) => components.cloudLayer.start(scene),
  ({ components }) => {
    components.routePanel.start();
    if (components.routePanel.shouldLoadData()) components.routeConditionsController.start();
  },
  ({ components }) => components.journeyPanel.start(),
  ({ components }) => components.languageSelector.start(),
  ({ components }) => components.unitSelector.start(),
  ({ components }) => components.icelandTimeNote.start(),
  // A tester build shows the journey panel at once.
  ({ components, flags }) => {
    if (flags.testerBuild) components.journeyPanel.show();
  },
  ({ components }) => components.weatherPreviewReset.start(),
  ({ components }) => components.appShell.start(),
  ({ components }) => components.cameraController.start(),
  ({ components }) => components.parallaxController.start(),
];

/** The developer tabs, the road station chooser, then the quality controller and the layer sections, each inserted before the sliders. */
function developerStarts(components: PageComponents): Array<() => void> {
  return [
    () => components.developerHud.start(),
    () => components.roadStationDeveloperSection.start(),
    () => components.qualityController.start(),
    () => components.parallaxHudSection.start(),
    () => components.atmosphereHudSection.start(),
    () => components.cloudHudSection.start(),
    () => components.lightingHudSection.start(),
    () => components.auroraVisualHudSection.start(),
    () => components.fogHudSection.start(),
    () => components.rainHudSection.start(),
    () => components.snowHudSection.start(),
    () => components.sceneStateHudSection.start(),
  ];
}

function deferred({ components, flags }: Context): ReadonlyArray<() => void> {
  const dataComponents: Array<() => void> = [
    () => components.dashboard.start(),
    () => components.forecastController.start(),
    () => components.nationalSummaryController.start(),
    () => components.roadWeatherController.start(),
    () => components.auroraController.start(),
    () => components.airQualityController.start(),
    () => components.weatherAlertController.start(),
    () => components.earthquakeController.start(),
    () => components.volcanoController.start(),
  ];
  const developerItems: Array<() => void> = flags.developerTools ? developerStarts(components) : [];
  return [...dataComponents, ...developerItems];
}

function stopOrder(components: PageComponents): ReadonlyArray<Stoppable | undefined> {
  return [
    components.volcanoController,
    components.earthquakeController,
    components.weatherAlertController,
    components.airQualityController,
    components.auroraController,
    components.roadWeatherController,
    components.nationalSummaryController,
    components.forecastController,
    components.routeConditionsController,
    components.routePanel,
    components.journeyPanel,
    components.icelandTimeNote,
    components.unitSelector,
    components.languageSelector,
    components.sceneStateHudSection,
    components.snowHudSection,
    components.rainHudSection,
    components.fogHudSection,
    components.auroraVisualHudSection,
    components.lightingHudSection,
    components.cloudHudSection,
    components.atmosphereHudSection,
    components.parallaxHudSection,
    components.qualityController,
    components.roadStationDeveloperSection,
    components.developerHud,
    components.dashboard,
    components.parallaxController,
    components.cameraController,
    components.appShell,
    components.weatherPreviewReset,
    components.cloudLayer,
    components.snowLayer,
    components.rainLayer,
    components.fogBankLayer,
    components.auroraVisualLayer,
    components.atmosphereLayer,
    components.skyPhaseLightingLayer,
    components.sceneWeatherOrchestrator,
    components.masterScene,
  ];
}

export const pageBootPlan: BootPlan<PageComponents> = {
  startServices,
  construct,
  core,
  deferred,
  stopOrder,
};
