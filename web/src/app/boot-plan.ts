// What the page builds, starts and stops, in order. Each component joins these
// lists where the start-up order gives it a place; the mechanism is bootstrap.ts.
import { DeveloperHud } from '../devtools/developer-hud';
import { RoadWeatherController } from '../roads/road-weather-controller';
import { MasterScene } from '../scene/master-scene';
import { SceneWeatherOrchestrator } from '../scene/scene-weather-orchestrator';
import { WeatherPreviewReset } from '../scene/weather-preview-reset';
import { AppShell } from './app-shell';
import type { BootContext, BootPlan, Stoppable } from '../foundation/bootstrap';
import { Dashboard } from '../foundation/dashboard';
import { LanguageSelector } from '../foundation/language-selector';
import { languageService } from '../foundation/language-service';
import type { RuntimeFlags } from '../foundation/runtime-flags';
import { UnitSelector } from '../foundation/unit-selector';
import { unitPreferences } from '../foundation/units-service';
import { ForecastController } from '../weather/forecast-controller';

export interface PageComponents {
  appShell: AppShell;
  dashboard: Dashboard;
  developerHud: DeveloperHud;
  forecastController: ForecastController;
  languageSelector: LanguageSelector;
  masterScene: MasterScene;
  roadWeatherController: RoadWeatherController;
  sceneWeatherOrchestrator: SceneWeatherOrchestrator;
  unitSelector: UnitSelector;
  weatherPreviewReset: WeatherPreviewReset;
}

type Context = BootContext<PageComponents>;

function startServices(): void {
  languageService.start();
  unitPreferences.start();
}

function construct(scene: HTMLElement, flags: RuntimeFlags): PageComponents {
  return {
    appShell: new AppShell({ developerTools: flags.developerTools }),
    dashboard: new Dashboard(),
    developerHud: new DeveloperHud(),
    forecastController: new ForecastController(),
    languageSelector: new LanguageSelector(),
    masterScene: new MasterScene(),
    // Before the unit selector: the card's language and unit listeners come first.
    roadWeatherController: new RoadWeatherController(),
    sceneWeatherOrchestrator: new SceneWeatherOrchestrator(),
    unitSelector: new UnitSelector(),
    weatherPreviewReset: new WeatherPreviewReset(scene),
  };
}

const core: ReadonlyArray<(context: Context) => void> = [
  ({ components }) => components.masterScene.start(),
  ({ components, scene }) => components.sceneWeatherOrchestrator.start(scene),
  ({ components }) => components.languageSelector.start(),
  ({ components }) => components.unitSelector.start(),
  ({ components }) => components.weatherPreviewReset.start(),
  ({ components }) => components.appShell.start(),
];

function deferred({ components, flags }: Context): ReadonlyArray<() => void> {
  const dataComponents: Array<() => void> = [
    () => components.dashboard.start(),
    () => components.forecastController.start(),
    () => components.roadWeatherController.start(),
  ];
  const developerItems: Array<() => void> = flags.developerTools ? [() => components.developerHud.start()] : [];
  return [...dataComponents, ...developerItems];
}

function stopOrder(components: PageComponents): ReadonlyArray<Stoppable | undefined> {
  return [
    components.roadWeatherController,
    components.forecastController,
    components.unitSelector,
    components.languageSelector,
    components.developerHud,
    components.dashboard,
    components.appShell,
    components.weatherPreviewReset,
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
