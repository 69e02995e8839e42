// Zone-less times from the weather services are Iceland time, which is UTC all
// year. They are read as UTC (or at the service's stated offset), never in the
// device's own zone, or a device elsewhere would pick the wrong forecast hour.

import { formatClock } from '../foundation/clock-format';

export { parseIcelandTime } from '../foundation/readings';

/** "HH:MM" on a 24-hour clock in Iceland time, in the page language's locale. */
export function formatIcelandClock(date: Date, language: string): string {
  return formatClock(date, language);
}

/** The Iceland (UTC) calendar date of an instant, "YYYY-MM-DD". */
export function icelandDateKey(date: Date): string {
  return date.toISOString().slice(0, 10);
}
