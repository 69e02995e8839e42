// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { artworkSceneRegistry, horizonV1Scene } from './artwork-scenes';
import { MasterScene } from './master-scene';

afterEach(() => {
  document.body.replaceChildren();
  vi.unstubAllGlobals();
});

describe('MasterScene', () => {
  it('shows the one horizon scene by default', () => {
    expect(artworkSceneRegistry.getDefault()).toBe(horizonV1Scene);
    expect(horizonV1Scene).toMatchObject({
      id: 'horizon-v1',
      title: 'Frerin Horizon',
      defaultViewport: 'standard',
      safeArea: { top: 0.08, right: 0.06, bottom: 0.1, left: 0.06 },
      capabilities: { parallax: true, weatherEffects: true, aurora: true, rain: true, snow: true },
    });
    expect(horizonV1Scene.artworkSource).toMatch(/frerin-horizon-v1.*\.webp$/);
  });

  it('stays detached without #scene, and stop is harmless before start', () => {
    const master = new MasterScene();
    master.stop();
    master.start();
    expect(master.artworkManager.element.isConnected).toBe(false);
  });

  it('attaches to #scene once and detaches on stop', () => {
    vi.stubGlobal('requestAnimationFrame', () => 1);
    vi.stubGlobal('cancelAnimationFrame', () => undefined);
    const scene = document.createElement('section');
    scene.id = 'scene';
    scene.append(document.createElement('div'));
    document.body.append(scene);
    const master = new MasterScene();
    master.start();
    master.start();
    expect(scene.querySelectorAll('.master-scene')).toHaveLength(1);
    expect(scene.firstElementChild).toBe(master.artworkManager.element);
    expect(scene.getAttribute('data-graphics-profile')).toBe('standard');
    master.stop();
    expect(scene.querySelector('.master-scene')).toBeNull();
    expect(scene.hasAttribute('data-master-scene-ready')).toBe(false);
  });
});
