// Sunrise and sunset checked against a second, independent algorithm: the NOAA
// solar calculator's equations (Meeus's solar coordinates with nutation and the
// full equation of time), iterated at each event's own time; and, where the value
// is widely published, against the almanac (Almanak Háskóla Íslands, Reykjavík).
import { describe, expect, it } from 'vitest';
import { sunPlaceAt, sunTimes } from './sun-astronomy';

const rad = Math.PI / 180;

/** NOAA solar calculator: the event in minutes after 00:00 UTC of the date, or null. */
function noaaEvent(latitude: number, longitude: number, year: number, month: number, day: number, direction: -1 | 1): number | null {
  const julianMidnight = Date.UTC(year, month - 1, day) / 86_400_000 + 2440587.5;
  const sunAt = (julianDay: number) => {
    const t = (julianDay - 2451545) / 36525;
    const l0 = (280.46646 + t * (36000.76983 + t * 0.0003032)) % 360;
    const m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const c = Math.sin(m * rad) * (1.914602 - t * (0.004817 + 0.000014 * t)) + Math.sin(2 * m * rad) * (0.019993 - 0.000101 * t) + Math.sin(3 * m * rad) * 0.000289;
    const omega = 125.04 - 1934.136 * t;
    const apparent = l0 + c - 0.00569 - 0.00478 * Math.sin(omega * rad);
    const meanObliquity = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
    const obliquity = meanObliquity + 0.00256 * Math.cos(omega * rad);
    const declination = Math.asin(Math.sin(obliquity * rad) * Math.sin(apparent * rad)) / rad;
    const y = Math.tan((obliquity / 2) * rad) ** 2;
    const equationOfTime =
      (4 / rad) *
      (y * Math.sin(2 * l0 * rad) - 2 * e * Math.sin(m * rad) + 4 * e * y * Math.sin(m * rad) * Math.cos(2 * l0 * rad) - 0.5 * y * y * Math.sin(4 * l0 * rad) - 1.25 * e * e * Math.sin(2 * m * rad));
    return { declination, equationOfTime };
  };
  let minutes = 720;
  for (let step = 0; step < 5; step += 1) {
    const { declination, equationOfTime } = sunAt(julianMidnight + minutes / 1440);
    const cosH = Math.cos(90.833 * rad) / (Math.cos(latitude * rad) * Math.cos(declination * rad)) - Math.tan(latitude * rad) * Math.tan(declination * rad);
    if (cosH < -1 || cosH > 1) return null;
    minutes = 720 - 4 * longitude - equationOfTime + direction * 4 * (Math.acos(cosH) / rad);
  }
  return minutes;
}

const places = {
  Reykjavík: [64.1466, -21.9426],
  Akureyri: [65.6885, -18.1262],
  Grímsey: [66.5447, -18.0175],
} as const;

const days = [
  ['21 June', 2026, 6, 21],
  ['21 December', 2026, 12, 21],
  ['20 March', 2026, 3, 20],
] as const;

const cases = Object.entries(places).flatMap(([place, [latitude, longitude]]) =>
  days.map(([label, year, month, day]) => ({ place, label, latitude, longitude, year, month, day })),
);

function minutesAfterMidnight(date: Date | null, year: number, month: number, day: number): number | null {
  return date === null ? null : (date.getTime() - Date.UTC(year, month - 1, day)) / 60_000;
}

