import { describe, expect, it } from 'vitest';
import { ImoStationLocator } from './imo-station-locator';

const reykjavik = { latitude: 64.1466, longitude: -21.9426 };
// About 1.5 km and 2.5 km north of the Reykjavík query point.
const north = (km: number) => reykjavik.latitude + km / 111.2;

describe('ImoStationLocator', () => {
  it('finds the nearest station and hands out a copy with the distance to one decimal', () => {
    const locator = new ImoStationLocator();
    const station = locator.findNearestStation(reykjavik.latitude, reykjavik.longitude);
    expect(station).toMatchObject({ id: '1477', name: 'Reykjavíkurflugvöllur', code: 'reykf' });
    expect(station.distanceKm).toBe(Math.round(locator.distanceKm(reykjavik.latitude, reykjavik.longitude, 64.1295, -21.9406) * 10) / 10);
    station.name = 'changed';
    expect(locator.findNearestStation(reykjavik.latitude, reykjavik.longitude).name).toBe('Reykjavíkurflugvöllur');
  });

  it('answers from its 2 km cache for query points close to the last one, with the earlier distance', () => {
    const stations = [
      { id: '1', name: 'Near first', code: 'aaaaa', latitude: 64.15, longitude: -21.94 },
      { id: '2', name: 'Near moved', code: 'bbbbb', latitude: north(1.5), longitude: reykjavik.longitude },
    ];
    const locator = new ImoStationLocator({ stations });
    const first = locator.findNearestStation(reykjavik.latitude, reykjavik.longitude);
    expect(first.id).toBe('1');
    const cached = locator.findNearestStation(north(1.5), reykjavik.longitude);
    expect(cached).toEqual(first);
    expect(locator.findNearestStation(north(2.5), reykjavik.longitude).id).toBe('2');
    locator.clearCache();
    expect(locator.findNearestStation(north(1.5), reykjavik.longitude)).toMatchObject({ id: '2', distanceKm: 0 });
  });

  it('with a negative radius only the very same point hits the cache', () => {
    const stations = [
      { id: '1', name: 'A', code: 'aaaaa', latitude: 64, longitude: -21 },
      { id: '2', name: 'B', code: 'bbbbb', latitude: 64.0005, longitude: -21 },
    ];
    const locator = new ImoStationLocator({ stations, cacheRadiusKm: -1 });
    expect(locator.cacheRadiusKm).toBe(0);
    expect(locator.findNearestStation(64, -21).id).toBe('1');
    expect(locator.findNearestStation(64, -21).id).toBe('1');
    expect(locator.findNearestStation(64.0005, -21).id).toBe('2');
  });

  it('keeps the first of equally near stations and never picks one without a usable distance', () => {
    const stations = [
      { id: '9', name: 'Broken', code: 'xxxxx', latitude: Number.NaN, longitude: -21 },
      { id: '1', name: 'West', code: 'aaaaa', latitude: 64, longitude: -21.1 },
      { id: '2', name: 'East', code: 'bbbbb', latitude: 64, longitude: -20.9 },
    ];
    expect(new ImoStationLocator({ stations }).findNearestStation(64, -21).id).toBe('1');
    expect(() => new ImoStationLocator({ stations: [stations[0]!] }).findNearestStation(64, -21)).toThrow('No valid IMO forecast station was found.');
    expect(() => new ImoStationLocator({ stations: [] }).findNearestStation(64, -21)).toThrow('IMO station catalogue is unavailable.');
  });

  it.each([
    [91, 0, 'latitude'],
    [Number.NaN, 0, 'latitude'],
    [Number.NaN, Number.NaN, 'latitude'],
    [64, 180.5, 'longitude'],
    [64, Number.POSITIVE_INFINITY, 'longitude'],
  ])('rejects (%d, %d) naming the %s', (latitude, longitude, label) => {
    expect(() => new ImoStationLocator().findNearestStation(latitude, longitude)).toThrow(`IMO provider requires a valid ${label}.`);
  });

  it('accepts the bounds themselves', () => {
    const locator = new ImoStationLocator();
    expect(() => locator.findNearestStation(90, -180)).not.toThrow();
    expect(() => locator.findNearestStation(-90, 180)).not.toThrow();
  });

  it('measures great-circle distances', () => {
    const locator = new ImoStationLocator();
    expect(locator.distanceKm(0, 0, 0, 1)).toBeCloseTo(111.195, 2);
    expect(locator.distanceKm(0, 0, 90, 0)).toBeCloseTo((Math.PI / 2) * 6371, 6);
    expect(locator.distanceKm(64, -21, 64, -21)).toBe(0);
  });
});
