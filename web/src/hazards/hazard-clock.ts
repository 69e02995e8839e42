// Clock times of the hazard cards: two-digit 24-hour hours and minutes in the
// page language's locale, in the device's own time zone.
export function formatHazardClock(date: Date, language: string): string {
  return new Intl.DateTimeFormat(language === 'is' ? 'is-IS' : 'en-GB', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(date);
}
