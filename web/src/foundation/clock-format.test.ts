// @vitest-environment jsdom
// Run also under TZ=America/New_York: the page's times must not follow the device's zone.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadPageShell, memoryStorage } from '../test-support/test-page';
import { deviceDiffersFromIcelandTime, formatClock, formatDateClock, formatWeekdayClock } from './clock-format';
import { IcelandTimeNote, icelandTimeCheckIntervalMs } from './iceland-time-note';
import { LanguageService } from './language-service';

const noon = new Date('2026-12-16T12:05:00Z');

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe('Iceland time', () => {
  it.each([
    // The weekday from the dictionaries, whatever locale data the browser has.
    ['is', noon, '12:05', 'Mið 12:05'],
    ['en', noon, '12:05', 'Wed 12:05'],
    ['is', new Date('2026-12-17T17:00:00Z'), '17:00', 'Fim 17:00'],
    ['is', new Date('2026-12-19T01:00:00Z'), '01:00', 'Lau 01:00'],
    // Midnight in Reykjavík is evening in New York: the Iceland day is the one shown.
    ['is', new Date('2026-07-01T00:30:00Z'), '00:30', 'Mið 00:30'],
    ['en', new Date('2026-07-01T23:59:00Z'), '23:59', 'Wed 23:59'],
  ])('in %s, %s reads %s and %s, whatever the device zone', (language, date, clock, weekday) => {
    expect([formatClock(date, language), formatWeekdayClock(date, language)]).toEqual([clock, weekday]);
  });

  it('an invalid date gives the empty text', () => {
    expect([formatClock(new Date(Number.NaN), 'is'), formatWeekdayClock(new Date(Number.NaN), 'en')]).toEqual(['', '']);
  });

  it.each([
    ['UTC', 0, false],
    ['New York in winter', 300, true],
    ['Central Europe in summer', -120, true],
    ['Newfoundland', 210, true],
  ])('a device set to %s differs: %s', (_zone, minutesWest, differs) => {
    vi.spyOn(Date.prototype, 'getTimezoneOffset').mockReturnValue(minutesWest);
    expect(deviceDiffersFromIcelandTime(noon)).toBe(differs);
  });
});

describe('IcelandTimeNote', () => {
  const start = (minutesWest: number, language = new LanguageService({ storage: memoryStorage })) => {
    loadPageShell();
    const offset = vi.spyOn(Date.prototype, 'getTimezoneOffset').mockReturnValue(minutesWest);
    const note = new IcelandTimeNote({ language, now: () => noon });
    note.start();
    return { note, offset };
  };

  it('says once, in the top bar, that times are Iceland time when the device reads otherwise', () => {
    const { note } = start(300);
    expect(document.querySelectorAll('.top-bar .iceland-time-note')).toHaveLength(1);
    expect([note.root.hidden, note.root.textContent]).toEqual([false, 'Tímar eru íslenskur tími (UTC)']);
    note.start();
    expect(document.querySelectorAll('.iceland-time-note')).toHaveLength(1);
  });

  it('follows the language', () => {
    const language = new LanguageService({ storage: memoryStorage });
    language.start();
    const { note } = start(300, language);
    language.setLanguage('en');
    expect(note.root.textContent).toBe('Times are Iceland time (UTC)');
  });

  it('stays hidden on a device on Iceland time, and follows a change of the device zone', () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const { note, offset } = start(0);
    expect(note.root.hidden).toBe(true);
    offset.mockReturnValue(240);
    vi.advanceTimersByTime(icelandTimeCheckIntervalMs);
    expect(note.root.hidden).toBe(false);
    note.stop();
    expect(document.querySelector('.iceland-time-note')).toBeNull();
    offset.mockReturnValue(0);
    vi.advanceTimersByTime(icelandTimeCheckIntervalMs);
    expect(note.root.hidden).toBe(false);
  });
});

describe('formatDateClock', () => {
  it.each([
    ['2026-12-14T06:40:00Z', 'is', '14. des. 2026 06:40'],
    // Past midnight in New York's evening: still the Iceland date.
    ['2026-12-15T02:05:00Z', 'en', '15 Dec 2026 02:05'],
  ])('%s in %s reads %s on any device', (at, language, text) => {
    expect(formatDateClock(new Date(at), language)).toBe(text);
  });

  it('gives the empty text for an invalid date', () => {
    expect(formatDateClock(new Date(Number.NaN), 'is')).toBe('');
  });
});
