// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { WeatherPreviewReset } from '../scene/weather-preview-reset';
import { loadPageShell } from '../test-support/test-page';
import type { HudSection } from './hud-section';
import {
  AtmosphereHudSection,
  AuroraVisualHudSection,
  CloudHudSection,
  FogHudSection,
  LightingHudSection,
  ParallaxHudSection,
  RainHudSection,
  SceneStateHudSection,
  SnowHudSection,
} from './layer-hud-sections';
import { QualityController } from './quality-controller';

let scene: HTMLElement;
let weatherEvents: number;
const countEvent = () => (weatherEvents += 1);
const text = (id: string) => document.getElementById(id)?.textContent;

function masterScene(): HTMLElement {
  const master = document.createElement('div');
  master.className = 'master-scene';
  scene.prepend(master);
  return master;
}

function layer(className: string, attributes: Record<string, string> = {}, parent: Element = scene.querySelector('.master-scene') ?? masterScene()): HTMLElement {
  const element = document.createElement('div');
  element.className = className;
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  parent.append(element);
  return element;
}

beforeEach(() => {
  vi.useFakeTimers();
  loadPageShell();
  scene = document.getElementById('scene')!;
  weatherEvents = 0;
  scene.addEventListener(sceneWeatherChangeEvent, countEvent);
});

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

const allSections = (): HudSection[] => [
  new ParallaxHudSection(),
  new AtmosphereHudSection(),
  new CloudHudSection(),
  new LightingHudSection(),
  new AuroraVisualHudSection(),
  new FogHudSection(),
  new RainHudSection(),
  new SnowHudSection(),
  new SceneStateHudSection(),
];

