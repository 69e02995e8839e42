import { describe, expect, it } from 'vitest';
import {
  AuroraScoreCalculator,
  bestAuroraWindow,
  darknessFromWeather,
  nearestKpForecast,
  parseKpForecast,
  parseKpIndex,
  type AuroraTimelinePoint,
  type KpForecastEntry,
} from './aurora-outlook';

describe('parseKpIndex', () => {
  it.each([
    ['objects with Kp: the last row', [{ time_tag: '2026-02-15T00:00:00', Kp: 2.33 }, { time_tag: '2026-02-15T03:00:00', Kp: 3.67 }], 3.67],
    ['objects spelling kp', [{ time_tag: '2026-02-15T00:00:00', kp: 1 }, { time_tag: '2026-02-15T03:00:00', kp: 4.33 }], 4.33],
    ['Kp null falls to kp of the same row', [{ Kp: 2 }, { Kp: null, kp: 5 }], 5],
    ['last Kp null: walks back', [{ Kp: 2.67 }, { Kp: 3 }, { Kp: null }], 3],
    ['last Kp blank text: walks back, never 0', [{ Kp: 2.67 }, { Kp: '  ' }], 2.67],
    ['numbers as text with a point', [{ Kp: ' 4.00 ' }], 4],
    ['a row that is no object is passed over', [{ Kp: 1.33 }, 7, null], 1.33],
    [
      'old table form, text values, last cell blank',
      [
        ['time_tag', 'Kp', 'a_running', 'station_count'],
        ['2026-02-15 00:00:00.000', '2.33', '9', '8'],
        ['2026-02-15 03:00:00.000', '3.67', '22', '8'],
        ['2026-02-15 06:00:00.000', '', '', '8'],
      ],
      3.67,
    ],
    ['table: header found in any letter case, rows that are no arrays skipped', [['time', 'KP'], ['t', '1.5'], 'x'], 1.5],
    ['table: a non-numeric K text is no value', [['time', 'kp'], ['t', '2'], ['t', 'n/a']], 2],
    ['rows newest-first: the newest by time_tag, not the last', [{ time_tag: '2026-12-17T06:00:00', Kp: 2.67 }, { time_tag: '2026-12-17T03:00:00', Kp: 1 }, { time_tag: '2026-11-20T00:00:00', Kp: 7 }], 2.67],
    ['table rows newest-first', [['time_tag', 'Kp'], ['2026-12-17 06:00:00.000', '4.33'], ['2026-12-17 03:00:00.000', '1.00']], 4.33],
    ['K 99 is no value: the newest readable row', [{ time_tag: '2026-12-17T03:00:00', Kp: 2 }, { time_tag: '2026-12-17T06:00:00', Kp: 99 }], 2],
    ['a decimal comma', [{ time_tag: '2026-12-17T06:00:00', Kp: '2,33' }], 2.33],
  ])('%s', (_name, value, expected) => {
    expect(parseKpIndex(value)).toBe(expected);
  });

  it.each([
    ['not an array', { Kp: 3 }, 'NOAA KP response is empty.'],
    ['an empty array', [], 'NOAA KP response is empty.'],
    ['objects without a number', [{ Kp: null }, { kp: '' }, { Kp: 'x' }], 'NOAA KP response contains no numeric value.'],
    ['a table of only the header', [['time_tag', 'Kp']], 'NOAA KP response is empty.'],
    ['a header that is no row', ['time_tag,Kp', ['t', '2']], 'NOAA KP header is invalid.'],
    ['no K column', [['time_tag', 'a_running'], ['t', '9']], 'NOAA KP column is missing.'],
    ['table rows without a number', [['time_tag', 'Kp'], ['t', ''], ['t', null]], 'NOAA KP response contains no numeric value.'],
    ['only K 99', [{ time_tag: '2026-12-17T06:00:00', Kp: 99 }], 'NOAA KP response contains no numeric value.'],
  ])('fails on %s', (_name, value, message) => {
    expect(() => parseKpIndex(value)).toThrow(new Error(message));
  });
});

