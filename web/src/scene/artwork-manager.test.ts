// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ArtworkManager } from './artwork-manager';
import { artworkDrift } from './artwork-motion';
import { ArtworkSceneRegistry, type ArtworkScene } from './artwork-scene-registry';
import { viewportProfileFor } from './viewport-profile';

const testScene: ArtworkScene = {
  id: 'horizon-v1',
  title: 'Frerin Horizon',
  artworkSource: '/assets/frerin-horizon-v1-test.webp',
  defaultViewport: 'standard',
  safeArea: { top: 0.08, right: 0.06, bottom: 0.1, left: 0.06 },
  capabilities: { parallax: true, weatherEffects: true, aurora: true, rain: true, snow: true },
};

/** Animation frames driven by hand with chosen timestamps. */
class FrameClock {
  private queue = new Map<number, FrameRequestCallback>();
  private nextId = 1;
  now = 0;

  install(): void {
    vi.spyOn(performance, 'now').mockImplementation(() => this.now);
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
      const id = this.nextId++;
      this.queue.set(id, callback);
      return id;
    });
    vi.stubGlobal('cancelAnimationFrame', (id: number) => this.queue.delete(id));
  }

  get pending(): number {
    return this.queue.size;
  }

  /** Advances by `ms` in frames of `interval` ms, calling what is queued at each. */
  run(ms: number, interval: number): void {
    const end = this.now + ms;
    while (this.now + interval <= end + 1e-9) {
      this.now += interval;
      const callbacks = [...this.queue.values()];
      this.queue.clear();
      for (const callback of callbacks) callback(this.now);
    }
  }
}

function setReducedMotion(reduced: boolean): void {
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: reduced && query.includes('reduce'), media: query }) as MediaQueryList);
}

function box(width: number, height: number): DOMRect {
  return { x: 0, y: 0, left: 0, top: 0, width, height, right: width, bottom: height, toJSON: () => ({}) };
}

let host: HTMLElement;
let clock: FrameClock;
let manager: ArtworkManager;

beforeEach(() => {
  host = document.createElement('section');
  host.id = 'scene';
  host.append(document.createElement('div'));
  document.body.append(host);
  clock = new FrameClock();
  clock.install();
  setReducedMotion(false);
  manager = new ArtworkManager(new ArtworkSceneRegistry([testScene], 'horizon-v1'));
  vi.spyOn(manager.element, 'getBoundingClientRect').mockReturnValue(box(1920, 1080));
});

