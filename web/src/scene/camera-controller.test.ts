// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CameraController, cameraDriftState, cameraPhaseAt, defaultCameraState, type CameraFrames, type CameraState } from './camera-controller';
import { ParallaxController, parallaxDepth } from './parallax-controller';
import { sceneWithMaster } from '../test-support/scene-dom';

/** Frames that run only when the test says, at the time it gives. */
class FakeFrames implements CameraFrames {
  pending = new Map<number, (timestamp: number) => void>();
  requested = 0;
  private next = 1;
  constructor(public clock = 1000) {}
  request(callback: (timestamp: number) => void): number {
    this.requested += 1;
    const handle = this.next++;
    this.pending.set(handle, callback);
    return handle;
  }
  cancel(handle: number): void {
    this.pending.delete(handle);
  }
  now(): number {
    return this.clock;
  }
  /** Runs the pending frame at `elapsed` ms after the start. */
  frameAt(elapsed: number): void {
    const callbacks = [...this.pending.values()];
    this.pending.clear();
    for (const callback of callbacks) callback(1000 + elapsed);
  }
}

function setup(): { scene: HTMLElement; master: HTMLElement; frames: FakeFrames; camera: CameraController } {
  const { scene, master } = sceneWithMaster();
  const frames = new FakeFrames();
  return { scene, master, frames, camera: new CameraController(scene, frames) };
}

const telemetry = (scene: HTMLElement) =>
  Object.fromEntries(
    ['state', 'motion', 'position-x', 'position-y', 'zoom', 'phase', 'cycle-seconds', 'amplitude-x', 'amplitude-y', 'legacy-override'].map((name) => [
      name,
      scene.getAttribute(`data-camera-${name}`),
    ]),
  );

const parallax = (master: HTMLElement) => ({
  artworkX: master.style.getPropertyValue('--parallax-artwork-x'),
  artworkY: master.style.getPropertyValue('--parallax-artwork-y'),
  atmosphereX: master.style.getPropertyValue('--parallax-atmosphere-x'),
  atmosphereY: master.style.getPropertyValue('--parallax-atmosphere-y'),
  state: master.getAttribute('data-parallax-state'),
  legacy: master.getAttribute('data-parallax-legacy-override'),
  depths: ['sky', 'mountains', 'atmosphere', 'foreground', 'ui'].map((id) => master.getAttribute(`data-parallax-depth-${id}`)),
});

const reducedMotion = () => vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));

afterEach(() => {
  document.body.replaceChildren();
  vi.unstubAllGlobals();
});

describe('camera drift', () => {
  it.each([
    [0, 0, 0.16, 1.00125],
    [0.25, 0.34, 0.068, 1.00213],
    [0.5, 0, -0.102, 1.0025],
    [0.75, -0.34, -0.155, 1.00213],
  ])('at phase %f sits at (%f, %f) with zoom %f', (phase, x, y, zoom) => {
    const state = cameraDriftState(phase);
    expect(state.position.x).toBeCloseTo(x, 3);
    expect(state.position.y).toBeCloseTo(y, 3);
    expect(state.zoom).toBeCloseTo(zoom, 5);
    expect(state).toMatchObject({ target: { x: 0, y: 0 }, rotationDegrees: 0, enabled: true });
  });

  it('wraps the phase every 48 s; y jumps back at the cycle end while x and zoom are continuous', () => {
    expect(cameraPhaseAt(1000 + 12_000, 1000)).toBeCloseTo(0.25, 10);
    expect(cameraPhaseAt(1000 + 48_000 + 24_000, 1000)).toBeCloseTo(0.5, 10);
    const end = cameraDriftState(cameraPhaseAt(1000 + 47_999, 1000));
    const next = cameraDriftState(cameraPhaseAt(1000 + 48_000, 1000));
    expect(end.position.y).toBeCloseTo(-0.03, 2);
    expect(next.position.y).toBeCloseTo(0.16, 5);
    expect(Math.abs(end.position.x - next.position.x)).toBeLessThan(0.001);
    expect(Math.abs(end.zoom - next.zoom)).toBeLessThan(0.00001);
  });
});

