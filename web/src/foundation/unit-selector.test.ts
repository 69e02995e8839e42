// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageService } from './language-service';
import { UnitSelector, type UnitPresenter } from './unit-selector';
import { UnitsService, unitsChangeEvent } from './units-service';
import { memoryStorage } from '../test-support/storage';

let language: LanguageService;
let units: UnitsService;

beforeEach(() => {
  document.body.innerHTML = `<header class="top-bar"><div>brand</div><div class="language-selector"></div><div class="live-badge">badge</div></header>`;
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  units = new UnitsService({ storage: memoryStorage });
  units.start();
});

afterEach(() => {
  document.body.replaceChildren();
});

function startedSelector(presenters: UnitPresenter[] = []): UnitSelector {
  const selector = new UnitSelector({ units, language, presenters });
  selector.start();
  return selector;
}

const button = (selector: UnitSelector, attribute: string, unit: string) => selector.root.querySelector<HTMLButtonElement>(`[${attribute}="${unit}"]`)!;
const active = (selector: UnitSelector) => [...selector.root.querySelectorAll<HTMLButtonElement>('button.is-active')].map((element) => element.textContent);

describe('UnitSelector', () => {
  it('builds four groups of symbol buttons between the language selector and the badge', () => {
    const selector = startedSelector();
    expect([...document.querySelector('.top-bar')!.children].map((child) => child.className)).toEqual(['', 'language-selector', 'language-selector unit-selector', 'live-badge']);
    expect([...selector.root.children].map((child) => child.getAttribute('data-unit-group') ?? child.textContent)).toEqual([
      'temperature',
      '·',
      'wind-speed',
      '·',
      'distance',
      '·',
      'precipitation',
    ]);
    const group = (kind: string) => [...selector.root.querySelector(`[data-unit-group="${kind}"]`)!.children].map((child) => child.textContent);
    expect(group('temperature')).toEqual(['°C', '|', '°F']);
    expect(group('wind-speed')).toEqual(['m/s', '|', 'km/h', '|', 'mph']);
    expect(group('distance')).toEqual(['km', '|', 'mi']);
    expect(group('precipitation')).toEqual(['mm', '|', 'in']);
    expect(selector.root.querySelectorAll('.unit-selector__wind-button')).toHaveLength(3);
    expect([...selector.root.querySelectorAll('button')].every((element) => element.type === 'button')).toBe(true);
    expect(active(selector)).toEqual(['°C', 'm/s', 'km', 'mm']);
    expect(button(selector, 'data-wind-speed-unit', 'kilometers-per-hour').getAttribute('aria-pressed')).toBe('false');
  });

  it('labels everything in the current language and relabels on a language change without touching units', () => {
    const selector = startedSelector();
    const labels = () => [
      selector.root.getAttribute('aria-label'),
      ...[...selector.root.querySelectorAll('[data-unit-group]')].map((group) => group.getAttribute('aria-label')),
      ...[...selector.root.querySelectorAll('button')].map((element) => element.getAttribute('aria-label')),
    ];
    expect(labels()).toEqual([
      'Einingar',
      'Hitastigseining',
      'Vindhraðaeining',
      'Vegalengdareining',
      'Úrkomueining',
      '°C, Celsíus',
      '°F, Fahrenheit',
      'm/s, Metrar á sekúndu',
      'km/h, Kílómetrar á klukkustund',
      'mph, Mílur á klukkustund',
      'km, Kílómetrar',
      'mi, Mílur',
      'mm, Millimetrar',
      'in, Tommur',
    ]);
    language.setLanguage('en');
    expect(labels()).toEqual([
      'Units',
      'Temperature unit',
      'Wind speed unit',
      'Distance unit',
      'Precipitation unit',
      '°C, Celsius',
      '°F, Fahrenheit',
      'm/s, Meters per second',
      'km/h, Kilometers per hour',
      'mph, Miles per hour',
      'km, Kilometers',
      'mi, Miles',
      'mm, Millimeters',
      'in, Inches',
    ]);
    expect(active(selector)).toEqual(['°C', 'm/s', 'km', 'mm']);
  });

  it('sets each kind from its buttons; separators and the active button do nothing', () => {
    const selector = startedSelector();
    const listener = vi.fn<(event: CustomEvent<unknown>) => void>();
    window.addEventListener(unitsChangeEvent, listener);
    try {
      for (const separator of selector.root.querySelectorAll<HTMLElement>('.unit-selector__group-separator, .language-selector__separator')) separator.click();
      button(selector, 'data-wind-speed-unit', 'meters-per-second').click();
      expect(listener).not.toHaveBeenCalled();
      button(selector, 'data-wind-speed-unit', 'kilometers-per-hour').click();
      expect(listener.mock.calls.map(([event]) => event.detail)).toEqual([{ kind: 'wind-speed', unit: 'kilometers-per-hour' }]);
      button(selector, 'data-temperature-unit', 'fahrenheit').click();
      button(selector, 'data-distance-unit', 'miles').click();
      button(selector, 'data-precipitation-unit', 'inches').click();
      expect(active(selector)).toEqual(['°F', 'km/h', 'mi', 'in']);
      expect(document.documentElement.getAttribute('data-precipitation-unit')).toBe('inches');
      expect(button(selector, 'data-wind-speed-unit', 'meters-per-second').getAttribute('aria-pressed')).toBe('false');
      expect(listener).toHaveBeenCalledTimes(4);
    } finally {
      window.removeEventListener(unitsChangeEvent, listener);
    }
  });

  it('ignores a button whose unit is not valid for any kind', () => {
    const selector = startedSelector();
    const wind = button(selector, 'data-wind-speed-unit', 'miles-per-hour');
    wind.setAttribute('data-wind-speed-unit', 'knots');
    wind.click();
    expect(units.getWindSpeedUnit()).toBe('meters-per-second');
  });

  it('starts its presenters in order and stops them in reverse', () => {
    const calls: string[] = [];
    const presenter = (name: string): UnitPresenter => ({ start: () => calls.push(`start ${name}`), stop: () => calls.push(`stop ${name}`) });
    const selector = startedSelector([presenter('wind'), presenter('distance'), presenter('precipitation')]);
    selector.start();
    selector.stop();
    selector.stop();
    expect(calls).toEqual(['start wind', 'start distance', 'start precipitation', 'stop precipitation', 'stop distance', 'stop wind']);
  });

  it('is safe to stop before start and fails without a top bar', () => {
    const selector = new UnitSelector({ units, language });
    expect(() => selector.stop()).not.toThrow();
    document.body.replaceChildren();
    expect(() => selector.start()).toThrow('Required top bar not found: .top-bar');
  });

  it('stops listening and leaves the page on stop', () => {
    const selector = startedSelector();
    selector.stop();
    expect(document.querySelector('.unit-selector')).toBeNull();
    button(selector, 'data-distance-unit', 'miles').click();
    expect(units.getDistanceUnit()).toBe('kilometers');
  });
});
