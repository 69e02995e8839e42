// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { DefaultScenePipeline } from './default-scene-pipeline';
import { AtmosphereLayerManager, RenderPipeline, SceneRenderer, type FrameContext } from './render-pipeline';
import { createDefaultSceneState } from './scene-state';
import { SpyLayer, type SpyCall, type SpyFrameCall } from '../test-support/spy-layer';

const frame: FrameContext = { timestampMilliseconds: 0, deltaTimeSeconds: 0, elapsedTimeSeconds: 0, frameNumber: 1 };

describe('AtmosphereLayerManager', () => {
  it('describes the default pipeline as fog, then lighting, and refuses a second "fog"', () => {
    const pipeline = new DefaultScenePipeline();
    expect(pipeline.describePipeline()).toEqual(['fog', 'lighting']);
    expect(pipeline.createLayers().map((layer) => layer.id)).toEqual(['fog', 'lighting']);
    expect(() => pipeline.register('weather', new SpyLayer('fog'))).toThrow('Atmosphere layer already registered: fog');
  });

  it('orders by stage, then order, then registration; unknown stages come first', () => {
    const manager = new AtmosphereLayerManager()
      .register('lighting', new SpyLayer('light'))
      .register('clouds', new SpyLayer('cloud-b'), 2)
      .register('clouds', new SpyLayer('cloud-a'), 1)
      .register('clouds', new SpyLayer('cloud-c'), 2)
      .register('sky', new SpyLayer('sky'))
      .register('nowhere', new SpyLayer('odd'), 5);
    expect(manager.describePipeline()).toEqual(['odd', 'sky', 'cloud-a', 'cloud-b', 'cloud-c', 'light']);
  });
});

describe('RenderPipeline', () => {
  it('refuses to run before initialisation and passes clamped sizes to every layer at any time', () => {
    const calls: SpyCall[] = [];
    const pipeline = new RenderPipeline([new SpyLayer('a', calls), new SpyLayer('b', calls)]);
    const state = createDefaultSceneState();
    expect(() => pipeline.render(frame, state)).toThrow('RenderPipeline must be initialized before use.');
    expect(() => pipeline.update(frame, state)).toThrow('RenderPipeline must be initialized before use.');
    pipeline.resize(-20, -1);
    expect(calls.filter((call) => call.method === 'resize')).toEqual([
      { method: 'resize', id: 'a', width: 0, height: 0 },
      { method: 'resize', id: 'b', width: 0, height: 0 },
    ]);
  });

  it('skips a disabled layer, hides it, and draws it afresh once enabled again', () => {
    const calls: SpyCall[] = [];
    const fog = new SpyLayer('fog', calls);
    const light = new SpyLayer('light', calls);
    let fogOn = true;
    fog.enabled = () => fogOn;
    const pipeline = new RenderPipeline([fog, light]);
    pipeline.initialize(document.createElement('div'));
    pipeline.initialize(document.createElement('div'));
    expect(fog.count('initialize')).toBe(1);
    const state = createDefaultSceneState();

    pipeline.update(frame, state);
    pipeline.render(frame, state);
    fogOn = false;
    pipeline.update(frame, state);
    pipeline.render(frame, state);
    fogOn = true;
    pipeline.update(frame, state);
    pipeline.render(frame, state);

    expect(fog.count('render')).toBe(2);
    expect(light.count('render')).toBe(3);
    const fogVisibility = calls.filter((call) => call.id === 'fog' && call.method === 'setVisible').map((call) => (call as { visible: boolean }).visible);
    expect(fogVisibility).toEqual([true, false, true]);
    // The render call passes (state, frame), update passes (frame, state): both arrive intact.
    const render = calls.find((call) => call.method === 'render') as SpyFrameCall;
    expect(render.state).toBe(state);
    expect(render.frame).toBe(frame);
  });

  it('disposes in reverse order only when initialised, and can be built again', () => {
    const calls: SpyCall[] = [];
    const pipeline = new RenderPipeline([new SpyLayer('fog', calls), new SpyLayer('lighting', calls)]);
    pipeline.dispose();
    expect(calls).toEqual([]);
    pipeline.initialize(document.createElement('div'));
    pipeline.dispose();
    expect(calls.filter((call) => call.method === 'dispose').map((call) => call.id)).toEqual(['lighting', 'fog']);
    pipeline.initialize(document.createElement('div'));
    expect(calls.filter((call) => call.method === 'initialize')).toHaveLength(4);
  });

  it('removes the real layers from the container, lighting before fog', () => {
    const container = document.createElement('div');
    const pipeline = new RenderPipeline(new DefaultScenePipeline().createLayers());
    pipeline.initialize(container);
    expect([...container.children].map((child) => child.className)).toEqual(['scene-layer fog-layer', 'scene-layer lighting-layer']);
    const removed: string[] = [];
    for (const child of [...container.children]) {
      const original = child.remove.bind(child);
      child.remove = () => {
        removed.push(child.className);
        original();
      };
    }
    pipeline.dispose();
    expect(removed).toEqual(['scene-layer lighting-layer', 'scene-layer fog-layer']);
    expect(container.children).toHaveLength(0);
  });
});

describe('SceneRenderer', () => {
  it('initialises once with the container size and refuses to draw before that', () => {
    const calls: SpyCall[] = [];
    const container = document.createElement('div');
    Object.defineProperty(container, 'clientWidth', { value: 1280 });
    Object.defineProperty(container, 'clientHeight', { value: 720 });
    const renderer = new SceneRenderer(container, [new SpyLayer('a', calls)]);
    const state = createDefaultSceneState();
    expect(() => renderer.render(frame, state)).toThrow('SceneRenderer must be initialized before use.');
    expect(() => renderer.update(frame, state)).toThrow('SceneRenderer must be initialized before use.');
    renderer.dispose();
    renderer.initialize();
    renderer.initialize();
    expect(calls.map((call) => call.method)).toEqual(['initialize', 'resize']);
    expect(calls[1]).toMatchObject({ width: 1280, height: 720 });
  });
});
