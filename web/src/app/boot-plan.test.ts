// @vitest-environment jsdom
// The boot plan's start and stop order over recording stand-ins: layers that read
// the orchestrator's attributes inside the same event depend on the start order; the
// stop order is checked as properties of the starts, so a component left out fails.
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

  // Read from the plan's own lists, so a component added to a start list but left out
  // of stopOrder (or stopped twice) fails here without this test naming it.
  function started(developerTools: boolean): { core: string[]; onScene: string[]; data: string[]; developer: string[]; all: string[] } {
    const { starts, deferred } = runCore(developerTools);
    const coreStarts = starts.filter((entry) => !entry.endsWith('.show'));
    const data = runCore(false).deferred;
    const core = coreStarts.map((entry) => entry.replace('(scene)', ''));
    const onScene = coreStarts.filter((entry) => entry.endsWith('(scene)')).map((entry) => entry.replace('(scene)', ''));
    return { core, onScene, data, developer: deferred.filter((name) => !data.includes(name)), all: [...core, ...deferred] };
  }

  const inOrderOf = (stops: string[], names: string[]) => stops.filter((name) => names.includes(name));

  it('stops every component it started exactly once, and none it never starts', () => {
    const { stops } = runCore(true);
    const { all } = started(true);
    expect([...stops].sort()).toEqual([...all].sort());
  });

  it('stops the data controllers in the reverse of their starts, before any layer of the scene', () => {
    const { stops } = runCore(true);
    const { data, onScene } = started(true);
    expect(data.length).toBeGreaterThan(0);
    expect(inOrderOf(stops, data)).toEqual([...data].reverse());
    const firstLayerStop = Math.min(...onScene.map((name) => stops.indexOf(name)));
    for (const name of data) expect(stops.indexOf(name), name).toBeLessThan(firstLayerStop);
  });

  it('stops the developer tools in the reverse of their starts', () => {
    const { stops } = runCore(true);
    const { developer } = started(true);
    expect(developer.length).toBeGreaterThan(0);
    expect(inOrderOf(stops, developer)).toEqual([...developer].reverse());
  });

  it('stops the layers on #scene in reverse after every other component, the master scene last', () => {
    const { stops } = runCore(true);
    const { core, onScene } = started(true);
    expect(core[0]).toBe('masterScene');
    expect(stops.at(-1)).toBe('masterScene');
    expect(stops.slice(-1 - onScene.length, -1)).toEqual([...onScene].reverse());
  });

  it('stops the hero card before the preview reset, as it starts after it', () => {
    const { stops } = runCore(false);
    expect(stops.indexOf('appShell')).toBeLessThan(stops.indexOf('weatherPreviewReset'));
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
