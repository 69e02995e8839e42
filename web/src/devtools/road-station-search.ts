// Finding a road weather station by what the chooser's user types, and the note
// that names the station a refresh resolved. Pure functions.
import { formatDisplayNumber } from '../foundation/number-format';
import type { RoadStationRefreshResult } from '../roads/road-weather/road-weather-station-selection';
import type { RoadWeatherStation } from '../roads/road-weather/road-weather-station';

/** A station's label: its name, a blank and its id in round brackets. */
export function roadStationLabel(station: RoadWeatherStation): string {
  return `${station.name} (${station.id})`;
}

const fold = (text: string): string => text.toLocaleLowerCase('is');

/** Every station whose name, id or label contains the query, in Icelandic case; all of them for an empty query. */
export function matchRoadStations(stations: readonly RoadWeatherStation[], query: string): RoadWeatherStation[] {
  const needle = fold(query.trim());
  if (needle === '') return [...stations];
  return stations.filter((station) => [station.name, station.id, roadStationLabel(station)].some((text) => fold(text).includes(needle)));
}

/** The station whose id, name or label is exactly the text, in Icelandic case. */
export function findExactRoadStation(stations: readonly RoadWeatherStation[], text: string): RoadWeatherStation | null {
  const needle = fold(text.trim());
  if (needle === '') return null;
  return stations.find((station) => [station.id, station.name, roadStationLabel(station)].some((candidate) => fold(candidate) === needle)) ?? null;
}

/** The station note after a refresh: source, station name and, when known, the distance. */
export function describeResolvedStation(result: Pick<RoadStationRefreshResult, 'resolution'>): string {
  const { station, source, distanceKm } = result.resolution;
  const sourceText = source === 'manual' ? 'Handvirkt' : 'Sjálfvirkt';
  const distance = distanceKm !== null && Number.isFinite(distanceKm) ? ` · ${formatDisplayNumber(distanceKm, 1, 'is')} km` : '';
  return `Valin Vegagerðarstöð (${sourceText}): ${station?.name ?? '—'}${distance}`;
}
