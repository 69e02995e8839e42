// Dates of the road administration's feeds, read as every answer's times are: a
// time without a zone is Iceland time (UTC all year), never the device's zone.
import { readTime } from '../foundation/readings';

// Day.month.year hours:minutes[:seconds]; the feeds roll a day or hour past its
// unit over into the next one, as calendar arithmetic does.
const dottedTime = /^(\d{1,2})\.(\d{1,2})\.(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?$/;

/** A date from a feed's text ("12.5.2025 07:05", an ISO text with or without a zone); null when it is none. */
function parseRoadDateText(text: string): Date | null {
  const read = readTime(text);
  if (read) return read;
  const dotted = dottedTime.exec(text.trim());
  if (!dotted) return null;
  const [, day, month, year, hours, minutes, seconds = '0'] = dotted;
  const value = Date.UTC(Number(year), Number(month) - 1, Number(day), Number(hours), Number(minutes), Number(seconds));
  return Number.isFinite(value) ? new Date(value) : null;
}

/** A finite number is epoch milliseconds; a valid date stays; a text goes through `parseRoadDateText`. */
export function readRoadDate(value: unknown, textOf: (value: unknown) => string | null): Date | null {
  if (value instanceof Date || typeof value === 'number') return readTime(value);
  const text = textOf(value);
  return text === null ? null : parseRoadDateText(text);
}
