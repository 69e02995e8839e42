// The row of unit buttons in the top bar, one group per kind of quantity.
import '../../styles/selectors.css';
import { defineAttribute, oneOf } from './attribute-key';
import { Disposables } from './disposables';
import { languageChangeEvent, languageService, type LanguageService } from './language-service';
import { mountInTopBar, separatorSpan, showChoice } from './top-bar-selector';
import {
  isDistanceUnit,
  isPrecipitationUnit,
  isTemperatureUnit,
  isWindSpeedUnit,
  unitKindSettings,
  unitKinds,
  unitPreferences,
  unitSymbols,
  unitsChangeEvent,
  type UnitKind,
  type UnitsByKind,
  type UnitsService,
} from './units-service';

/** What the selector starts after itself and stops before it goes: the unit presenters. */
export interface UnitPresenter {
  start(): void;
  stop(): void;
}

export interface UnitSelectorOptions {
  units?: UnitsService;
  language?: LanguageService;
  /** Started in order at `start`, stopped in reverse at `stop` (wind, distance, precipitation). */
  presenters?: readonly UnitPresenter[];
}

type LabelPair = readonly [is: string, en: string];

const rootLabel: LabelPair = ['Einingar', 'Units'];

/** Group labels; the temperature group's comes from the dictionary. */
const groupLabels: Readonly<Record<Exclude<UnitKind, 'temperature'>, LabelPair>> = {
  'wind-speed': ['Vindhraðaeining', 'Wind speed unit'],
  distance: ['Vegalengdareining', 'Distance unit'],
  precipitation: ['Úrkomueining', 'Precipitation unit'],
};

/** Button labels; celsius and fahrenheit come from the dictionary. */
const buttonLabels: Readonly<Record<string, LabelPair>> = {
  'meters-per-second': ['Metrar á sekúndu', 'Meters per second'],
  'kilometers-per-hour': ['Kílómetrar á klukkustund', 'Kilometers per hour'],
  'miles-per-hour': ['Mílur á klukkustund', 'Miles per hour'],
  kilometers: ['Kílómetrar', 'Kilometers'],
  miles: ['Mílur', 'Miles'],
  millimeters: ['Millimetrar', 'Millimeters'],
  inches: ['Tommur', 'Inches'],
};

const dictionaryButtonLabels: Readonly<Record<string, string>> = {
  celsius: 'units.celsius',
  fahrenheit: 'units.fahrenheit',
};

/** On each group: the kind of quantity its buttons choose a unit for. */
const unitGroupAttribute = defineAttribute('data-unit-group', oneOf(unitKinds));

interface UnitGroup {
  kind: UnitKind;
  element: HTMLSpanElement;
  buttons: HTMLButtonElement[];
}

export class UnitSelector {
  readonly root: HTMLDivElement;
  private readonly groups: UnitGroup[];
  private readonly units: UnitsService;
  private readonly language: LanguageService;
  private readonly presenters: readonly UnitPresenter[];
  private readonly disposables = new Disposables();
  private started = false;

  constructor(options: UnitSelectorOptions = {}) {
    this.units = options.units ?? unitPreferences;
    this.language = options.language ?? languageService;
    this.presenters = options.presenters ?? [];
    this.root = document.createElement('div');
    this.root.className = 'language-selector unit-selector';
    this.root.setAttribute('role', 'group');
    this.groups = unitKinds.map((kind) => buildGroup(kind));
    this.groups.forEach((group, index) => {
      if (index > 0) this.root.append(separatorSpan('unit-selector__group-separator', '·'));
      this.root.append(group.element);
    });
  }

  start(): void {
    if (this.started) return;
    mountInTopBar(this.root, this.disposables, (button) => this.onPress(button));
    this.started = true;
    this.disposables.listen(window, unitsChangeEvent, () => this.render());
    this.disposables.listen(window, languageChangeEvent, () => this.render());
    for (const presenter of this.presenters) {
      presenter.start();
      this.disposables.add(() => presenter.stop());
    }
    this.render();
  }

  stop(): void {
    // Newest first: the presenters in reverse, then the listeners, then the root leaves the bar.
    this.disposables.dispose();
    this.started = false;
  }

  private onPress(button: HTMLButtonElement): void {
    const unitOf = (kind: UnitKind): string | undefined => unitKindSettings[kind].attribute.read(button);
    const [temperatureUnit, windSpeedUnit, distanceUnit, precipitationUnit] = [unitOf('temperature'), unitOf('wind-speed'), unitOf('distance'), unitOf('precipitation')];
    if (isTemperatureUnit(temperatureUnit)) this.units.setTemperatureUnit(temperatureUnit);
    else if (isWindSpeedUnit(windSpeedUnit)) this.units.setWindSpeedUnit(windSpeedUnit);
    else if (isDistanceUnit(distanceUnit)) this.units.setDistanceUnit(distanceUnit);
    else if (isPrecipitationUnit(precipitationUnit)) this.units.setPrecipitationUnit(precipitationUnit);
  }

  private currentUnit(kind: UnitKind): UnitsByKind[UnitKind] {
    switch (kind) {
      case 'temperature':
        return this.units.getTemperatureUnit();
      case 'wind-speed':
        return this.units.getWindSpeedUnit();
      case 'distance':
        return this.units.getDistanceUnit();
      case 'precipitation':
        return this.units.getPrecipitationUnit();
    }
  }

  private render(): void {
    const pick = (pair: LabelPair): string => (this.language.getLanguage() === 'is' ? pair[0] : pair[1]);
    this.root.setAttribute('aria-label', pick(rootLabel));
    for (const group of this.groups) {
      group.element.setAttribute('aria-label', group.kind === 'temperature' ? this.language.t('units.temperature') : pick(groupLabels[group.kind]));
      const current = this.currentUnit(group.kind);
      for (const button of group.buttons) {
        const unit = unitKindSettings[group.kind].attribute.text(button) ?? '';
        const dictionaryKey = dictionaryButtonLabels[unit];
        const pair = buttonLabels[unit];
        showChoice(button, unit === current, dictionaryKey ? this.language.t(dictionaryKey) : pair ? pick(pair) : unit);
      }
    }
  }
}

function buildGroup(kind: UnitKind): UnitGroup {
  const settings = unitKindSettings[kind];
  const element = document.createElement('span');
  element.className = 'unit-selector__group';
  element.setAttribute('role', 'group');
  unitGroupAttribute.write(element, kind);
  const buttons = settings.units.map((unit) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = kind === 'wind-speed' ? 'language-selector__button unit-selector__wind-button' : 'language-selector__button';
    button.setAttribute('aria-pressed', 'false');
    settings.attribute.write(button, unit);
    button.textContent = unitSymbols[unit];
    return button;
  });
  buttons.forEach((button, index) => {
    if (index > 0) element.append(separatorSpan('language-selector__separator', '|'));
    element.append(button);
  });
  return { kind, element, buttons };
}
