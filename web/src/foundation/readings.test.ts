// Run also under TZ=America/New_York: zone-less times must not follow the device's zone.
import { describe, expect, it, vi } from 'vitest';
import { foldKey, isCurrentReading, isNearNow, newestBy, readFirstText, readNumber, readTime, readingFreshness } from './readings';

describe('readNumber', () => {
  it.each([
    [12.5, undefined, 12.5],
    ['4,5', undefined, 4.5],
    [' -3.2 ', undefined, -3.2],
    ['1e3', undefined, 1000],
    ['', undefined, null],
    ['-', undefined, null],
    ['N/A', undefined, null],
    ['—', undefined, null],
    [null, undefined, null],
    [undefined, undefined, null],
    ['12 km', undefined, null],
    ['0x10', undefined, null],
    [Number.NaN, undefined, null],
    [Infinity, undefined, null],
    [true, undefined, null],
    // Out of the physical range: no reading, never clamped.
    [140, 'humidity', null],
    [100, 'humidity', 100],
    [-3, 'windSpeed', null],
    [0, 'windSpeed', 0],
    [99, 'airTemperature', null],
    [-9999, 'pollutant', null],
    ['-9999', 'airTemperature', null],
    [65, 'roadTemperature', 65],
    [99, 'kIndex', null],
    [9, 'kIndex', 9],
    [140, 'cloudCover', null],
    [5, { min: 0, max: 4 }, null],
  ] as const)('%j (%j) reads as %j', (value, range, expected) => {
    expect(readNumber(value, range)).toBe(expected);
  });
});

describe('readTime', () => {
  it.each([
    ['2026-12-17T08:00:00', '2026-12-17T08:00:00.000Z'],
    ['2026-12-17 08:00', '2026-12-17T08:00:00.000Z'],
    ['2026-12-17T08:00:00+01:00', '2026-12-17T07:00:00.000Z'],
    ['2026-12-17T08:00:00+0100', '2026-12-17T07:00:00.000Z'],
    ['2026-08-02T00:06:34.011211+00:00', '2026-08-02T00:06:34.011Z'],
    ['2026-12-17', '2026-12-17T00:00:00.000Z'],
    ['17.12.2026 07:05', '2026-12-17T07:05:00.000Z'],
    ['Thu, 17 Dec 2026 08:00:00 GMT', '2026-12-17T08:00:00.000Z'],
    [1_797_494_400_000, '2026-12-17T08:00:00.000Z'],
  ])('%j is %s', (value, iso) => {
    expect(readTime(value)?.toISOString()).toBe(iso);
  });

  it.each([['2026-02-30T08:00'], ['Dec 17 2026 08:00'], [''], ['-'], [null], ['x'.repeat(41)], [Number.NaN]])(
    '%j is no time (a zone-less free text would be read in the device zone)',
    (value) => {
      expect(readTime(value)).toBeNull();
    },
  );
});

describe('ages', () => {
  const now = new Date('2026-12-17T12:00:00Z');
  it.each([
    ['2026-12-17T11:00:00Z', 'roadWeatherStation', 'current'],
    ['2026-12-17T10:00:00Z', 'roadWeatherStation', 'old'],
    ['2026-10-02T07:00:00Z', 'airQuality', 'old'],
    ['2026-12-17T12:05:00Z', 'kIndex', 'current'],
    ['2026-12-17T14:00:00Z', 'kIndex', 'old'],
    [null, 'kIndex', 'unknown'],
  ] as const)('a reading of %s is %s (%s)', (at, kind, freshness) => {
    const readAt = at === null ? null : new Date(at);
    expect(readingFreshness(readAt, now, kind)).toBe(freshness);
    expect(isCurrentReading(readAt, now, kind)).toBe(freshness === 'current');
  });

  it('the newest row wins whatever the order; rows without a time never do', () => {
    const rows = [{ at: '2026-12-17T09:00Z' }, { at: '' }, { at: '2026-12-17T11:00Z' }, { at: '2026-12-17T10:00Z' }];
    expect(newestBy(rows, (row) => readTime(row.at))).toBe(rows[2]);
    expect(newestBy([{ at: '' }], (row) => readTime(row.at))).toBeNull();
  });
});

describe('names and keys', () => {
  it('a record is shown with the name it has', () => {
    expect(readFirstText(null, '  ', 'Sundhnúksgígaröð')).toBe('Sundhnúksgígaröð');
    expect(readFirstText(undefined, '')).toBeNull();
  });

  it.each([
    ['NRKAFLI ', 'nrkafli'],
    ['Hellisheiði  -  Þrengsli', 'hellisheiði - þrengsli'],
    [36, '36'],
    ['', null],
  ])('%j folds to %j', (value, folded) => {
    expect(foldKey(value)).toBe(folded);
  });
});

describe('hostile times', () => {
  it('refuses a 1 MB date text before any pattern or date parser sees it', () => {
    // A feed value: a time whose fraction runs on for a megabyte.
    const hostile = `2026-08-02T00:06:34.${'1'.repeat(1_000_000)}Z`;
    const exec = vi.spyOn(RegExp.prototype, 'exec');
    const parse = vi.spyOn(Date, 'parse');
    try {
      expect(readTime(hostile)).toBeNull();
      expect(exec).not.toHaveBeenCalled();
      expect(parse).not.toHaveBeenCalled();
    } finally {
      vi.restoreAllMocks();
    }
  });
});

describe('weather standing for now', () => {
  const now = new Date('2026-12-17T09:00:00Z');
  it.each([
    ['a point an hour old', '2026-12-17T08:00:00Z', true],
    ['a forecast point 90 minutes ahead', '2026-12-17T10:30:00Z', true],
    ['a point exactly the age ahead', '2026-12-17T12:00:00Z', true],
    ['a point weeks old', '2026-11-20T09:00:00Z', false],
    ['a point a day ahead', '2026-12-18T09:00:00Z', false],
  ])('%s: %s', (_name, at, expected) => {
    expect(isNearNow(new Date(at), now, 'stationForecastPoint')).toBe(expected);
  });

  it('holds nothing without a time', () => {
    expect(isNearNow(null, now, 'stationForecastPoint')).toBe(false);
    expect(isNearNow(new Date(Number.NaN), now, 'stationForecastPoint')).toBe(false);
  });
});
