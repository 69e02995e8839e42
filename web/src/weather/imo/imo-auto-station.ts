// What both nearest-station providers do first: read the place's coordinates
// and pick the IMO station nearest to them.
import { isFiniteNumber } from '../../foundation/readings';
import type { ImoStation, ImoStationLocator } from './imo-station-locator';
import type { WeatherQuery } from '../weather-types';

export interface StationForPlace {
  readonly station: ImoStation;
  readonly latitude: number;
  readonly longitude: number;
}

/** The station nearest to the query's place; without finite coordinates it fails with `missingCoordinates`. */
export function nearestStationFor(locator: ImoStationLocator, query: WeatherQuery, missingCoordinates: string): StationForPlace {
  const { latitude, longitude } = query;
  if (!isFiniteNumber(latitude) || !isFiniteNumber(longitude)) throw new Error(missingCoordinates);
  return { station: locator.findNearestStation(latitude, longitude), latitude, longitude };
}
