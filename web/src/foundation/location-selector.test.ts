// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageService } from './language-service';
import type { CatalogueLocation } from './location-catalogue';
import { LocationSelector } from './location-selector';
import { memoryStorage } from '../test-support/storage';

let language: LanguageService;
let trigger: HTMLElement;
let chosen: ReturnType<typeof vi.fn<(location: CatalogueLocation) => void>>;
let selector: LocationSelector;

beforeEach(() => {
  document.body.innerHTML = `<section class="hero-card"><div class="hero-primary"><div>
    <p class="location-kicker">Núverandi staðsetning</p><h1><button id="location-name" type="button">Reykjavík</button></h1><p id="weather-condition">Heiðskírt</p>
  </div></div></section>`;
  trigger = document.getElementById('location-name')!;
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  chosen = vi.fn<(location: CatalogueLocation) => void>();
  selector = new LocationSelector(trigger, chosen, { language });
});

afterEach(() => {
  selector.stop();
  document.body.replaceChildren();
});

const popover = () => document.querySelector<HTMLElement>('.production-location-popover');
const field = () => document.querySelector<HTMLInputElement>('.production-location-search')!;
const results = () => [...document.querySelectorAll<HTMLButtonElement>('.production-location-result')];
const resultTexts = () => results().map((button) => button.textContent);

function press(key: string, target: HTMLElement = trigger): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

function type(text: string): void {
  field().value = text;
  field().dispatchEvent(new Event('input', { bubbles: true }));
}

describe('LocationSelector', () => {
  it('keeps the place name as the button\'s name and describes what it opens', () => {
    selector.start();
    expect(trigger.classList.contains('production-location-trigger')).toBe(true);
    expect([trigger.getAttribute('role'), trigger.getAttribute('aria-haspopup'), trigger.getAttribute('aria-expanded'), trigger.getAttribute('aria-label'), trigger.title]).toEqual([
      null,
      'dialog',
      'false',
      null,
      'Velja staðsetningu',
    ]);
    expect(popover()).toBeNull();
  });

  it('makes a heading that is not a button into one', () => {
    document.body.innerHTML = '<div><h1 id="plain">Reykjavík</h1></div>';
    const plain = document.getElementById('plain')!;
    selector = new LocationSelector(plain, chosen, { language });
    selector.start();
    expect([plain.getAttribute('role'), plain.getAttribute('tabindex')]).toEqual(['button', '0']);
    for (const key of ['Enter', ' ']) {
      const opening = press(key, plain);
      expect(opening.defaultPrevented).toBe(true);
      expect(popover()).not.toBeNull();
      press(key, plain);
      expect(popover()).toBeNull();
    }
    plain.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    plain.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', repeat: true, bubbles: true, cancelable: true }));
    expect(popover()).not.toBeNull();
  });

  it('opens on a click with the first eight entries and the focus in the field, and closes on the next click', () => {
    selector.start();
    trigger.click();
    const open = popover()!;
    expect(open.parentElement).toBe(trigger.parentElement);
    expect(open.getAttribute('role')).toBe('dialog');
    expect(open.getAttribute('aria-label')).toBe('Veldu staðsetningu');
    expect(field().type).toBe('search');
    expect(field().placeholder).toBe('Leita að stað eða veðurstöð…');
    expect(field().getAttribute('aria-label')).toBe('Leita að stað eða veðurstöð');
    expect(document.activeElement).toBe(field());
    expect(resultTexts()).toEqual(['Reykjavík', 'Akranes', 'Akureyri', 'Árnes', 'Bifröst', 'Bíldudalur', 'Blönduós', 'Bolungarvík']);
    expect(results().every((button) => button.type === 'button')).toBe(true);
    trigger.click();
    expect(popover()).toBeNull();
    expect(selector.isOpen).toBe(false);
  });

  it('walks the list by the arrows, takes the first match on Enter in the field, and closes on Escape with the focus back on the name', () => {
    selector.start();
    trigger.click();
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    type('akur');
    const first = results()[0]!;
    expect(press('ArrowDown', field()).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(first);
    press('ArrowDown', first);
    expect(document.activeElement).toBe(results()[1] ?? first);
    press('ArrowUp', document.activeElement as HTMLElement);
    expect(document.activeElement).toBe(first);
    press('ArrowUp', first);
    expect(document.activeElement).toBe(field());
    press('Escape', field());
    expect([popover(), document.activeElement, trigger.getAttribute('aria-expanded'), chosen.mock.calls.length]).toEqual([null, trigger, 'false', 0]);

    trigger.click();
    type('akureyri');
    press('Enter', field());
    expect([trigger.textContent, chosen.mock.calls.length, popover(), document.activeElement]).toEqual(['Akureyri', 1, null, trigger]);
    trigger.click();
    type('zzzz');
    press('Enter', field());
    expect([chosen.mock.calls.length, popover() !== null]).toEqual([1, true]);
  });

  it('filters while typing and marks stations', () => {
    selector.start();
    trigger.click();
    type('hella');
    expect(resultTexts()).toEqual(['Hella', 'Hella · veðurstöð']);
    type('isafjordur');
    expect(resultTexts()[0]).toBe('Ísafjörður');
    type('zzzz');
    expect(resultTexts()).toEqual([]);
    type('');
    expect(results()).toHaveLength(8);
  });

  it('chooses a result: the heading, the callback, then the popover closes and the focus returns to the name', () => {
    selector.start();
    trigger.click();
    type('Akureyri');
    const target = results().find((button) => button.textContent === 'Akureyri')!;
    target.focus();
    target.click();
    expect(trigger.textContent).toBe('Akureyri');
    expect(chosen).toHaveBeenCalledTimes(1);
    expect(chosen.mock.calls[0]?.[0]).toMatchObject({ locationId: 'akureyri', latitude: 65.6885, longitude: -18.1262 });
    expect(popover()).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it('sets a name with markup as text', () => {
    const hostile = { locationId: 'x', name: '<img src=x onerror=alert(1)>', latitude: 0, longitude: 0, kind: 'place' } as const;
    selector = new LocationSelector(trigger, chosen, { language, locations: [hostile] });
    selector.start();
    trigger.click();
    expect(results()[0]?.textContent).toBe(hostile.name);
    expect(document.querySelector('img')).toBeNull();
    results()[0]!.click();
    expect(trigger.textContent).toBe(hostile.name);
    expect(document.querySelector('img')).toBeNull();
  });

  it('relabels the name and the open popover on a language change, keeping the query', () => {
    selector.start();
    trigger.click();
    type('hella');
    language.setLanguage('en');
    expect(trigger.title).toBe('Select location');
    expect(popover()?.getAttribute('aria-label')).toBe('Choose location');
    expect(field().placeholder).toBe('Search for a place or weather station…');
    expect(field().getAttribute('aria-label')).toBe('Search for a place or weather station');
    expect(resultTexts()).toEqual(['Hella', 'Hella · weather station']);
  });

  it('is safe to stop before start, starts once, and on stop closes and stops listening while the name keeps its attributes', () => {
    expect(() => selector.stop()).not.toThrow();
    selector.start();
    selector.start();
    trigger.click();
    expect(document.querySelectorAll('.production-location-popover')).toHaveLength(1);
    selector.stop();
    expect(popover()).toBeNull();
    trigger.click();
    expect(popover()).toBeNull();
    expect(trigger.classList.contains('production-location-trigger')).toBe(true);
    language.setLanguage('en');
    expect(trigger.title).toBe('Velja staðsetningu');
  });
});