describe('layer HUD sections', () => {
  it('sit between the quality section and the sliders in start order, each built once', () => {
    const quality = new QualityController();
    quality.start();
    const sections = allSections();
    for (const section of sections) section.start();
    sections[6]!.start();
    const weather = document.getElementById('developer-panel-weather')!;
    const headings = [...weather.querySelectorAll('.developer-quality-section')].map((section) => section.getAttribute('aria-labelledby'));
    expect(headings).toEqual([
      'developer-quality-heading',
      'developer-parallax-heading',
      'developer-atmosphere-heading',
      'developer-cloud-heading',
      'developer-lighting-heading',
      'developer-aurora-visual-heading',
      'developer-fog-heading',
      'developer-rain-heading',
      'developer-snow-heading',
      'developer-scene-heading',
    ]);
    expect(weather.querySelector('.developer-quality-section:last-of-type')!.nextElementSibling?.classList.contains('developer-controls')).toBe(true);
    expect(
      [...weather.querySelectorAll('.developer-quality-section .quality-performance-hud[aria-label]')].map((hud) => hud.getAttribute('aria-label')),
    ).toEqual(['Performance and Camera Telemetry HUD', 'Parallax telemetry', 'Atmosphere telemetry', 'Cloud runtime telemetry']);
    expect(text('developer-rain-heading')).toBe('Rain');
    expect(text('rain-hud-state')).toBe('—');
    const rainSelect = document.querySelector<HTMLSelectElement>('#rain-preview-select')!;
    expect([...rainSelect.options].map((option) => option.text)).toEqual(['Auto (live weather)', 'Force off · 0 mm/klst.', 'Light · 0.3 mm/klst.', 'Moderate · 2 mm/klst.', 'Heavy · 5 mm/klst.']);
    expect(rainSelect.closest('label')?.className).toBe('quality-hud-reason');
    const aurora = document.querySelector('#aurora-visual-preview')!.closest('label')!;
    expect([...aurora.childNodes].map((node) => (node as Element).tagName)).toEqual(['INPUT', 'SPAN']);
  });

  it('constructs without a page and starts only with the sliders; Lighting also needs the panel', () => {
    document.getElementById('developer-panel')!.id = 'elsewhere';
    const lighting = new LightingHudSection();
    const rain = new RainHudSection();
    lighting.start();
    rain.start();
    expect([lighting.element, rain.element?.isConnected]).toEqual([null, true]);
    document.querySelector('.developer-controls')!.remove();
    const snow = new SnowHudSection();
    snow.start();
    snow.stop();
    expect(snow.element).toBeNull();
  });

  it.each([
    ['rain', () => new RainHudSection(), '#rain-preview-select', '5', 'data-rain-preview-rate', '5', 1],
    ['rain', () => new RainHudSection(), '#rain-preview-select', 'auto', 'data-rain-preview-rate', null, 1],
    ['snow', () => new SnowHudSection(), '#snow-preview-select', 'heavy', 'data-snow-preview', 'heavy', 1],
    ['snow', () => new SnowHudSection(), '#snow-preview-select', 'auto', 'data-snow-preview', null, 1],
    ['fog', () => new FogHudSection(), '#fog-preview-level', 'none', 'data-fog-preview', 'none', 0],
    ['fog', () => new FogHudSection(), '#fog-preview-level', 'dense', 'data-fog-preview', 'dense', 0],
    ['aurora', () => new AuroraVisualHudSection(), '#aurora-visual-preview', true, 'data-aurora-preview', 'active', 0],
    ['aurora', () => new AuroraVisualHudSection(), '#aurora-visual-preview', false, 'data-aurora-preview', 'inactive', 0],
    ['lighting', () => new LightingHudSection(), '#lighting-phase-preview', 'sunset', 'data-lighting-phase-override', 'sunset', 0],
    ['lighting', () => new LightingHudSection(), '#lighting-phase-preview', 'auto', 'data-lighting-phase-override', null, 0],
  ] as const)('%s preview %s → %s', (_name, create, selector, value, attribute, expected, events) => {
    scene.setAttribute(attribute, 'before');
    const section = create();
    section.start();
    const control = document.querySelector<HTMLInputElement | HTMLSelectElement>(selector)!;
    if (typeof value === 'boolean') (control as HTMLInputElement).checked = value;
    else control.value = value;
    control.dispatchEvent(new Event('change', { bubbles: true }));
    expect([scene.getAttribute(attribute), weatherEvents]).toEqual([expected, events]);
  });

  it('starts fog at "none" without writing, and the rain rate without a layer at its fallback', () => {
    new FogHudSection().start();
    new RainHudSection().start();
    new SnowHudSection().start();
    new AuroraVisualHudSection().start();
    expect(document.querySelector<HTMLSelectElement>('#fog-preview-level')!.value).toBe('none');
    expect(scene.hasAttribute('data-fog-preview')).toBe(false);
    expect([text('rain-hud-rate'), text('snow-hud-rate'), text('rain-hud-intensity'), text('aurora-visual-hud-preview')]).toEqual(['0.00 mm/klst.', '— mm/klst.', '—', 'inactive']);
  });

  it('reads a layer created after start at the next poll, the first match in the document', () => {
    const rain = new RainHudSection();
    const fog = new FogHudSection();
    rain.start();
    fog.start();
    // The render pipeline's fog layer comes after the master scene in #scene.
    layer('scene-layer fog-layer', { 'data-fog-state': 'pipeline' }, scene);
    layer('fog-layer', { 'data-fog-state': 'visible', 'data-fog-density': '0.42' });
    layer('rain-layer', { 'data-rain-state': 'visible', 'data-rain-intensity': 'heavy', 'data-rain-rate': '6.00', 'data-rain-wind': '9.0 m/s · 250°' });
    expect(text('rain-hud-state')).toBe('—');
    vi.advanceTimersByTime(500);
    expect([text('rain-hud-state'), text('rain-hud-intensity'), text('rain-hud-rate'), text('rain-hud-wind'), text('fog-hud-state'), text('fog-hud-density')]).toEqual([
      'visible',
      'heavy',
      '6.00 mm/klst.',
      '9.0 m/s · 250°',
      'visible',
      '0.42',
    ]);
  });

  it('works out the cloud runtime\'s graphics and motion, and the atmosphere offsets of the master scene', () => {
    const master = masterScene();
    master.style.setProperty('--parallax-atmosphere-x', ' 0.35% ');
    layer('frerin-cloud-layer', { 'data-cloud-runtime': 'ready', 'data-cloud-state': 'cirrus' });
    scene.setAttribute('data-graphics-profile', 'legacy');
    new CloudHudSection().start();
    new AtmosphereHudSection().start();
    expect([text('cloud-hud-runtime'), text('cloud-hud-state'), text('cloud-hud-graphics'), text('cloud-hud-motion'), text('cloud-hud-owner')]).toEqual([
      'ready',
      'cirrus',
      'legacy',
      'static',
      'controller',
    ]);
    expect([text('atmosphere-hud-x'), text('atmosphere-hud-y'), text('atmosphere-hud-state')]).toEqual(['0.35%', '0%', '—']);
    scene.setAttribute('data-graphics-profile', 'standard');
    vi.advanceTimersByTime(500);
    expect(text('cloud-hud-motion')).toBe('ready');
  });

  it.each([
    [{ 'data-parallax-legacy-override': 'active', 'data-parallax-state': 'active' }, 'Legacy graphics halda öllum sjónrænum lögum kyrrum; UI er alltaf 0.00×.'],
    [{ 'data-parallax-state': 'active', 'data-parallax-depth-sky': '0.12' }, 'Camera state er dreift yfir lögin samkvæmt skráðum dýptargildum.'],
    [{}, 'Parallax bíður eftir virkri camera motion.'],
  ])('explains parallax %o', (attributes, reason) => {
    const master = masterScene();
    for (const [name, value] of Object.entries(attributes)) master.setAttribute(name, value);
    new ParallaxHudSection().start();
    expect(text('parallax-hud-reason')).toBe(reason);
    expect(text('parallax-hud-sky')).toBe(attributes['data-parallax-depth-sky' as keyof typeof attributes] ? '0.12×' : '—');
  });

  it('updates nothing in Parallax while the master scene is missing', () => {
    new ParallaxHudSection().start();
    expect([text('parallax-hud-state'), text('parallax-hud-reason')]).toEqual(['—', 'Parallax telemetry ræsist…']);
  });

  it('shows the scene state with its units', () => {
    for (const [name, value] of [
      ['engine', 'v1-orchestrate'],
      ['temperature', '-4.0'],
      ['precipitation', '6.00'],
      ['wind-direction', '250'],
      ['visibility', '4200'],
    ]) {
      scene.setAttribute(`data-scene-${name}`, value!);
    }
    new SceneStateHudSection().start();
    expect(['engine', 'temperature', 'precipitation', 'wind-direction', 'visibility', 'dew-point', 'condition'].map((id) => text(`scene-hud-${id}`))).toEqual([
      'v1-orchestrate',
      '-4.0 °C',
      '6.00 mm/h',
      '250°',
      '4200 m',
      '— °C',
      '—',
    ]);
  });

  it('stops: exactly its own section and preview attribute, no event; Lighting also removes the hero card\'s override', () => {
    const rain = new RainHudSection();
    const snow = new SnowHudSection();
    const lighting = new LightingHudSection();
    for (const section of [rain, snow, lighting]) section.start();
    scene.setAttribute('data-rain-preview-rate', '5');
    scene.setAttribute('data-snow-preview', 'heavy');
    scene.setAttribute('data-lighting-phase-override', 'night');
    rain.stop();
    lighting.stop();
    expect([document.getElementById('developer-rain-heading'), scene.hasAttribute('data-rain-preview-rate'), scene.hasAttribute('data-lighting-phase-override')]).toEqual([null, false, false]);
    expect([document.getElementById('developer-snow-heading')?.textContent, scene.getAttribute('data-snow-preview'), weatherEvents]).toEqual(['Snow', 'heavy', 0]);
    rain.stop();
  });

  it('gives way to the preview reset on a data source change, the lighting select kept', () => {
    const sections = allSections();
    for (const section of sections) section.start();
    new WeatherPreviewReset(scene).start();
    const set = (selector: string, value: string) => {
      const control = document.querySelector<HTMLSelectElement>(selector)!;
      control.value = value;
      control.dispatchEvent(new Event('change', { bubbles: true }));
    };
    set('#rain-preview-select', '5');
    set('#snow-preview-select', 'heavy');
    set('#fog-preview-level', 'dense');
    set('#lighting-phase-preview', 'night');
    const aurora = document.querySelector<HTMLInputElement>('#aurora-visual-preview')!;
    aurora.checked = true;
    aurora.dispatchEvent(new Event('change', { bubbles: true }));
    const simulation = document.querySelector<HTMLInputElement>('input[name="developer-data-mode"][value="simulation"]')!;
    simulation.checked = true;
    simulation.dispatchEvent(new Event('change', { bubbles: true }));
    expect(['#rain-preview-select', '#snow-preview-select', '#fog-preview-level', '#lighting-phase-preview'].map((selector) => document.querySelector<HTMLSelectElement>(selector)!.value)).toEqual([
      'auto',
      'auto',
      'none',
      'night',
    ]);
    expect([aurora.checked, scene.getAttribute('data-lighting-phase-override'), scene.hasAttribute('data-fog-preview')]).toEqual([false, 'night', false]);
  });
});
