import { describe, expect, it } from 'vitest';
import { parseIcelandTime } from './iceland-time';

describe('parseIcelandTime', () => {
  it.each([
    ['2026-02-15 12:00:00', '2026-02-15T12:00:00.000Z'],
    ['2026-02-15T08:30', '2026-02-15T08:30:00.000Z'],
    ['2026-07-01 23:59:59', '2026-07-01T23:59:59.000Z'],
    ['2026-07-01T10:00:00+02:00', '2026-07-01T08:00:00.000Z'],
    ['2026-07-01T10:00:00Z', '2026-07-01T10:00:00.000Z'],
  ])('reads %s as %s whatever the device zone', (text, iso) => {
    expect(parseIcelandTime(text)?.toISOString()).toBe(iso);
  });

  it('applies a stated offset to a zone-less time', () => {
    expect(parseIcelandTime('2026-07-01T10:00', 7200)?.toISOString()).toBe('2026-07-01T08:00:00.000Z');
  });

  it.each(['', 'tomorrow', '2026-02-30 12:00:00', '2026-02-15 24:00:00', '15.02.2026 12:00', 'Feb 15 2026 12:00'])('gives null for %j', (text) => {
    expect(parseIcelandTime(text)).toBeNull();
  });
});
