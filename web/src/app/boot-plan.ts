// What the page builds, starts and stops, in order. Each component joins these
// lists where the start-up order gives it a place; the mechanism is bootstrap.ts.
import { DeveloperHud } from '../devtools/developer-hud';
import { AuroraController } from '../hazards/aurora-controller';
import { WeatherAlertController } from '../hazards/weather-alert-controller';
import { createDemoJourneyProviders } from '../journey/demo-journey';
import { JourneyController } from '../journey/journey-controller';
import { JourneyPanel } from '../journey/journey-panel';
import { chooseJourneyProviders, resolveJourneyMode } from '../journey/journey-providers';
import { RoadWeatherController } from '../roads/road-weather-controller';
import { AtmosphereLayer } from '../scene/atmosphere-layer';
import { AuroraVisualLayer } from '../scene/aurora-visual-layer';
import { CameraController } from '../scene/camera-controller';
import { FogBankLayer } from '../scene/fog-bank-layer';
import { MasterScene } from '../scene/master-scene';
import { ParallaxController } from '../scene/parallax-controller';
import { SceneWeatherOrchestrator } from '../scene/scene-weather-orchestrator';
import { SkyPhaseLightingLayer } from '../scene/sky-phase-lighting';
import { WeatherPreviewReset } from '../scene/weather-preview-reset';
import { AppShell } from './app-shell';
import type { BootContext, BootPlan, Stoppable } from '../foundation/bootstrap';
import { Dashboard } from '../foundation/dashboard';
import { LanguageSelector } from '../foundation/language-selector';
import { languageService } from '../foundation/language-service';
import type { RuntimeFlags } from '../foundation/runtime-flags';
import { UnitSelector } from '../foundation/unit-selector';
import { unitPreferences } from '../foundation/units-service';
import { EarthquakeController } from '../hazards/earthquake-controller';
import { VolcanoController } from '../hazards/volcano-controller';
import { ForecastController } from '../weather/forecast-controller';

export interface PageComponents {
  appShell: AppShell;
  atmosphereLayer: AtmosphereLayer;
  auroraController: AuroraController;
  auroraVisualLayer: AuroraVisualLayer;
  cameraController: CameraController;
  dashboard: Dashboard;
  developerHud: DeveloperHud;
  fogBankLayer: FogBankLayer;
  earthquakeController: EarthquakeController;
  forecastController: ForecastController;
  journeyController: JourneyController;
  journeyPanel: JourneyPanel;
  languageSelector: LanguageSelector;
  masterScene: MasterScene;
  roadWeatherController: RoadWeatherController;
  parallaxController: ParallaxController;
  sceneWeatherOrchestrator: SceneWeatherOrchestrator;
  skyPhaseLightingLayer: SkyPhaseLightingLayer;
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
  const journeyPanel = new JourneyPanel();
  const demoJourneyProviders = createDemoJourneyProviders();
  // The live providers come later: until then every build runs the demo set as "demo".
  const journey = chooseJourneyProviders(resolveJourneyMode(new URLSearchParams(window.location.search), flags.testerBuild), demoJourneyProviders, null);
  const journeyController = new JourneyController({ view: journeyPanel, mode: journey.mode, ...journey.providers });
  journeyPanel.bindDelegate(journeyController);
  return {
    appShell: new AppShell({ developerTools: flags.developerTools }),
    atmosphereLayer: new AtmosphereLayer(),
    auroraController: new AuroraController(),
    auroraVisualLayer: new AuroraVisualLayer(),
    cameraController,
    dashboard: new Dashboard(),
    developerHud: new DeveloperHud(),
    fogBankLayer: new FogBankLayer(),
    earthquakeController: new EarthquakeController(),
    forecastController: new ForecastController(),
    journeyController,
    journeyPanel,
    languageSelector: new LanguageSelector(),
    // Before the unit selector: the card's language and unit listeners come first.
    roadWeatherController: new RoadWeatherController(),
    unitSelector: new UnitSelector(),
    masterScene: new MasterScene(),
    parallaxController: new ParallaxController(scene, cameraController),
    sceneWeatherOrchestrator: new SceneWeatherOrchestrator(),
    skyPhaseLightingLayer: new SkyPhaseLightingLayer(),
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
  ({ components }) => components.journeyPanel.start(),
  ({ components }) => components.languageSelector.start(),
  ({ components }) => components.unitSelector.start(),
  // A tester build shows the journey panel at once.
  ({ components, flags }) => {
    if (flags.testerBuild) components.journeyPanel.show();
  },
  ({ components }) => components.weatherPreviewReset.start(),
  ({ components }) => components.appShell.start(),
  ({ components }) => components.cameraController.start(),
  ({ components }) => components.parallaxController.start(),
];

function deferred({ components, flags }: Context): ReadonlyArray<() => void> {
  const dataComponents: Array<() => void> = [
    () => components.dashboard.start(),
    () => components.forecastController.start(),
    () => components.roadWeatherController.start(),
    () => components.auroraController.start(),
    () => components.weatherAlertController.start(),
    () => components.earthquakeController.start(),
    () => components.volcanoController.start(),
  ];
  const developerItems: Array<() => void> = flags.developerTools ? [() => components.developerHud.start()] : [];
  return [...dataComponents, ...developerItems];
}

function stopOrder(components: PageComponents): ReadonlyArray<Stoppable | undefined> {
  return [
    components.volcanoController,
    components.earthquakeController,
    components.weatherAlertController,
    components.auroraController,
    components.roadWeatherController,
    components.forecastController,
    components.journeyPanel,
    components.unitSelector,
    components.languageSelector,
    components.developerHud,
    components.dashboard,
    components.parallaxController,
    components.cameraController,
    components.appShell,
    components.weatherPreviewReset,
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