describe('parseKpForecast', () => {
  it('reads the current shape in the answer order, tags without zone as UTC', () => {
    const entries = parseKpForecast([
      { time_tag: '2026-02-15T03:00:00', kp: 2.67, observed: 'observed', noaa_scale: null },
      { time_tag: '2026-02-15T00:00:00', kp: 5.33, observed: 'estimated', noaa_scale: 'G1' },
      { time_tag: '2026-02-15T06:00:00', kp: '3.00', observed: 'predicted', noaa_scale: null },
    ]);
    expect(entries.map((entry) => [entry.time.toISOString(), entry.kp])).toEqual([
      ['2026-02-15T03:00:00.000Z', 2.67],
      ['2026-02-15T00:00:00.000Z', 5.33],
      ['2026-02-15T06:00:00.000Z', 3],
    ]);
  });

  it.each([
    ['a tag with "Z"', '2026-02-15T03:00:00Z', '2026-02-15T03:00:00.000Z'],
    ['a tag with an offset, read in its own zone', '2026-02-15T03:00:00-01:00', '2026-02-15T04:00:00.000Z'],
    ['a blank between date and time', '2026-02-15 03:00:00', '2026-02-15T03:00:00.000Z'],
  ])('keeps %s', (_name, tag, iso) => {
    expect(parseKpForecast([{ time_tag: tag, kp: 1 }]).map((entry) => entry.time.toISOString())).toEqual([iso]);
  });

  it('drops entries without a usable time or K: null and blank K are no value', () => {
    const entries = parseKpForecast([
      { time_tag: '2026-02-15T00:00:00', kp: null, observed: 'predicted' },
      { time_tag: '2026-02-15T03:00:00', kp: '' },
      { time_tag: '2026-02-15T06:00:00' },
      { time_tag: '2026-02-30T06:00:00', kp: 2 },
      { kp: 2 },
      null,
      { time_tag: '2026-02-15T09:00:00', kp: 4.67 },
    ]);
    expect(entries).toEqual([{ time: new Date('2026-02-15T09:00:00Z'), kp: 4.67 }]);
  });

  it.each([
    ['not an array', { kp: 1 }, 'NOAA KP forecast response is invalid.'],
    ['nothing usable', [{ time_tag: 'x', kp: 1 }, { time_tag: '2026-02-15T00:00:00', kp: null }], 'NOAA KP forecast contains no usable values.'],
  ])('fails on %s', (_name, value, message) => {
    expect(() => parseKpForecast(value)).toThrow(new Error(message));
  });
});

describe('nearestKpForecast', () => {
  const at = (hour: number, kp: number): KpForecastEntry => ({ time: new Date(Date.UTC(2026, 1, 15, hour)), kp });
  const fourteen = new Date(Date.UTC(2026, 1, 15, 14));

  it.each([
    ['13:00 listed first wins the tie', [at(13, 2), at(15, 5)], 2],
    ['15:00 listed first wins the tie', [at(15, 5), at(13, 2)], 5],
    ['the nearest wins whatever the order', [at(9, 1), at(15, 5), at(14, 3)], 3],
    ['no entries give the fallback', [], 4.5],
  ])('%s', (_name, entries, expected) => {
    expect(nearestKpForecast(fourteen, entries, 4.5)).toBe(expected);
  });
});

