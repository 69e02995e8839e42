// What the three unit presenters share: their lifecycle and listeners, one rewrite
// per task (queued as a microtask so that it comes after every other listener of the
// triggering event), and the spoken names of the units for the cards' labels.
import { Disposables } from './disposables';
import { languageChangeEvent, languageService, type LanguageService } from './language-service';
import type { forecastUnitSourceEvent, nationalSummaryUnitSourceEvent, roadWeatherDistanceSourceEvent, roadWeatherUnitSourceEvent } from './unit-source-events';
import { formatFixedDecimals, unitPreferences, unitsChangeEvent, type UnitsService } from './units-service';

export interface UnitPresenterOptions {
  units?: UnitsService;
  language?: LanguageService;
  document?: Document;
}

class PendingRewrite {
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

type UnitSourceEventName =
  | typeof forecastUnitSourceEvent
  | typeof nationalSummaryUnitSourceEvent
  | typeof roadWeatherUnitSourceEvent
  | typeof roadWeatherDistanceSourceEvent;

/**
 * A presenter's start/stop and listeners: the unit and language changes, then the
 * sources it keeps. "in-a-microtask" defers every rewrite to one microtask per task;
 * "at-once" rewrites inside the event, after the listeners registered before it.
 */
export abstract class UnitPresenter {
  protected readonly units: UnitsService;
  protected readonly language: LanguageService;
  protected readonly doc: Document;
  protected readonly disposables = new Disposables();
  private readonly pending: PendingRewrite | null;
  private started = false;

  protected constructor(options: UnitPresenterOptions, writes: 'in-a-microtask' | 'at-once') {
    this.units = options.units ?? unitPreferences;
    this.language = options.language ?? languageService;
    this.doc = options.document ?? document;
    this.pending = writes === 'in-a-microtask' ? new PendingRewrite(() => this.rewrite()) : null;
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    this.pending?.activate();
    const request = () => this.request();
    this.disposables.listen(this.view, unitsChangeEvent, request);
    this.disposables.listen(this.view, languageChangeEvent, request);
    this.listenToSources();
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.pending?.cancel();
    this.disposables.dispose();
  }

  /** Registers the listeners of the presenter's sources (called by `start`, after the unit and language ones). */
  protected abstract listenToSources(): void;

  /** Writes every target that has data. */
  protected abstract rewrite(): void;

  protected get view(): Window {
    return this.doc.defaultView ?? window;
  }

  protected request(): void {
    if (this.pending) this.pending.request();
    else this.rewrite();
  }

  /** Keeps a source's latest detail (null for an event without one) and asks for a rewrite. */
  protected keep<K extends UnitSourceEventName>(type: K, store: (detail: WindowEventMap[K]['detail'] | null) => void): void {
    this.disposables.listen(this.view, type, (event: WindowEventMap[K]) => {
      store(event.detail ?? null);
      this.request();
    });
  }
}

/** A value the source did not send, in any unit. */
export const missingValue = '\u2014';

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

function formatPercent(probability: number): string {
  return formatFixedDecimals(probability * 100, 0);
}
