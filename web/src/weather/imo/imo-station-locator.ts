// Finds the IMO forecast station nearest to a place, remembering the last answer
// so that small moves (within the cache radius) keep the same station.
import { haversineDistanceMeters } from '../../foundation/geo';
import { imoForecastStations, type ImoForecastStation } from '../../foundation/location-catalogue';
import { isFiniteNumber } from '../../foundation/readings';

export interface ImoStation {
  id: string;
  name: string;
  code: string;
  latitude: number;
  longitude: number;
  /** Kilometres to the point asked, to one decimal. */
  distanceKm?: number;
}

export interface ImoStationLocatorOptions {
  stations?: readonly ImoForecastStation[];
  cacheRadiusKm?: number;
}

interface LastSelection {
  latitude: number;
  longitude: number;
  station: ImoStation;
}

export class ImoStationLocator {
  readonly stations: readonly ImoForecastStation[];
  readonly cacheRadiusKm: number;
  private lastSelection: LastSelection | null = null;

  constructor(options: ImoStationLocatorOptions = {}) {
    this.stations = options.stations ?? imoForecastStations;
    const radius = options.cacheRadiusKm ?? 2;
    this.cacheRadiusKm = isFiniteNumber(radius) && radius > 0 ? radius : 0;
  }

  findNearestStation(latitude: number, longitude: number): ImoStation {
    const lat = this.requireCoordinate(latitude, 'latitude', -90, 90);
    const lon = this.requireCoordinate(longitude, 'longitude', -180, 180);
    if (this.stations.length === 0) throw new Error('IMO station catalogue is unavailable.');

    const last = this.lastSelection;
    if (last && this.distanceKm(lat, lon, last.latitude, last.longitude) <= this.cacheRadiusKm) {
      return { ...last.station };
    }

    let nearest: ImoForecastStation | null = null;
    let nearestDistance = Number.POSITIVE_INFINITY;
    for (const station of this.stations) {
      const distance = this.distanceKm(lat, lon, station.latitude, station.longitude);
      if (Number.isNaN(distance)) continue;
      if (nearest === null ? distance <= nearestDistance : distance < nearestDistance) {
        nearest = station;
        nearestDistance = distance;
      }
    }
    if (nearest === null) throw new Error('No valid IMO forecast station was found.');

    const station: ImoStation = {
      id: nearest.id,
      name: nearest.name,
      code: nearest.code,
      latitude: nearest.latitude,
      longitude: nearest.longitude,
      distanceKm: Math.round(nearestDistance * 10) / 10,
    };
    this.lastSelection = { latitude: lat, longitude: lon, station };
    return { ...station };
  }

  clearCache(): void {
    this.lastSelection = null;
  }

  /** Great-circle distance in km, on the one Earth radius the page uses. */
  distanceKm(latitude1: number, longitude1: number, latitude2: number, longitude2: number): number {
    return haversineDistanceMeters({ latitude: latitude1, longitude: longitude1 }, { latitude: latitude2, longitude: longitude2 }) / 1000;
  }

  requireCoordinate(value: unknown, label: string, minimum: number, maximum: number): number {
    if (!isFiniteNumber(value) || value < minimum || value > maximum) {
      throw new Error(`IMO provider requires a valid ${label}.`);
    }
    return value;
  }
}
