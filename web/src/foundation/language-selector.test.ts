// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageSelector } from './language-selector';
import { LanguageService, languageChangeEvent } from './language-service';
import { memoryStorage } from '../test-support/storage';

let service: LanguageService;

beforeEach(() => {
  document.body.innerHTML = `<header class="top-bar"><div>brand</div><div class="live-badge">badge</div></header>`;
  service = new LanguageService({ storage: memoryStorage });
  service.start();
});

afterEach(() => {
  document.body.replaceChildren();
});

const buttons = () => [...document.querySelectorAll<HTMLButtonElement>('.language-selector__button')];
const state = () => buttons().map((button) => [button.textContent, button.getAttribute('aria-pressed'), button.classList.contains('is-active'), button.getAttribute('aria-label')]);

describe('LanguageSelector', () => {
  it('builds its buttons and goes just before the live badge', () => {
    const selector = new LanguageSelector(service);
    selector.start();
    const bar = document.querySelector('.top-bar')!;
    expect([...bar.children].map((child) => child.className)).toEqual(['', 'language-selector', 'live-badge']);
    expect(selector.root.getAttribute('role')).toBe('group');
    expect(selector.root.getAttribute('aria-label')).toBe('Tungumál');
    expect([...selector.root.children].map((child) => child.textContent)).toEqual(['ÍS', '|', 'EN']);
    expect(selector.root.querySelector('.language-selector__separator')?.getAttribute('aria-hidden')).toBe('true');
    expect(buttons().map((button) => [button.type, button.dataset.language])).toEqual([
      ['button', 'is'],
      ['button', 'en'],
    ]);
    expect(state()).toEqual([
      ['ÍS', 'true', true, 'ÍS, Íslenska'],
      ['EN', 'false', false, 'EN, English'],
    ]);
  });

  it('goes last in a top bar without a live badge and fails without a top bar', () => {
    document.body.innerHTML = `<header class="top-bar"><div>brand</div></header>`;
    const selector = new LanguageSelector(service);
    selector.start();
    expect(document.querySelector('.top-bar')?.lastElementChild).toBe(selector.root);
    selector.stop();
    document.body.replaceChildren();
    expect(() => new LanguageSelector(service).start()).toThrow('Required top bar not found: .top-bar');
  });

  it('switches the language on a click and renders the new state; the active button and the separator change nothing', () => {
    const selector = new LanguageSelector(service);
    selector.start();
    const listener = vi.fn();
    window.addEventListener(languageChangeEvent, listener);
    try {
      selector.root.querySelector<HTMLElement>('.language-selector__separator')!.click();
      buttons()[0]!.click();
      selector.root.click();
      expect(listener).not.toHaveBeenCalled();
      buttons()[1]!.click();
      buttons()[1]!.click();
      expect(listener).toHaveBeenCalledTimes(1);
      expect(service.getLanguage()).toBe('en');
      expect(selector.root.getAttribute('aria-label')).toBe('Language');
      expect(state()).toEqual([
        ['ÍS', 'false', false, 'ÍS, Icelandic'],
        ['EN', 'true', true, 'EN, English'],
      ]);
    } finally {
      window.removeEventListener(languageChangeEvent, listener);
    }
  });

  it('follows a change made elsewhere', () => {
    const selector = new LanguageSelector(service);
    selector.start();
    service.setLanguage('en');
    expect(state()[1]?.[1]).toBe('true');
  });

  it('ignores a button whose language was tampered with', () => {
    const selector = new LanguageSelector(service);
    selector.start();
    buttons()[1]!.dataset.language = 'de';
    buttons()[1]!.click();
    expect(service.getLanguage()).toBe('is');
  });

  it('is safe to stop before start, starts once, and leaves nothing behind on stop', () => {
    const selector = new LanguageSelector(service);
    expect(() => selector.stop()).not.toThrow();
    selector.start();
    selector.start();
    expect(document.querySelectorAll('.language-selector')).toHaveLength(1);
    selector.stop();
    expect(document.querySelector('.language-selector')).toBeNull();
    selector.root.querySelector<HTMLButtonElement>('[data-language="en"]')!.click();
    expect(service.getLanguage()).toBe('is');
    service.setLanguage('en');
    expect(selector.root.querySelector('[data-language="en"]')?.getAttribute('aria-pressed')).toBe('false');
    selector.start();
    expect(selector.root.querySelector('[data-language="en"]')?.getAttribute('aria-pressed')).toBe('true');
  });
});
