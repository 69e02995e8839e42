// Value rules shared by the station catalogue and the live station feed: texts
// where "vantar" means missing, numbers read as every answer's numbers are (a
// decimal comma read, a value outside its physical range no value), and lookups
// under several names where the first present key wins.
import { isRecord, readNumber, type ReadingKind, type ReadingRange } from '../../foundation/readings';
import { readRoadDate } from '../road-dates';

export type FeedRecord = Readonly<Record<string, unknown>>;

export function readFeedText(value: unknown): string | null {
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : null;
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (text === '' || text.toLocaleLowerCase('is') === 'vantar') return null;
  return text;
}

/** A number the feed carries ("3,4" reads 3.4; "vantar", "3 m/s" do not); with a kind, only a possible one. */
export function readFeedNumber(value: unknown, kind?: ReadingKind | ReadingRange): number | null {
  return readNumber(value, kind);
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
  return isRecord(nested) ? nested[member] : undefined;
}

export function parseRoadWeatherDate(value: unknown): Date | null {
  return readRoadDate(value, readFeedText);
}
