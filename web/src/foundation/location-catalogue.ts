// The fixed catalogue of selectable places and IMO forecast stations, with the
// folded, ranked search that the location popover, the journey planner and the
// developer panel share. Pure data and functions: no DOM here.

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

interface PlaceRow {
  readonly locationId: string;
  readonly name: string;
  readonly latitude: number;
  readonly longitude: number;
  readonly aliases?: readonly string[];
  readonly stationId?: string;
}

function freezeAll<T extends object>(items: T[]): readonly T[] {
  return Object.freeze(items.map((item) => Object.freeze(item)));
}

/** The stations for which the IMO XML service gives forecasts, in the order the nearest-station search walks them. */
export const imoForecastStations: readonly ImoForecastStation[] = freezeAll([
  { id: '31572', name: 'Akrafjall', code: 'akrfj', latitude: 64.3105, longitude: -21.966 },
  { id: '3471', name: 'Akureyri - Krossanesbraut', code: 'akurk', latitude: 65.6961, longitude: -18.1113 },
  { id: '3007', name: 'Austurárdalsháls', code: 'audal', latitude: 65.123, longitude: -20.6961 },
  { id: '34326', name: 'Biskupsháls', code: 'biskh', latitude: 65.5583, longitude: -16.0113 },
  { id: '2304', name: 'Bjargtangar', code: 'bjarg', latitude: 65.5029, longitude: -24.5312 },
  { id: '31931', name: 'Bláfjallaskáli', code: 'blask', latitude: 63.977, longitude: -21.6157 },
  { id: '3317', name: 'Blönduós Vegagerðarstöð', code: 'blond', latitude: 65.6515, longitude: -20.2675 },
  { id: '36386', name: 'Blöndulón', code: 'blonl', latitude: 65.1757, longitude: -19.6703 },
  { id: '2266', name: 'Bolungarvík', code: 'bolun', latitude: 66.1594, longitude: -23.25 },
  { id: '1689', name: 'Botnsheiði', code: 'botnh', latitude: 64.4605, longitude: -21.3737 },
  { id: '1686', name: 'Búlandshöfði', code: 'bulho', latitude: 64.9967, longitude: -23.1138 },
  { id: '32179', name: 'Búrfell', code: 'burfe', latitude: 64.1046, longitude: -19.8356 },
  { id: '34700', name: 'Dalatangi', code: 'dalat', latitude: 65.2677, longitude: -13.5758 },
  { id: '31579', name: 'Dalsmynni', code: 'dalsm', latitude: 64.2136, longitude: -21.7081 },
  { id: '4614', name: 'Dalatangi sjálfvirk stöð', code: 'dalas', latitude: 65.2678, longitude: -13.5757 },
  { id: '2630', name: 'Drangsnes', code: 'drang', latitude: 65.6894, longitude: -21.4425 },
  { id: '2642', name: 'Dynjandisheiði', code: 'dynja', latitude: 65.7009, longitude: -23.1924 },
  { id: '4275', name: 'Egilsstaðir flugvöllur', code: 'egils', latitude: 65.2837, longitude: -14.4014 },
  { id: '5981', name: 'Eskifjörður', code: 'eskif', latitude: 65.0719, longitude: -14.0152 },
  { id: '5710', name: 'Fáskrúðsfjörður', code: 'faskr', latitude: 64.9309, longitude: -14.0173 },
  { id: '2641', name: 'Flateyri', code: 'flate', latitude: 66.052, longitude: -23.5156 },
  { id: '1480', name: 'Geldinganes', code: 'geldi', latitude: 64.1701, longitude: -21.8179 },
  { id: '1578', name: 'Geldinganes II', code: 'geld2', latitude: 64.1677, longitude: -21.82 },
  { id: '31958', name: 'Hellisheiði', code: 'hellh', latitude: 64.0358, longitude: -21.3856 },
  { id: '31392', name: 'Hellisheiði eystri', code: 'helle', latitude: 65.3657, longitude: -14.5317 },
  { id: '1493', name: 'Hella', code: 'hella', latitude: 63.836, longitude: -20.4012 },
  { id: '1481', name: 'Hólmsheiði', code: 'holms', latitude: 64.1036, longitude: -21.7114 },
  { id: '31985', name: 'Hraunsmúli', code: 'hraun', latitude: 63.898, longitude: -21.8544 },
  { id: '32190', name: 'Hrepphólar', code: 'hrepp', latitude: 64.1043, longitude: -20.3108 },
  { id: '32322', name: 'Hveravellir', code: 'hverv', latitude: 64.8674, longitude: -19.5622 },
  { id: '36902', name: 'Hvalnes', code: 'hvaln', latitude: 64.4104, longitude: -14.548 },
  { id: '1596', name: 'Hvanneyri', code: 'hvann', latitude: 64.5636, longitude: -21.766 },
  { id: '4455', name: 'Kambanes', code: 'kamba', latitude: 64.7663, longitude: -13.9935 },
  { id: '3225', name: 'Keflavíkurflugvöllur', code: 'kefla', latitude: 63.985, longitude: -22.6056 },
  { id: '6272', name: 'Kirkjubæjarklaustur', code: 'kirkj', latitude: 63.7898, longitude: -18.0603 },
  { id: '1475', name: 'Korpa', code: 'korpa', latitude: 64.1505, longitude: -21.7511 },
  { id: '5933', name: 'Kvísker', code: 'kvisk', latitude: 63.9832, longitude: -16.4358 },
  { id: '36504', name: 'Lómagnúpur', code: 'lomag', latitude: 63.9392, longitude: -17.5263 },
  { id: '4300', name: 'Mývatn', code: 'myvat', latitude: 65.6038, longitude: -17.0017 },
  { id: '3976', name: 'Neskaupstaður', code: 'neska', latitude: 65.1486, longitude: -13.6826 },
  { id: '4182', name: 'Ólafsfjörður', code: 'olafs', latitude: 66.067, longitude: -18.6443 },
  { id: '2646', name: 'Patreksfjörður', code: 'patre', latitude: 65.5965, longitude: -23.995 },
  { id: '3696', name: 'Raufarhöfn', code: 'raufa', latitude: 66.4542, longitude: -15.9512 },
  { id: '1490', name: 'Reykjavík', code: 'reykj', latitude: 64.1275, longitude: -21.902 },
  { id: '1477', name: 'Reykjavíkurflugvöllur', code: 'reykf', latitude: 64.1295, longitude: -21.9406 },
  { id: '1682', name: 'Sámsstaðir', code: 'samst', latitude: 63.7583, longitude: -20.2196 },
  { id: '3242', name: 'Sauðárkrókur flugvöllur', code: 'saudf', latitude: 65.7327, longitude: -19.5729 },
  { id: '4828', name: 'Seyðisfjörður', code: 'seydi', latitude: 65.2604, longitude: -14.0057 },
  { id: '2428', name: 'Siglufjörður', code: 'siglu', latitude: 66.1498, longitude: -18.9036 },
  { id: '1590', name: 'Skrauthólar', code: 'skrau', latitude: 64.226, longitude: -21.8338 },
  { id: '1473', name: 'Straumsvík', code: 'strau', latitude: 64.042, longitude: -22.0396 },
  { id: '1936', name: 'Stykkishólmur', code: 'stykk', latitude: 65.0757, longitude: -22.73 },
  { id: '6015', name: 'Vestmannaeyjabær', code: 'vestm', latitude: 63.4428, longitude: -20.2734 },
  { id: '35305', name: 'Vestmannaeyjar - Stórhöfði', code: 'storh', latitude: 63.3991, longitude: -20.2888 },
  { id: '6499', name: 'Vík í Mýrdal', code: 'vikmy', latitude: 63.4187, longitude: -19.006 },
  { id: '5250', name: 'Vopnafjörður', code: 'vopna', latitude: 65.7565, longitude: -14.8275 },
  { id: '1670', name: 'Þingvellir', code: 'thing', latitude: 64.2558, longitude: -21.13 },
  { id: '6208', name: 'Þykkvibær', code: 'opart', latitude: 63.7477, longitude: -20.6182 },
  { id: '1685', name: 'Þyrill', code: 'tyril', latitude: 64.3877, longitude: -21.4169 },
  { id: '5965', name: 'Þórudalur', code: 'thord', latitude: 65.0364, longitude: -14.5711 },
  { id: '6760', name: 'Þúfuver', code: 'tuver', latitude: 64.5818, longitude: -18.5976 },
]);

