// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { SceneWeatherOrchestrator } from './scene-weather-orchestrator';
import { WeatherPreviewReset } from './weather-preview-reset';

let scene: HTMLElement;
const attr = (name: string) => scene.getAttribute(name);
const send = (detail?: unknown) => scene.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, detail === undefined ? {} : { detail }));
const rain = { condition: 'rain', temperatureCelsius: 5, precipitationIntensity: 6, cloudCover: 0.9, windSpeedMetersPerSecond: 4, windDirectionDegrees: 200, visibilityMeters: 9000, humidity: 0.8, dewPointCelsius: 1 };

beforeEach(() => {
  scene = document.createElement('section');
  scene.id = 'scene';
  document.body.append(scene);
});

afterEach(() => {
  document.body.replaceChildren();
});

describe('SceneWeatherOrchestrator', () => {
  it('publishes nothing before start, then a dry, instant plan at start', () => {
    const orchestrator = new SceneWeatherOrchestrator();
    orchestrator.publishState();
    expect(scene.getAttributeNames()).toEqual(['id']);
    orchestrator.start(scene);
    expect(scene.getAttributeNames().filter((name) => name.startsWith('data-scene-'))).toHaveLength(27);
    expect([attr('data-scene-precipitation-mode'), attr('data-scene-plan-clouds'), attr('data-scene-transition'), attr('data-scene-transition-state')]).toEqual([
      'none',
      'inactive',
      'instant',
      'idle',
    ]);
  });

  it('lets a listener added after start read this event\'s plan', () => {
    const orchestrator = new SceneWeatherOrchestrator();
    orchestrator.start(scene);
    const seen: Array<string | null> = [];
    scene.addEventListener(sceneWeatherChangeEvent, () => seen.push(`${attr('data-scene-cloud-cover')} ${attr('data-scene-transition-clouds')}`));
    send(rain);
    send(rain);
    expect(seen).toEqual(['0.90 fade-in', '0.90 instant']);
    expect(attr('data-scene-transition-state')).toBe('idle');
  });

  it.each([
    ['without detail', undefined],
    ['with a null detail', null],
    ['with an empty record', {}],
  ])('keeps the state for an event %s', (_name, detail) => {
    const orchestrator = new SceneWeatherOrchestrator();
    orchestrator.start(scene);
    send(rain);
    send(detail);
    expect([attr('data-scene-precipitation'), attr('data-scene-transition')]).toEqual(['6.00', 'instant']);
    expect(orchestrator.getState().precipitationRate).toBe(6);
  });

  it('resets to the defaults for a detail with no known field', () => {
    const orchestrator = new SceneWeatherOrchestrator();
    orchestrator.start(scene);
    send(rain);
    send({ unrelated: 1 });
    expect([attr('data-scene-temperature'), attr('data-scene-precipitation-mode'), attr('data-scene-visibility'), attr('data-scene-condition'), attr('data-scene-transition-rain')]).toEqual([
      '10.0',
      'none',
      '50000',
      'unknown',
      'fade-out',
    ]);
  });

  it('stops listening on stop and restarts with the kept state and no transition', () => {
    const orchestrator = new SceneWeatherOrchestrator();
    orchestrator.stop();
    orchestrator.start(scene);
    send(rain);
    orchestrator.stop();
    send({ ...rain, precipitationIntensity: 0 });
    expect(attr('data-scene-precipitation')).toBe('6.00');
    orchestrator.start(scene);
    expect([attr('data-scene-precipitation-mode'), attr('data-scene-transition'), attr('data-scene-transition-state')]).toEqual(['rain', 'instant', 'idle']);
  });
});

