import { afterEach, describe, expect, it, vi } from 'vitest';
import { maxDateTextLength, readDate } from './hazard-records';

afterEach(() => {
  vi.restoreAllMocks();
});

describe('readDate', () => {
  it.each([
    ['six fractional digits', '2026-08-02T00:06:34.011211Z', '2026-08-02T00:06:34.011Z'],
    ['an offset after a long fraction', '2026-08-02T00:06:34.011211+00:00', '2026-08-02T00:06:34.011Z'],
    ['a zone-less time', '2026-08-02T00:06:34', '2026-08-02T00:06:34.000Z'],
    ['surrounding white space', '  2026-08-02T00:06:34Z \n', '2026-08-02T00:06:34.000Z'],
    ['a fraction that fills the length bound', `2026-08-02T00:06:34.${'1'.repeat(maxDateTextLength - 21)}Z`, '2026-08-02T00:06:34.111Z'],
  ])('reads %s', (_name, text, iso) => {
    expect(text.trim().length).toBeLessThanOrEqual(maxDateTextLength);
    expect(readDate(text)?.toISOString()).toBe(iso);
  });

  it.each([
    ['one character past the bound', `2026-08-02T00:06:34.${'1'.repeat(maxDateTextLength - 20)}Z`],
    ['a text that is no date', 'yesterday'],
    ['an object', { time: '2026-08-02T00:06:34Z' }],
    ['null', null],
  ])('gives null for %s', (_name, value) => {
    expect(readDate(value)).toBeNull();
  });

  it('refuses a 1 MB date text before any pattern or date parser sees it', () => {
    // A hostile feed value: a time whose fraction runs on for a megabyte.
    const hostile = `2026-08-02T00:06:34.${'1'.repeat(1_000_000)}Z`;
    const exec = vi.spyOn(RegExp.prototype, 'exec');
    const parse = vi.spyOn(Date, 'parse');
    expect(readDate(hostile)).toBeNull();
    expect(exec).not.toHaveBeenCalled();
    expect(parse).not.toHaveBeenCalled();
  });
});
