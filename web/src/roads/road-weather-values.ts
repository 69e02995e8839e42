// Value rules shared by the station catalogue and the live station feed: texts
// where "vantar" means missing, numbers that may carry a decimal comma, and
// lookups under several names where the first present key wins.
import { readRoadDate } from './road-dates';

export type FeedRecord = Readonly<Record<string, unknown>>;

export function isPlainObject(value: unknown): value is FeedRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function readFeedText(value: unknown): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : null;
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (text === '' || text.toLocaleLowerCase('is') === 'vantar') return null;
  return text;
}

// Only whole decimal numbers count: "3,4" and "-0.5" do, "3 m/s" and "0x10" do not.
const decimalNumber = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

export function readFeedNumber(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  const text = readFeedText(value);
  if (text === null) return null;
  const normalised = text.replace(',', '.');
  if (!decimalNumber.test(normalised)) return null;
  const number = Number(normalised);
  return Number.isFinite(number) ? number : null;
}

export function readFeedBoolean(value: unknown): boolean {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'number') return value !== 0;
  const text = readFeedText(value);
  if (text === null) return false;
  return ['1', 'já', 'ja', 'true'].includes(text.toLocaleLowerCase('is'));
}

/** The value of the first name the record has as its own key; a present null ends the search. */
export function firstPresent(record: FeedRecord, names: readonly string[]): unknown {
  for (const name of names) {
    if (Object.prototype.hasOwnProperty.call(record, name)) return record[name];
  }
  return undefined;
}

/** The member of a nested object (not a list, not null), or undefined. */
export function nestedMember(record: FeedRecord, objectKey: string, member: string): unknown {
  const nested = record[objectKey];
  return isPlainObject(nested) ? nested[member] : undefined;
}

export function parseRoadWeatherDate(value: unknown): Date | null {
  return readRoadDate(value, readFeedText);
}
