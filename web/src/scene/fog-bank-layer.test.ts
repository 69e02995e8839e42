// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { FogBankLayer, fogBankState, fogLevelFromWeather, readFogPreview, readFogTransition, readSceneFogLevel, type FogBankInputs } from './fog-bank-layer';
import { qualityProfileChangeEvent } from './quality-profiles';
import { SceneWeatherOrchestrator } from './scene-weather-orchestrator';
import { sceneWithMaster } from '../test-support/scene-dom';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

const scene = (): HTMLElement => sceneWithMaster().scene;

function fog(layer: FogBankLayer): Record<string, string | null> {
  const names = ['state', 'level', 'height', 'motion', 'legacy-override', 'source', 'plan', 'transition', 'density', 'visibility', 'humidity'];
  return Object.fromEntries(names.map((name) => [name, layer.element.getAttribute(`data-fog-${name}`)]));
}

const fogRecord = { condition: 'fog', visibilityMeters: 300, humidity: 0.97, temperatureCelsius: 4, dewPointCelsius: 3.5 };

afterEach(() => {
  document.body.replaceChildren();
  vi.unstubAllGlobals();
});

describe('fog readers', () => {
  it.each([
    ['light', 'light'],
    ['none', 'none'],
    ['thick', null],
    [null, null],
  ] as const)('a preview or published level of %j reads %j', (value, expected) => {
    const root = document.createElement('div');
    if (value !== null) {
      root.setAttribute('data-fog-preview', value);
      root.setAttribute('data-scene-fog-level', value);
    }
    expect(readFogPreview(root)).toBe(expected);
    expect(readSceneFogLevel(root)).toBe(expected);
  });

  it.each([
    ['fade-in', 'fade-in'],
    ['fade-out', 'fade-out'],
    ['crossfade', 'crossfade'],
    ['instant', 'instant'],
    ['slow', 'instant'],
    [null, 'instant'],
  ] as const)('a published transition %j reads %j', (value, expected) => {
    const root = document.createElement('div');
    if (value !== null) root.setAttribute('data-scene-transition-fog', value);
    expect(readFogTransition(root)).toBe(expected);
  });

  it.each([
    ['an empty record (the defaults: 50 km, dry)', {}, 'none'],
    ['fog at 300 m', { condition: 'fog', visibilityMeters: 300 }, 'dense'],
    ['250 m without fog', { visibilityMeters: 250 }, 'dense'],
    ['fog at 600 m', { condition: 'fog', visibilityMeters: 600 }, 'moderate'],
    ['4 km haze', { visibilityMeters: 4000 }, 'light'],
    ['saturated air with the default spread of 8 °C', { humidity: 1 }, 'none'],
    ['saturated air at its dew point', { humidity: 0.99, temperatureCelsius: 2, dewPointCelsius: 1.7 }, 'dense'],
  ])('fogLevelFromWeather: %s gives %s', (_name, record, level) => {
    expect(fogLevelFromWeather(record)).toBe(level);
  });
});

describe('fogBankState', () => {
  const base: FogBankInputs = { preview: null, sceneLevel: null, planActive: false, publishedTransition: 'instant', lastRecord: null, motionHeld: false };
  it.each([
    ['a published level with the plan active', { sceneLevel: 'moderate', planActive: true }, { level: 'moderate', height: 'valleys', density: 0.48, source: 'scene', visible: true, motion: 'drift' }],
    ['the plan active, no level: from the last record', { planActive: true, lastRecord: fogRecord }, { level: 'dense', source: 'weather', height: 'mountains' }],
    ['the plan inactive, dense weather', { sceneLevel: 'dense', lastRecord: fogRecord }, { level: 'none', source: 'scene-plan', visible: false, motion: 'static' }],
    ['a dense preview with the plan inactive', { preview: 'dense', publishedTransition: 'fade-in' }, { level: 'dense', source: 'preview', transition: 'instant' }],
    ['a "none" preview in dense weather', { preview: 'none', sceneLevel: 'dense', planActive: true }, { level: 'none', source: 'preview', visible: false }],
    ['a fade-in published', { sceneLevel: 'light', planActive: true, publishedTransition: 'fade-in' }, { level: 'light', transition: 'fade-in' }],
    ['a fade-in under held motion', { sceneLevel: 'light', planActive: true, publishedTransition: 'fade-in', motionHeld: true }, { transition: 'instant', motion: 'static', visible: true }],
  ] as const)('%s', (_name, inputs, expected) => {
    expect(fogBankState({ ...base, ...inputs })).toMatchObject(expected);
  });
});