describe('darknessFromWeather', () => {
  const sun = { sunrise: ['2026-02-15T09:12'], sunset: ['2026-02-15T17:42'] };
  const now = new Date('2026-02-15T12:00:00Z');

  it.each([
    ['is_day 0', { current: { is_day: 0, time: '2026-02-15T12:00' }, daily: sun }, 1],
    ['is_day 1', { current: { is_day: 1, time: '2026-02-15T23:00' }, daily: sun }, 0],
    ['is_day missing, between sunrise and sunset', { current: { time: '2026-02-15T12:00' }, daily: sun }, 0],
    ['is_day missing, before sunrise', { current: { time: '2026-02-15T08:00' }, daily: sun }, 1],
    ['is_day missing, after sunset', { current: { time: '2026-02-15T18:00' }, daily: sun }, 1],
    ['is_day as text is not taken', { current: { is_day: '0', time: '2026-02-15T12:00' }, daily: sun }, 0],
    ['no current time: the clock decides', { daily: sun }, 0],
    ['sunrise missing', { current: { time: '2026-02-15T23:00' }, daily: { sunset: sun.sunset } }, 0.5],
    ['sunset missing', { current: { time: '2026-02-15T23:00' }, daily: { sunrise: sun.sunrise } }, 0.5],
    ['sun times unreadable', { current: { time: '2026-02-15T23:00' }, daily: { sunrise: ['soon'], sunset: [null] } }, 0.5],
    ['no answer at all', null, 0.5],
  ])('%s', (_name, answer, expected) => {
    expect(darknessFromWeather(answer, now)).toBe(expected);
  });

  it('reads the sun times at the place offset when the clock decides', () => {
    // 12:00 UTC is 09:00 at UTC-3, before that place's sunrise at 09:12.
    const answer = { utc_offset_seconds: -10800, daily: { sunrise: ['2026-02-15T09:12'], sunset: ['2026-02-15T17:42'] } };
    expect(darknessFromWeather(answer, now)).toBe(1);
  });
});

describe('AuroraScoreCalculator', () => {
  const calculator = new AuroraScoreCalculator();

  it.each([
    ['the strongest night', { kpIndex: 7, cloudCover: 0, darkness: 1 }, 100, 'excellent'],
    ['K 0, overcast, daylight', { kpIndex: 0, cloudCover: 100, darkness: 0 }, 0, 'weak'],
    ['K 3.6, 18 % cloud, darkness 0.92', { kpIndex: 3.6, cloudCover: 18, darkness: 0.92 }, 75, 'good'],
    ['exactly 80', { kpIndex: 6, cloudCover: 0, darkness: 0.2 }, 80, 'excellent'],
    ['79', { kpIndex: 6, cloudCover: 0, darkness: 0.16 }, 79, 'good'],
    ['60', { kpIndex: 6, cloudCover: 50, darkness: 0 }, 60, 'good'],
    ['exactly 40', { kpIndex: 0, cloudCover: 0, darkness: 0.4 }, 40, 'fair'],
    ['39', { kpIndex: 0, cloudCover: 0, darkness: 0.36 }, 39, 'weak'],
    ['42.5 rounds half upward', { kpIndex: 0, cloudCover: 0, darkness: 0.5 }, 43, 'fair'],
    ['out-of-range inputs are clamped', { kpIndex: -3, cloudCover: 250, darkness: 4 }, 25, 'weak'],
    ['no number counts as nothing', { kpIndex: NaN, cloudCover: NaN, darkness: NaN }, 30, 'weak'],
  ])('%s', (_name, input, score, outlook) => {
    expect(calculator.calculate(input)).toEqual({ score, outlook });
  });
});

describe('bestAuroraWindow', () => {
  // Iceland times, written the same in every zone the suite runs in.
  const timeline = (scores: number[]): AuroraTimelinePoint[] =>
    scores.map((score, index) => ({ time: new Date(Date.UTC(2026, 1, 15, 20 + index, 0)), kpIndex: 3, cloudCover: 20, darkness: 1, score }));

  it.each([
    ['empty', [], '22:00–01:00'],
    ['best at 7 of 8: pulled back to points 5–7', [1, 2, 3, 4, 5, 6, 7, 90], '01:00–03:00'],
    ['best at 0: points 0–3', [90, 2, 3, 4, 5, 6, 7, 8], '20:00–23:00'],
    ['best in the middle: one point before, four points', [1, 2, 3, 90, 5, 6, 7, 8], '22:00–01:00'],
    ['one point: the same time twice', [50], '20:00–20:00'],
    ['equal scores: the first wins', [10, 60, 60, 60, 10, 10, 10, 10], '20:00–23:00'],
  ])('%s', (_name, scores, expected) => {
    expect(bestAuroraWindow(timeline(scores))).toBe(expected);
  });
});
