// Every dictionary family, one module each; a new family is one import and one
// entry in `dictionaryFamilies`.
import { airQuality } from './air-quality';
import { appShell } from './app-shell';
import { aurora } from './aurora';
import { common } from './common';
import { dashboard } from './dashboard';
import { earth } from './earth';
import { forecast } from './forecast';
import { journey } from './journey';
import { nationalSummary } from './national-summary';
import type { DictionaryFamily, TextTable } from './types';
import { units } from './units';
import { weatherAlerts } from './weather-alerts';
import { vegagerdin } from './vegagerdin';
import { volcano } from './volcano';

export type { DictionaryFamily, TextTable } from './types';

export const dictionaryFamilies = {
  common,
  units,
  appShell,
  dashboard,
  forecast,
  nationalSummary,
  vegagerdin,
  aurora,
  weatherAlerts,
  earth,
  volcano,
  journey,
  airQuality,
} as const satisfies Record<string, DictionaryFamily>;

type Families = typeof dictionaryFamilies;
type FamilyKey<F> = F extends DictionaryFamily<infer K> ? K : never;

/** Every key of every family. */
export type TranslationKey = { [Name in keyof Families]: FamilyKey<Families[Name]> }[keyof Families];

export interface Translations {
  readonly is: TextTable;
  readonly en: TextTable;
}

function combine(language: keyof DictionaryFamily): TextTable {
  const table: Record<string, string> = {};
  for (const family of Object.values(dictionaryFamilies) as DictionaryFamily[]) {
    Object.assign(table, family[language]);
  }
  return Object.freeze(table);
}

export const translations: Translations = Object.freeze({ is: combine('is'), en: combine('en') });
