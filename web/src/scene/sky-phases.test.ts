import { describe, expect, it } from 'vitest';
import { dayFromDegrees, lightingForSun, nightBelowDegrees, sceneTimeAt, skyPhaseFor, skyPhaseForSun } from './sky-phases';

const reykjavik = [64.1466, -21.9426] as const;
const at = (iso: string, [latitude, longitude]: readonly [number, number] = reykjavik) => sceneTimeAt(latitude, longitude, new Date(iso));

describe('sky phase by the sun', () => {
  it('is night below −6°, day from +6°, dawn or sunset between by the direction of travel', () => {
    expect([nightBelowDegrees, dayFromDegrees]).toEqual([-6, 6]);
    const sun = (elevation: number, rising: boolean) => ({ elevation, rising, azimuth: 180, polar: null });
    expect(skyPhaseForSun(sun(-6.01, true))).toBe('night');
    expect(skyPhaseForSun(sun(-6, true))).toBe('dawn');
    expect(skyPhaseForSun(sun(5.99, false))).toBe('sunset');
    expect(skyPhaseForSun(sun(6, false))).toBe('day');
    expect(skyPhaseForSun(sun(Number.NaN, true))).toBe('night');
  });

  // Reykjavík, 16 December: sunrise 11:18, sunset 15:30, the sun at most 2.5° high.
  it.each([
    ['16 Dec 08:00, before the late sunrise', '2026-12-16T08:00:00Z', reykjavik, 'night', false],
    ['16 Dec 12:00, rising low', '2026-12-16T12:00:00Z', reykjavik, 'dawn', true],
    ['16 Dec 16:10, after the 15:29 sunset', '2026-12-16T16:10:00Z', reykjavik, 'sunset', false],
    ['16 Dec 18:30', '2026-12-16T18:30:00Z', reykjavik, 'night', false],
    ['21 Jun 13:00', '2026-06-21T13:00:00Z', reykjavik, 'day', true],
    ['21 Jun 00:30, the short summer night', '2026-06-21T00:30:00Z', reykjavik, 'sunset', false],
    ['Grímsey at midnight sun, 21 Jun 01:30', '2026-06-21T01:30:00Z', [66.5447, -18.0175], 'day', true],
    ['80° N in the polar night at noon', '2026-12-21T12:00:00Z', [80, 15], 'night', false],
  ] as const)('%s: %s', (_label, iso, place, phase, isDay) => {
    const time = at(iso, place);
    expect(skyPhaseFor(time)).toBe(phase);
    expect(time.isDay).toBe(isDay);
  });

  it('keeps the stepped phase rule when no sun governs', () => {
    expect(skyPhaseFor({ dayProgress: 0.95, isDay: false, sun: null })).toBe('night');
    expect(skyPhaseFor({ dayProgress: 0.5, isDay: true })).toBe('day');
  });

  it('places dayProgress at the solar time and the day’s sunrise and sunset in the time', () => {
    const time = at('2026-12-21T13:26:00Z');
    expect(time.dayProgress).toBeCloseTo(0.5, 2);
    expect(time.sunrise?.toISOString().slice(11, 16)).toBe('11:22');
    expect(time.sun?.rising).toBeDefined();
  });
});

describe('lighting levels by the sun', () => {
  const sun = (elevation: number, rising = true, polar: 'day' | 'night' | null = null) => ({ elevation, rising, azimuth: 180, polar });
  it.each([
    ['deep night', sun(-20), [0.08, 0.22, 0.18]],
    ['twilight at −6°', sun(-6), [0.34, 0.38, 0.32]],
    ['dawn on the horizon', sun(0, true), [0.64, 0.58, 0.52]],
    ['sunset on the horizon', sun(0, false), [0.72, 0.66, 0.58]],
    ['day from +6°', sun(30), [1, 1, 1]],
    ['the polar night at noon', sun(-2, true, 'night'), [0.08, 0.22, 0.18]],
  ])('%s', (_label, input, [sky, ambient, foreground]) => {
    const lighting = lightingForSun(input);
    expect(lighting.skyBrightness).toBeCloseTo(sky as number, 5);
    expect(lighting.ambientLight).toBeCloseTo(ambient as number, 5);
    expect(lighting.foregroundBrightness).toBeCloseTo(foreground as number, 5);
  });

  it('grows with the elevation between the anchors', () => {
    const levels = [-11, -8, -3, 1, 4].map((elevation) => lightingForSun(sun(elevation)).ambientLight);
    expect([...levels].sort((a, b) => a - b)).toEqual(levels);
  });
});
