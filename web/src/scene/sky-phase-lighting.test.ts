// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { qualityProfileChangeEvent } from './quality-profiles';
import { lightingPhaseAt, lightingRefreshIntervalMs, readLightingPhaseOverride, SkyPhaseLightingLayer } from './sky-phase-lighting';
import { sceneWithMaster } from '../test-support/scene-dom';

// Iceland time (UTC). Reykjavík, 16 December: sunrise 11:18, sunset 15:30; 21 June: day.
const december = (time: string): Date => new Date(`2026-12-16T${time}:00Z`);
const juneNoon = new Date('2026-06-21T13:00:00Z');

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  document.body.replaceChildren();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('lightingPhaseAt', () => {
  // Night below −6°, dawn or sunset between −6° and +6° by the sun's direction, day above.
  it.each([
    ['Reykjavík 08:00 in December', 64.1466, -21.9426, december('08:00'), 'night'],
    ['Reykjavík 10:30 in December', 64.1466, -21.9426, december('10:30'), 'dawn'],
    ['Reykjavík 16:10 in December', 64.1466, -21.9426, december('16:10'), 'sunset'],
    ['Reykjavík 18:30 in December', 64.1466, -21.9426, december('18:30'), 'night'],
    ['Reykjavík 13:00 in June', 64.1466, -21.9426, juneNoon, 'day'],
    ['Grímsey at midnight in June', 66.5447, -18.0175, new Date('2026-06-21T01:30:00Z'), 'day'],
  ] as const)('%s is %s', (_label, latitude, longitude, date, phase) => {
    expect(lightingPhaseAt(latitude, longitude, date)).toBe(phase);
  });
});

describe('readLightingPhaseOverride', () => {
  it.each([
    ['dawn', 'dawn'],
    ['night', 'night'],
    ['twilight', null],
    ['Night', null],
    ['', null],
    [null, null],
  ] as const)('%j gives %j', (value, expected) => {
    const scene = document.createElement('div');
    if (value !== null) scene.setAttribute('data-lighting-phase-override', value);
    expect(readLightingPhaseOverride(scene)).toBe(expected);
  });
});

