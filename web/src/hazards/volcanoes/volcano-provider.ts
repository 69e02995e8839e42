// The alert levels of Iceland's volcanic systems from the IMO API, read from the
// many forms the records may take: the system that matters most, and those above green.
import { firstPresent, isRecord, readFirstText, readText, readTime, recordProperties } from '../../foundation/readings';
import { ImoHazardTransport, readWithin, type HazardJsonSource } from '../hazard-transport';

export type VolcanoLevel = 'green' | 'yellow' | 'orange' | 'red' | 'unknown';

export interface VolcanoRecord {
  /** Null when the record carries no name under any key, though its level was read. */
  name: string | null;
  level: VolcanoLevel;
  levelLabel: string;
  description: string | null;
  updatedAt: Date | null;
}

export interface VolcanoStatusSnapshot {
  providerId: string;
  generatedAt: Date;
  highestLevel: VolcanoLevel;
  primary: VolcanoRecord | null;
  active: VolcanoRecord[];
  /** Systems whose level could not be read: no all-clear can include them. */
  unknown: VolcanoRecord[];
  total: number;
}

export const volcanoProviderId = 'imo-epos-volcano';
export const volcanoTimeoutMs = 20_000;
export const volcanoInitialDelayMs = 3500;
export const volcanoRefreshIntervalMs = 1_800_000;
export const volcanoTimeoutMessage = 'Eldvirkniþjónusta svaraði ekki innan 20 sekúndna.';

export const volcanoLevelKeys: Readonly<Record<VolcanoLevel, string>> = Object.freeze({
  green: 'volcano.level.green',
  yellow: 'volcano.level.yellow',
  orange: 'volcano.level.orange',
  red: 'volcano.level.red',
  unknown: 'volcano.level.unknown',
});

export const volcanoActivityKeys: Readonly<Record<VolcanoLevel, string>> = Object.freeze({
  green: 'volcano.activity.green',
  yellow: 'volcano.activity.yellow',
  orange: 'volcano.activity.orange',
  red: 'volcano.activity.red',
  unknown: 'volcano.activity.unknown',
});

const levelTexts: ReadonlyMap<string, VolcanoLevel> = new Map<string, VolcanoLevel>([
  ...['0', 'green', 'grænt', 'graent', 'normal'].map((text) => [text, 'green'] as const),
  ...['1', 'yellow', 'gult', 'elevated'].map((text) => [text, 'yellow'] as const),
  ...['2', 'orange', 'appelsínugult', 'appelsinugult', 'heightened'].map((text) => [text, 'orange'] as const),
  ...['3', 'red', 'rautt', 'eruption'].map((text) => [text, 'red'] as const),
]);

const ranks: Readonly<Record<VolcanoLevel, number>> = Object.freeze({ unknown: -1, green: 0, yellow: 1, orange: 2, red: 3 });

const defaultLabels: Readonly<Record<VolcanoLevel, string>> = Object.freeze({
  green: 'Grænt stig',
  yellow: 'Gult stig',
  orange: 'Appelsínugult stig',
  red: 'Rautt stig',
  unknown: 'Óþekkt stig',
});

export function normalizeVolcanoLevel(raw: unknown): VolcanoLevel {
  const text = typeof raw === 'string' || typeof raw === 'number' || typeof raw === 'boolean' ? String(raw) : '';
  return levelTexts.get(text.trim().toLowerCase()) ?? 'unknown';
}

export function volcanoLevelRank(level: string): number {
  return ranks[level as VolcanoLevel] ?? -1;
}

/** The Icelandic default label of a level. */
export function volcanoLevelLabel(level: string): string {
  return defaultLabels[level as VolcanoLevel] ?? defaultLabels.unknown;
}

// The feed's Icelandic name (`volcano_name_si`) stands in when the other is null or blank.
const nameKeys = ['name', 'volcano_name', 'volcano_name_si', 'volcano', 'system_name', 'title'] as const;
const levelKeys = ['vals_level', 'alert_level', 'alertLevel', 'level', 'color_code', 'colour_code', 'status'] as const;
const labelKeys = ['level_label', 'status_label', 'alert_label'] as const;
const descriptionKeys = ['description_is', 'description', 'summary_is', 'summary', 'message'] as const;
const updatedKeys = ['updated_at', 'updatedAt', 'last_updated', 'date', 'timestamp'] as const;

export const volcanoProperties = recordProperties;

/**
 * One record, or null when it carries neither a name nor a level. The first name that
 * is a non-blank text is taken: a system whose level was read counts whatever names it lacks.
 */
export function parseVolcanoRecord(raw: unknown): VolcanoRecord | null {
  const record = volcanoProperties(raw);
  const name = readFirstText(...nameKeys.map((key) => record[key]));
  const level = normalizeVolcanoLevel(firstPresent(record, levelKeys));
  if (name === null && level === 'unknown') return null;
  return {
    name,
    level,
    levelLabel: readText(firstPresent(record, labelKeys)) ?? volcanoLevelLabel(level),
    description: readText(firstPresent(record, descriptionKeys)),
    updatedAt: readTime(firstPresent(record, updatedKeys)),
  };
}

const listKeys = ['features', 'items', 'results', 'volcanoes', 'data'] as const;
const innerListKeys = ['features', 'items', 'results', 'volcanoes'] as const;

export function extractVolcanoList(answer: unknown): unknown[] {
  if (Array.isArray(answer)) return answer;
  if (!isRecord(answer)) return [];
  for (const key of listKeys) {
    const value = answer[key];
    if (Array.isArray(value)) return value;
    if (isRecord(value)) {
      for (const inner of innerListKeys) {
        if (Array.isArray(value[inner])) return value[inner] as unknown[];
      }
    }
  }
  return [];
}

function summariseVolcanoes(list: readonly unknown[], now: Date): VolcanoStatusSnapshot {
  const records = list
    .map((item) => parseVolcanoRecord(item))
    .filter((record): record is VolcanoRecord => record !== null)
    // Stable: systems of one level keep the answer's order.
    .sort((a, b) => volcanoLevelRank(b.level) - volcanoLevelRank(a.level));
  const active = records.filter((record) => volcanoLevelRank(record.level) > 0);
  const unknown = records.filter((record) => record.level === 'unknown');
  // Above green matters most; failing that, a system whose level is not known, since
  // it may be above green: only when every system read is green is the first green one shown.
  const primary = active[0] ?? unknown[0] ?? records[0] ?? null;
  return {
    providerId: volcanoProviderId,
    generatedAt: now,
    highestLevel: primary?.level ?? 'unknown',
    primary,
    active,
    unknown,
    total: records.length,
  };
}

export class ImoVolcanoStatusProvider {
  readonly id = volcanoProviderId;

  constructor(private readonly transport: HazardJsonSource = new ImoHazardTransport()) {}

  /** `signal` ends the read early, as when the card stops. */
  getVolcanoStatus(now: Date = new Date(), signal?: AbortSignal): Promise<VolcanoStatusSnapshot> {
    return readWithin(volcanoTimeoutMs, volcanoTimeoutMessage, signal, async (within) => summariseVolcanoes(extractVolcanoList(await this.transport.getJson('volcano', [], within)), now));
  }
}
