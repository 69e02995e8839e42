// Display units. Every value travels through the page in SI units; this service
// holds the user's four choices, converts and formats only for display, and
// mirrors the choices on the document element for the style sheet and tests.
import { defineAttribute, textFormat, type AttributeKey } from './attribute-key';
import { formatAttributeNumber } from './number-format';
import { readStoredValue, writeStoredValue } from './storage-guard';

const temperatureUnits = Object.freeze(['celsius', 'fahrenheit'] as const);
const windSpeedUnits = Object.freeze(['meters-per-second', 'kilometers-per-hour', 'miles-per-hour'] as const);
const distanceUnits = Object.freeze(['kilometers', 'miles'] as const);
const precipitationUnits = Object.freeze(['millimeters', 'inches'] as const);

export type TemperatureUnit = (typeof temperatureUnits)[number];
export type WindSpeedUnit = (typeof windSpeedUnits)[number];
export type DistanceUnit = (typeof distanceUnits)[number];
export type PrecipitationUnit = (typeof precipitationUnits)[number];

export interface UnitsByKind {
  temperature: TemperatureUnit;
  'wind-speed': WindSpeedUnit;
  distance: DistanceUnit;
  precipitation: PrecipitationUnit;
}

export type UnitKind = keyof UnitsByKind;

export type UnitsChangeDetail = { [K in UnitKind]: { kind: K; unit: UnitsByKind[K] } }[UnitKind];

export const unitsChangeEvent = 'frerin:unitschange';

declare global {
  interface WindowEventMap {
    'frerin:unitschange': CustomEvent<UnitsChangeDetail>;
  }
}

interface KindSettings<K extends UnitKind> {
  readonly units: readonly UnitsByKind[K][];
  readonly storageKey: string;
  /** The choice's mirror on the document element, and on each unit button its unit. */
  readonly attribute: AttributeKey<string>;
}

/** Per kind: its units (default first), where the choice is stored, and its document-element mirror. */
export const unitKindSettings: { readonly [K in UnitKind]: KindSettings<K> } = Object.freeze({
  temperature: { units: temperatureUnits, storageKey: 'frerin.temperatureUnit', attribute: defineAttribute('data-temperature-unit', textFormat) },
  'wind-speed': { units: windSpeedUnits, storageKey: 'frerin.windSpeedUnit', attribute: defineAttribute('data-wind-speed-unit', textFormat) },
  distance: { units: distanceUnits, storageKey: 'frerin.distanceUnit', attribute: defineAttribute('data-distance-unit', textFormat) },
  precipitation: { units: precipitationUnits, storageKey: 'frerin.precipitationUnit', attribute: defineAttribute('data-precipitation-unit', textFormat) },
});

export const unitKinds: readonly UnitKind[] = Object.freeze(['temperature', 'wind-speed', 'distance', 'precipitation']);

function isUnitOfKind<K extends UnitKind>(kind: K, value: unknown): value is UnitsByKind[K] {
  return typeof value === 'string' && (unitKindSettings[kind].units as readonly string[]).includes(value);
}

export const isTemperatureUnit = (value: unknown): value is TemperatureUnit => isUnitOfKind('temperature', value);
export const isWindSpeedUnit = (value: unknown): value is WindSpeedUnit => isUnitOfKind('wind-speed', value);
export const isDistanceUnit = (value: unknown): value is DistanceUnit => isUnitOfKind('distance', value);
export const isPrecipitationUnit = (value: unknown): value is PrecipitationUnit => isUnitOfKind('precipitation', value);

export const unitSymbols: Readonly<Record<TemperatureUnit | WindSpeedUnit | DistanceUnit | PrecipitationUnit, string>> = Object.freeze({
  celsius: '°C',
  fahrenheit: '°F',
  'meters-per-second': 'm/s',
  'kilometers-per-hour': 'km/h',
  'miles-per-hour': 'mph',
  kilometers: 'km',
  miles: 'mi',
  millimeters: 'mm',
  inches: 'in',
});

const metersPerSecondToMilesPerHour = 2.2369362920544;
const metersPerMile = 1609.344;
const millimetersPerInch = 25.4;

/**
 * A number with exactly `decimals` decimals, halves rounded away from zero.
 * The scaled value is first cut to 12 significant digits so that binary noise
 * (1.45 stored as 1.4499…) does not turn a half into a round-down.
 */
/** Decimals of a precipitation amount: an inch is 25.4 mm, so inches take two where millimetres take one. */
export function precipitationDecimals(unit: PrecipitationUnit): number {
  return unit === 'inches' ? 2 : 1;
}

/** Between a value and its unit: a no-break space, so a narrow line never parts them. */
export const unitSpace = '\u00a0';

export function formatFixedDecimals(value: number, decimals: number, separator = '.'): string {
  const places = Math.max(0, Math.min(20, Math.floor(decimals)));
  const factor = 10 ** places;
  const scaled = Number((Math.abs(value) * factor).toPrecision(12));
  const rounded = (Math.sign(value) * Math.round(scaled)) / factor;
  const text = formatAttributeNumber(rounded, places);
  return separator === ',' ? text.replace('.', ',') : text;
}

