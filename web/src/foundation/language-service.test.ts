// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dictionaryFamilies, translations } from './dictionaries';
import { LanguageService, languageChangeEvent, languageStorageKey } from './language-service';
import { memoryStorage, throwingStorage } from '../test-support/storage';

describe('dictionaries', () => {
  it('hold exactly the same keys in Icelandic and English', () => {
    expect(Object.keys(translations.en).sort()).toEqual(Object.keys(translations.is).sort());
    for (const family of Object.values(dictionaryFamilies)) {
      expect(Object.keys(family.en).sort()).toEqual(Object.keys(family.is).sort());
    }
  });

  it('keep each key in the family its name starts with, with no empty text', () => {
    for (const [name, family] of Object.entries(dictionaryFamilies)) {
      for (const [key, text] of [...Object.entries(family.is), ...Object.entries(family.en)]) {
        expect(key.startsWith(`${name}.`), key).toBe(true);
        expect(text.trim(), key).not.toBe('');
      }
    }
  });

  it('list every key of the foundation families', () => {
    const counts = Object.fromEntries(Object.entries(dictionaryFamilies).map(([name, family]) => [name, Object.keys(family.is).length]));
    expect(counts).toMatchObject({ common: 6, units: 3, appShell: 36, dashboard: 22 });
  });
});

describe('LanguageService', () => {
  beforeEach(() => {
    document.documentElement.lang = 'is';
    document.body.innerHTML = `
      <p id="text" data-i18n="appShell.liveScene">Lifandi sena</p>
      <input id="field" data-i18n-placeholder="appShell.location.searchPlaceholder" data-i18n-aria-label="appShell.location.searchAria">
      <section id="aria" aria-label="Hitastig" data-i18n-aria-label="appShell.temperatureAria"><span id="child">kept</span></section>
      <p id="empty" data-i18n="">unchanged</p>`;
  });

  afterEach(() => {
    document.body.replaceChildren();
  });

  it.each([
    ['nothing stored', {}, 'is'],
    ['"en"', { [languageStorageKey]: 'en' }, 'en'],
    ['"is"', { [languageStorageKey]: 'is' }, 'is'],
    ['upper case "EN"', { [languageStorageKey]: 'EN' }, 'is'],
    ['another language "de"', { [languageStorageKey]: 'de' }, 'is'],
    ['an empty value', { [languageStorageKey]: '' }, 'is'],
    ['" en" with a space', { [languageStorageKey]: ' en' }, 'is'],
  ])('starts from %s as %j', (_label, stored, expected) => {
    const service = new LanguageService({ storage: () => memoryStorage(stored) });
    service.start();
    expect(service.getLanguage()).toBe(expected);
    expect(document.documentElement.lang).toBe(expected);
  });

  it('starts in Icelandic when storage cannot be read', () => {
    const service = new LanguageService({ storage: throwingStorage });
    service.start();
    expect(service.getLanguage()).toBe('is');
  });

  it('translates text, placeholder and aria-label at start, skipping empty keys', () => {
    const service = new LanguageService({ storage: () => memoryStorage({ [languageStorageKey]: 'en' }) });
    service.start();
    expect(document.getElementById('text')?.textContent).toBe('Live scene');
    expect(document.getElementById('field')?.getAttribute('placeholder')).toBe('Search for a place or weather station…');
    expect(document.getElementById('field')?.getAttribute('aria-label')).toBe('Search for a place or weather station');
    expect(document.getElementById('aria')?.getAttribute('aria-label')).toBe('Temperature');
    expect(document.getElementById('child')?.textContent).toBe('kept');
    expect(document.getElementById('empty')?.textContent).toBe('unchanged');
  });

  it('stores a change, translates the document before announcing it, and announces it once', () => {
    const storage = memoryStorage();
    const service = new LanguageService({ storage: () => storage });
    service.start();
    const seen: Array<{ detail: string; text: string | null | undefined; lang: string }> = [];
    const listener = (event: CustomEvent<string>) =>
      seen.push({ detail: event.detail, text: document.getElementById('text')?.textContent, lang: document.documentElement.lang });
    window.addEventListener(languageChangeEvent, listener);
    try {
      service.setLanguage('en');
      service.setLanguage('en');
      expect(seen).toEqual([{ detail: 'en', text: 'Live scene', lang: 'en' }]);
      expect(storage.getItem(languageStorageKey)).toBe('en');
      expect(service.t('common.language')).toBe('Language');
      service.setLanguage('is');
      expect(seen.map((entry) => entry.detail)).toEqual(['en', 'is']);
      expect(document.getElementById('text')?.textContent).toBe('Lifandi sena');
    } finally {
      window.removeEventListener(languageChangeEvent, listener);
    }
  });

  it('keeps the choice for the page when the write fails', () => {
    const service = new LanguageService({ storage: throwingStorage });
    service.start();
    const listener = vi.fn();
    window.addEventListener(languageChangeEvent, listener);
    try {
      expect(() => service.setLanguage('en')).not.toThrow();
      expect(service.getLanguage()).toBe('en');
      expect(document.documentElement.lang).toBe('en');
      expect(listener).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener(languageChangeEvent, listener);
    }
  });

  it('ignores a language it does not speak', () => {
    const service = new LanguageService({ storage: () => memoryStorage() });
    service.start();
    service.setLanguage('de' as never);
    expect(service.getLanguage()).toBe('is');
  });

  it('looks up without falling back and shows a missing key as itself', () => {
    const service = new LanguageService({
      storage: () => memoryStorage(),
      translations: { is: { 'only.is': 'Bara íslenska' }, en: { 'only.en': 'English only' } },
    });
    expect(service.t('only.is')).toBe('Bara íslenska');
    expect(service.t('only.en')).toBe('only.en');
    expect(service.t('toString')).toBe('toString');
  });

  it('translates a detached subtree including its root', () => {
    const service = new LanguageService({ storage: () => memoryStorage({ [languageStorageKey]: 'en' }) });
    service.start();
    const card = document.createElement('div');
    card.setAttribute('data-i18n-aria-label', 'dashboard.ariaLabel');
    const label = card.appendChild(document.createElement('span'));
    label.setAttribute('data-i18n', 'dashboard.reset');
    service.applyTranslations(card);
    expect(card.getAttribute('aria-label')).toBe('Frerin information dashboard');
    expect(label.textContent).toBe('Reset order');
  });
});
