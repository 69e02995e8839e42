// Dates of the road administration's feeds. Times without a zone are Iceland
// time, which is UTC all year: they are read as UTC, never in the device's zone.
import { parseIcelandTime } from '../weather/iceland-time';

// Day.month.year hours:minutes[:seconds], one- or two-digit day, month and hours.
const dottedTime = /^(\d{1,2})\.(\d{1,2})\.(\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?$/;
const isoWithoutZone = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?$/;

/**
 * A date from a feed's text: "12.5.2025 07:05" (fields out of range roll over into
 * the next unit), an ISO text with or without a zone, or any other date text.
 * Null when it is no valid date.
 */
export function parseRoadDateText(text: string): Date | null {
  const dotted = dottedTime.exec(text);
  if (dotted) {
    const [, day, month, year, hours, minutes, seconds = '0'] = dotted;
    const value = Date.UTC(Number(year), Number(month) - 1, Number(day), Number(hours), Number(minutes), Number(seconds));
    return Number.isFinite(value) ? new Date(value) : null;
  }
  if (isoWithoutZone.test(text)) return parseIcelandTime(text);
  // A date-only ISO text is already UTC; other texts carry their own zone.
  const value = Date.parse(text);
  return Number.isFinite(value) ? new Date(value) : null;
}

/** A finite number is epoch milliseconds; a valid date stays; a text goes through `parseRoadDateText`. */
export function readRoadDate(value: unknown, textOf: (value: unknown) => string | null): Date | null {
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value : null;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return null;
    const date = new Date(value);
    return Number.isFinite(date.getTime()) ? date : null;
  }
  const text = textOf(value);
  return text === null ? null : parseRoadDateText(text);
}