describe('WeatherPreviewReset', () => {
  function developerMarkup(): void {
    const panel = document.createElement('form');
    for (const value of ['mock', 'simulation', 'live', 'other']) {
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'developer-data-mode';
      radio.value = value;
      panel.append(radio);
    }
    const select = (id: string, values: string[]) => {
      const element = document.createElement('select');
      element.id = id;
      for (const value of values) element.append(new Option(value, value));
      element.value = values[values.length - 1]!;
      panel.append(element);
    };
    select('rain-preview-select', ['auto', '6']);
    select('snow-preview-select', ['auto', 'heavy']);
    select('fog-preview-level', ['none', 'dense']);
    const aurora = document.createElement('input');
    aurora.type = 'checkbox';
    aurora.id = 'aurora-visual-preview';
    aurora.checked = true;
    const other = document.createElement('input');
    other.name = 'elsewhere';
    other.value = 'live';
    panel.append(aurora, other);
    document.body.append(panel);
    for (const [name, value] of [
      ['data-rain-preview-rate', '6'],
      ['data-snow-preview', 'heavy'],
      ['data-fog-preview', 'dense'],
      ['data-aurora-preview', 'true'],
      ['data-lighting-phase-override', 'night'],
      ['data-quality-selection', 'low'],
    ]) {
      scene.setAttribute(name!, value!);
    }
  }

  const choose = (value: string) => {
    const radio = document.querySelector<HTMLInputElement>(`input[name="developer-data-mode"][value="${value}"]`)!;
    radio.checked = true;
    radio.dispatchEvent(new Event('change', { bubbles: true }));
  };
  const controls = () => [
    document.querySelector<HTMLSelectElement>('#rain-preview-select')!.value,
    document.querySelector<HTMLSelectElement>('#snow-preview-select')!.value,
    document.querySelector<HTMLSelectElement>('#fog-preview-level')!.value,
    document.querySelector<HTMLInputElement>('#aurora-visual-preview')!.checked,
  ];

  it('clears the previews and sends one detail-less event on a mode change', () => {
    developerMarkup();
    const reset = new WeatherPreviewReset(scene);
    const events: unknown[] = [];
    scene.addEventListener(sceneWeatherChangeEvent, (event) => events.push((event as CustomEvent).detail));
    // A listener that stops the change in the bubble phase still sees the reset happen first.
    document.body.addEventListener('change', (event) => event.stopPropagation());
    reset.start();
    reset.start();
    choose('simulation');
    expect(attr('data-weather-preview-lifecycle')).toBe('cleared-for-simulation');
    expect(['data-rain-preview-rate', 'data-snow-preview', 'data-fog-preview', 'data-aurora-preview'].map((name) => scene.hasAttribute(name))).toEqual([false, false, false, false]);
    expect(controls()).toEqual(['auto', 'auto', 'none', false]);
    expect(events).toEqual([null]);
    expect([attr('data-lighting-phase-override'), attr('data-quality-selection')]).toEqual(['night', 'low']);
  });

  it('ignores other inputs, unknown modes, unchecked radios and everything after stop', () => {
    developerMarkup();
    const reset = new WeatherPreviewReset(scene);
    const events: unknown[] = [];
    scene.addEventListener(sceneWeatherChangeEvent, (event) => events.push(event));
    reset.start();
    choose('other');
    document.querySelector<HTMLInputElement>('input[name="elsewhere"]')!.dispatchEvent(new Event('change', { bubbles: true }));
    document.querySelector<HTMLInputElement>('input[value="live"]')!.dispatchEvent(new Event('change', { bubbles: true }));
    reset.stop();
    choose('mock');
    expect(events).toEqual([]);
    expect(scene.hasAttribute('data-weather-preview-lifecycle')).toBe(false);
    expect(attr('data-snow-preview')).toBe('heavy');
  });

  it('works without any preview controls on the page', () => {
    const radio = document.createElement('input');
    radio.type = 'radio';
    radio.name = 'developer-data-mode';
    radio.value = 'live';
    document.body.append(radio);
    const reset = new WeatherPreviewReset(scene);
    reset.stop();
    reset.start();
    radio.checked = true;
    radio.dispatchEvent(new Event('change', { bubbles: true }));
    expect(attr('data-weather-preview-lifecycle')).toBe('cleared-for-live');
  });
});
