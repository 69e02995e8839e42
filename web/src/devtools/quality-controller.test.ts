// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { qualityProfileChangeEvent, type QualityProfileChangeDetail } from '../scene/quality-profiles';
import { loadPageShell } from '../test-support/test-page';
import { QualityController } from './quality-controller';

let scene: HTMLElement;
let panel: HTMLElement;
let master: HTMLElement;
let events: QualityProfileChangeDetail[];
const record = (event: Event) => events.push((event as CustomEvent<QualityProfileChangeDetail>).detail);
const text = (id: string) => document.getElementById(id)?.textContent;

beforeEach(() => {
  vi.useFakeTimers();
  loadPageShell();
  scene = document.getElementById('scene')!;
  panel = document.getElementById('developer-panel')!;
  master = document.createElement('div');
  master.className = 'master-scene';
  master.setAttribute('data-motion-profile', 'ambient');
  scene.prepend(master);
  scene.setAttribute('data-graphics-profile', 'standard');
  events = [];
  window.addEventListener(qualityProfileChangeEvent, record);
});

afterEach(() => {
  window.removeEventListener(qualityProfileChangeEvent, record);
  vi.useRealTimers();
  document.body.replaceChildren();
});

function measure(fps: number, frameTime = fps > 0 ? 1000 / fps : 0): void {
  panel.setAttribute('data-diagnostics-fps', String(fps));
  panel.setAttribute('data-diagnostics-frame-time', String(frameTime));
}

