// The page language: the current choice, the stored preference, the text lookup
// and the translation of every element that names a key in a data-i18n attribute.
import { defineAttribute, textFormat } from './attribute-key';
import { translations as defaultTranslations, type Translations } from './dictionaries';
import { readStoredValue, writeStoredValue } from './storage-guard';

export type { Translations } from './dictionaries';
export { translations } from './dictionaries';

export type Language = 'is' | 'en';

export const defaultLanguage: Language = 'is';
export const languageStorageKey = 'frerin.language';
export const languageChangeEvent = 'frerin:languagechange';

declare global {
  interface WindowEventMap {
    'frerin:languagechange': CustomEvent<Language>;
  }
}

export function isSupportedLanguage(value: unknown): value is Language {
  return value === 'is' || value === 'en';
}

/** The attributes that name a text's key: the element's text, its placeholder, its accessible name. */
export const translationAttributes = {
  text: defineAttribute('data-i18n', textFormat),
  placeholder: defineAttribute('data-i18n-placeholder', textFormat),
  ariaLabel: defineAttribute('data-i18n-aria-label', textFormat),
} as const;

/** The attribute that names a key, and where the key's text goes. */
const translationTargets = [
  { attribute: translationAttributes.text, apply: (element: Element, text: string) => (element.textContent = text) },
  { attribute: translationAttributes.placeholder, apply: (element: Element, text: string) => element.setAttribute('placeholder', text) },
  { attribute: translationAttributes.ariaLabel, apply: (element: Element, text: string) => element.setAttribute('aria-label', text) },
] as const;

const translationSelector = translationTargets.map((target) => `[${target.attribute.name}]`).join(',');

export interface LanguageServiceOptions {
  translations?: Translations;
  storage?: () => Storage | undefined;
}

export class LanguageService {
  private language: Language = defaultLanguage;
  private readonly translations: Translations;
  private readonly storage: (() => Storage | undefined) | undefined;

  constructor(options: LanguageServiceOptions = {}) {
    this.translations = options.translations ?? defaultTranslations;
    this.storage = options.storage;
  }

  /** Takes the stored language and translates the whole document. */
  start(): void {
    this.language = this.loadLanguage();
    const root = currentDocument();
    if (!root) return;
    root.documentElement.lang = this.language;
    this.applyTranslations(root);
  }

  getLanguage(): Language {
    return this.language;
  }

  /** The key's text in the current language; no fallback to the other language. A missing key shows as itself. */
  t(key: string): string {
    const table = this.translations[this.language];
    return Object.prototype.hasOwnProperty.call(table, key) ? (table[key] as string) : key;
  }

  setLanguage(language: Language): void {
    if (!isSupportedLanguage(language) || language === this.language) return;
    this.language = language;
    writeStoredValue(languageStorageKey, language, this.storage);
    const root = currentDocument();
    if (root) {
      root.documentElement.lang = language;
      this.applyTranslations(root);
    }
    if (typeof window !== 'undefined') {
      window.dispatchEvent(new CustomEvent(languageChangeEvent, { detail: language }));
    }
  }

  /** Translates every element under `root` (and `root` itself) that names a key. */
  applyTranslations(root: Document | Element): void {
    const elements: Element[] = [...root.querySelectorAll(translationSelector)];
    if (root instanceof Element && root.matches(translationSelector)) elements.unshift(root);
    for (const element of elements) {
      for (const target of translationTargets) {
        const key = target.attribute.text(element);
        if (key) target.apply(element, this.t(key));
      }
    }
  }

  private loadLanguage(): Language {
    const stored = readStoredValue(languageStorageKey, this.storage);
    return isSupportedLanguage(stored) ? stored : defaultLanguage;
  }
}

function currentDocument(): Document | undefined {
  return typeof document === 'undefined' ? undefined : document;
}

export const languageService = new LanguageService();
