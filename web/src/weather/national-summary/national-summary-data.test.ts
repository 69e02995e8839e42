import { describe, expect, it } from 'vitest';
import {
  computeImoSummary,
  currentPrecipitationByStation,
  dedupeObservations,
  findExtreme,
  findLargestTemperatureChange,
  findWindiest,
  icelandDateKey,
  midnightOf,
  observationIdentity,
  observationsSinceMidnight,
  parseObservationNumber,
  parseObservationResponse,
  parseObservationTime,
  plausibleHumidity,
  plausiblePrecipitationStep,
  plausiblePressure,
  plausibleRawPrecipitation,
  plausibleTemperature,
  plausibleWindSpeed,
  selectWettestNow,
  windChillCelsius,
  type ImoObservation,
  type TimedObservation,
} from './national-summary-data';

const at = (clock: string) => new Date(`2026-02-15T${clock}Z`);
const timed = (rows: Array<ImoObservation & { time: string }>): TimedObservation[] => rows.map((row) => ({ row, time: new Date(row.time) }));

describe('observation values', () => {
  it.each([
    [12.5, 12.5],
    ['12,5', 12.5],
    [' -3,25 ', -3.25],
    ['1,5,5', null],
    ['', null],
    ['?', null],
    [null, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    ['12abc', null],
    [true, null],
    ['-', null],
    ['N/A', null],
  ])('reads %j as %j', (value, expected) => {
    expect(parseObservationNumber(value)).toBe(expected);
  });

  it.each([
    ['temperature', plausibleTemperature, [-60, 50], [-60.1, 50.1]],
    ['humidity', plausibleHumidity, [0, 100], [-0.1, 100.1]],
    ['pressure', plausiblePressure, [850, 1100], [849.9, 1100.1]],
    ['wind speed', plausibleWindSpeed, [0, 99.9], [-0.1, 100]],
    ['raw precipitation', plausibleRawPrecipitation, [0, 999_999.9], [-0.1, 1_000_000]],
  ] as const)('%s keeps both edges it accepts and refuses the ones it does not', (_name, accept, kept, refused) => {
    for (const value of kept) expect(accept(value)).toBe(value);
    for (const value of refused) expect(accept(value)).toBeNull();
    expect(accept(String(kept[0]).replace('.', ','))).toBe(kept[0]);
  });

  it('takes a precipitation step only as a finite number from 0 to under 100', () => {
    expect([0, 99.9, 100, -0.1, Number.NaN].map(plausiblePrecipitationStep)).toEqual([0, 99.9, null, null, null]);
  });

  it.each([
    [5, 10, -0.43],
    [-5, 8, -12.85],
  ])('wind chill at %d °C and %d m/s is about %d', (t, f, expected) => {
    expect(windChillCelsius({ t, f })).toBeCloseTo(expected, 2);
  });

  it.each([
    ['above 10 °C', { t: 11, f: 10 }],
    ['at 1 m/s (3.6 km/h)', { t: 5, f: 1 }],
    ['without a temperature', { t: '?', f: 10 }],
  ])('gives no wind chill %s', (_name, row) => {
    expect(windChillCelsius(row)).toBeNull();
  });

  it('names a station by its own name, then the hourly name, then its number', () => {
    const names = new Map([['7', 'Grímsey']]);
    expect(observationIdentity({ station: 7, name: ' Raufarhöfn ' }, names)).toEqual({ locationId: '7', locationName: 'Raufarhöfn' });
    expect(observationIdentity({ station: ' 7 ', name: '' }, names)).toEqual({ locationId: '7', locationName: 'Grímsey' });
    expect(observationIdentity({ station: 8 })).toEqual({ locationId: '8', locationName: 'Veðurstöð 8' });
    expect(observationIdentity({ station: '' })).toBeNull();
    expect(observationIdentity({ station: Number.NaN })).toBeNull();
  });
});

describe('observation times', () => {
  it.each([
    ['2026-02-15T12:00:00', '2026-02-15T12:00:00.000Z'],
    ['2026-02-15 12:00:00', '2026-02-15T12:00:00.000Z'],
    ['2026-02-15T12:00:00Z', '2026-02-15T12:00:00.000Z'],
    ['2026-02-15T12:00:00z', '2026-02-15T12:00:00.000Z'],
    ['2026-02-15T12:00:00+01:00', '2026-02-15T11:00:00.000Z'],
    ['2026-02-15T12:00:00+0130', '2026-02-15T10:30:00.000Z'],
    ['2026-02-15T12:00:00-02:00', '2026-02-15T14:00:00.000Z'],
  ])('reads %s in its own zone or as UTC, whatever the device zone', (text, expected) => {
    expect(parseObservationTime(text)?.toISOString()).toBe(expected);
  });

  it.each([[''], ['  '], ['yesterday'], ['2026-02-30T12:00:00'], [null], [1_700_000_000_000]])('gives nothing for %j', (value) => {
    expect(parseObservationTime(value)).toBeNull();
  });

  it("keys today by Iceland's date and starts it at 00:00 UTC of that date", () => {
    expect(icelandDateKey(new Date('2026-02-15T23:59:59Z'))).toBe('2026-02-15');
    expect(icelandDateKey(new Date('2026-02-16T00:00:00Z'))).toBe('2026-02-16');
    expect(midnightOf('2026-02-16').toISOString()).toBe('2026-02-16T00:00:00.000Z');
  });

  it('keeps rows at or after midnight and up to five minutes past now', () => {
    const now = at('12:00:00');
    const rows = ['2026-02-14T23:59:59Z', '2026-02-15T00:00:00Z', '2026-02-15T00:00:01Z', '2026-02-15T12:05:00Z', '2026-02-15T12:06:00Z', 'not a time'].map((time, station) => ({ station, time }));
    expect(observationsSinceMidnight(rows, midnightOf('2026-02-15'), now).map((entry) => entry.row.station)).toEqual([1, 2, 3]);
  });
});

describe('observation responses', () => {
  it.each([
    [{ status: 500, body: '[]' }, 'IMO 10-minute region 7 observation request failed with HTTP 500.'],
    [{ status: 200, body: '<html>' }, 'IMO 10-minute region 7 observation response was not valid JSON.'],
    [{ status: 200, body: '{"rows":[]}' }, 'IMO 10-minute region 7 observation response was not an array.'],
  ])('refuses %j', (response, message) => {
    expect(() => parseObservationResponse(response, '10-minute region 7')).toThrow(message);
  });

  it('counts a duplicate ten-minute row once, the later content in the earlier place', () => {
    const rows = [
      { station: 1, time: '2026-02-15T12:00:00', t: 1 },
      { station: 2, time: '2026-02-15T12:00:00', t: 2 },
      { station: '1', time: '2026-02-15T12:00:00', t: 3 },
      { station: 1, time: '2026-02-15T12:00:00Z', t: 4 },
      { station: 3, time: '' },
      { time: '2026-02-15T12:00:00' },
    ];
    expect(dedupeObservations(rows).map((row) => row.t)).toEqual([3, 2, 4]);
  });
});

describe('extremes', () => {
  it('the first of equal values wins, and rows without a value or a station are skipped', () => {
    const rows = [{ station: '', t: 30 }, { station: 1, name: 'A', t: '?' }, { station: 2, name: 'B', t: 8 }, { station: 3, name: 'C', t: '8,0' }];
    expect(findExtreme(rows, (row) => plausibleTemperature(row.t), 'maximum')).toEqual({ locationId: '2', locationName: 'B', value: 8 });
  });

  it.each([
    ['an implausible fx falls back to f and keeps that row’s gust', [{ station: 1, fx: 150, f: 20, fg: 31 }, { station: 2, fx: 19 }], { value: 20, gustMetersPerSecond: 31, locationId: '1' }],
    ['no gust when the row has no plausible one', [{ station: 1, fx: 12, fg: 140 }], { value: 12, locationId: '1' }],
  ])('windiest: %s', (_name, rows, expected) => {
    const windiest = findWindiest(rows);
    expect(windiest).toMatchObject(expected);
    if (!('gustMetersPerSecond' in expected)) expect(windiest).not.toHaveProperty('gustMetersPerSecond');
  });

  it('finds no windiest without any usable wind', () => {
    expect(findWindiest([{ station: 1, f: '?' }, { station: 2, f: null, fg: 12 }])).toBeNull();
  });

  it.each([
    ['an hour apart', [['12:00', 3], ['13:00', 1.5]], -1.5],
    ['44 minutes apart', [['12:00', 3], ['12:44', 0]], null],
    ['76 minutes apart', [['12:00', 3], ['13:16', 0]], null],
    ['45 and 75 minutes apart', [['12:00', 0], ['12:45', 1], ['14:00', 3]], 2],
  ] as const)('temperature change %s', (_name, points, expected) => {
    const rows = timed(points.map(([clock, t]) => ({ station: 5, name: 'Hella', time: `2026-02-15T${clock}:00Z`, t })));
    expect(findLargestTemperatureChange(rows)?.value ?? null).toBe(expected);
  });

  it('a fall of 2.0 beats a rise of 1.5, sorted by time within each station', () => {
    const rows = timed([
      { station: 1, time: '2026-02-15T13:00:00Z', t: 2.5 },
      { station: 1, time: '2026-02-15T12:00:00Z', t: 1 },
      { station: 2, name: 'Vík', time: '2026-02-15T12:00:00Z', t: 4 },
      { station: 2, name: 'Vík', time: '2026-02-15T13:00:00Z', t: 2 },
    ]);
    expect(findLargestTemperatureChange(rows)).toEqual({ locationId: '2', locationName: 'Vík', value: -2 });
  });
});

describe('current precipitation', () => {
  const gauge = (station: number, points: Array<[string, number | string | null]>) =>
    points.map(([clock, total]) => ({ station, name: `Stöð ${station}`, time: `2026-02-15T${clock}:00Z`, r: null, r_raw: total }));

  it.each([
    ['a ten-minute step', gauge(1, [['12:00', 10.2], ['12:10', 10.6]]), 0.4],
    ['a 4-minute step', gauge(1, [['12:06', 10.2], ['12:10', 10.6]]), null],
    ['a 16-minute step', gauge(1, [['11:54', 10.2], ['12:10', 10.6]]), null],
    ['a single reading', gauge(1, [['12:10', 10.6]]), null],
    ['a falling total (gauge reset)', gauge(1, [['12:00', 410.2], ['12:10', 0.2]]), null],
    ['a missing total in between', gauge(1, [['12:00', 10.2], ['12:05', '?'], ['12:10', 10.6]]), 0.4],
  ])('%s', (_name, rows, expected) => {
    const steps = currentPrecipitationByStation(timed(rows));
    const value = steps.get('1')?.value;
    if (expected === null) expect(value).toBeUndefined();
    else expect(value).toBeCloseTo(expected, 10);
  });

  it('leaves out a station whose last step is more than 20 minutes behind the newest', () => {
    const rows = [...gauge(1, [['12:00', 10.2], ['12:10', 10.6]]), ...gauge(2, [['12:21', 5], ['12:31', 5]])];
    expect([...currentPrecipitationByStation(timed(rows)).keys()]).toEqual(['2']);
    const close = [...gauge(1, [['12:00', 10.2], ['12:10', 10.6]]), ...gauge(2, [['12:20', 5], ['12:30', 5]])];
    expect([...currentPrecipitationByStation(timed(close)).keys()]).toEqual(['1', '2']);
  });

  it('all dry: the first station with a usable step, at 0', () => {
    const rows = [...gauge(3, [['12:00', 1], ['12:10', 1]]), ...gauge(4, [['12:00', 2], ['12:10', 2]])];
    expect(selectWettestNow(currentPrecipitationByStation(timed(rows)))).toEqual({ locationId: '3', locationName: 'Stöð 3', value: 0 });
    expect(selectWettestNow(new Map())).toBeNull();
  });

  // The service's own ten-minute rows carry `r`, the amount of the ten minutes ending
  // at the row's time, and no `r_raw`: the rows' spacing shows the interval.
  const reported = (station: number, points: Array<[string, number | string | null]>) =>
    points.map(([clock, r]) => ({ station, name: `Stöð ${station}`, time: `2026-02-15T${clock}:00Z`, r }));
  it.each([
    ['r of the last of two rows ten minutes apart', reported(1, [['12:00', 0.1], ['12:10', 0.3]]), 0.3],
    ['r as text with a decimal comma', reported(1, [['12:00', 0], ['12:10', '0,6']]), 0.6],
    ['r null in the last row', reported(1, [['12:00', 0.2], ['12:10', null]]), null],
    ['r of a single row (no interval shown)', reported(1, [['12:10', 0.3]]), null],
    ['r of rows an hour apart', reported(1, [['11:10', 0.1], ['12:10', 0.3]]), null],
    ['r negative', reported(1, [['12:00', 0], ['12:10', -0.1]]), null],
  ])('%s', (_name, rows, expected) => {
    const value = currentPrecipitationByStation(timed(rows)).get('1')?.value;
    if (expected === null) expect(value).toBeUndefined();
    else expect(value).toBeCloseTo(expected, 10);
  });

  it('takes the running total\'s step where both rows carry it, before r', () => {
    const rows = [
      { station: 1, time: '2026-02-15T12:00:00Z', r: 0.9, r_raw: 10.2 },
      { station: 1, time: '2026-02-15T12:10:00Z', r: 0.9, r_raw: 10.6 },
    ];
    expect(currentPrecipitationByStation(timed(rows)).get('1')?.value).toBeCloseTo(0.4, 10);
  });
});

describe('the IMO summary', () => {
  const midnight = midnightOf('2026-02-15');
  const now = at('12:30:00');
  const hourly = [
    { station: 1, name: 'Reykjavík', time: '2026-02-15T11:00:00', t: 3, tx: 3.5, tn: 2, f: 5, fg: 9, rh: 80, p: 1012.34 },
    { station: 1, name: 'Reykjavík', time: '2026-02-15T12:00:00', t: '1,5', f: 6, fx: 7, rh: 87, ps: 990 },
    { station: 2, name: 'Akureyri', time: '2026-02-15T12:00:00Z', t: -4, tn: '?', f: 12, fx: 18.3, fg: 24.9, rh: 100 },
  ];
  const tenMinute = [
    { station: 1, time: '2026-02-15T12:00:00', r_raw: 100 },
    { station: 1, time: '2026-02-15T12:10:00', r_raw: 100.4 },
    { station: 9, name: 'Hellisheiði', time: '2026-02-15T12:00:00Z', r_raw: 5 },
    { station: 9, name: 'Hellisheiði', time: '2026-02-15T12:10:00Z', r_raw: 5.2 },
    { station: 9, name: 'Hellisheiði', time: '2026-02-15T12:10:00Z', r_raw: 5.2 },
  ];

  it('derives the extremes, the daily extremes and the station details', () => {
    const summary = computeImoSummary(hourly, tenMinute, midnight, now);
    expect(summary).toMatchObject({
      providerId: 'imo-observations-national-summary',
      generatedAt: new Date('2026-02-15T12:10:00Z'),
      warmest: { locationId: '1', value: 3.5 },
      coldest: { locationId: '2', locationName: 'Akureyri', value: -4 },
      windiest: { locationId: '2', value: 18.3, gustMetersPerSecond: 24.9 },
      wettest: { locationId: '1', locationName: 'Reykjavík', value: expect.closeTo(0.4, 10) },
    });
    expect(summary.dailyExtremes).toMatchObject({
      strongestGust: { locationId: '2', value: 24.9 },
      highestHumidity: { locationId: '2', value: 100 },
      largestTemperatureChange: { locationId: '1', value: -1.5 },
    });
    expect(summary.dailyExtremes?.lowestWindChill?.locationId).toBe('2');
    expect(summary.stationDetails).toEqual([
      {
        locationId: '1',
        locationName: 'Reykjavík',
        observedAt: new Date('2026-02-15T12:00:00Z'),
        temperatureCelsius: 1.5,
        windSpeedMetersPerSecond: 6,
        humidityPercent: 87,
        pressureHectopascals: 990,
        precipitationMillimeters: expect.closeTo(0.4, 10),
        precipitationObservedAt: new Date('2026-02-15T12:10:00Z'),
      },
      { locationId: '2', locationName: 'Akureyri', observedAt: new Date('2026-02-15T12:00:00Z'), temperatureCelsius: -4, windSpeedMetersPerSecond: 12, gustMetersPerSecond: 24.9, humidityPercent: 100 },
      { locationId: '9', locationName: 'Hellisheiði', observedAt: new Date('2026-02-15T12:10:00Z'), precipitationObservedAt: new Date('2026-02-15T12:10:00Z'), precipitationMillimeters: expect.closeTo(0.2, 10) },
    ]);
  });

  it('between 00:00 and 01:00 reads the rows stamped 00:00', () => {
    const rows = [{ station: 1, name: 'Reykjavík', time: '2026-02-15T00:00:00', t: -1, f: 4 }];
    const summary = computeImoSummary(rows, [], midnight, at('00:40:00'));
    expect(summary).toMatchObject({ warmest: { value: -1 }, windiest: { value: 4 } });
  });

  it('takes no part for an impossible value: never the air 99 °C, the humidity 140 % or a negative wind', () => {
    const rows = [
      { station: 1, name: 'Bilaður', time: '2026-02-15T12:00:00Z', t: 99, f: -3, fg: -1, rh: 140 },
      { station: 2, name: 'Akureyri', time: '2026-02-15T12:00:00Z', t: -4, f: 6, fg: 9, rh: 90 },
    ];
    const summary = computeImoSummary(rows, [], midnight, now);
    expect(summary).toMatchObject({ warmest: { locationId: '2' }, windiest: { locationId: '2' }, dailyExtremes: { highestHumidity: { value: 90 }, strongestGust: { value: 9 } } });
    expect(summary.stationDetails?.[0]).toEqual({ locationId: '1', locationName: 'Bilaður', observedAt: new Date('2026-02-15T12:00:00Z') });
  });

  it.each([
    ['no hourly row today', [], tenMinute, 'IMO returned no hourly observations for today yet.'],
    ['no headline extreme at all', [{ station: 1, time: '2026-02-15T12:00:00', t: '?', f: null }], [], 'IMO hourly observations did not contain a usable national extreme.'],
  ])('fails with %s', (_name, hourlyRows, tenMinuteRows, message) => {
    expect(() => computeImoSummary(hourlyRows, tenMinuteRows, midnight, now)).toThrow(message);
  });

  // Each extreme stands on its own: what cannot be read is null with its reason, the rest stays.
  it.each([
    ['no ten-minute row today', hourly, [], { wettest: null }, { wettest: { reason: 'no-precipitation-interval', detail: 'IMO returned no 10-minute observations for today yet.' } }],
    [
      'ten-minute rows without a usable interval',
      hourly,
      [{ station: 1, time: '2026-02-15T12:10:00Z', r: null }],
      { wettest: null },
      { wettest: { reason: 'no-precipitation-interval', detail: 'IMO 10-minute observations did not contain a usable current precipitation interval.' } },
    ],
    ['a failed ten-minute region', hourly, { failure: 'IMO 10-minute region 7 observation request failed with HTTP 500.' }, { wettest: null }, { wettest: { reason: 'ten-minute-failed', detail: 'IMO 10-minute region 7 observation request failed with HTTP 500.' } }],
    ['all-null winds', hourly.map((row) => ({ ...row, f: null, fx: null })), tenMinute, { windiest: null, warmest: { value: 3.5 } }, { windiest: { reason: 'no-wind' } }],
    ['all-unreadable temperatures', hourly.map((row) => ({ ...row, t: '?', tx: null, tn: null })), tenMinute, { warmest: null, coldest: null, windiest: { value: 18.3 } }, { warmest: { reason: 'no-temperature' }, coldest: { reason: 'no-temperature' } }],
  ] as const)('keeps the summary with %s', (_name, hourlyRows, tenMinuteRows, extremes, unknown) => {
    const summary = computeImoSummary(hourlyRows, tenMinuteRows, midnight, now);
    expect(summary).toMatchObject(extremes);
    expect(summary.unknown).toMatchObject(unknown);
    expect(summary.dailyExtremes?.precipitationNow).toEqual(summary.wettest);
  });

  it('reads the rows as the service sends them: t, f, fg, rh, r and ps, times with "Z", no r_raw, tx, tn, fx or p', () => {
    const station = (id: number, name: string, clock: string, values: Record<string, unknown>) => ({ station: id, name, time: `2026-02-15T${clock}:00Z`, ...values });
    const realHourly = [station(1, 'Reykjavík', '11:00', { t: 3.1, f: 5, fg: 9, rh: 80, r: 0.4, ps: 1002.1 }), station(2, 'Akureyri', '12:00', { t: -2.2, f: 7.5, fg: 12.1, rh: 91, r: null, ps: 998 })];
    const realTenMinute = [station(1, 'Reykjavík', '12:00', { t: 3, f: 5, r: 0.1 }), station(1, 'Reykjavík', '12:10', { t: 3, f: 5, r: 0.2 }), station(2, 'Akureyri', '12:10', { t: -2, f: 7, r: null })];
    const summary = computeImoSummary(realHourly, realTenMinute, midnight, now);
    expect(summary).toMatchObject({
      warmest: { locationName: 'Reykjavík', value: 3.1 },
      coldest: { locationName: 'Akureyri', value: -2.2 },
      windiest: { locationName: 'Akureyri', value: 7.5, gustMetersPerSecond: 12.1 },
      wettest: { locationName: 'Reykjavík', value: 0.2 },
    });
    expect(summary.unknown).toBeUndefined();
  });
});
