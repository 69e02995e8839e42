// Clock times and dates of the page: every place it shows is in Iceland, so every
// time is written in Iceland time (Atlantic/Reykjavik, UTC all year), whatever zone
// the device is set to. Two-digit 24-hour hours and minutes, "is-IS" in Icelandic
// and "en-GB" in English. Every card, the journey and the developer views format
// their times here.

export type ClockLocale = 'is-IS' | 'en-GB';

export const icelandTimeZone = 'Atlantic/Reykjavik';

export function clockLocale(language: string): ClockLocale {
  return language === 'is' ? 'is-IS' : 'en-GB';
}

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: ClockLocale, weekday: boolean): Intl.DateTimeFormat {
  const key = `${locale}${weekday ? ' weekday' : ''}`;
  let cached = formatters.get(key);
  if (!cached) {
    cached = new Intl.DateTimeFormat(locale, { ...(weekday ? { weekday: 'short' } : {}), hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: icelandTimeZone });
    formatters.set(key, cached);
  }
  return cached;
}

/** "22:00" in Iceland time; an invalid date gives the empty text. */
export function formatClock(date: Date, language: string): string {
  return Number.isFinite(date.getTime()) ? formatter(clockLocale(language), false).format(date) : '';
}

/** The short weekday with the clock, "mið. 22:00" / "Wed 22:00", in Iceland time; an invalid date gives the empty text. */
export function formatWeekdayClock(date: Date, language: string): string {
  return Number.isFinite(date.getTime()) ? formatter(clockLocale(language), true).format(date) : '';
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
