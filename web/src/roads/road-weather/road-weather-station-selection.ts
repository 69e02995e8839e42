// The user's road-station choice (automatic: the nearest active station, or one
// station chosen by hand), kept in local storage, and the one `refresh` that
// loads the catalogue, resolves the station for a place and reads its measurement.
// Storage failures are not caught here: a failing read is the caller's error, and
// a failing write must stop the caller before it announces the change.
import { EARTH_RADIUS_METERS, haversineDistanceMeters } from '../../foundation/geo';
import { readNumber } from '../../foundation/readings';
import { createRoadWeatherProvider, type RoadWeatherProvider } from './road-weather-provider';
import type { RoadWeatherObservation, RoadWeatherStation } from './road-weather-station';

export type RoadStationSelectionMode = 'automatic' | 'manual';

export interface RoadStationSelection {
  mode: RoadStationSelectionMode;
  manualStationId: string | null;
}

export type RoadStationSource = 'automatic' | 'manual' | 'manual-missing';

export interface RoadStationResolution {
  station: RoadWeatherStation | null;
  source: RoadStationSource;
  distanceKm: number | null;
}

export interface RoadStationRefreshResult {
  selection: RoadStationSelection;
  stations: RoadWeatherStation[];
  resolution: RoadStationResolution;
  observation: RoadWeatherObservation | null;
}

export interface GeoPoint {
  latitude: number;
  longitude: number;
}

export const roadStationSelectionStorageKey = 'frerin.vegagerdin.station-selection.v1';
export const roadStationSelectionEvent = 'frerin:vegagerdin-station-selection';

declare global {
  interface WindowEventMap {
    'frerin:vegagerdin-station-selection': Event;
  }
}

const earthRadiusKm = 6371.0088;
const tieToleranceKm = 1e-9;

function defaultSelection(): RoadStationSelection {
  return { mode: 'automatic', manualStationId: null };
}

export function normalizeRoadStationSelection(value: unknown): RoadStationSelection {
  if (typeof value !== 'object' || value === null) return defaultSelection();
  const record = value as { mode?: unknown; manualStationId?: unknown };
  if (record.mode !== 'manual') return defaultSelection();
  const id = typeof record.manualStationId === 'string' && record.manualStationId.trim() !== '' ? record.manualStationId.trim() : null;
  return { mode: 'manual', manualStationId: id };
}

function isValidPoint(latitude: number, longitude: number): boolean {
  return readNumber(latitude, 'latitude') !== null && readNumber(longitude, 'longitude') !== null;
}

/**
 * Great-circle distance in km on the station locator's sphere (the mean Earth radius,
 * not the journey's 6371 km); infinity for an invalid pair. Distance scales with the
 * radius, so the shared formula is rescaled rather than copied.
 */
export function haversineDistanceKm(from: GeoPoint, to: GeoPoint): number {
  if (!isValidPoint(from.latitude, from.longitude) || !isValidPoint(to.latitude, to.longitude)) return Number.POSITIVE_INFINITY;
  return (haversineDistanceMeters(from, to) / EARTH_RADIUS_METERS) * earthRadiusKm;
}

export function findNearestRoadStation(origin: GeoPoint, stations: readonly RoadWeatherStation[]): { station: RoadWeatherStation; distanceKm: number } | null {
  if (!isValidPoint(origin.latitude, origin.longitude)) return null;
  let best: { station: RoadWeatherStation; distanceKm: number } | null = null;
  for (const station of stations) {
    if (!station.active) continue;
    const distanceKm = haversineDistanceKm(origin, station);
    if (!Number.isFinite(distanceKm)) continue;
    if (best === null) {
      best = { station, distanceKm };
      continue;
    }
    const closer = distanceKm < best.distanceKm - tieToleranceKm;
    // Within the tolerance the id that sorts first wins, as text: "10" before "9".
    const tieWon = Math.abs(distanceKm - best.distanceKm) <= tieToleranceKm && station.id.localeCompare(best.station.id) < 0;
    if (closer || tieWon) best = { station, distanceKm };
  }
  return best;
}

export function resolveRoadStation(selection: unknown, stations: readonly RoadWeatherStation[], origin: GeoPoint | null): RoadStationResolution {
  const normalised = normalizeRoadStationSelection(selection);
  if (normalised.mode === 'manual') {
    const id = normalised.manualStationId;
    const station = id === null ? undefined : stations.find((candidate) => candidate.active && candidate.id === id);
    return station ? { station, source: 'manual', distanceKm: null } : { station: null, source: 'manual-missing', distanceKm: null };
  }
  if (origin === null) return { station: null, source: 'automatic', distanceKm: null };
  const nearest = findNearestRoadStation(origin, stations);
  return { station: nearest?.station ?? null, source: 'automatic', distanceKm: nearest?.distanceKm ?? null };
}

export class RoadStationSelectionService {
  constructor(
    private readonly storage: SelectionStorage,
    private readonly provider: RoadWeatherProvider = createRoadWeatherProvider(),
  ) {}

  getSelection(): RoadStationSelection {
    const stored = this.storage.getItem(roadStationSelectionStorageKey);
    if (stored === null || stored === '') return defaultSelection();
    try {
      return normalizeRoadStationSelection(JSON.parse(stored));
    } catch {
      return defaultSelection();
    }
  }

  setAutomaticSelection(): RoadStationSelection {
    return this.write(defaultSelection());
  }

  /** Manual mode before a station is chosen. */
  setManualSelection(): RoadStationSelection {
    return this.write({ mode: 'manual', manualStationId: null });
  }

  setManualStation(stationId: string): RoadStationSelection {
    return this.write({ mode: 'manual', manualStationId: stationId });
  }

  loadStations(signal?: AbortSignal | null): Promise<RoadWeatherStation[]> {
    return this.provider.getStations(signal);
  }

  async refresh(origin: GeoPoint | null, signal?: AbortSignal | null): Promise<RoadStationRefreshResult> {
    const selection = this.getSelection();
    const stations = await this.provider.getStations(signal);
    const resolution = resolveRoadStation(selection, stations, origin);
    const observation = resolution.station ? await this.provider.getObservation(resolution.station.id, signal) : null;
    return { selection, stations, resolution, observation };
  }

  private write(selection: RoadStationSelection): RoadStationSelection {
    const normalised = normalizeRoadStationSelection(selection);
    // Keys in this order: mode, then manualStationId.
    this.storage.setItem(roadStationSelectionStorageKey, JSON.stringify({ mode: normalised.mode, manualStationId: normalised.manualStationId }));
    return normalised;
  }
}

/** What the selection service needs of a storage. */
export type SelectionStorage = Pick<Storage, 'getItem' | 'setItem'>;

/**
 * The page's local storage, looked up on every call: a storage that cannot be
 * reached fails the read or write that needs it, not the page's start.
 */
export const pageLocalStorage: SelectionStorage = {
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
};
