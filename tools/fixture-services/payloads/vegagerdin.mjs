// The road administration: the road weather station catalogue and the road-status
// layer (ArcGIS map host), and the road-traffic feed's WeatherStations query
// (GraphQL persisted query over GET). Shaped like the real answers: `NR` and
// `IDBUTUR` are numbers, `NRVEGUR` is text, `DB_MODIFY` is epoch milliseconds,
// failures come with HTTP 200, feed times carry no zone (Iceland time is UTC),
// and the feed has no humidity. Times follow the request time.

import { HELLISHEIDI_SECTIONS } from '../road-network/hellisheidi-road.mjs';

export const ROAD_STATUS_PATH = '/arcgis/rest/services/data/faerd/FeatureServer/15/query';

const json = (value) => ({ status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(value) });

const pad = (value) => String(value).padStart(2, '0');

/** The last whole ten minutes before `now`, less ten: the feed's usual lag. */
function feedTime(now) {
  return new Date(Math.floor(now.getTime() / 600_000) * 600_000 - 600_000);
}

const isoWithoutZone = (date) =>
  `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}T${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}`;
const dotted = (date) =>
  `${date.getUTCDate()}.${date.getUTCMonth() + 1}.${date.getUTCFullYear()} ${date.getUTCHours()}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}`;

// The catalogue: one inactive station (nearest to Reykjavík's centre) and one without geometry.
export const catalogueStations = [
  { NR: 49, NAFN: 'Sæbraut', VIRK: 0, NRVEGUR: '41', NRKAFLI: '01', PNT_Z: 8, VEDURSTOFUNUMER: null, x: -21.935, y: 64.148 },
  { NR: 50, NAFN: 'Vesturlandsvegur við Úlfarsá', VIRK: 1, NRVEGUR: '1', NRKAFLI: 'f2', PNT_Z: 42, VEDURSTOFUNUMER: '1477', x: -21.7904, y: 64.1436 },
  { NR: 3, NAFN: 'Kjalarnes', VIRK: 1, NRVEGUR: '1', NRKAFLI: 'f6', PNT_Z: 30, VEDURSTOFUNUMER: '1779', x: -21.7548, y: 64.2226 },
  { NR: 36, NAFN: 'Sandskeið', VIRK: 1, NRVEGUR: '1', NRKAFLI: 'f0', PNT_Z: 260, VEDURSTOFUNUMER: null, x: -21.5736, y: 64.0642 },
  { NR: 31, NAFN: 'Hellisheiði', VIRK: 1, NRVEGUR: '1', NRKAFLI: 'e9', PNT_Z: 370, VEDURSTOFUNUMER: '31392', x: -21.3446, y: 64.0193 },
  { NR: 32, NAFN: 'Hafnarfjarðarvegur', VIRK: 1, NRVEGUR: '40', NRKAFLI: '02', PNT_Z: 20, VEDURSTOFUNUMER: null, x: -21.9503, y: 64.0794 },
  { NR: 33, NAFN: 'Reykjanesbraut við Vogastapa', VIRK: 1, NRVEGUR: '41', NRKAFLI: '14', PNT_Z: 55, VEDURSTOFUNUMER: null, x: -22.3801, y: 63.9791 },
  { NR: 60, NAFN: 'Bláfjallavegur', VIRK: 1, NRVEGUR: '417', NRKAFLI: '01', PNT_Z: 480, VEDURSTOFUNUMER: null },
  { NR: 9, NAFN: 'Öxnadalsheiði', VIRK: 1, NRVEGUR: '1', NRKAFLI: 'p1', PNT_Z: 540, VEDURSTOFUNUMER: '3380', x: -18.6283, y: 65.4459 },
  { NR: 10, NAFN: 'Akureyri – Glerárgata', VIRK: 1, NRVEGUR: '1', NRKAFLI: 'p6', PNT_Z: 24, VEDURSTOFUNUMER: '3470', x: -18.0986, y: 65.6873 },
];

export function catalogueBody() {
  return {
    displayFieldName: 'NAFN',
    fieldAliases: { NR: 'NR', NAFN: 'NAFN', VIRK: 'VIRK' },
    geometryType: 'esriGeometryPoint',
    spatialReference: { wkid: 4326, latestWkid: 4326 },
    features: catalogueStations.map(({ x, y, ...attributes }) => (x === undefined ? { attributes } : { attributes, geometry: { x, y } })),
  };
}

// The feed: station 10 listed twice, the first time without measurements; no
// road temperature at Hellisheiði, whose time is written D.M.YYYY H:MM:SS;
// Kjalarnes is not in the feed at all.
export function feedResults(now = new Date()) {
  const at = feedTime(now);
  const iso = isoWithoutZone(at);
  return [
    { id: '50', name: 'Vesturlandsvegur við Úlfarsá', wind: { speed: 6.2, gust: 9.8 }, windDirection: 225, temperature: 4.1, roadTemperature: 2.8, lastUpdate: iso },
    { id: '36', name: 'Sandskeið', wind: { speed: 9.1, gust: 13.6 }, windDirection: 200, temperature: 1.4, roadTemperature: 0.6, lastUpdate: iso },
    { id: '31', name: 'Hellisheiði', wind: { speed: 13.4, gust: 19.8 }, windDirection: 190, temperature: 0.6, lastUpdate: dotted(at) },
    { id: '32', name: 'Hafnarfjarðarvegur', wind: { speed: 5.4, gust: 8.9 }, windDirection: 170, temperature: 4.6, roadTemperature: 4.9, lastUpdate: iso },
    { id: '33', name: 'Reykjanesbraut við Vogastapa', wind: { speed: 8.8, gust: 12.1 }, windDirection: 160, temperature: 4.0, roadTemperature: 3.7, lastUpdate: iso },
    { id: '10', name: 'Akureyri – Glerárgata', wind: { speed: null, gust: null }, windDirection: null, temperature: null, roadTemperature: null, lastUpdate: iso },
    { id: '9', name: 'Öxnadalsheiði', wind: { speed: 11.2, gust: 16.4 }, windDirection: 250, temperature: -2.3, roadTemperature: -1.2, lastUpdate: iso },
    { id: '10', name: 'Akureyri – Glerárgata', wind: { speed: 3.1, gust: 5.2 }, windDirection: 180, temperature: 2.2, roadTemperature: 1.5, lastUpdate: iso },
  ];
}