describe('sunTimes against the NOAA solar calculator', () => {
  it.each(cases)('$place on $label', ({ latitude, longitude, year, month, day }) => {
    // Any time of the Iceland (UTC) date gives that date's events, whatever the device's zone.
    for (const hour of [0, 13, 23]) {
      const times = sunTimes(latitude, longitude, new Date(Date.UTC(year, month - 1, day, hour, 30)));
      for (const [event, direction] of [['sunrise', -1], ['sunset', 1]] as const) {
        const expected = noaaEvent(latitude, longitude, year, month, day, direction);
        const actual = minutesAfterMidnight(times[event], year, month, day);
        if (expected === null) expect(actual).toBeNull();
        else expect(Math.abs((actual ?? Number.NaN) - expected)).toBeLessThan(1);
      }
    }
  });

  it('gives no sunrise or sunset under the midnight sun of Grímsey, while Akureyri just sees the sun set', () => {
    const grimsey = sunTimes(66.5447, -18.0175, new Date(Date.UTC(2026, 5, 21, 12)));
    expect(grimsey).toEqual({ sunrise: null, sunset: null });
    const akureyri = sunTimes(65.6885, -18.1262, new Date(Date.UTC(2026, 5, 21, 12)));
    expect(akureyri.sunrise).not.toBeNull();
    // The day's sunset comes after midnight, on 22 June.
    expect(akureyri.sunset?.getUTCDate()).toBe(22);
  });

  it('gives no times inside the polar night', () => {
    // 80° N at the winter solstice: the sun stays below the horizon all day.
    expect(sunTimes(80, 15, new Date(Date.UTC(2026, 11, 21, 12)))).toEqual({ sunrise: null, sunset: null });
  });

  it.each([
    ['latitude NaN', Number.NaN, -21.9, new Date(Date.UTC(2026, 0, 1))],
    ['latitude beyond the pole', 91, -21.9, new Date(Date.UTC(2026, 0, 1))],
    ['invalid date', 64.1, -21.9, new Date(Number.NaN)],
  ])('gives no times for %s', (_label, latitude, longitude, day) => {
    expect(sunTimes(latitude, longitude, day)).toEqual({ sunrise: null, sunset: null });
  });
});

describe('sunTimes against the published almanac', () => {
  const clock = (date: Date | null) => (date ? new Date(Math.round(date.getTime() / 60_000) * 60_000).toISOString().slice(11, 16) : null);

  it('Reykjavík at the winter solstice rises at 11:22 and sets at 15:29', () => {
    const times = sunTimes(64.1466, -21.9426, new Date(Date.UTC(2026, 11, 21, 12)));
    expect([clock(times.sunrise), clock(times.sunset)]).toEqual(['11:22', '15:29']);
  });
});

describe('sunPlaceAt', () => {
  const reykjavik = [64.1466, -21.9426] as const;
  const at = (iso: string) => sunPlaceAt(reykjavik[0], reykjavik[1], new Date(iso));

  // Noon and midnight elevations at the solstices follow from the latitude and the
  // obliquity alone: 90° − φ ± 23.44° at noon, −(90° − φ ∓ 23.44°) at midnight.
  it.each([
    ['winter solstice, solar noon', '2026-12-21T13:29:00Z', 90 - 64.1466 - 23.44],
    ['summer solstice, solar noon', '2026-06-21T13:30:00Z', 90 - 64.1466 + 23.44],
    ['summer solstice, solar midnight', '2026-06-22T01:30:00Z', -(90 - 64.1466 - 23.44)],
    ['winter solstice, solar midnight', '2026-12-22T01:29:00Z', -(90 - 64.1466 + 23.44)],
  ])('%s', (_label, iso, elevation) => {
    expect(Math.abs(at(iso).elevation - elevation)).toBeLessThan(0.15);
  });

  it('rises before solar noon and sinks after it', () => {
    expect(at('2026-12-16T10:00:00Z').rising).toBe(true);
    expect(at('2026-12-16T16:10:00Z').rising).toBe(false);
    expect(at('2026-06-21T23:00:00Z').rising).toBe(false);
    expect(at('2026-06-22T03:00:00Z').rising).toBe(true);
  });

  it('stands at the horizon altitude at the day’s sunrise and sunset', () => {
    const times = sunTimes(reykjavik[0], reykjavik[1], new Date('2026-03-20T12:00:00Z'));
    for (const event of [times.sunrise, times.sunset]) {
      expect(event).not.toBeNull();
      expect(Math.abs(sunPlaceAt(reykjavik[0], reykjavik[1], event as Date).elevation + 0.833)).toBeLessThan(0.05);
    }
  });

  it('stands in the south at solar noon, in the east in the morning and the west in the afternoon', () => {
    expect(Math.abs(at('2026-06-21T13:30:00Z').azimuth - 180)).toBeLessThan(1);
    expect(at('2026-06-21T13:30:00Z').solarDayFraction).toBeCloseTo(0.5, 2);
    expect(at('2026-06-21T07:00:00Z').azimuth).toBeGreaterThan(60);
    expect(at('2026-06-21T07:00:00Z').azimuth).toBeLessThan(120);
    expect(at('2026-06-21T20:00:00Z').azimuth).toBeGreaterThan(240);
  });

  it('gives NaN for unreadable input', () => {
    expect(sunPlaceAt(Number.NaN, 0, new Date()).elevation).toBeNaN();
    expect(sunPlaceAt(64, -22, new Date(Number.NaN)).elevation).toBeNaN();
  });
});