describe('QualityController', () => {
  it('builds the "Afköst" section once, just before the weather sliders', () => {
    const quality = new QualityController();
    quality.start();
    quality.start();
    const sections = document.querySelectorAll('section[aria-labelledby="developer-quality-heading"]');
    expect(sections).toHaveLength(1);
    expect(sections[0]!.nextElementSibling?.classList.contains('developer-controls')).toBe(true);
    const select = document.querySelector<HTMLSelectElement>('#developer-quality-profile')!;
    expect([...select.options].map((option) => [option.value, option.text])).toEqual([
      ['auto', 'Auto (Balanced núna)'],
      ['ultra', 'Ultra · 60 FPS'],
      ['high', 'High · 60 FPS'],
      ['balanced', 'Balanced · 45 FPS'],
      ['low', 'Low · 30 FPS'],
      ['battery-saver', 'Battery Saver · 24 FPS'],
    ]);
    expect(select.getAttribute('aria-label')).toBe('Velja gæðastig rendering-vélar');
    expect(document.querySelectorAll('.developer-quality-section .quality-hud-grid > div')).toHaveLength(15);
    expect([text('developer-quality-heading'), text('developer-quality-active'), text('quality-hud-target'), text('quality-hud-reason')]).toEqual([
      'Afköst',
      'Auto · Balanced',
      '45',
      'Mælingar hitna upp…',
    ]);
    expect(events).toEqual([{ selection: 'auto', profileId: 'balanced' }]);
    expect(['data-quality-selection', 'data-quality-profile', 'data-quality-target-fps', 'data-quality-cloud-masses', 'data-quality-volume-layers'].map((name) => scene.getAttribute(name))).toEqual([
      'auto',
      'balanced',
      '45',
      '18',
      '5',
    ]);
  });

  it('does not start without the panel or the sliders, and constructs without a page', () => {
    document.body.replaceChildren();
    const quality = new QualityController();
    quality.start();
    quality.stop();
    expect(events).toEqual([]);
  });

  it.each([
    ['auto under legacy', 'legacy', 'auto', 40, 'static', 'low', 'Auto · Low', 'Auto (Low núna)', 'Auto valdi Low vegna legacy graphics. Núverandi mæling er 40 FPS (25.0 ms á ramma).'],
    ['a manual ultra under legacy', 'legacy', 'ultra', 58, 'static', 'ultra', 'Ultra', 'Auto (Low núna)', 'Artwork motion er óvirkt. Núverandi mæling er 58 FPS (17.2 ms á ramma).'],
    ['36 fps under balanced', 'standard', 'auto', 36, 'ambient', 'balanced', 'Auto · Balanced', 'Auto (Balanced núna)', 'FPS er undir 45. Næsta skref er að einangra CSS og compositor-kostnað.'],
    ['37 fps under balanced', 'standard', 'auto', 37, 'ambient', 'balanced', 'Auto · Balanced', 'Auto (Balanced núna)', 'Balanced heldur 37 FPS. HUD safnar afkasta- og camera-mælingum.'],
    ['static motion', 'standard', 'high', 60, 'static', 'high', 'High', 'Auto (Balanced núna)', 'Artwork motion er óvirkt. Núverandi mæling er 60 FPS (16.7 ms á ramma).'],
    ['no measurement yet', 'standard', 'auto', 0, 'ambient', 'balanced', 'Auto · Balanced', 'Auto (Balanced núna)', 'Mælingar hitna upp…'],
  ])('%s', (_name, graphics, selection, fps, motion, profile, active, autoText, reason) => {
    scene.setAttribute('data-graphics-profile', graphics);
    master.setAttribute('data-motion-profile', motion);
    measure(fps);
    const quality = new QualityController();
    quality.start();
    if (selection !== 'auto') {
      const select = document.querySelector<HTMLSelectElement>('#developer-quality-profile')!;
      select.value = selection;
      select.dispatchEvent(new Event('change'));
    }
    vi.advanceTimersByTime(500);
    expect([quality.profileId, text('developer-quality-active'), document.querySelector('#developer-quality-profile option[value="auto"]')?.textContent, text('quality-hud-reason')]).toEqual([
      profile,
      active,
      autoText,
      reason,
    ]);
  });

  it('applies "low" at the next refresh when legacy arrives, once, clearing the history; a manual choice sticks', () => {
    measure(50);
    const quality = new QualityController();
    quality.start();
    vi.advanceTimersByTime(1000);
    expect(quality.samples).toEqual([50, 50, 50]);
    events = [];
    scene.setAttribute('data-graphics-profile', 'legacy');
    vi.advanceTimersByTime(500);
    expect(events).toEqual([{ selection: 'auto', profileId: 'low' }]);
    expect(quality.samples).toEqual([50]);
    vi.advanceTimersByTime(1000);
    expect(events).toHaveLength(1);

    quality.applySelection('ultra');
    scene.setAttribute('data-graphics-profile', 'standard');
    vi.advanceTimersByTime(1000);
    expect([quality.selection, quality.profileId]).toEqual(['ultra', 'ultra']);
    // While Ultra is chosen by hand, the auto option follows what Auto would now pick.
    expect(document.querySelector('#developer-quality-profile option[value="auto"]')?.textContent).toBe('Auto (Balanced núna)');
    quality.applySelection('auto');
    expect(quality.profileId).toBe('balanced');
    // Every call sends the event, also when nothing changed.
    quality.applySelection('auto');
    expect(events.slice(-2)).toEqual([
      { selection: 'auto', profileId: 'balanced' },
      { selection: 'auto', profileId: 'balanced' },
    ]);
  });

  it('keeps at most 120 positive samples, skips zeros, and shows "—" while empty', () => {
    const quality = new QualityController();
    quality.start();
    expect([text('quality-hud-fps'), text('quality-hud-average'), text('quality-hud-range'), panel.getAttribute('data-quality-hud-average-fps')]).toEqual(['—', '—', '—', '0.0']);
    for (let sample = 1; sample <= 121; sample += 1) {
      measure(sample);
      vi.advanceTimersByTime(500);
    }
    measure(0);
    vi.advanceTimersByTime(500);
    expect(quality.samples).toHaveLength(120);
    expect([quality.samples[0], quality.samples.at(-1)]).toEqual([2, 121]);
    expect([text('quality-hud-fps'), text('quality-hud-average'), text('quality-hud-range')]).toEqual(['—', '61.5 FPS', '2 / 121']);
    expect(['data-quality-hud-ready', 'data-quality-hud-profile', 'data-quality-hud-average-fps', 'data-quality-hud-minimum-fps', 'data-quality-hud-maximum-fps'].map((name) => panel.getAttribute(name))).toEqual([
      'true',
      'balanced',
      '61.5',
      '2',
      '121',
    ]);
  });

  it('shows the artwork and camera state', () => {
    master.setAttribute('data-measured-motion-fps', '58.2');
    master.setAttribute('data-viewport-profile', 'wide');
    master.setAttribute('data-artwork-scene', 'horizon-v1');
    for (const [name, value] of [
      ['state', 'active'],
      ['motion', 'drift'],
      ['position-x', '0.12'],
      ['position-y', '-0.05'],
      ['zoom', '1.012'],
      ['phase', '0.33'],
      ['cycle-seconds', '48'],
      ['amplitude-x', '0.6'],
      ['amplitude-y', '0.3'],
      ['legacy-override', 'inactive'],
    ]) {
      scene.setAttribute(`data-camera-${name}`, value!);
    }
    new QualityController().start();
    expect(
      ['motion', 'viewport', 'scene', 'camera', 'camera-position', 'camera-zoom', 'camera-phase', 'camera-cycle', 'camera-amplitude', 'camera-override'].map((id) => text(`quality-hud-${id}`)),
    ).toEqual(['ambient · 58.2 FPS', 'wide', 'horizon-v1', 'active · drift', '0.12% / -0.05%', '1.012', '0.33', '48 s', '0.6% / 0.3%', 'inactive']);
  });

  it('stops: no timer, no section, the attributes stay', () => {
    const quality = new QualityController();
    quality.start();
    quality.stop();
    measure(30);
    vi.advanceTimersByTime(2000);
    expect(document.querySelector('.developer-quality-section')).toBeNull();
    expect([scene.getAttribute('data-quality-profile'), quality.samples]).toEqual(['balanced', []]);
  });
});