export const weatherStationsHash = '50cc89261be8bc788bdfdadf62bf075ec26b72d9e2096a94d411a242dc521ddf';

export const feedBody = (now = new Date()) => ({ data: { WeatherStations: { results: feedResults(now) } } });

// Road status rows: road 1 answers one "GREIDFAERT" row per section (those over
// Hellisheiði under their own names), except k3,
// which is closed; section 02 of road 40 is split into two rows (one closed),
// and the only row of section 14 of road 41 is out of service (#8C8A88, a colour
// the page does not know).
const sectionNames = {
  ...Object.fromEntries(HELLISHEIDI_SECTIONS.map(({ section, name }) => [section, name])),
  f2: 'Vesturlandsvegur: Reykjavík – Mosfellsbær',
  f6: 'Vesturlandsvegur: Kjalarnes',
  k3: 'Norðurlandsvegur: Miðfjörður – Blönduós',
  p1: 'Norðurlandsvegur: Öxnadalsheiði',
  p6: 'Norðurlandsvegur: Akureyri',
};

function statusRow({ id, road, section, name, colour, text, now, sign = null }) {
  const hour = Math.floor(now.getTime() / 3_600_000) * 3_600_000;
  return {
    attributes: {
      IDBUTUR: id,
      NRVEGUR: road,
      NRKAFLI: section,
      NAFN_LEIDAR: name,
      DB_MODIFY: hour - 1_800_000,
      TIMIKEYRSLA: hour,
      AST1_LITUR: colour,
      AST1_NAFN: text,
      AST1_SKILTI: sign,
      AST2_SKILTI: null,
      AST2_NAFN: null,
      AST3_SKILTI: null,
      AST3_NAFN: null,
      MOKAD: road === '1' ? 'Daglega' : null,
    },
  };
}

const sectionNumber = (section) => [...section].reduce((sum, char) => sum * 37 + char.charCodeAt(0), 0) % 9000;

export function roadStatusRows(road, section, now = new Date()) {
  if (road === '1') {
    const name = sectionNames[section] ?? `Hringvegur: kafli ${section}`;
    const row = section === 'k3' ? { colour: '#FF8000', text: 'Lokað', sign: 'LOKAD' } : { colour: '#00DF30', text: 'Greiðfært' };
    return [statusRow({ id: 10_000 + sectionNumber(section), road, section, name, now, ...row })];
  }
  if (road === '40' && section === '02') {
    return [
      statusRow({ id: 40_021, road, section, name: 'Hafnarfjarðarvegur: Kópavogur', colour: '#00DF30', text: 'Greiðfært', now }),
      statusRow({ id: 40_022, road, section, name: 'Hafnarfjarðarvegur: Garðabær', colour: '#ff8000', text: 'Lokað', now }),
    ];
  }
  if (road === '41' && section === '14') {
    return [statusRow({ id: 41_140, road, section, name: 'Reykjanesbraut: Vogastapi', colour: '#8C8A88', text: 'Ekki í þjónustu', now })];
  }
  return [];
}

const literal = "'((?:[^']|'')*)'";
const whereClause = new RegExp(`^NRVEGUR=${literal} AND NRKAFLI=${literal}$`);

function readPersistedHash(url) {
  try {
    return JSON.parse(url.searchParams.get('extensions') ?? '')?.persistedQuery?.sha256Hash ?? null;
  } catch {
    return null;
  }
}

const arcgisError = (code, message, details = []) => json({ error: { code, message, details } });

export const routes = [
  {
    path: '/arcgis/rest/services/data/elit_maelistodvar/MapServer/15/query',
    handler: ({ url }) => (url.searchParams.get('f') === 'json' ? json(catalogueBody()) : arcgisError(400, 'Invalid or missing input parameters.')),
  },
  {
    path: ROAD_STATUS_PATH,
    handler: ({ url, now }) => {
      const match = whereClause.exec(url.searchParams.get('where') ?? '');
      if (!match) return arcgisError(400, 'Unable to complete operation.', ["'where' parameter is invalid"]);
      const [, road, section] = match.map((part) => part.replace(/''/g, "'"));
      return json({ objectIdFieldName: 'OBJECTID', features: roadStatusRows(road, section, now) });
    },
  },
  {
    path: '/graphql',
    handler: ({ url, now }) => {
      if (readPersistedHash(url) !== weatherStationsHash) {
        return json({ errors: [{ message: 'PersistedQueryNotFound', extensions: { code: 'PERSISTED_QUERY_NOT_FOUND' } }] });
      }
      return json(feedBody(now));
    },
  },
];
