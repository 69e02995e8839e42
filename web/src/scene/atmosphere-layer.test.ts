// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AtmosphereLayer, overcastShare } from './atmosphere-layer';
import { qualityProfileChangeEvent } from './quality-profiles';
import { sceneWithMaster } from '../test-support/scene-dom';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

const scene = (): HTMLElement => sceneWithMaster().scene;

const read = (layer: AtmosphereLayer) => ['state', 'legacy-override', 'motion'].map((name) => layer.element.getAttribute(`data-atmosphere-${name}`));

afterEach(() => {
  document.body.replaceChildren();
  vi.unstubAllGlobals();
});

describe('overcast share of the sky', () => {
  it.each([
    [0, 0],
    [0.5, 0],
    [0.7, 0.5],
    [0.9, 1],
    [1, 1],
    [Number.NaN, 0],
  ])('cover %s gives %s', (cover, share) => {
    expect(overcastShare(cover)).toBeCloseTo(share, 10);
  });

  it('follows the published cover on the master scene and leaves with the layer', async () => {
    const root = scene();
    const master = root.querySelector<HTMLElement>('.master-scene')!;
    const layer = new AtmosphereLayer();
    layer.start(root);
    expect(master.style.getPropertyValue('--sky-overcast')).toBe('0.000');
    root.setAttribute('data-scene-cloud-cover', '1.00');
    await flush();
    expect(master.style.getPropertyValue('--sky-overcast')).toBe('1.000');
    expect(layer.element.getAttribute('data-atmosphere-sky')).toBe('overcast');
    layer.stop();
    expect(master.style.getPropertyValue('--sky-overcast')).toBe('');
  });
});

describe('AtmosphereLayer', () => {
  it('holds the haze then the glow, and drifts in the standard profile', () => {
    const root = scene();
    const layer = new AtmosphereLayer();
    expect(read(layer)[0]).toBe('idle');
    layer.start(root);
    expect([...layer.element.children].map((child) => child.className)).toEqual(['atmosphere-layer-haze', 'atmosphere-layer-glow']);
    expect(layer.element.parentElement?.className).toBe('master-scene');
    expect(read(layer)).toEqual(['active', 'inactive', 'drift']);
  });

  it('turns static when legacy arrives after start', async () => {
    const root = scene();
    const layer = new AtmosphereLayer();
    layer.start(root);
    root.setAttribute('data-graphics-profile', 'legacy');
    await flush();
    expect(read(layer)).toEqual(['static', 'active', 'static']);
  });

  it('turns static under reduced motion, read again on a quality change', () => {
    const root = scene();
    const layer = new AtmosphereLayer();
    layer.start(root);
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
    window.dispatchEvent(new CustomEvent(qualityProfileChangeEvent));
    expect(read(layer)).toEqual(['static', 'inactive', 'static']);
  });

  it('stop returns to idle and removes the element', () => {
    const root = scene();
    const layer = new AtmosphereLayer();
    layer.stop();
    layer.start(root);
    layer.stop();
    expect(layer.element.isConnected).toBe(false);
    expect(read(layer)[0]).toBe('idle');
  });
});
