// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { UnitsService, formatFixedDecimals, unitsChangeEvent, type UnitsChangeDetail } from './units-service';
import { memoryStorage, throwingStorage } from '../test-support/storage';

const storedKeys = (storage: Storage) => Array.from({ length: storage.length }, (_, index) => storage.key(index));

const mirrorNames = ['data-temperature-unit', 'data-wind-speed-unit', 'data-distance-unit', 'data-precipitation-unit'];
const mirrors = () => mirrorNames.map((name) => document.documentElement.getAttribute(name));

function started(storage: Storage): UnitsService {
  const service = new UnitsService({ storage: () => storage });
  service.start();
  return service;
}

afterEach(() => {
  for (const name of mirrorNames) document.documentElement.removeAttribute(name);
});

describe('UnitsService loading', () => {
  it('defaults every kind when nothing is stored and mirrors them', () => {
    const service = started(memoryStorage());
    expect([service.getTemperatureUnit(), service.getWindSpeedUnit(), service.getDistanceUnit(), service.getPrecipitationUnit()]).toEqual([
      'celsius',
      'meters-per-second',
      'kilometers',
      'millimeters',
    ]);
    expect(mirrors()).toEqual(['celsius', 'meters-per-second', 'kilometers', 'millimeters']);
  });

  it.each([
    ['another kind’s unit', 'miles', 'meters-per-second'],
    ['upper case', 'KILOMETERS-PER-HOUR', 'meters-per-second'],
    ['empty', '', 'meters-per-second'],
    ['valid', 'miles-per-hour', 'miles-per-hour'],
  ])('takes a stored wind unit that is %s as the right unit, leaving the other kinds', (_label, stored, expected) => {
    const service = started(
      memoryStorage({
        'frerin.temperatureUnit': 'fahrenheit',
        'frerin.windSpeedUnit': stored,
        'frerin.distanceUnit': 'miles',
        'frerin.precipitationUnit': 'inches',
      }),
    );
    expect(mirrors()).toEqual(['fahrenheit', expected, 'miles', 'inches']);
    expect(service.getWindSpeedUnit()).toBe(expected);
  });

  it('gives the defaults when storage cannot be read and keeps a choice whose write fails', () => {
    const service = started(throwingStorage());
    expect(mirrors()).toEqual(['celsius', 'meters-per-second', 'kilometers', 'millimeters']);
    expect(() => service.setDistanceUnit('miles')).not.toThrow();
    expect(service.getDistanceUnit()).toBe('miles');
    expect(document.documentElement.getAttribute('data-distance-unit')).toBe('miles');
  });
});

describe('UnitsService changes', () => {
  it('stores, mirrors and announces one change, and nothing for the same unit again', () => {
    const storage = memoryStorage();
    const service = started(storage);
    const seen: Array<{ detail: UnitsChangeDetail; mirror: string | null }> = [];
    const listener = (event: CustomEvent<UnitsChangeDetail>) =>
      seen.push({ detail: event.detail, mirror: document.documentElement.getAttribute('data-wind-speed-unit') });
    window.addEventListener(unitsChangeEvent, listener);
    try {
      document.documentElement.setAttribute('data-temperature-unit', 'tampered');
      service.setWindSpeedUnit('kilometers-per-hour');
      service.setWindSpeedUnit('kilometers-per-hour');
      expect(seen).toEqual([{ detail: { kind: 'wind-speed', unit: 'kilometers-per-hour' }, mirror: 'kilometers-per-hour' }]);
      expect(storage.getItem('frerin.windSpeedUnit')).toBe('kilometers-per-hour');
      // All four mirrors are rewritten on every change.
      expect(mirrors()).toEqual(['celsius', 'kilometers-per-hour', 'kilometers', 'millimeters']);
      service.setTemperatureUnit('fahrenheit');
      service.setPrecipitationUnit('inches');
      expect(seen.map((entry) => entry.detail)).toEqual([
        { kind: 'wind-speed', unit: 'kilometers-per-hour' },
        { kind: 'temperature', unit: 'fahrenheit' },
        { kind: 'precipitation', unit: 'inches' },
      ]);
      expect(storedKeys(storage).sort()).toEqual(['frerin.precipitationUnit', 'frerin.temperatureUnit', 'frerin.windSpeedUnit']);
    } finally {
      window.removeEventListener(unitsChangeEvent, listener);
    }
  });
});

