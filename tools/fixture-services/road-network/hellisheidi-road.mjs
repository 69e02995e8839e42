// Road 1 from Reykjavík to Selfoss over Hellisheiði, laid in sections along the
// routing fixture's own waypoints, so a routed journey matches exactly these
// sections. Features are shaped like the road-network layer's (Esri JSON, one
// feature per section, vertices every 25 m, the line drawn a few metres off the
// route the way a surveyed centreline is).
import { distanceMeters, HELLISHEIDI_WAYPOINTS } from '../payloads/valhalla.mjs';

/** The sections from Reykjavík eastwards, each ending at a waypoint of the route that is no checkpoint. */
export const HELLISHEIDI_SECTIONS = Object.freeze([
  { section: 'f1', name: 'Suðurlandsvegur: Reykjavík – Lögbergsbrekka', toWaypoint: 2 },
  { section: 'f0', name: 'Suðurlandsvegur: Sandskeið', toWaypoint: 4 },
  { section: 'e9', name: 'Suðurlandsvegur: Hellisheiði – Hveragerði', toWaypoint: 8 },
  { section: 'e8', name: 'Suðurlandsvegur: Hveragerði – Ölfus', toWaypoint: 9 },
  { section: 'e7', name: 'Suðurlandsvegur: Ölfus – Selfoss', toWaypoint: HELLISHEIDI_WAYPOINTS.length - 1 },
]);

const STEP_M = 25;
const OFFSET_M = 4;
const FIRST_OBJECT_ID = 910_001;

/** The waypoint line as points every 25 m, each with its distance from the first. */
function sampledLine(waypoints = HELLISHEIDI_WAYPOINTS) {
  const points = [{ point: waypoints[0], along: 0, waypoint: 0 }];
  let along = 0;
  for (let i = 1; i < waypoints.length; i += 1) {
    const from = waypoints[i - 1];
    const to = waypoints[i];
    const length = distanceMeters(from, to);
    const steps = Math.max(1, Math.ceil(length / STEP_M));
    for (let step = 1; step <= steps; step += 1) {
      const f = step / steps;
      points.push({ point: [from[0] + (to[0] - from[0]) * f, from[1] + (to[1] - from[1]) * f], along: along + length * f, waypoint: step === steps ? i : null });
    }
    along += length;
  }
  return points;
}

/** Shifts a point `OFFSET_M` north, so the road is near the route but never on it. */
const offset = ([lat, lon]) => [Math.round(lon * 1e8) / 1e8, Math.round((lat + OFFSET_M / 111_320) * 1e8) / 1e8];

function feature(objectId, section, points) {
  const attributes = { OBJECTID: objectId, NRVEGUR: '1', NRKAFLI: section, KAFLIVEGURHEITI: 'Hringvegur', VEGFLOKKUR: 1, VEGTEGUND: 'Stofnvegur', NRVEGHLUTI: 1 };
  return { attributes, geometry: { paths: [points.map(offset)] } };
}

/** The five named sections, cut at their waypoints. */
export function hellisheidiRoadFeatures() {
  const line = sampledLine();
  const features = [];
  let start = 0;
  for (const [index, { section, toWaypoint }] of HELLISHEIDI_SECTIONS.entries()) {
    const end = line.findIndex((entry) => entry.waypoint === toWaypoint);
    features.push(feature(FIRST_OBJECT_ID + index, section, line.slice(start, end + 1).map((entry) => entry.point)));
    start = end;
  }
  return features;
}

/**
 * Road 1 over the same line (or over `waypoints`, e.g. the routing fixture's straight
 * line between two places) cut into `count` sections of equal length, named "s01", "s02", ….
 */
export function evenRoadFeatures(count, waypoints = HELLISHEIDI_WAYPOINTS) {
  const line = sampledLine(waypoints);
  const total = line.at(-1).along;
  const features = [];
  let start = 0;
  for (let index = 0; index < count; index += 1) {
    const limit = (total * (index + 1)) / count;
    let end = index === count - 1 ? line.length - 1 : line.findIndex((entry) => entry.along >= limit);
    if (end <= start) end = Math.min(line.length - 1, start + 1);
    features.push(feature(FIRST_OBJECT_ID + index, `s${String(index + 1).padStart(2, '0')}`, line.slice(start, end + 1).map((entry) => entry.point)));
    start = end;
  }
  return features;
}

/** A layer answer holding exactly these features, whatever the envelope. */
export function roadLayerBody(features) {
  return {
    displayFieldName: 'NRVEGUR',
    geometryType: 'esriGeometryPolyline',
    spatialReference: { wkid: 4326, latestWkid: 4326 },
    fields: [
      { name: 'OBJECTID', type: 'esriFieldTypeOID', alias: 'OBJECTID' },
      { name: 'NRVEGUR', type: 'esriFieldTypeString', alias: 'NRVEGUR' },
      { name: 'NRKAFLI', type: 'esriFieldTypeString', alias: 'NRKAFLI' },
    ],
    features,
  };
}
