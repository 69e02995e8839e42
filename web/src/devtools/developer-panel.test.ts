// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CatalogueLocation } from '../foundation/location-catalogue';
import type { NormalizedWeather } from '../weather/weather-types';
import { DeveloperPanel, type DeveloperDataMode } from './developer-panel';
import { loadPageShell, ManualFrames } from '../test-support/test-page';

const weather: NormalizedWeather = {
  condition: 'partly-cloudy',
  temperatureCelsius: 6,
  dewPointCelsius: 4.5,
  humidity: 0.88,
  cloudCover: 0.62,
  precipitationIntensity: 0,
  windSpeedMetersPerSecond: 4.2,
  windDirectionDegrees: 145,
  visibilityMeters: 12000,
};

let frames: ManualFrames;
let current: NormalizedWeather;
let modes: DeveloperDataMode[];
let simulated: NormalizedWeather[];
let chosen: CatalogueLocation[];
let panel: DeveloperPanel;

function build(): DeveloperPanel {
  return new DeveloperPanel(
    {
      getWeather: () => ({ ...current }),
      onModeChange: (mode) => modes.push(mode),
      onWeatherChange: (record) => {
        simulated.push(record);
        current = record;
      },
      onLocationChange: (location) => chosen.push(location),
    },
    { frames },
  );
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const search = () => $<HTMLInputElement>('#developer-location-search');
const list = () => $<HTMLUListElement>('#developer-location-results');
const options = () => [...list().querySelectorAll('li')];
const radio = (value: string) => $<HTMLInputElement>(`input[name="developer-data-mode"][value="${value}"]`);
const slider = (id: string) => $<HTMLInputElement>(`#${id}`);

function key(target: HTMLElement, name: string): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

function pick(value: string): void {
  radio(value).checked = true;
  radio(value).dispatchEvent(new Event('change', { bubbles: true }));
}

function moveSlider(id: string, value: string): void {
  slider(id).value = value;
  slider(id).dispatchEvent(new Event('input', { bubbles: true }));
}

function typeSearch(text: string): void {
  search().value = text;
  search().dispatchEvent(new Event('input', { bubbles: true }));
}

beforeEach(() => {
  loadPageShell();
  frames = new ManualFrames();
  current = { ...weather };
  modes = [];
  simulated = [];
  chosen = [];
  panel = build();
});

afterEach(() => {
  panel.stop();
  document.body.replaceChildren();
});

describe('DeveloperPanel construction', () => {
  it.each(['#toggle-developer-panel', '#developer-panel', '#diagnostic-fog-bands', '.developer-mode-selector', '#developer-visibility', '#developer-dew-point-value'])(
    'fails without %s',
    (selector) => {
      document.querySelector(selector)!.remove();
      expect(() => build()).toThrow(`Required developer element not found: ${selector}`);
    },
  );

  it('puts the place search right after the data-source fieldset, before anything is started', () => {
    const section = $('.developer-mode-selector').nextElementSibling as HTMLElement;
    expect(section.className).toBe('developer-location-section');
    expect(section.querySelector('label')?.textContent).toBe('Staður');
    expect(section.querySelector('label')?.htmlFor).toBe('developer-location-search');
    const input = search();
    expect(input.value).toBe('Reykjavík');
    expect(input.placeholder).toBe('Leita að stað…');
    expect([input.type, input.getAttribute('role'), input.getAttribute('aria-autocomplete'), input.getAttribute('aria-expanded'), input.getAttribute('aria-controls')]).toEqual([
      'search',
      'combobox',
      'list',
      'false',
      'developer-location-results',
    ]);
    expect(list().hidden).toBe(true);
    expect(list().getAttribute('role')).toBe('listbox');
    expect($('#toggle-developer-panel').hidden).toBe(true);
    expect(radio('live').disabled).toBe(true);
  });
});

describe('DeveloperPanel start and modes', () => {
  it('shows the toggle, which opens and closes the panel', () => {
    panel.start();
    const toggle = $<HTMLButtonElement>('#toggle-developer-panel');
    const aside = $('#developer-panel');
    expect(toggle.hidden).toBe(false);
    toggle.click();
    expect([aside.hidden, toggle.getAttribute('aria-expanded')]).toEqual([false, 'true']);
    toggle.click();
    expect([aside.hidden, toggle.getAttribute('aria-expanded')]).toEqual([true, 'false']);
    panel.stop();
    expect(toggle.hidden).toBe(false);
    toggle.click();
    expect(aside.hidden).toBe(true);
  });

  it('starts in mock with the sliders loaded from the weather, and enables only what each mode uses', () => {
    panel.start();
    expect(radio('live').disabled).toBe(false);
    expect(radio('live').closest('label')!.classList.contains('is-disabled')).toBe(false);
    expect($('#developer-panel').getAttribute('data-mode')).toBe('mock');
    expect(modes).toEqual([]);
    expect(slider('developer-visibility').value).toBe('120');
    expect($('#developer-visibility-value').textContent).toBe('12.0 km');
    expect($('#developer-cloud-cover-value').textContent).toBe('62%');
    expect($('#developer-wind-speed-value').textContent).toBe('4.2 m/s');

    const state = () => ({ search: search().disabled, sliders: slider('developer-humidity').disabled, mode: $('#developer-panel').getAttribute('data-mode') });
    expect(state()).toEqual({ search: true, sliders: true, mode: 'mock' });
    pick('simulation');
    expect(state()).toEqual({ search: true, sliders: false, mode: 'simulation' });
    pick('live');
    expect(state()).toEqual({ search: false, sliders: true, mode: 'live' });
    expect(modes).toEqual(['simulation', 'live']);
    expect([radio('mock').checked, radio('simulation').checked, radio('live').checked]).toEqual([false, false, true]);
  });

  it('a slider publishes the whole simulated record; a temperature under the dew point pulls the dew point down', () => {
    panel.start();
    pick('simulation');
    moveSlider('developer-temperature', '2');
    expect(simulated).toHaveLength(1);
    expect(simulated[0]).toMatchObject({ temperatureCelsius: 2, dewPointCelsius: 2, humidity: 0.88, cloudCover: 0.62, visibilityMeters: 12000 });
    expect(slider('developer-dew-point').value).toBe('2');
    expect($('#developer-dew-point-value').textContent).toBe('2.0 °C');
    expect($('#developer-temperature-value').textContent).toBe('2.0 °C');

    moveSlider('developer-precipitation', '0.1');
    moveSlider('developer-temperature', '1');
    expect(simulated.at(-1)?.condition).toBe('snow');
    moveSlider('developer-temperature', '1.1');
    expect(simulated.at(-1)?.condition).toBe('rain');
  });
});

describe('DeveloperPanel place search', () => {
  beforeEach(() => {
    panel.start();
    pick('live');
  });

  it('lists the best matches with coordinates and selects one with the keyboard', () => {
    typeSearch('Akureyri');
    expect(list().hidden).toBe(false);
    expect(search().getAttribute('aria-expanded')).toBe('true');
    const first = options()[0]!;
    expect(first.id).toBe('developer-location-option-0');
    expect(first.getAttribute('data-location-id')).toBe('akureyri');
    expect(first.querySelector('strong')?.textContent).toBe('Akureyri');
    expect(first.querySelector('span')?.textContent).toBe('65.689, -18.126');
    expect(first.getAttribute('aria-selected')).toBe('true');
    expect(search().getAttribute('aria-activedescendant')).toBe('developer-location-option-0');

    const enter = key(search(), 'Enter');
    expect(enter.defaultPrevented).toBe(true);
    expect(chosen.map((location) => location.locationId)).toEqual(['akureyri']);
    expect(search().value).toBe('Akureyri');
    expect($('#developer-panel').getAttribute('data-selected-location-id')).toBe('akureyri');
    expect($('#developer-panel').getAttribute('data-selected-location-name')).toBe('Akureyri');
    expect(list().hidden).toBe(true);
    expect(search().hasAttribute('aria-activedescendant')).toBe(false);
  });

  it('wraps ArrowUp from the first result to the last, and Escape restores the chosen name', () => {
    search().value = '';
    search().dispatchEvent(new Event('focus'));
    expect(options()).toHaveLength(8);
    const up = key(search(), 'ArrowUp');
    expect(up.defaultPrevented).toBe(true);
    expect(options()[7]!.getAttribute('aria-selected')).toBe('true');
    expect(options()[0]!.getAttribute('aria-selected')).toBe('false');
    expect(search().getAttribute('aria-activedescendant')).toBe('developer-location-option-7');
    key(search(), 'ArrowDown');
    expect(search().getAttribute('aria-activedescendant')).toBe('developer-location-option-0');

    typeSearch('Ísaf');
    // Not prevented, a search field's own Escape would empty the restored name.
    expect(key(search(), 'Escape').defaultPrevented).toBe(true);
    expect(search().value).toBe('Reykjavík');
    expect(list().hidden).toBe(true);
    expect(chosen).toEqual([]);
  });

  it('selects on pointer-down over an item and closes on pointer-down elsewhere', () => {
    typeSearch('Egilsstaðir');
    const item = options()[0]!;
    const down = new Event('pointerdown', { bubbles: true, cancelable: true });
    item.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    expect(chosen.map((location) => location.name)).toEqual(['Egilsstaðir']);

    typeSearch('');
    expect(list().hidden).toBe(false);
    $('.developer-controls').dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(list().hidden).toBe(true);
  });

  it('closes the list when the focus leaves the search, and keeps it open while the focus stays inside', () => {
    typeSearch('vík');
    expect(list().hidden).toBe(false);
    search().dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: list() }));
    expect(list().hidden).toBe(false);
    search().dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: radio('mock') }));
    expect([list().hidden, search().getAttribute('aria-expanded'), chosen]).toEqual([true, 'false', []]);
  });

  it('hands the focus back to the field after a pointer choice without opening the list again', () => {
    typeSearch('Egilsstaðir');
    radio('mock').focus();
    options()[0]!.dispatchEvent(new Event('pointerdown', { bubbles: true, cancelable: true }));
    expect([document.activeElement, list().hidden, chosen.map((location) => location.name)]).toEqual([search(), true, ['Egilsstaðir']]);
  });

  it('shows no list for a text that matches nothing, and leaving live closes an open list', () => {
    typeSearch('zzzz');
    expect(list().hidden).toBe(true);
    expect(search().getAttribute('aria-expanded')).toBe('false');
    expect(key(search(), 'Enter').defaultPrevented).toBe(false);
    typeSearch('vík');
    expect(list().hidden).toBe(false);
    pick('mock');
    expect(list().hidden).toBe(true);
    expect(search().disabled).toBe(true);
  });
});