describe('CameraController', () => {
  it('publishes phase 0 at start, then drifts on frames', () => {
    const { scene, frames, camera } = setup();
    camera.start();
    expect(telemetry(scene)).toEqual({
      state: 'active',
      motion: 'static',
      'position-x': '0.000',
      'position-y': '0.000',
      zoom: '1.00000',
      phase: '0.000',
      'cycle-seconds': '48',
      'amplitude-x': '0.34',
      'amplitude-y': '0.16',
      'legacy-override': 'off',
    });
    frames.frameAt(12_000);
    expect(telemetry(scene)).toMatchObject({ motion: 'drift', 'position-x': '0.340', 'position-y': '0.068', zoom: '1.00213', phase: '0.250' });
    expect(frames.pending.size).toBe(1);
  });

  it('subscribe calls at once, then on every frame, until removed; the state handed out is a copy', () => {
    const { frames, camera } = setup();
    const seen: CameraState[] = [];
    const remove = camera.subscribe((state) => seen.push(state));
    expect(seen).toHaveLength(1);
    expect(seen[0]).toEqual(defaultCameraState);
    camera.start();
    frames.frameAt(0);
    expect(seen.at(-1)!.position.y).toBeCloseTo(0.16, 5);
    seen.at(-1)!.position.x = 99;
    expect(camera.getState().position.x).toBeCloseTo(0, 10);
    const count = seen.length;
    remove();
    frames.frameAt(100);
    expect(seen).toHaveLength(count);
  });

  it('setState tells the listeners only while started', () => {
    const { camera } = setup();
    const listener = vi.fn();
    camera.subscribe(listener);
    listener.mockClear();
    const moved = { ...cameraDriftState(0.25) };
    camera.setState(moved);
    expect(listener).not.toHaveBeenCalled();
    moved.position.x = 5;
    expect(camera.getState().position.x).toBeCloseTo(0.34, 5);
    camera.start();
    listener.mockClear();
    camera.reset();
    expect(listener).toHaveBeenCalledWith(defaultCameraState);
  });

  it('under legacy holds the camera at rest within one frame, telling the listeners once, and ends its loop', () => {
    const { scene, frames, camera } = setup();
    const listener = vi.fn();
    camera.start();
    frames.frameAt(12_000);
    camera.subscribe(listener);
    listener.mockClear();
    scene.setAttribute('data-graphics-profile', 'legacy');
    frames.frameAt(12_016);
    expect(telemetry(scene)).toMatchObject({ state: 'active', motion: 'static', 'position-x': '0.000', phase: '0.000', 'legacy-override': 'active' });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(listener).toHaveBeenCalledWith(defaultCameraState);
    expect(frames.pending.size).toBe(0);
  });

  it('started in the still form requests no frame, and drifts again once the profile changes', async () => {
    const { scene, frames, camera } = setup();
    scene.setAttribute('data-graphics-profile', 'legacy');
    camera.start();
    expect(frames.requested).toBe(0);
    expect(telemetry(scene)).toMatchObject({ state: 'active', motion: 'static', 'legacy-override': 'active' });
    scene.setAttribute('data-graphics-profile', 'standard');
    await vi.waitFor(() => expect(frames.pending.size).toBe(1));
    expect(telemetry(scene)).toMatchObject({ 'legacy-override': 'off' });
    frames.frameAt(12_000);
    expect(telemetry(scene)).toMatchObject({ motion: 'drift', 'position-x': '0.340' });
    scene.setAttribute('data-graphics-profile', 'legacy');
    await vi.waitFor(() => expect(frames.pending.size).toBe(0));
    expect(telemetry(scene)).toMatchObject({ motion: 'static', 'position-x': '0.000', 'legacy-override': 'active' });
    camera.stop();
    scene.setAttribute('data-graphics-profile', 'standard');
    await Promise.resolve();
    expect(frames.pending.size).toBe(0);
  });

  it('under reduced motion stays at rest and requests no frame', () => {
    reducedMotion();
    const { scene, frames, camera } = setup();
    camera.start();
    expect(frames.requested).toBe(0);
    expect(telemetry(scene)).toMatchObject({ state: 'active', motion: 'static', 'legacy-override': 'off' });
  });

  it('stops its loop and returns to rest when reduced motion is switched on while running', () => {
    const { scene, frames, camera } = setup();
    camera.start();
    frames.frameAt(12_000);
    expect(camera.getState().enabled).toBe(true);
    const listener = vi.fn();
    camera.subscribe(listener);
    listener.mockClear();
    reducedMotion();
    frames.frameAt(12_016);
    expect(listener).toHaveBeenCalledWith(defaultCameraState);
    expect(frames.pending.size).toBe(0);
    expect(telemetry(scene)).toMatchObject({ state: 'active', motion: 'static', 'position-x': '0.000', phase: '0.000' });
  });

  it('stop cancels the frame, returns to rest silently and writes "stopped"; stop before start is harmless', () => {
    const { scene, frames, camera } = setup();
    camera.stop();
    expect(scene.hasAttribute('data-camera-state')).toBe(false);
    camera.start();
    frames.frameAt(12_000);
    const listener = vi.fn();
    camera.subscribe(listener);
    listener.mockClear();
    camera.stop();
    expect(listener).not.toHaveBeenCalled();
    expect(frames.pending.size).toBe(0);
    expect(camera.getState()).toEqual(defaultCameraState);
    expect(telemetry(scene)).toMatchObject({ state: 'stopped', motion: 'static', 'position-x': '0.000', phase: '0.000' });
  });

  it('writes nothing on #scene when a frame changes no value', () => {
    const { scene, frames, camera } = setup();
    camera.start();
    frames.frameAt(12_000);
    const records: MutationRecord[] = [];
    const observer = new MutationObserver((list) => records.push(...list));
    observer.observe(scene, { attributes: true });
    frames.frameAt(12_000);
    expect(observer.takeRecords()).toEqual([]);
    observer.disconnect();
    expect(records).toEqual([]);
  });
});