describe('FogBankLayer', () => {
  it('starts idle with the low bank first, and shows no fog without any orchestrator attributes', () => {
    const root = scene();
    const layer = new FogBankLayer();
    expect(fog(layer)).toMatchObject({ state: 'idle', plan: 'inactive', transition: 'instant' });
    expect([...layer.element.children].map((bank) => bank.className)).toEqual(['fog-bank fog-bank-low', 'fog-bank fog-bank-high']);
    layer.start(root);
    root.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { detail: fogRecord }));
    expect(fog(layer)).toEqual({
      state: 'hidden',
      level: 'none',
      height: 'sea',
      motion: 'static',
      'legacy-override': 'inactive',
      source: 'scene-plan',
      plan: 'inactive',
      transition: 'instant',
      density: '0.00',
      visibility: '300',
      humidity: '0.97',
    });
  });

  it('follows the orchestrator inside the same weather event, fading in', () => {
    const root = scene();
    const orchestrator = new SceneWeatherOrchestrator();
    orchestrator.start(root);
    const layer = new FogBankLayer();
    layer.start(root);
    root.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { detail: fogRecord }));
    expect(fog(layer)).toMatchObject({ state: 'visible', level: 'dense', source: 'scene', plan: 'active', transition: 'fade-in', density: '0.92', motion: 'drift' });
    expect(fog(layer).visibility).toBe(root.getAttribute('data-scene-visibility'));
    expect(layer.element.style.getPropertyValue('--fog-density')).toBe('0.92');
    root.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { detail: { visibilityMeters: 20000 } }));
    expect(fog(layer)).toMatchObject({ state: 'hidden', level: 'none', transition: 'fade-out', density: '0.00' });
    orchestrator.stop();
  });

  it('keeps the last record on an event without one', () => {
    const root = scene();
    root.setAttribute('data-scene-plan-fog', 'active');
    const layer = new FogBankLayer();
    layer.start(root);
    root.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { detail: fogRecord }));
    root.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { detail: {} }));
    root.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent));
    expect(fog(layer)).toMatchObject({ level: 'dense', source: 'weather' });
  });

  it('obeys a preview and the legacy profile as they change', async () => {
    const root = scene();
    const layer = new FogBankLayer();
    layer.start(root);
    root.setAttribute('data-fog-preview', 'light');
    await flush();
    expect(fog(layer)).toMatchObject({ level: 'light', source: 'preview', height: 'sea', density: '0.20', motion: 'drift' });
    root.setAttribute('data-graphics-profile', 'legacy');
    await flush();
    expect(fog(layer)).toMatchObject({ level: 'light', motion: 'static', 'legacy-override': 'active' });
  });

  it('re-reads reduced motion on a quality change', () => {
    const root = scene();
    root.setAttribute('data-fog-preview', 'moderate');
    const layer = new FogBankLayer();
    layer.start(root);
    expect(fog(layer).motion).toBe('drift');
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
    window.dispatchEvent(new CustomEvent(qualityProfileChangeEvent));
    expect(fog(layer).motion).toBe('static');
  });

  it('stop removes the element, returns to idle and instant, and listens no more', () => {
    const root = scene();
    root.setAttribute('data-scene-plan-fog', 'active');
    root.setAttribute('data-scene-transition-fog', 'fade-in');
    root.setAttribute('data-scene-fog-level', 'light');
    const layer = new FogBankLayer();
    layer.stop();
    layer.start(root);
    expect(fog(layer).transition).toBe('fade-in');
    layer.stop();
    expect(layer.element.isConnected).toBe(false);
    expect(fog(layer)).toMatchObject({ state: 'idle', transition: 'instant' });
    root.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { detail: fogRecord }));
    expect(fog(layer).state).toBe('idle');
  });
});
