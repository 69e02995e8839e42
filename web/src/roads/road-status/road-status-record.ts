// One road section's official status, read from a row of the road-status map
// layer or from other feeds of the same data (upper and lower camel case names).
import { readRoadDate } from '../road-dates';

export const roadStatusLevels = ['open', 'restricted', 'difficult', 'impassable', 'closed', 'unknown'] as const;
export type RoadStatusLevel = (typeof roadStatusLevels)[number];

export interface RoadStatusRecord {
  segmentId: string;
  roadNumber: string | null;
  roadSection: string | null;
  shortName: string;
  fullName: string;
  recordedAt: Date | null;
  exportedAt: Date | null;
  surfaceCode: string;
  conditionText: string;
  conditionTextEn: string | null;
  additionalConditionCode: string | null;
  roadworkCode: string | null;
  roadworkText: string | null;
  axleRestrictionCode: string | null;
  axleRestrictionText: string | null;
  winterServiceRule: string | null;
  level: RoadStatusLevel;
}

export type Attributes = Readonly<Record<string, unknown>>;

const surfaceCodeByColour: Readonly<Record<string, string>> = Object.freeze({
  '#00DF30': 'GREIDFAERT',
  '#00B7FF': 'HALKA',
  '#FFDF00': 'HALKUBLETTIR',
  '#FFFFFF': 'SNJOTHEKJA',
  '#FF8000': 'LOKAD',
  '#FF0000': 'OFAERT_VEDUR',
  '#3F3F3F': 'THUNGFAERT',
  '#FF7FFF': 'THAEFINGUR',
  '#0000FF': 'FLUGHALT',
  '#6E670D': 'OTHEKKT',
});

const levelBySurfaceCode: Readonly<Record<string, RoadStatusLevel>> = Object.freeze({
  LOKAD: 'closed',
  OFAERT_ANNAD: 'impassable',
  OFAERT_VEDUR: 'impassable',
  THUNGFAERT: 'difficult',
  THAEFINGUR: 'difficult',
  FLUGHALT: 'difficult',
  FAERT_FJALLABILUM: 'restricted',
  GREIDFAERT: 'open',
  HALKA: 'open',
  HALKUBLETTIR: 'open',
  KRAP: 'open',
  SNJOTHEKJA: 'open',
});

function hasOwn(record: Attributes, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

/** Trimmed text of a string or the decimal text of a finite number; null otherwise or when empty. */
function readStatusText(value: unknown): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : null;
  if (typeof value !== 'string') return null;
  const text = value.trim();
  return text === '' ? null : text;
}

/** The value under the first name the record has as its own key, whatever that value is. */
function firstPresent(attributes: Attributes, names: readonly string[]): unknown {
  for (const name of names) {
    if (hasOwn(attributes, name)) return attributes[name];
  }
  return undefined;
}

/** The base name, its upper case, its lower-camel form, then the map layer's own field. */
function aliasNames(base: string, layerField?: string): string[] {
  const names = [base, base.toUpperCase(), base.charAt(0).toLowerCase() + base.slice(1)];
  if (layerField !== undefined) names.push(layerField);
  return names;
}

function textField(attributes: Attributes, base: string, layerField?: string): string | null {
  return readStatusText(firstPresent(attributes, aliasNames(base, layerField)));
}

function dateField(attributes: Attributes, base: string, layerField: string): Date | null {
  return readRoadDate(firstPresent(attributes, aliasNames(base, layerField)), readStatusText);
}

export function resolveSurfaceCode(attributes: Attributes): string | null {
  const own = readStatusText(firstPresent(attributes, ['AstandYfirbord', 'ASTANDYFIRBORD', 'astandYfirbord']));
  if (own !== null) return own;
  const colour = readStatusText(attributes['AST1_LITUR']);
  if (colour === null) return null;
  const key = colour.toUpperCase();
  return Object.prototype.hasOwnProperty.call(surfaceCodeByColour, key) ? (surfaceCodeByColour[key] as string) : null;
}

export function mapSurfaceCodeToRoadStatusLevel(surfaceCode: string | null, additionalConditionCode: string | null = null): RoadStatusLevel {
  if (additionalConditionCode === 'ALLUR_AKSTUR_BANN') return 'closed';
  if (surfaceCode !== null && Object.prototype.hasOwnProperty.call(levelBySurfaceCode, surfaceCode)) {
    return levelBySurfaceCode[surfaceCode] as RoadStatusLevel;
  }
  return 'unknown';
}

export function parseRoadStatusRecord(attributes: Attributes): RoadStatusRecord | null {
  const segmentId = textField(attributes, 'IdButur');
  const routeName = readStatusText(attributes['NAFN_LEIDAR']);
  const shortName = textField(attributes, 'StuttNafnButs') ?? routeName;
  const fullName = textField(attributes, 'FulltNafnButs') ?? routeName;
  const surfaceCode = resolveSurfaceCode(attributes);
  const conditionText = textField(attributes, 'AstandLysing', 'AST1_NAFN');
  if (segmentId === null || shortName === null || fullName === null || surfaceCode === null || conditionText === null) return null;
  const additionalConditionCode = textField(attributes, 'AstandVidbotaruppl', 'AST1_SKILTI');
  return {
    segmentId,
    roadNumber: readStatusText(firstPresent(attributes, ['NRVEGUR', 'nrVegur'])),
    roadSection: readStatusText(firstPresent(attributes, ['NRKAFLI', 'nrKafli'])),
    shortName,
    fullName,
    recordedAt: dateField(attributes, 'DagsSkrad', 'DB_MODIFY'),
    exportedAt: dateField(attributes, 'DagsKeyrtUt', 'TIMIKEYRSLA'),
    surfaceCode,
    conditionText,
    conditionTextEn: textField(attributes, 'AstandLysingEn'),
    additionalConditionCode,
    roadworkCode: textField(attributes, 'FrkvAudkenni', 'AST2_SKILTI'),
    roadworkText: textField(attributes, 'FrkvLysing', 'AST2_NAFN'),
    axleRestrictionCode: textField(attributes, 'AsthungiAudkenni', 'AST3_SKILTI'),
    axleRestrictionText: textField(attributes, 'AsthungiLysing', 'AST3_NAFN'),
    winterServiceRule: textField(attributes, 'Snjomokstursregla', 'MOKAD'),
    level: mapSurfaceCodeToRoadStatusLevel(surfaceCode, additionalConditionCode),
  };
}