describe('DeveloperPanel frame diagnostics', () => {
  it('publishes about twice a second, with fallbacks for engines that are not there', () => {
    panel.start();
    const aside = $('#developer-panel');
    for (let index = 0; index < 30; index += 1) frames.step(16);
    expect(aside.hasAttribute('data-diagnostics-ready')).toBe(false);
    frames.step(16); // 496 ms
    frames.step(16); // 512 ms: the window is full
    expect(aside.getAttribute('data-diagnostics-ready')).toBe('true');
    expect(aside.getAttribute('data-diagnostics-fps')).toBe(String(Math.round((32 * 1000) / 512)));
    expect(aside.getAttribute('data-diagnostics-frame-time')).toBe('16.0');
    expect($('#diagnostic-fps').textContent).toBe('63');
    expect($('#diagnostic-frame-time').textContent).toBe('16.0 ms');
    expect($('#diagnostic-cloud-engine').textContent).toBe('inactive');
    expect($('#diagnostic-cloud-engine').title).toBe('inactive');
    expect($('#diagnostic-volume-layers').textContent).toBe('0');
    expect($('#diagnostic-fog-bands').textContent).toBe('0');
  });

  it.each([
    ['cloud-layer', 'data-cloud-engine', 'volumetric', '#diagnostic-cloud-engine'],
    ['cloud-layer', 'data-mass-count', '7', '#diagnostic-cloud-masses'],
    ['sky-volume-layer', 'data-sky-volume-engine', 'bands', '#diagnostic-sky-volume'],
    ['sky-volume-layer', 'data-sky-volume-band-count', '4', '#diagnostic-volume-layers'],
  ])('shows the value of a .%s element\'s %s once one carries it', (className, attribute, value, cell) => {
    const layer = document.createElement('div');
    layer.className = className;
    layer.setAttribute(attribute, value);
    $('#scene').append(layer);
    panel.start();
    frames.step(600);
    frames.step(600);
    expect($(cell).textContent).toBe(value);
  });

  it('reads the first fog layer in document order', () => {
    const first = document.createElement('div');
    first.className = 'fog-layer';
    const second = document.createElement('div');
    second.className = 'fog-layer';
    second.setAttribute('data-fog-engine', 'valley-fog');
    second.setAttribute('data-fog-band-count', '3');
    $('#scene').prepend(first);
    $('#scene').append(second);
    panel.start();
    frames.step(600);
    frames.step(600);
    expect($('#diagnostic-fog-engine').textContent).toBe('inactive');
    first.setAttribute('data-fog-engine', 'banks');
    frames.step(600);
    expect($('#diagnostic-fog-engine').textContent).toBe('banks');
    expect($('#diagnostic-fog-engine').title).toBe('banks');
  });

  it('requests no frame after stop', () => {
    panel.start();
    expect(frames.waiting).toBe(1);
    panel.stop();
    expect(frames.waiting).toBe(0);
    panel.start();
    expect(frames.waiting).toBe(1);
  });
});

describe('DeveloperPanel stop', () => {
  it('removes its listeners: no callbacks after stop', () => {
    panel.start();
    panel.stop();
    modes.length = 0;
    pick('simulation');
    moveSlider('developer-temperature', '3');
    expect(modes).toEqual([]);
    expect(simulated).toEqual([]);
  });
});
