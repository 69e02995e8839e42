// The fixed catalogue of selectable places and IMO forecast stations, with the
// folded, ranked search that the location popover, the journey planner and the
// developer panel share. Pure data and functions: no DOM here.

import catalogueData from './location-catalogue-data.json';

export type LocationKind = 'place' | 'imo-station';

export interface CatalogueLocation {
  readonly locationId: string;
  /** Display name, in Icelandic. */
  readonly name: string;
  readonly latitude: number;
  /** Degrees east; negative is west. */
  readonly longitude: number;
  readonly aliases?: readonly string[];
  readonly stationId?: string;
  readonly stationCode?: string;
  readonly kind: LocationKind;
}

export interface ImoForecastStation {
  readonly id: string;
  readonly name: string;
  readonly code: string;
  readonly latitude: number;
  readonly longitude: number;
}

/** A place as the data file holds it: a catalogue entry without its kind. */
type PlaceRow = Omit<CatalogueLocation, 'kind' | 'stationCode'>;

function freezeAll<T extends object>(items: T[]): readonly T[] {
  return Object.freeze(items.map((item) => Object.freeze(item)));
}

/** The stations for which the IMO XML service gives forecasts, in the order the nearest-station search walks them. */
export const imoForecastStations: readonly ImoForecastStation[] = freezeAll(catalogueData.stations.map((station) => ({ ...station })));

// The places, alphabetical by id, kept as data beside this file.
const placeRows: readonly PlaceRow[] = catalogueData.places;

export const namedPlaces: readonly CatalogueLocation[] = freezeAll(
  placeRows.map((row): CatalogueLocation => {
    const location: { -readonly [K in keyof CatalogueLocation]: CatalogueLocation[K] } = {
      locationId: row.locationId,
      name: row.name,
      latitude: row.latitude,
      longitude: row.longitude,
      kind: 'place',
    };
    if (row.aliases) location.aliases = Object.freeze([...row.aliases]);
    if (row.stationId) location.stationId = row.stationId;
    return location;
  }),
);

export const stationLocations: readonly CatalogueLocation[] = freezeAll(
  imoForecastStations.map(
    (station): CatalogueLocation => ({
      locationId: `imo-${station.id}`,
      name: station.name,
      latitude: station.latitude,
      longitude: station.longitude,
      aliases: Object.freeze([station.id, station.code, `${station.name} veðurstöð`, `stöð ${station.id}`]),
      stationId: station.id,
      stationCode: station.code,
      kind: 'imo-station',
    }),
  ),
);

const defaultLocationId = 'reykjavik';

export const defaultLocation: CatalogueLocation =
  namedPlaces.find((place) => place.locationId === defaultLocationId) ?? (namedPlaces[0] as CatalogueLocation);

/** Default first, then the other places, then the stations: the order breaks search ties and orders the national summary's fallback points. */
export const locationCatalogue: readonly CatalogueLocation[] = Object.freeze([
  defaultLocation,
  ...namedPlaces.filter((place) => place !== defaultLocation),
  ...stationLocations,
]);

export function findLocationById(locationId: string): CatalogueLocation | null {
  return locationCatalogue.find((location) => location.locationId === locationId) ?? null;
}

/** Icelandic letters that have no decomposed form, spelled the way people type them without the letter. */
export const searchLetterFolding: Readonly<Record<string, string>> = Object.freeze({
  þ: 'th',
  ð: 'd',
  æ: 'ae',
  ö: 'o',
});

const foldedLetters = new RegExp(`[${Object.keys(searchLetterFolding).join('')}]`, 'g');

export function normalizeSearchText(text: string): string {
  return text
    .trim()
    .toLocaleLowerCase('is')
    .replace(foldedLetters, (letter) => searchLetterFolding[letter] ?? letter)
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

function candidateScore(candidate: string, query: string): number {
  if (candidate === query) return 0;
  if (candidate.startsWith(query)) return 10 + (candidate.length - query.length);
  const wordIndex = candidate.split(' ').findIndex((word) => word.startsWith(query));
  if (wordIndex >= 0) return 30 + 5 * wordIndex;
  const position = candidate.indexOf(query);
  if (position >= 0) return 60 + position;
  return Number.POSITIVE_INFINITY;
}

/** Lower is better; infinity means no match. `query` must already be normalised and non-empty. */
export function locationMatchScore(location: CatalogueLocation, query: string): number {
  let best = candidateScore(normalizeSearchText(location.name), query);
  for (const alias of location.aliases ?? []) {
    best = Math.min(best, candidateScore(normalizeSearchText(alias), query));
  }
  return best;
}

export const defaultSearchLimit = 8;

interface Match {
  location: CatalogueLocation;
  index: number;
  score: number;
}

/** Every location that matches the normalised query, with its score and catalogue place. */
function matchesOf(locations: readonly CatalogueLocation[], normalized: string): Match[] {
  return locations
    .map((location, index) => ({ location, index, score: locationMatchScore(location, normalized) }))
    .filter((entry) => Number.isFinite(entry.score));
}

const resultCount = (limit: number): number => (Number.isFinite(limit) ? Math.max(0, Math.floor(limit)) : defaultSearchLimit);

export function searchLocations(
  locations: readonly CatalogueLocation[],
  query: string,
  limit: number = defaultSearchLimit,
): CatalogueLocation[] {
  const count = resultCount(limit);
  const normalized = normalizeSearchText(query);
  if (normalized === '') return locations.slice(0, count);
  return matchesOf(locations, normalized)
    .sort((left, right) => left.score - right.score || left.index - right.index)
    .slice(0, count)
    .map((entry) => entry.location);
}

/** Exact, prefix, word, inside: how a score matched, without its tie-breaking detail. */
function matchKind(score: number): number {
  if (score === 0) return 0;
  if (score < 30) return 1;
  if (score < 60) return 2;
  return 3;
}

/**
 * The search for a list that shows names alone (the journey planner): one entry per
 * name, and among matches of one kind the places before the stations, so "Akur"
 * offers the town before the station and "Reykjavík" the town once.
 */
export function searchPlacesByName(
  locations: readonly CatalogueLocation[],
  query: string,
  limit: number = defaultSearchLimit,
): CatalogueLocation[] {
  const count = resultCount(limit);
  const normalized = normalizeSearchText(query);
  if (normalized === '') return [];
  // A name shared by a place and a station stands for the place, at the better of their two ranks.
  const byName = new Map<string, { location: CatalogueLocation; score: number; index: number; place: boolean }>();
  for (const entry of matchesOf(locations, normalized)) {
    const name = normalizeSearchText(entry.location.name);
    const place = entry.location.kind === 'place';
    const known = byName.get(name);
    if (!known) {
      byName.set(name, { location: entry.location, score: entry.score, index: entry.index, place });
      continue;
    }
    if (place && !known.place) known.location = entry.location;
    known.place ||= place;
    known.score = Math.min(known.score, entry.score);
    known.index = Math.min(known.index, entry.index);
  }
  return [...byName.values()]
    .sort(
      (left, right) =>
        matchKind(left.score) - matchKind(right.score) ||
        Number(!left.place) - Number(!right.place) ||
        left.score - right.score ||
        left.index - right.index,
    )
    .slice(0, count)
    .map((entry) => entry.location);
}