describe('ParallaxController', () => {
  it.each([
    ['sky', false, 1],
    ['atmosphere', false, 0.15],
    ['ui', false, 0],
    ['sky', true, 0],
    ['ui', true, 0],
    ['clouds', false, 0],
  ] as const)('depth of %s (legacy %s) is %f', (id, legacy, depth) => {
    expect(parallaxDepth(id, legacy)).toBe(depth);
  });

  it('writes the offsets by depth as the camera moves', () => {
    const { master, frames, camera, scene } = setup();
    const controller = new ParallaxController(scene, camera);
    camera.start();
    controller.start();
    expect(parallax(master)).toMatchObject({ artworkX: '0.000%', state: 'static', legacy: 'inactive' });
    frames.frameAt(12_000);
    expect(parallax(master)).toEqual({
      artworkX: '0.340%',
      artworkY: '0.068%',
      atmosphereX: '0.051%',
      atmosphereY: '0.010%',
      state: 'active',
      legacy: 'inactive',
      depths: ['1.00', '0.35', '0.15', '0.08', '0.00'],
    });
  });

  it('goes static with every depth 0.00 when legacy arrives', () => {
    const { master, frames, camera, scene } = setup();
    const controller = new ParallaxController(scene, camera);
    camera.start();
    controller.start();
    frames.frameAt(12_000);
    scene.setAttribute('data-graphics-profile', 'legacy');
    frames.frameAt(12_016);
    expect(parallax(master)).toEqual({
      artworkX: '0.000%',
      artworkY: '0.000%',
      atmosphereX: '0.000%',
      atmosphereY: '0.000%',
      state: 'static',
      legacy: 'active',
      depths: ['0.00', '0.00', '0.00', '0.00', '0.00'],
    });
  });

  it('is static from the start under reduced motion', () => {
    reducedMotion();
    const { master, camera, scene } = setup();
    camera.start();
    new ParallaxController(scene, camera).start();
    expect(parallax(master).state).toBe('static');
  });

  it('stop unsubscribes and removes every property and attribute', () => {
    const { master, frames, camera, scene } = setup();
    const controller = new ParallaxController(scene, camera);
    controller.stop();
    camera.start();
    controller.start();
    frames.frameAt(12_000);
    controller.stop();
    expect(parallax(master)).toEqual({ artworkX: '', artworkY: '', atmosphereX: '', atmosphereY: '', state: null, legacy: null, depths: [null, null, null, null, null] });
    frames.frameAt(24_000);
    expect(parallax(master).artworkX).toBe('');
    controller.start();
    frames.frameAt(12_000);
    expect(parallax(master).artworkX).toBe('0.340%');
  });
});
