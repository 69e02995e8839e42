// Clock times and dates of the page: every place it shows is in Iceland, so every
// time is written in Iceland time (Atlantic/Reykjavik, UTC all year), whatever zone
// the device is set to. Two-digit 24-hour hours and minutes, "is-IS" in Icelandic
// and "en-GB" in English. Every card, the journey and the developer views format
// their times here.

import { translations } from './dictionaries';

export type ClockLocale = 'is-IS' | 'en-GB';

/** The dictionary keys of the weekdays, by the day of the week (0 = Sunday). */
export const weekdayKeys = Object.freeze([
  'forecast.weekday.sun',
  'forecast.weekday.mon',
  'forecast.weekday.tue',
  'forecast.weekday.wed',
  'forecast.weekday.thu',
  'forecast.weekday.fri',
  'forecast.weekday.sat',
] as const);

export const icelandTimeZone = 'Atlantic/Reykjavik';

export function clockLocale(language: string): ClockLocale {
  return language === 'is' ? 'is-IS' : 'en-GB';
}

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: ClockLocale): Intl.DateTimeFormat {
  let cached = formatters.get(locale);
  if (!cached) {
    cached = new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: icelandTimeZone });
    formatters.set(locale, cached);
  }
  return cached;
}

/** "22:00" in Iceland time; an invalid date gives the empty text. */
export function formatClock(date: Date, language: string): string {
  return Number.isFinite(date.getTime()) ? formatter(clockLocale(language)).format(date) : '';
}

/**
 * The short weekday of the Iceland date (UTC), from the dictionaries: a browser
 * without Icelandic locale data would write English names, and another engine
 * its own abbreviations ("fim.").
 */
function formatWeekday(date: Date, language: string): string {
  if (!Number.isFinite(date.getTime())) return '';
  const table = language === 'is' ? translations.is : translations.en;
  return table[weekdayKeys[date.getUTCDay()]!] ?? '';
}

/** The short weekday with the clock, "Mið 22:00" / "Wed 22:00", in Iceland time; an invalid date gives the empty text. */
export function formatWeekdayClock(date: Date, language: string): string {
  return Number.isFinite(date.getTime()) ? `${formatWeekday(date, language)} ${formatClock(date, language)}` : '';
}

/** Whether the device's clock differs from Iceland time at an instant, so its times would read otherwise. */
export function deviceDiffersFromIcelandTime(at: Date): boolean {
  // Iceland keeps UTC all year; getTimezoneOffset is the device's offset at that instant.
  return at.getTimezoneOffset() !== 0;
}

// Month names written out here: engines ship Icelandic month names unevenly (one
// Chromium build writes "M10" for October).
const monthNames: Readonly<Record<ClockLocale, readonly string[]>> = {
  'is-IS': ['jan.', 'feb.', 'mar.', 'apr.', 'maí', 'jún.', 'júl.', 'ágú.', 'sep.', 'okt.', 'nóv.', 'des.'],
  'en-GB': ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'],
};

/** The date and clock, "2. okt. 2026 07:00" / "2 Oct 2026 07:00", in Iceland time: for a reading that is not current (the year too, so one from another year is never read as this one). */
export function formatDateClock(date: Date, language: string): string {
  if (!Number.isFinite(date.getTime())) return '';
  const locale = clockLocale(language);
  // Iceland keeps UTC all year: its calendar day is the UTC day.
  const day = date.getUTCDate();
  const month = monthNames[locale][date.getUTCMonth()];
  return `${locale === 'is-IS' ? `${day}.` : String(day)} ${month} ${date.getUTCFullYear()} ${formatClock(date, language)}`;
}
