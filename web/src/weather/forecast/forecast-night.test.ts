import { describe, expect, it } from 'vitest';
import { isSunDown } from './forecast-night';

const reykjavik = [64.1466, -21.9426] as const;
const grimsey = [66.5436, -18.0183] as const;
const svalbard = [78.22, 15.65] as const;

describe('isSunDown', () => {
  it.each([
    ['Reykjavík, 16 December 23:00', reykjavik, '2026-12-16T23:00:00Z', true],
    ['Reykjavík, 16 December 08:00, before an 11:22 sunrise', reykjavik, '2026-12-16T08:00:00Z', true],
    ['Reykjavík, 16 December 13:00', reykjavik, '2026-12-16T13:00:00Z', false],
    ['Reykjavík, 21 June 01:30, between sunset and sunrise', reykjavik, '2026-06-21T01:30:00Z', true],
    ['Reykjavík, 21 June 00:01, before the previous day\'s sunset just after midnight', reykjavik, '2026-06-21T00:01:00Z', false],
    ['Grímsey, 21 June 00:30, midnight sun', grimsey, '2026-06-21T00:30:00Z', false],
    ['Svalbard, 16 December 12:00, polar night', svalbard, '2026-12-16T12:00:00Z', true],
  ])('%s', (_name, [latitude, longitude], at, down) => {
    expect(isSunDown(latitude, longitude, new Date(at))).toBe(down);
  });
});
