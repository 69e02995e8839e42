// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AuroraVisualLayer, auroraVisualState } from './aurora-visual-layer';
import { qualityProfileChangeEvent } from './quality-profiles';
import { sceneWithMaster } from '../test-support/scene-dom';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function sceneAtPhase(phase: string | null): { scene: HTMLElement; master: HTMLElement } {
  const built = sceneWithMaster();
  if (phase) built.master.setAttribute('data-lighting-phase', phase);
  return built;
}

function visual(layer: AuroraVisualLayer): Record<string, string | null> {
  const names = ['state', 'reason', 'motion', 'legacy-override', 'phase', 'lighting-phase', 'score', 'live-score', 'intensity', 'preview', 'ribbon-count'];
  return Object.fromEntries(names.map((name) => [name, layer.element.getAttribute(`data-aurora-visual-${name}`)]));
}

afterEach(() => {
  document.body.replaceChildren();
  vi.unstubAllGlobals();
});

describe('auroraVisualState', () => {
  const base = { scoreText: null, preview: false, lightingPhase: 'night', legacy: false, reducedMotion: false };
  it.each([
    ['night, 40', { scoreText: '40' }, { visible: true, reason: 'visible', score: 40, intensity: 1, motion: 'drift', phase: 'night' }],
    ['night, 2', { scoreText: '2' }, { visible: false, reason: 'score-below-threshold', intensity: 0, motion: 'static' }],
    ['night, exactly 3', { scoreText: '3' }, { visible: true, reason: 'visible', intensity: 0.3 }],
    ['night, 1.8 stays below', { scoreText: '1.8' }, { visible: false, reason: 'score-below-threshold' }],
    ['night, no score', {}, { visible: false, reason: 'score-below-threshold', liveScore: 0 }],
    ['noon, 80', { scoreText: '80', lightingPhase: 'day' }, { visible: false, reason: 'daylight', phase: 'day' }],
    ['no phase counts as day', { scoreText: '80', lightingPhase: null }, { visible: false, reason: 'daylight', lightingPhase: 'day' }],
    ['preview at noon, no score', { preview: true, lightingPhase: 'day' }, { visible: true, reason: 'visible', score: 6, intensity: 0.6, phase: 'preview-night', lightingPhase: 'day' }],
    ['preview keeps a higher live score', { preview: true, scoreText: '8' }, { score: 8, liveScore: 8, intensity: 0.8 }],
    ['text score at night', { scoreText: 'high' }, { visible: false, reason: 'hidden', intensity: 0 }],
    ['decimal comma is not a number', { scoreText: '4,5' }, { visible: false, reason: 'hidden' }],
    ['legacy: three still ribbons', { scoreText: '40', legacy: true }, { visible: true, motion: 'static', ribbonCount: 3 }],
    ['reduced motion: still', { scoreText: '40', reducedMotion: true }, { visible: true, motion: 'static', ribbonCount: 6 }],
  ] as const)('%s', (_name, inputs, expected) => {
    expect(auroraVisualState({ ...base, ...inputs })).toMatchObject(expected);
  });
});

describe('AuroraVisualLayer', () => {
  it('builds six ribbons in order and stays idle without the master scene', () => {
    const layer = new AuroraVisualLayer();
    expect([...layer.element.children].map((ribbon) => ribbon.className)).toEqual([1, 2, 3, 4, 5, 6].map((n) => `aurora-ribbon aurora-ribbon-${n}`));
    const bare = document.createElement('section');
    document.body.append(bare);
    layer.start(bare);
    layer.stop();
    expect(layer.element.getAttribute('data-aurora-visual-state')).toBe('idle');
  });

  it('shows a published score at night with its intensity on the layer', () => {
    const { scene, master } = sceneAtPhase('night');
    scene.setAttribute('data-aurora-score', '40');
    const layer = new AuroraVisualLayer();
    layer.start(scene);
    expect(layer.element.parentElement).toBe(master);
    expect(visual(layer)).toEqual({
      state: 'visible',
      reason: 'visible',
      motion: 'drift',
      'legacy-override': 'inactive',
      phase: 'night',
      'lighting-phase': 'night',
      score: '40.0',
      'live-score': '40.0',
      intensity: '1.00',
      preview: 'inactive',
      'ribbon-count': '6',
    });
    expect(layer.element.style.getPropertyValue('--aurora-intensity')).toBe('1.00');
  });

  it('follows the score, the preview, the lighting phase and the graphics profile', async () => {
    const { scene, master } = sceneAtPhase('day');
    const layer = new AuroraVisualLayer();
    layer.start(scene);
    expect(visual(layer).reason).toBe('daylight');

    scene.setAttribute('data-aurora-preview', 'active');
    await flush();
    expect(visual(layer)).toMatchObject({ state: 'visible', score: '6.0', 'live-score': '0.0', intensity: '0.60', phase: 'preview-night', preview: 'active' });

    scene.removeAttribute('data-aurora-preview');
    scene.setAttribute('data-aurora-score', '2');
    master.setAttribute('data-lighting-phase', 'night');
    await flush();
    expect(visual(layer)).toMatchObject({ reason: 'score-below-threshold', score: '2.0', intensity: '0.00' });

    scene.setAttribute('data-aurora-score', 'n/a');
    await flush();
    expect(visual(layer)).toMatchObject({ state: 'hidden', reason: 'hidden' });

    scene.setAttribute('data-aurora-score', '60');
    scene.setAttribute('data-graphics-profile', 'legacy');
    await flush();
    expect(visual(layer)).toMatchObject({ state: 'visible', motion: 'static', 'legacy-override': 'active', 'ribbon-count': '3' });
  });

  it('re-reads reduced motion on a quality change', () => {
    const { scene } = sceneAtPhase('night');
    scene.setAttribute('data-aurora-score', '60');
    const layer = new AuroraVisualLayer();
    layer.start(scene);
    expect(visual(layer).motion).toBe('drift');
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
    window.dispatchEvent(new CustomEvent(qualityProfileChangeEvent, { detail: { selection: 'auto', profileId: 'high' } }));
    expect(visual(layer).motion).toBe('static');
  });

  it('stop removes the element and its observer', async () => {
    const { scene } = sceneAtPhase('night');
    const layer = new AuroraVisualLayer();
    layer.start(scene);
    layer.stop();
    layer.stop();
    expect(layer.element.isConnected).toBe(false);
    expect(visual(layer).state).toBe('idle');
    scene.setAttribute('data-aurora-score', '50');
    await flush();
    expect(visual(layer).state).toBe('idle');
  });
});