const placeRows: readonly PlaceRow[] = [
  { locationId: 'akranes', name: 'Akranes', latitude: 64.3219, longitude: -22.0703 },
  { locationId: 'akureyri', name: 'Akureyri', latitude: 65.6885, longitude: -18.1262 },
  { locationId: 'arnes', name: 'Árnes', latitude: 64.0427, longitude: -20.249, aliases: ['Arnes'] },
  { locationId: 'bifrost', name: 'Bifröst', latitude: 64.7671, longitude: -21.551, aliases: ['Bifrost'] },
  { locationId: 'bildudalur', name: 'Bíldudalur', latitude: 65.6854, longitude: -23.5995, aliases: ['Bildudalur'] },
  { locationId: 'blonduos', name: 'Blönduós', latitude: 65.66, longitude: -20.2808, aliases: ['Blonduos'] },
  { locationId: 'bolungarvik', name: 'Bolungarvík', latitude: 66.1592, longitude: -23.2494, aliases: ['Bolungarvik'] },
  { locationId: 'borgarfjordur-eystra', name: 'Borgarfjörður eystri', latitude: 65.5262, longitude: -13.812, aliases: ['Borgarfjordur eystri'] },
  { locationId: 'borgarnes', name: 'Borgarnes', latitude: 64.5383, longitude: -21.9206 },
  { locationId: 'breiddalsvik', name: 'Breiðdalsvík', latitude: 64.7925, longitude: -14.0065, aliases: ['Breiddalsvik'] },
  { locationId: 'budardalur', name: 'Búðardalur', latitude: 65.1089, longitude: -21.7669, aliases: ['Budardalur'] },
  { locationId: 'dalvik', name: 'Dalvík', latitude: 65.9702, longitude: -18.5286, aliases: ['Dalvik'] },
  { locationId: 'djupivogur', name: 'Djúpivogur', latitude: 64.6571, longitude: -14.29, aliases: ['Djupivogur'] },
  { locationId: 'drangsnes', name: 'Drangsnes', latitude: 65.68863, longitude: -21.44294 },
  { locationId: 'egilsstadir', name: 'Egilsstaðir', latitude: 65.2669, longitude: -14.3948, aliases: ['Egilsstadir'] },
  { locationId: 'eskifjordur', name: 'Eskifjörður', latitude: 65.072, longitude: -14.0153, aliases: ['Eskifjordur'] },
  { locationId: 'eyrarbakki', name: 'Eyrarbakki', latitude: 63.8634, longitude: -21.1491 },
  { locationId: 'faskrudsfjordur', name: 'Fáskrúðsfjörður', latitude: 64.9317, longitude: -14.018, aliases: ['Faskrudsfjordur'] },
  { locationId: 'flateyri', name: 'Flateyri', latitude: 66.0512, longitude: -23.5155 },
  { locationId: 'fludir', name: 'Flúðir', latitude: 64.1357, longitude: -20.3223, aliases: ['Fludir'] },
  { locationId: 'gardabaer', name: 'Garðabær', latitude: 64.0797, longitude: -21.8906, aliases: ['Gardabaer'] },
  { locationId: 'grindavik', name: 'Grindavík', latitude: 63.8434, longitude: -22.4361, aliases: ['Grindavik'] },
  { locationId: 'hafnarfjall', name: 'Hafnarfjall', latitude: 64.4931, longitude: -21.8925 },
  { locationId: 'hafnarfjordur', name: 'Hafnarfjörður', latitude: 64.0671, longitude: -21.9377, aliases: ['Hafnarfjordur'] },
  { locationId: 'hella', name: 'Hella', latitude: 63.8356, longitude: -20.4008 },
  { locationId: 'hnifsdalur', name: 'Hnífsdalur', latitude: 66.10966, longitude: -23.1202, aliases: ['Hnifsdalur'] },
  { locationId: 'hofsos', name: 'Hofsós', latitude: 65.89746, longitude: -19.41102, aliases: ['Hofsos'] },
  { locationId: 'holmavik', name: 'Hólmavík', latitude: 65.70767, longitude: -21.67065, aliases: ['Holmavik'] },
  { locationId: 'husafell', name: 'Húsafell', latitude: 64.699, longitude: -20.8698, aliases: ['Husafell'] },
  { locationId: 'husavik', name: 'Húsavík', latitude: 66.0449, longitude: -17.3389, aliases: ['Husavik'] },
  { locationId: 'hvammstangi', name: 'Hvammstangi', latitude: 65.3971, longitude: -20.9435 },
  { locationId: 'hveragerdi', name: 'Hveragerði', latitude: 64.0004, longitude: -21.1887, aliases: ['Hveragerdi'] },
  { locationId: 'hveravellir', name: 'Hveravellir', latitude: 64.8667, longitude: -19.55 },
  { locationId: 'hvolsvollur', name: 'Hvolsvöllur', latitude: 63.7507, longitude: -20.2245, aliases: ['Hvolsvollur'] },
  { locationId: 'hofn', name: 'Höfn', latitude: 64.2539, longitude: -15.2121, aliases: ['Hofn', 'Höfn í Hornafirði', 'Hornafjörður'] },
  { locationId: 'holtavorduheidi', name: 'Holtavörðuheiði', latitude: 64.9997, longitude: -21.0686, aliases: ['Holtavorduheidi'] },
  { locationId: 'isafjordur', name: 'Ísafjörður', latitude: 66.0748, longitude: -23.134, aliases: ['Isafjordur'] },
  { locationId: 'keflavik', name: 'Keflavík', latitude: 64.0049, longitude: -22.5624, aliases: ['Keflavik', 'Reykjanesbær'] },
  { locationId: 'kerlingarfjoll', name: 'Kerlingarfjöll', latitude: 64.65, longitude: -19.25, aliases: ['Kerlingarfjoll'] },
  { locationId: 'kirkjubaejarklaustur', name: 'Kirkjubæjarklaustur', latitude: 63.7833, longitude: -18.0667, aliases: ['Kirkjubaejarklaustur', 'Klaustur'] },
  { locationId: 'kjalarnes', name: 'Kjalarnes', latitude: 64.2422, longitude: -21.8315 },
  { locationId: 'kopasker', name: 'Kópasker', latitude: 66.3028, longitude: -16.444, aliases: ['Kopasker'] },
  { locationId: 'kopavogur', name: 'Kópavogur', latitude: 64.111, longitude: -21.9087, aliases: ['Kopavogur'] },
  { locationId: 'korpa', name: 'Korpa', latitude: 64.1505, longitude: -21.7511, aliases: ['Korpa veðurstöð', 'korpa station', '1475'], stationId: '1475' },
  { locationId: 'landmannalaugar', name: 'Landmannalaugar', latitude: 63.992, longitude: -19.061 },
  { locationId: 'laugarvatn', name: 'Laugarvatn', latitude: 64.2176, longitude: -20.732 },
  { locationId: 'mosfellsbaer', name: 'Mosfellsbær', latitude: 64.1667, longitude: -21.7, aliases: ['Mosfellsbaer'] },
  { locationId: 'myvatn', name: 'Mývatn', latitude: 65.6039, longitude: -17, aliases: ['Myvatn'] },
  { locationId: 'neskaupstadur', name: 'Neskaupstaður', latitude: 65.1488, longitude: -13.6837, aliases: ['Neskaupstadur'] },
  { locationId: 'olafsfjordur', name: 'Ólafsfjörður', latitude: 66.0672, longitude: -18.6439, aliases: ['Olafsfjordur'] },
  { locationId: 'olafsvik', name: 'Ólafsvík', latitude: 64.89429, longitude: -23.70918, aliases: ['Olafsvik'] },
  { locationId: 'oxnadalsheidi', name: 'Öxnadalsheiði', latitude: 65.4712, longitude: -18.6823, aliases: ['Oxnadalsheidi'] },
  { locationId: 'patreksfjordur', name: 'Patreksfjörður', latitude: 65.5969, longitude: -23.9956, aliases: ['Patreksfjordur'] },
  { locationId: 'raufarhofn', name: 'Raufarhöfn', latitude: 66.4543, longitude: -15.951, aliases: ['Raufarhofn'] },
  { locationId: 'reydarfjordur', name: 'Reyðarfjörður', latitude: 65.0316, longitude: -14.2183, aliases: ['Reydarfjordur'] },
  { locationId: 'reykholt', name: 'Reykholt', latitude: 64.664, longitude: -21.293 },
  { locationId: 'reykjahlid', name: 'Reykjahlíð', latitude: 65.6428, longitude: -16.9122, aliases: ['Reykjahlid'] },
  { locationId: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426, aliases: ['Reykjavik'] },
  { locationId: 'rif', name: 'Rif', latitude: 64.92326, longitude: -23.82063 },
  { locationId: 'saudarkrokur', name: 'Sauðárkrókur', latitude: 65.7461, longitude: -19.6394, aliases: ['Saudarkrokur'] },
  { locationId: 'selfoss', name: 'Selfoss', latitude: 63.9331, longitude: -20.9971 },
  { locationId: 'selvogur', name: 'Selvogur', latitude: 63.8212, longitude: -21.6516 },
  { locationId: 'seydisfjordur', name: 'Seyðisfjörður', latitude: 65.2601, longitude: -14.0058, aliases: ['Seydisfjordur'] },
  { locationId: 'siglufjordur', name: 'Siglufjörður', latitude: 66.1519, longitude: -18.9082, aliases: ['Siglufjordur'] },
  { locationId: 'skagastrond', name: 'Skagaströnd', latitude: 65.82332, longitude: -20.30056, aliases: ['Skagastrond'] },
  { locationId: 'stokkseyri', name: 'Stokkseyri', latitude: 63.8378, longitude: -21.0586 },
  { locationId: 'stykkisholmur', name: 'Stykkishólmur', latitude: 65.0754, longitude: -22.729, aliases: ['Stykkisholmur'] },
  { locationId: 'stodvarfjordur', name: 'Stöðvarfjörður', latitude: 64.835, longitude: -13.875, aliases: ['Stodvarfjordur'] },
  { locationId: 'sudureyri', name: 'Suðureyri', latitude: 66.1297, longitude: -23.53, aliases: ['Sudureyri'] },
  { locationId: 'sudavik', name: 'Súðavík', latitude: 66.0286, longitude: -22.99, aliases: ['Sudavik'] },
  { locationId: 'talknafjordur', name: 'Tálknafjörður', latitude: 65.6275, longitude: -23.823, aliases: ['Talknafjordur'] },
  { locationId: 'thingeyri', name: 'Þingeyri', latitude: 65.87912, longitude: -23.49245, aliases: ['Thingeyri'] },
  { locationId: 'thingvellir', name: 'Þingvellir', latitude: 64.2559, longitude: -21.13, aliases: ['Thingvellir', 'Þingvöllur', 'Thingvollur'] },
  { locationId: 'thorlakshofn', name: 'Þorlákshöfn', latitude: 63.8559, longitude: -21.3834, aliases: ['Thorlakshofn'] },
  { locationId: 'varmahlid', name: 'Varmahlíð', latitude: 65.55324, longitude: -19.44749, aliases: ['Varmahlid'] },
  { locationId: 'vestmannaeyjar', name: 'Vestmannaeyjar', latitude: 63.4427, longitude: -20.2734, aliases: ['Heimaey'] },
  { locationId: 'vik', name: 'Vík í Mýrdal', latitude: 63.4186, longitude: -19.006, aliases: ['Vik', 'Vík'] },
  { locationId: 'vopnafjordur', name: 'Vopnafjörður', latitude: 65.7566, longitude: -14.827, aliases: ['Vopnafjordur'] },
];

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

export const defaultLocationId = 'reykjavik';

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

export function searchLocations(
  locations: readonly CatalogueLocation[],
  query: string,
  limit: number = defaultSearchLimit,
): CatalogueLocation[] {
  const count = Number.isFinite(limit) ? Math.max(0, Math.floor(limit)) : defaultSearchLimit;
  const normalized = normalizeSearchText(query);
  if (normalized === '') return locations.slice(0, count);
  return locations
    .map((location, index) => ({ location, index, score: locationMatchScore(location, normalized) }))
    .filter((entry) => Number.isFinite(entry.score))
    .sort((left, right) => left.score - right.score || left.index - right.index)
    .slice(0, count)
    .map((entry) => entry.location);
}
