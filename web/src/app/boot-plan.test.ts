// @vitest-environment jsdom
// The boot plan's start and stop order over recording stand-ins: layers that read
// the orchestrator's attributes inside the same event depend on it.
import { describe, expect, it } from 'vitest';
import type { BootContext } from '../foundation/bootstrap';
import { pageBootPlan, type PageComponents } from './boot-plan';

function recordingComponents(log: string[], scene: HTMLElement): PageComponents {
  const recorders = new Map<string, unknown>();
  return new Proxy({} as PageComponents, {
    get(_target, name: string) {
      if (!recorders.has(name)) {
        recorders.set(name, {
          start: (...args: unknown[]) => log.push(args[0] === scene ? `${name}(scene)` : name),
          stop: () => log.push(name),
          // The route panel's address gate: open here, so its controller's place shows.
          shouldLoadData: () => true,
          show: () => log.push(`${name}.show`),
        });
      }
      return recorders.get(name);
    },
  });
}

function runCore(developerTools: boolean, testerBuild = true): { starts: string[]; deferred: string[]; stops: string[] } {
  const scene = document.createElement('section');
  const starts: string[] = [];
  const components = recordingComponents(starts, scene);
  const flags = { profile: testerBuild ? ('tester' as const) : ('production' as const), developerTools, testerBuild };
  const context: BootContext<PageComponents> = { scene, flags, components };
  for (const start of pageBootPlan.core) start(context);
  const deferred: string[] = [];
  const deferredContext = { ...context, components: recordingComponents(deferred, scene) };
  for (const start of pageBootPlan.deferred(deferredContext)) start();
  const stops: string[] = [];
  for (const component of pageBootPlan.stopOrder(recordingComponents(stops, scene))) component?.stop();
  return { starts, deferred, stops };
}

describe('page boot plan', () => {
  it('starts the scene before the weather driver, each layer on #scene', () => {
    expect(runCore(false).starts).toEqual([
      'masterScene',
      'sceneWeatherOrchestrator(scene)',
      'skyPhaseLightingLayer(scene)',
      'atmosphereLayer(scene)',
      'auroraVisualLayer(scene)',
      'fogBankLayer(scene)',
      'rainLayer(scene)',
      'snowLayer(scene)',
      'cloudLayer(scene)',
      'routePanel',
      'routeConditionsController',
      'journeyPanel',
      'languageSelector',
      'unitSelector',
      'icelandTimeNote',
      'journeyPanel.show',
      'weatherPreviewReset',
      'appShell',
      'cameraController',
      'parallaxController',
    ]);
  });

  it('shows the journey panel at once only in a tester build', () => {
    expect(runCore(false, false).starts).not.toContain('journeyPanel.show');
    expect(runCore(false, false).starts).toContain('journeyPanel');
  });

  it('stops in reverse: the hero card, the preview reset, the layers, the orchestrator, the master scene last', () => {
    const { stops } = runCore(false);
    expect(stops.slice(stops.indexOf('appShell'))).toEqual([
      'appShell',
      'weatherPreviewReset',
      'cloudLayer',
      'snowLayer',
      'rainLayer',
      'fogBankLayer',
      'auroraVisualLayer',
      'atmosphereLayer',
      'skyPhaseLightingLayer',
      'sceneWeatherOrchestrator',
      'masterScene',
    ]);
    expect(stops.slice(0, 27)).toEqual([
      'volcanoController',
      'earthquakeController',
      'weatherAlertController',
      'airQualityController',
      'auroraController',
      'roadWeatherController',
      'nationalSummaryController',
      'forecastController',
      'routeConditionsController',
      'routePanel',
      'journeyPanel',
      'icelandTimeNote',
      'unitSelector',
      'languageSelector',
      'sceneStateHudSection',
      'snowHudSection',
      'rainHudSection',
      'fogHudSection',
      'auroraVisualHudSection',
      'lightingHudSection',
      'cloudHudSection',
      'atmosphereHudSection',
      'parallaxHudSection',
      'qualityController',
      'roadStationDeveloperSection',
      'developerHud',
      'dashboard',
    ]);
  });

  it('defers the developer tools only when they are on', () => {
    const data = ['dashboard', 'forecastController', 'nationalSummaryController', 'roadWeatherController', 'auroraController', 'airQualityController', 'weatherAlertController', 'earthquakeController', 'volcanoController'];
    expect(runCore(false).deferred).toEqual(data);
    expect(runCore(true).deferred).toEqual([
      ...data,
      'developerHud',
      'roadStationDeveloperSection',
      'qualityController',
      'parallaxHudSection',
      'atmosphereHudSection',
      'cloudHudSection',
      'lightingHudSection',
      'auroraVisualHudSection',
      'fogHudSection',
      'rainHudSection',
      'snowHudSection',
      'sceneStateHudSection',
    ]);
  });
});