describe('UnitsService conversions and formatting', () => {
  it.each([
    ['celsius', 0, 0],
    ['fahrenheit', 0, 32],
    ['fahrenheit', -40, -40],
    ['fahrenheit', 100, 212],
  ] as const)('temperature in %s: %d °C → %d', (unit, celsius, expected) => {
    const service = started(memoryStorage({ 'frerin.temperatureUnit': unit }));
    expect(service.convertTemperatureFromCelsius(celsius)).toBeCloseTo(expected, 10);
    expect(service.getTemperatureUnitSymbol()).toBe(unit === 'celsius' ? '°C' : '°F');
  });

  it.each([
    ['meters-per-second', 10, 1, '.', '10.0\u00a0m/s'],
    ['kilometers-per-hour', 10, 1, '.', '36.0\u00a0km/h'],
    ['kilometers-per-hour', 10, 1, ',', '36,0\u00a0km/h'],
    ['miles-per-hour', 10, 1, '.', '22.4\u00a0mph'],
    ['meters-per-second', 7.25, 1, ',', '7,3\u00a0m/s'],
    ['meters-per-second', -7.25, 1, '.', '-7.3\u00a0m/s'],
    ['meters-per-second', 1.45, 1, '.', '1.5\u00a0m/s'],
    ['meters-per-second', -0.04, 1, '.', '0.0\u00a0m/s'],
    ['meters-per-second', 3, 0, ',', '3\u00a0m/s'],
  ])('wind in %s: %d m/s, %d decimals, %j → %j', (unit, value, decimals, separator, expected) => {
    const service = started(memoryStorage({ 'frerin.windSpeedUnit': unit }));
    expect(service.formatWindSpeedFromMetersPerSecond(value, decimals, separator)).toBe(expected);
  });

  it('formats with one decimal and a point by default', () => {
    const service = started(memoryStorage({ 'frerin.windSpeedUnit': 'kilometers-per-hour' }));
    expect(service.formatWindSpeedFromMetersPerSecond(10)).toBe('36.0\u00a0km/h');
  });

  it('converts an unknown wind unit unchanged and shows m/s', () => {
    const service = started(memoryStorage());
    service.setWindSpeedUnit('knots' as never);
    expect(service.convertWindSpeedFromMetersPerSecond(5)).toBe(5);
    expect(service.formatWindSpeedFromMetersPerSecond(5)).toBe('5.0\u00a0m/s');
  });

  it.each([
    ['kilometers', 5000, '5.0\u00a0km', '5.0\u00a0km'],
    ['miles', 5000, '3.1\u00a0mi', '3.1\u00a0mi'],
  ])('distance in %s', (unit, meters, fromMeters, fromKilometers) => {
    const service = started(memoryStorage({ 'frerin.distanceUnit': unit }));
    expect(service.formatDistanceFromMeters(meters)).toBe(fromMeters);
    expect(service.formatDistanceFromKilometers(meters / 1000)).toBe(fromKilometers);
    expect(service.convertDistanceFromKilometers(1.609344)).toBeCloseTo(unit === 'miles' ? 1 : 1.609344, 10);
  });

  it.each([
    ['millimeters', 12.7, 1, '.', '12.7\u00a0mm'],
    ['inches', 12.7, 2, '.', '0.50\u00a0in'],
    ['inches', 12.7, 2, ',', '0,50\u00a0in'],
  ])('precipitation in %s', (unit, millimeters, decimals, separator, expected) => {
    const service = started(memoryStorage({ 'frerin.precipitationUnit': unit }));
    expect(service.formatPrecipitationFromMillimeters(millimeters, decimals, separator)).toBe(expected);
  });

  it.each([
    [2.5, 0, '3'],
    [-2.5, 0, '-3'],
    [1.005, 2, '1.01'],
    [0.125, 2, '0.13'],
    [-0.001, 1, '0.0'],
    [1234.56, 1, '1234.6'],
  ])('rounds %d to %d decimals as %j', (value, decimals, expected) => {
    expect(formatFixedDecimals(value, decimals)).toBe(expected);
  });
});