export interface UnitsServiceOptions {
  storage?: () => Storage | undefined;
}

export class UnitsService {
  private readonly units: UnitsByKind = {
    temperature: 'celsius',
    'wind-speed': 'meters-per-second',
    distance: 'kilometers',
    precipitation: 'millimeters',
  };
  private readonly storage: (() => Storage | undefined) | undefined;

  constructor(options: UnitsServiceOptions = {}) {
    this.storage = options.storage;
  }

  /** Loads the four stored choices and mirrors them on the document element. */
  start(): void {
    for (const kind of unitKinds) this.load(kind);
    this.writeMirrors();
  }

  getTemperatureUnit(): TemperatureUnit {
    return this.units.temperature;
  }

  setTemperatureUnit(unit: TemperatureUnit): void {
    this.setUnit('temperature', unit);
  }

  getWindSpeedUnit(): WindSpeedUnit {
    return this.units['wind-speed'];
  }

  setWindSpeedUnit(unit: WindSpeedUnit): void {
    this.setUnit('wind-speed', unit);
  }

  getDistanceUnit(): DistanceUnit {
    return this.units.distance;
  }

  setDistanceUnit(unit: DistanceUnit): void {
    this.setUnit('distance', unit);
  }

  getPrecipitationUnit(): PrecipitationUnit {
    return this.units.precipitation;
  }

  setPrecipitationUnit(unit: PrecipitationUnit): void {
    this.setUnit('precipitation', unit);
  }

  convertTemperatureFromCelsius(celsius: number): number {
    return this.units.temperature === 'fahrenheit' ? (celsius * 9) / 5 + 32 : celsius;
  }

  convertWindSpeedFromMetersPerSecond(metersPerSecond: number): number {
    switch (this.units['wind-speed']) {
      case 'kilometers-per-hour':
        return metersPerSecond * 3.6;
      case 'miles-per-hour':
        return metersPerSecond * metersPerSecondToMilesPerHour;
      default:
        return metersPerSecond;
    }
  }

  convertDistanceFromMeters(meters: number): number {
    return this.units.distance === 'miles' ? meters / metersPerMile : meters / 1000;
  }

  convertDistanceFromKilometers(kilometers: number): number {
    return this.convertDistanceFromMeters(kilometers * 1000);
  }

  convertPrecipitationFromMillimeters(millimeters: number): number {
    return this.units.precipitation === 'inches' ? millimeters / millimetersPerInch : millimeters;
  }

  getTemperatureUnitSymbol(): string {
    return unitSymbols[this.units.temperature];
  }

  getWindSpeedUnitSymbol(): string {
    return unitSymbols[this.units['wind-speed']] ?? unitSymbols['meters-per-second'];
  }

  getDistanceUnitSymbol(): string {
    return unitSymbols[this.units.distance];
  }

  getPrecipitationUnitSymbol(): string {
    return unitSymbols[this.units.precipitation];
  }

  formatWindSpeedFromMetersPerSecond(metersPerSecond: number, decimals = 1, separator = '.'): string {
    return `${formatFixedDecimals(this.convertWindSpeedFromMetersPerSecond(metersPerSecond), decimals, separator)}${unitSpace}${this.getWindSpeedUnitSymbol()}`;
  }

  formatDistanceFromMeters(meters: number, decimals = 1, separator = '.'): string {
    return `${formatFixedDecimals(this.convertDistanceFromMeters(meters), decimals, separator)}${unitSpace}${this.getDistanceUnitSymbol()}`;
  }

  formatDistanceFromKilometers(kilometers: number, decimals = 1, separator = '.'): string {
    return `${formatFixedDecimals(this.convertDistanceFromKilometers(kilometers), decimals, separator)}${unitSpace}${this.getDistanceUnitSymbol()}`;
  }

  formatPrecipitationFromMillimeters(millimeters: number, decimals = 1, separator = '.'): string {
    return `${formatFixedDecimals(this.convertPrecipitationFromMillimeters(millimeters), decimals, separator)}${unitSpace}${this.getPrecipitationUnitSymbol()}`;
  }

  private setUnit<K extends UnitKind>(kind: K, unit: UnitsByKind[K]): void {
    if (this.units[kind] === unit) return;
    this.units[kind] = unit;
    writeStoredValue(unitKindSettings[kind].storageKey, unit, this.storage);
    this.writeMirrors();
    if (typeof window !== 'undefined') {
      const detail = { kind, unit } as UnitsChangeDetail;
      window.dispatchEvent(new CustomEvent(unitsChangeEvent, { detail }));
    }
  }

  private load<K extends UnitKind>(kind: K): void {
    const settings = unitKindSettings[kind];
    const stored = readStoredValue(settings.storageKey, this.storage);
    this.units[kind] = isUnitOfKind(kind, stored) ? stored : (settings.units[0] as UnitsByKind[K]);
  }

  private writeMirrors(): void {
    if (typeof document === 'undefined') return;
    const root = document.documentElement;
    for (const kind of unitKinds) unitKindSettings[kind].attribute.write(root, this.units[kind]);
  }
}

export const unitPreferences = new UnitsService();