describe('SkyPhaseLightingLayer', () => {
  let clock: Date;
  beforeEach(() => {
    clock = juneNoon;
  });
  const layerAt = () => new SkyPhaseLightingLayer(document, () => clock);

  it('is idle until started and does nothing without the master scene', () => {
    const layer = layerAt();
    expect(layer.element.getAttribute('data-lighting-state')).toBe('idle');
    layer.stop();
    const bare = document.createElement('section');
    document.body.append(bare);
    layer.start(bare);
    expect(layer.element.isConnected).toBe(false);
    expect(layer.element.getAttribute('data-lighting-state')).toBe('idle');
  });

  it('writes the night preset on the layer and the master scene', () => {
    clock = december('23:00');
    const { scene, master } = sceneWithMaster(null);
    const layer = layerAt();
    layer.start(scene);
    const el = layer.element;
    expect(el.parentElement).toBe(master);
    expect(el.getAttribute('aria-hidden')).toBe('true');
    expect(Object.fromEntries(['state', 'phase', 'source', 'transition', 'legacy-override', 'brightness', 'contrast', 'saturation'].map((name) => [name, el.getAttribute(`data-lighting-${name}`)]))).toEqual({
      state: 'active',
      phase: 'night',
      source: 'auto',
      transition: 'smooth',
      'legacy-override': 'inactive',
      brightness: '0.36',
      contrast: '1.18',
      saturation: '0.56',
    });
    expect(['--lighting-brightness', '--lighting-contrast', '--lighting-saturation', '--lighting-tint'].map((name) => el.style.getPropertyValue(name))).toEqual([
      '0.36',
      '1.18',
      '0.56',
      'rgb(8 22 58 / 0.56)',
    ]);
    expect([master.getAttribute('data-lighting-phase'), master.getAttribute('data-lighting-source')]).toEqual(['night', 'auto']);
    expect(['--lighting-brightness', '--lighting-contrast', '--lighting-saturation', '--lighting-tint'].map((name) => master.style.getPropertyValue(name))).toEqual(['0.36', '1.18', '0.56', '']);
  });

  it('writes the day numbers as given and with two decimals', () => {
    const { scene } = sceneWithMaster(null);
    const layer = layerAt();
    layer.start(scene);
    expect(layer.element.getAttribute('data-lighting-brightness')).toBe('1.00');
    expect(layer.element.style.getPropertyValue('--lighting-brightness')).toBe('1');
    expect(layer.element.style.getPropertyValue('--lighting-tint')).toBe('rgb(255 246 220 / 0.025)');
  });

  it('follows an override at once, and returns to the clock at once when it goes', async () => {
    const { scene, master } = sceneWithMaster(null);
    const layer = layerAt();
    layer.start(scene);
    scene.setAttribute('data-lighting-phase-override', 'sunset');
    await flush();
    expect([layer.element.getAttribute('data-lighting-phase'), layer.element.getAttribute('data-lighting-source')]).toEqual(['sunset', 'preview']);
    expect(master.getAttribute('data-lighting-source')).toBe('preview');
    scene.removeAttribute('data-lighting-phase-override');
    await flush();
    expect([layer.element.getAttribute('data-lighting-phase'), layer.element.getAttribute('data-lighting-source')]).toEqual(['day', 'auto']);
  });

  it('checks the clock every minute and not on other attributes', async () => {
    vi.useFakeTimers();
    const { scene } = sceneWithMaster(null);
    const layer = layerAt();
    layer.start(scene);
    clock = new Date('2026-06-21T23:30:00Z');
    scene.setAttribute('data-camera-phase', '0.500');
    await vi.advanceTimersByTimeAsync(lightingRefreshIntervalMs - 1);
    expect(layer.element.getAttribute('data-lighting-phase')).toBe('day');
    await vi.advanceTimersByTimeAsync(1);
    expect(layer.element.getAttribute('data-lighting-phase')).toBe('sunset');
    layer.stop();
    clock = december('23:00');
    await vi.advanceTimersByTimeAsync(lightingRefreshIntervalMs);
    expect(layer.element.getAttribute('data-lighting-phase')).toBe('sunset');
  });

  it('follows the requested place: 16:00 in December is sunset in Reykjavík and night at 80° N', async () => {
    clock = december('16:00');
    const { scene } = sceneWithMaster(null);
    const layer = layerAt();
    layer.start(scene);
    expect(layer.element.getAttribute('data-lighting-phase')).toBe('sunset');
    scene.setAttribute('data-requested-latitude', '80');
    scene.setAttribute('data-requested-longitude', '15');
    await flush();
    expect(layer.element.getAttribute('data-lighting-phase')).toBe('night');
  });

  it('turns static under the legacy profile and on a quality change under reduced motion', async () => {
    const { scene } = sceneWithMaster(null);
    const layer = layerAt();
    layer.start(scene);
    scene.setAttribute('data-graphics-profile', 'legacy');
    await flush();
    expect([layer.element.getAttribute('data-lighting-transition'), layer.element.getAttribute('data-lighting-legacy-override')]).toEqual(['static', 'active']);

    scene.setAttribute('data-graphics-profile', 'standard');
    await flush();
    expect(layer.element.getAttribute('data-lighting-transition')).toBe('smooth');
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
    window.dispatchEvent(new CustomEvent(qualityProfileChangeEvent, { detail: { selection: 'auto', profileId: 'low' } }));
    expect([layer.element.getAttribute('data-lighting-transition'), layer.element.getAttribute('data-lighting-legacy-override')]).toEqual(['static', 'inactive']);
  });

  it('stop removes the element, returns to idle and is safe twice', async () => {
    const { scene } = sceneWithMaster(null);
    const layer = layerAt();
    layer.start(scene);
    layer.start(scene);
    expect(scene.querySelectorAll('.lighting-layer')).toHaveLength(1);
    layer.stop();
    layer.stop();
    expect(layer.element.isConnected).toBe(false);
    expect(layer.element.getAttribute('data-lighting-state')).toBe('idle');
    scene.setAttribute('data-lighting-phase-override', 'night');
    await flush();
    expect(layer.element.getAttribute('data-lighting-phase')).toBe('day');
  });
});
