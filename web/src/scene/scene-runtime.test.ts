// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getQualityProfile, qualityProfileChangeEvent, qualityProfileOrder, qualityProfiles } from './quality-profiles';
import { SceneRuntime } from './scene-runtime';
import { SpyLayer, type SpyCall, type SpyFrameCall } from '../test-support/spy-layer';

class FakeResizeObserver {
  static instances: FakeResizeObserver[] = [];
  observed: Element[] = [];
  disconnected = false;
  constructor(private readonly callback: ResizeObserverCallback) {
    FakeResizeObserver.instances.push(this);
  }
  observe(target: Element): void {
    this.observed.push(target);
  }
  unobserve(): void {}
  disconnect(): void {
    this.disconnected = true;
  }
  resize(width: number, height: number): void {
    const entry = { contentRect: { width, height } } as unknown as ResizeObserverEntry;
    this.callback([entry], this);
  }
}

function sendQuality(profileId: unknown): void {
  window.dispatchEvent(new CustomEvent(qualityProfileChangeEvent, { detail: { selection: 'auto', profileId } }));
}

let scene: HTMLElement;
let calls: SpyCall[];
let layer: SpyLayer;
let runtime: SceneRuntime;

beforeEach(() => {
  FakeResizeObserver.instances = [];
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  scene = document.createElement('section');
  scene.id = 'scene';
  Object.defineProperty(scene, 'clientWidth', { value: 1920, configurable: true });
  Object.defineProperty(scene, 'clientHeight', { value: 1080, configurable: true });
  document.body.append(scene);
  calls = [];
  layer = new SpyLayer('spy', calls);
  runtime = new SceneRuntime(scene, [layer]);
});

