// Zone-less times from the weather services are Iceland time, which is UTC all
// year. They are read as UTC (or at the service's stated offset), never in the
// device's own zone, or a device elsewhere would pick the wrong forecast hour.

import { formatClock } from '../foundation/clock-format';

const zonelessTime = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?$/;
const zonedTime = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)(Z|([+-]\d{2}):?(\d{2}))$/i;

/**
 * Reads an ISO date-time ("2026-02-15T08:00:00" or "2026-02-15 08:00"); one ending in
 * "Z" or an offset ("+01:00", "+0100") keeps its zone, one without a zone is taken at
 * `utcOffsetSeconds` east of UTC (0: Iceland). Null when it is no valid date-time.
 */
export function parseIcelandTime(text: string, utcOffsetSeconds = 0): Date | null {
  const candidate = text.trim().replace(' ', 'T');
  const parts = zonelessTime.exec(candidate);
  if (parts) {
    const [, year, month, day, hour, minute, second = '0', fraction = '0'] = parts;
    const fields = [year, month, day, hour, minute, second].map(Number) as [number, number, number, number, number, number];
    const [y, mo, d, h, mi, s] = fields;
    const utc = Date.UTC(y, mo - 1, d, h, mi, s, Number(fraction.padEnd(3, '0')));
    const check = new Date(utc);
    // Date.UTC rolls 30 February over into March; such a text is no date.
    if (check.getUTCFullYear() !== y || check.getUTCMonth() !== mo - 1 || check.getUTCDate() !== d || h > 23 || mi > 59 || s > 59) {
      return null;
    }
    const offset = Number.isFinite(utcOffsetSeconds) ? utcOffsetSeconds : 0;
    return new Date(utc - offset * 1000);
  }
  const zoned = zonedTime.exec(candidate);
  if (zoned) {
    // "+hhmm" is read as "+hh:mm", the one offset form every engine parses.
    const [, local = '', , hours, minutes] = zoned;
    const value = Date.parse(`${local}${hours === undefined ? 'Z' : `${hours}:${minutes}`}`);
    return Number.isFinite(value) ? new Date(value) : null;
  }
  return null;
}

/** "HH:MM" on a 24-hour clock in Iceland time, in the page language's locale. */
export function formatIcelandClock(date: Date, language: string): string {
  return formatClock(date, language);
}

/** The Iceland (UTC) calendar date of an instant, "YYYY-MM-DD". */
export function icelandDateKey(date: Date): string {
  return date.toISOString().slice(0, 10);
}