afterEach(() => {
  manager.dispose();
  host.remove();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const shift = () => [manager.element.style.getPropertyValue('--scene-shift-x'), manager.element.style.getPropertyValue('--scene-shift-y')];

describe('viewport profile', () => {
  it.each([
    [700, 2000, 'compact'],
    [700, 300, 'compact'],
    [1600, 1000, 'wide'],
    [2100, 1000, 'ultrawide'],
    [1400, 1000, 'standard'],
    [1200, 1100, 'compact'],
    [1920, 1080, 'wide'],
    [800, 600, 'standard'],
    [430, 900, 'compact'],
    [1000, 0, 'wide'],
  ] as const)('%s × %s is %s', (width, height, profile) => {
    expect(viewportProfileFor(width, height, 'standard')).toBe(profile);
  });
});

describe('ArtworkSceneRegistry', () => {
  it('refuses duplicates, unknown ids and a missing default', () => {
    const registry = new ArtworkSceneRegistry([testScene], 'horizon-v1');
    expect(registry.getDefault()).toBe(testScene);
    expect(() => registry.register(testScene)).toThrow('Artwork scene already registered: horizon-v1');
    expect(() => registry.get('fjord')).toThrow('Unknown artwork scene: fjord');
    expect(() => new ArtworkSceneRegistry([testScene], 'fjord')).toThrow('Default artwork scene is not registered: fjord');
  });
});

describe('ArtworkManager', () => {
  it('builds the element tree and prepends it to the host', () => {
    manager.initialize(host);
    expect(host.firstElementChild).toBe(manager.element);
    const element = manager.element;
    expect(element.className).toBe('master-scene');
    expect(element.getAttribute('aria-hidden')).toBe('true');
    expect(element.dataset).toMatchObject({ masterScene: 'horizon-v1', artworkScene: 'horizon-v1', motionProfile: 'ambient', viewportProfile: 'wide' });
    const [artwork, effects] = [...element.children] as [HTMLImageElement, HTMLElement];
    expect(artwork.className).toBe('master-scene-artwork');
    expect(artwork.dataset.masterSceneLayer).toBe('artwork');
    expect(artwork.getAttribute('alt')).toBe('');
    expect(artwork.draggable).toBe(false);
    expect(artwork.decoding).toBe('async');
    expect(artwork.getAttribute('fetchpriority')).toBe('high');
    expect(artwork.getAttribute('src')).toBe('/assets/frerin-horizon-v1-test.webp');
    expect(effects.className).toBe('master-scene-effects');
    expect(effects.dataset.masterSceneLayer).toBe('effects');
    expect(host.dataset).toMatchObject({ masterSceneReady: 'true', graphicsProfile: 'standard' });
    manager.initialize(host);
    expect(host.querySelectorAll('.master-scene')).toHaveLength(1);
  });

  it('takes the viewport profile from the window-sized scene box, not from a host grown by the cards', () => {
    vi.spyOn(host, 'getBoundingClientRect').mockReturnValue(box(1920, 4800));
    manager.initialize(host);
    expect(manager.element.dataset.viewportProfile).toBe('wide');
  });

  it('measures the motion at 60 fps and keeps it ambient', () => {
    manager.initialize(host);
    clock.run(2400, 1000 / 60);
    expect(manager.element.hasAttribute('data-measured-motion-fps')).toBe(false);
    clock.run(200, 1000 / 60);
    expect(manager.element.dataset.measuredMotionFps).toBe('60.0');
    expect(manager.element.dataset.motionProfile).toBe('ambient');
    expect(host.dataset.graphicsProfile).toBe('standard');
    expect(clock.pending).toBe(1);
  });

  it('turns static and legacy after 2.5 s at 20 fps and requests no further frame', () => {
    manager.initialize(host);
    clock.run(2550, 50);
    expect(manager.element.dataset.measuredMotionFps).toBe('20.0');
    expect(manager.element.dataset.motionProfile).toBe('static');
    expect(host.dataset.graphicsProfile).toBe('legacy');
    expect(shift()).toEqual(['0%', '0%']);
    expect(clock.pending).toBe(0);
  });

  it('turns static when frames resume after the window was hidden', () => {
    manager.initialize(host);
    clock.run(1000, 1000 / 60);
    clock.now += 5000;
    clock.run(1000 / 60, 1000 / 60);
    expect(manager.element.dataset.motionProfile).toBe('static');
    expect(host.dataset.graphicsProfile).toBe('legacy');
  });

  it('under reduced motion is legacy at once, measures nothing and runs no frame', () => {
    setReducedMotion(true);
    manager.initialize(host);
    expect(host.dataset.graphicsProfile).toBe('legacy');
    expect(manager.element.dataset.motionProfile).toBe('static');
    expect(clock.pending).toBe(0);
    clock.run(3000, 1000 / 60);
    expect(manager.element.hasAttribute('data-measured-motion-fps')).toBe(false);
  });

  it('shifts the artwork with the pointer plus the drift, and the drift alone stays small', () => {
    manager.initialize(host);
    host.dispatchEvent(Object.assign(new Event('pointermove'), { clientX: 0, clientY: 540 }));
    clock.run(1000 / 60, 1000 / 60);
    const t = clock.now / 1000;
    const [x, y] = shift().map((value) => parseFloat(value));
    expect(x).toBeCloseTo(-0.7 + Math.sin(0.08 * t) * 0.35, 3);
    expect(y).toBeCloseTo(Math.cos(0.06 * t) * 0.2, 3);
    expect([manager.pointerX, manager.pointerY]).toEqual([-1, 0]);
    expect(manager.driftX).toBeCloseTo(Math.sin(0.08 * t) * 0.35, 6);
    expect(manager.driftY).toBeCloseTo(Math.cos(0.06 * t) * 0.2, 6);

    host.dispatchEvent(new Event('pointerleave'));
    clock.run(1000 / 60, 1000 / 60);
    const [restX, restY] = shift().map((value) => parseFloat(value));
    expect(restX).toBeCloseTo(Math.sin(0.08 * (clock.now / 1000)) * 0.35, 3);
    expect(restY).toBeCloseTo(Math.cos(0.06 * (clock.now / 1000)) * 0.2, 3);

    let maxX = 0;
    let maxY = 0;
    for (let seconds = 0; seconds < 600; seconds += 0.25) {
      const drift = artworkDrift(seconds);
      maxX = Math.max(maxX, Math.abs(drift.x));
      maxY = Math.max(maxY, Math.abs(drift.y));
    }
    expect(maxX).toBeLessThanOrEqual(0.35);
    expect(maxY).toBeLessThanOrEqual(0.2);
  });

  it('ignores the pointer once static', () => {
    setReducedMotion(true);
    manager.initialize(host);
    host.dispatchEvent(Object.assign(new Event('pointermove'), { clientX: 0, clientY: 0 }));
    expect([manager.pointerX, manager.pointerY]).toEqual([0, 0]);
  });

  it('detaches on dispose, is safe before initialise, and begins again at "standard"', () => {
    manager.dispose();
    manager.initialize(host);
    clock.run(2550, 50);
    expect(host.dataset.graphicsProfile).toBe('legacy');
    manager.dispose();
    manager.dispose();
    expect(manager.element.isConnected).toBe(false);
    expect(host.hasAttribute('data-graphics-profile')).toBe(false);
    expect(host.hasAttribute('data-master-scene-ready')).toBe(false);
    host.dispatchEvent(Object.assign(new Event('pointermove'), { clientX: 0, clientY: 0 }));
    expect([manager.pointerX, manager.pointerY]).toEqual([0, 0]);

    manager.initialize(host);
    expect(host.dataset.graphicsProfile).toBe('standard');
    expect(manager.element.dataset.motionProfile).toBe('ambient');
    expect(manager.element.hasAttribute('data-measured-motion-fps')).toBe(false);
    expect(clock.pending).toBe(1);
  });
});
