// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { bandMask, FogLayer, FogRenderer, fogBandTransition } from './fog-layer';
import { RenderPipeline, type FrameContext } from './render-pipeline';
import { createDefaultSceneState, type SceneState } from './scene-state';
import { fogPresetState, sceneStateWith } from '../test-support/scene-states';

const frame: FrameContext = { timestampMilliseconds: 0, deltaTimeSeconds: 0, elapsedTimeSeconds: 0, frameNumber: 1 };

function setUp() {
  const container = document.createElement('div');
  const layer = new FogLayer();
  layer.initialize(container);
  const root = container.querySelector<HTMLElement>('.scene-layer.fog-layer')!;
  const renderer = root.querySelector<HTMLElement>('.fog-renderer')!;
  const bands = () => [...renderer.querySelectorAll<HTMLElement>('.fog-band')];
  return { container, layer, root, renderer, bands };
}

function withoutFog(): SceneState {
  const state = createDefaultSceneState();
  return { ...state, atmosphere: { ...state.atmosphere, fog: { ...state.atmosphere.fog, density: 0.001 } } };
}

describe('FogLayer', () => {
  it('refuses to render before initialisation', () => {
    expect(() => new FogLayer().render(createDefaultSceneState(), frame)).toThrow('FogLayer must be initialized before rendering.');
  });

  it('draws the default midday as one thin band with its telemetry', () => {
    const { root, renderer, bands, container, layer } = setUp();
    layer.initialize(container);
    expect(container.querySelectorAll('.fog-layer')).toHaveLength(1);
    expect(root.style.zIndex).toBe('40');
    layer.render(createDefaultSceneState(), frame);

    expect(root.getAttribute('data-fog-engine')).toBe('morning-fog-lifecycle-v3.4.6');
    expect(root.getAttribute('data-fog-lifecycle-phase')).toBe('settled');
    expect(root.getAttribute('data-fog-lifecycle-factor')).toBe('0.412');
    expect(root.getAttribute('data-fog-visibility-reduction')).toBe('0.098');
    expect(root.getAttribute('data-fog-band-count')).toBe('1');
    expect(renderer.getAttribute('data-fog-density')).toBe('0.137');
    expect(renderer.getAttribute('data-fog-layer-count')).toBe('1');
    expect(renderer.style.opacity).toBe('0.053');

    const [band] = bands();
    expect(band!.className).toBe('fog-band fog-band-rear-valley');
    expect(parseFloat(band!.style.bottom)).toBeCloseTo(22.5, 2);
    expect(parseFloat(band!.style.height)).toBeCloseTo(19.14, 2);
    expect(band!.style.opacity).toBe('0.028');
    expect(band!.dataset).toMatchObject({
      fogBand: 'rear-valley',
      fogTerrainDepth: 'far',
      fogBandOpacity: '0.028',
      fogBandDrift: '0.000',
      fogBandLift: '0.000',
      fogBandScale: '1.0000',
      fogValleyCenter: '42.0',
      fogValleyWidth: '52.0',
      fogRidgeSuppression: '0.680',
    });
  });

  it('reuses band elements by id and removes the ones no longer composed', () => {
    const { layer, bands } = setUp();
    layer.render(fogPresetState(), frame);
    const first = bands();
    expect(first.map((band) => band.dataset.fogBand)).toEqual(['rear-valley', 'central-valley', 'near-valley']);
    expect(first.map((band) => band.dataset.fogBandLift)).toEqual(['0.000', '0.292', '-0.186']);
    layer.render(fogPresetState(), frame);
    expect(bands()).toEqual(first);
    layer.render(createDefaultSceneState(), frame);
    expect(bands()).toEqual([first[0]]);
    expect(first[1]!.isConnected).toBe(false);
  });

  it('switches every band transition off at level "low" and on again otherwise', () => {
    const { layer, bands } = setUp();
    layer.render(fogPresetState(), frame);
    expect(bands().every((band) => band.style.transition === fogBandTransition)).toBe(true);
    layer.setPerformanceLevel('low');
    expect(bands().every((band) => band.style.transition === 'none')).toBe(true);
    layer.render(fogPresetState(), frame);
    expect(bands().map((band) => band.dataset.fogBandLift)).toEqual(['0.000', '0.000', '0.000']);
    layer.setPerformanceLevel('balanced');
    expect(bands().every((band) => band.style.transition === fogBandTransition)).toBe(true);
  });

  it('shows nothing while the fog is 0.001 or thinner, and draws again when it returns', () => {
    const container = document.createElement('div');
    const pipeline = new RenderPipeline([new FogLayer()]);
    pipeline.initialize(container);
    const root = container.querySelector<HTMLElement>('.fog-layer')!;
    pipeline.render(frame, withoutFog());
    expect(root.style.display).toBe('none');
    expect(root.hasAttribute('data-fog-band-count')).toBe(false);
    pipeline.render(frame, sceneStateWith({ weather: { humidity: 0.9 } }));
    expect(root.style.display).toBe('block');
    expect(root.getAttribute('data-fog-band-count')).not.toBeNull();
    pipeline.dispose();
    expect(container.children).toHaveLength(0);
  });

  it('forgets its bands and element on dispose', () => {
    const container = document.createElement('div');
    const renderer = new FogRenderer(container);
    const composition = { fog: fogPresetState().atmosphere.fog, opacity: 0.5, lifecyclePhase: 'morning' as const, lifecycleFactor: 1, bands: [] };
    renderer.render(composition);
    renderer.dispose();
    expect(container.children).toHaveLength(0);
  });
});

describe('fog band masks', () => {
  it('fade out before every edge of the band, so the blur is never cut into a line', () => {
    const layer = new FogLayer();
    const container = document.createElement('div');
    layer.initialize(container);
    layer.render(fogPresetState(), frame);
    const bands = [...container.querySelectorAll<HTMLElement>('.fog-band')];
    expect(bands).toHaveLength(3);
    const engine = (layer as unknown as { engine: { compose(state: SceneState): { bands: Parameters<typeof bandMask>[0][] } } }).engine;
    for (const band of engine.compose(fogPresetState()).bands) {
      const layers = bandMask(band).split(/,\s*(?=(?:radial|linear)-gradient)/);
      expect(layers).toHaveLength(3);
      const [valley, upward, sideways] = layers as [string, string, string];
      expect(valley).toMatch(/transparent 100%\)$/);
      // Bottom and top edges, then left and right.
      expect(upward).toMatch(/^linear-gradient\(to top, transparent 0%,.*transparent 100%\)$/);
      expect(sideways).toMatch(/^linear-gradient\(to right, transparent 0%,.*transparent 100%\)$/);
    }
  });

  it('lie in the window box, not in the box of the page that grows with the cards', () => {
    const container = document.createElement('div');
    const layer = new FogLayer();
    layer.initialize(container);
    expect(container.querySelector<HTMLElement>('.fog-layer')!.style.position).toBe('fixed');
  });
});