afterEach(() => {
  runtime.stop();
  scene.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('quality profiles', () => {
  it('lists the five profiles in order with their performance levels', () => {
    expect(qualityProfileOrder).toEqual(['ultra', 'high', 'balanced', 'low', 'battery-saver']);
    expect(qualityProfileOrder.map((id) => qualityProfiles[id].performanceLevel)).toEqual(['high', 'high', 'balanced', 'low', 'low']);
    expect(getQualityProfile('battery-saver')).toMatchObject({ label: 'Battery Saver', targetFramesPerSecond: 24, maximumCloudMasses: 6, skyVolumeLayers: 2 });
    for (const unknown of ['medium', '', undefined, null, 3, 'toString', '__proto__']) expect(getQualityProfile(unknown)).toBeUndefined();
  });
});

describe('SceneRuntime', () => {
  it('renders exactly once per change and never across idle animation frames', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'setTimeout', 'setInterval'] });
    runtime.start();
    runtime.start();
    expect(layer.count('render')).toBe(1);
    expect(layer.count('update')).toBe(1);

    // The observer's first report is the size the renderer already has.
    FakeResizeObserver.instances[0]!.resize(1920, 1080);
    expect(layer.count('render')).toBe(1);

    const idle = () => {
      let frames = 0;
      const tick = () => {
        frames += 1;
        if (frames < 120) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      vi.advanceTimersByTime(2500);
      expect(frames).toBe(120);
    };
    idle();
    expect(layer.count('render')).toBe(1);

    runtime.update((state) => ({ ...state, lighting: { ...state.lighting, ambientLight: 0.5 } }));
    expect(layer.count('render')).toBe(2);
    runtime.setPerformanceLevel('low');
    expect(layer.count('render')).toBe(3);
    runtime.reset();
    expect(layer.count('render')).toBe(4);
    FakeResizeObserver.instances[0]!.resize(800, 2400);
    expect(layer.count('render')).toBe(5);
    sendQuality('ultra');
    expect(layer.count('render')).toBe(6);
    idle();
    expect(layer.count('render')).toBe(6);

    expect(runtime.renderCount).toBe(6);
    const frames = calls.filter((call) => call.method === 'render').map((call) => (call as SpyFrameCall).frame);
    expect(frames.map((frame) => frame.frameNumber)).toEqual([1, 2, 3, 4, 5, 6]);
    expect(frames.every((frame) => frame.deltaTimeSeconds === 0 && frame.elapsedTimeSeconds === 0)).toBe(true);
  });

  it('passes the observed size, clamped, before rendering', () => {
    runtime.start();
    FakeResizeObserver.instances[0]!.resize(-5, -9);
    const resizes = calls.filter((call) => call.method === 'resize');
    expect(resizes.at(0)).toMatchObject({ width: 1920, height: 1080 });
    expect(resizes.at(-1)).toMatchObject({ width: 0, height: 0 });
    expect(calls.at(-1)?.method).toBe('render');
  });

  it('maps a quality event to a performance level and ignores unknown ids', () => {
    runtime.start();
    sendQuality('battery-saver');
    expect(scene.getAttribute('data-quality-performance-level')).toBe('low');
    expect(runtime.getState().performanceLevel).toBe('low');
    expect(calls.filter((call) => call.method === 'setPerformanceLevel').at(-1)).toMatchObject({ level: 'low' });
    sendQuality('ultra');
    expect(scene.getAttribute('data-quality-performance-level')).toBe('high');
    expect(runtime.getState().performanceLevel).toBe('high');

    const renders = layer.count('render');
    sendQuality('cinematic');
    sendQuality(undefined);
    window.dispatchEvent(new CustomEvent(qualityProfileChangeEvent));
    expect(layer.count('render')).toBe(renders);
    expect(runtime.getState().performanceLevel).toBe('high');
  });

  it('starts with the state level, and reset goes back to "balanced"', () => {
    runtime.start();
    expect(calls.filter((call) => call.method === 'setPerformanceLevel')).toEqual([{ method: 'setPerformanceLevel', id: 'spy', level: 'balanced' }]);
    runtime.setPerformanceLevel('high');
    runtime.reset();
    expect(runtime.getState().performanceLevel).toBe('balanced');
    expect(calls.filter((call) => call.method === 'setPerformanceLevel').at(-1)).toMatchObject({ level: 'balanced' });
  });

  it('calls subscribers after each render only, in order, and unsubscribes exactly one', () => {
    runtime.start();
    const seen: string[] = [];
    const first = (state: { performanceLevel: string }) => seen.push(`first:${state.performanceLevel}`);
    const unsubscribeFirst = runtime.subscribe(first);
    runtime.subscribe((state) => seen.push(`second:${state.performanceLevel}`));
    const unsubscribeAgain = runtime.subscribe(first);
    expect(seen).toEqual([]);
    runtime.setPerformanceLevel('low');
    expect(seen).toEqual(['first:low', 'second:low', 'first:low']);
    unsubscribeAgain();
    seen.length = 0;
    runtime.update((state) => state);
    expect(seen).toEqual(['first:low', 'second:low']);
    unsubscribeFirst();
    seen.length = 0;
    runtime.reset();
    expect(seen).toEqual(['second:balanced']);
  });

  it('stops cleanly, is safe before start, and starts again with the same state and no listeners', () => {
    runtime.stop();
    expect(calls).toEqual([]);
    runtime.start();
    runtime.setPerformanceLevel('low');
    const listener = vi.fn();
    runtime.subscribe(listener);
    runtime.stop();
    runtime.stop();
    expect(layer.count('dispose')).toBe(1);
    expect(FakeResizeObserver.instances[0]!.disconnected).toBe(true);

    const renders = layer.count('render');
    sendQuality('ultra');
    expect(layer.count('render')).toBe(renders);

    runtime.start();
    expect(runtime.getState().performanceLevel).toBe('low');
    expect(layer.count('initialize')).toBe(2);
    expect(listener).not.toHaveBeenCalled();
  });

  it('keeps a state change made while stopped and draws it at start', () => {
    runtime.update((state) => ({ ...state, performanceLevel: 'high' }));
    expect(layer.count('render')).toBe(0);
    runtime.start();
    expect(layer.count('render')).toBe(1);
    const render = calls.find((call) => call.method === 'render') as SpyFrameCall;
    expect(render.state.performanceLevel).toBe('high');
  });

  it('appends the default layers to #scene and removes them on stop', () => {
    const real = new SceneRuntime(scene);
    real.start();
    expect([...scene.children].map((child) => child.className)).toEqual(['scene-layer fog-layer', 'scene-layer lighting-layer']);
    expect(scene.querySelector('.lighting-layer')?.getAttribute('data-solar-lighting')).toBe('1.000');
    expect(scene.querySelector('.fog-layer')?.getAttribute('data-fog-band-count')).toBe('1');
    real.stop();
    expect(scene.children).toHaveLength(0);
  });
});
