// Clock times of the cards: two-digit 24-hour hours and minutes, "is-IS" in
// Icelandic and "en-GB" in English, in the device's zone unless one is given.

export type ClockLocale = 'is-IS' | 'en-GB';

export function clockLocale(language: string): ClockLocale {
  return language === 'is' ? 'is-IS' : 'en-GB';
}

const formatters = new Map<string, Intl.DateTimeFormat>();

/** "22:00"; an invalid date gives the empty text. */
export function formatClock(date: Date, language: string, timeZone?: string): string {
  if (!Number.isFinite(date.getTime())) return '';
  const locale = clockLocale(language);
  const key = `${locale} ${timeZone ?? ''}`;
  let formatter = formatters.get(key);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23', ...(timeZone ? { timeZone } : {}) });
    formatters.set(key, formatter);
  }
  return formatter.format(date);
}
