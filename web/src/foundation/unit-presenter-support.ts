// What the three unit presenters share: one rewrite per task, queued as a
// microtask so that it comes after every other listener of the triggering event,
// and the spoken names of the units for the cards' labels.
import type { LanguageService } from './language-service';
import { formatFixedDecimals, type UnitsService } from './units-service';

export interface UnitPresenterOptions {
  units?: UnitsService;
  language?: LanguageService;
  document?: Document;
}

export class PendingRewrite {
  private pending = false;
  private active = false;

  constructor(private readonly rewrite: () => void) {}

  activate(): void {
    this.active = true;
  }

  /** Marks a rewrite as pending; the first mark of a task queues the microtask that runs it. */
  request(): void {
    if (!this.active || this.pending) return;
    this.pending = true;
    queueMicrotask(() => {
      if (!this.pending || !this.active) return;
      this.pending = false;
      this.rewrite();
    });
  }

  /** A pending rewrite then does nothing. */
  cancel(): void {
    this.active = false;
    this.pending = false;
  }
}

export function decimalSeparator(language: LanguageService): string {
  return language.getLanguage() === 'is' ? ',' : '.';
}

type Spoken = readonly [is: string, en: string];

const spokenWind: Readonly<Record<string, Spoken>> = {
  'kilometers-per-hour': ['kílómetrar á klukkustund', 'kilometers per hour'],
  'miles-per-hour': ['mílur á klukkustund', 'miles per hour'],
};

const spokenPrecipitation: Readonly<Record<string, Spoken>> = {
  inches: ['tommur', 'inches'],
  millimeters: ['millimetrar', 'millimeters'],
};

function say(pair: Spoken, language: LanguageService): string {
  return language.getLanguage() === 'is' ? pair[0] : pair[1];
}

/** The wind unit as spoken in a label; metres per second (and any other unit) from the dictionary. */
export function spokenWindUnit(units: UnitsService, language: LanguageService): string {
  const pair = spokenWind[units.getWindSpeedUnit()];
  return pair ? say(pair, language) : language.t('forecast.aria.metersPerSecond');
}

export function spokenPrecipitationUnit(units: UnitsService, language: LanguageService): string {
  return say(spokenPrecipitation[units.getPrecipitationUnit()] ?? spokenPrecipitation.millimeters!, language);
}

/** " · 35%" for a probability 0..1 (halves away from zero), nothing for null. */
export function probabilitySuffix(probability: number | null): string {
  if (probability === null || !Number.isFinite(probability)) return '';
  return ` · ${formatPercent(probability)}%`;
}

export function formatPercent(probability: number): string {
  return formatFixedDecimals(probability * 100, 0);
}
