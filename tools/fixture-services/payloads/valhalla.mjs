// The routing service: POST "/route" with {"locations": [{lat, lon}, …], "costing": "auto"}
// answered in its real shape — a leg per pair of locations, each with its summary
// (km, s) and its shape at precision 6, and the trip's summary. Reykjavík → Selfoss
// (either way) runs over fixed waypoints across Hellisheiði past its landmarks;
// every other pair is a straight line densified every 500 m. A body it cannot
// read gets the service's own 400 answer.

export const ROUTE_PATH = '/route';

const REYKJAVIK = [64.1466, -21.9426];
const SELFOSS = [63.9331, -20.9971];
/** Reykjavík → Selfoss over Hellisheiði: Sandskeið, Hveradalir, Hellisheiði, Kambar, Hveragerði. */
export const HELLISHEIDI_WAYPOINTS = [
  REYKJAVIK,
  [64.1105, -21.8021],
  [64.0893, -21.6954],
  [64.065583, -21.58065],
  [64.0404, -21.4723],
  [64.01815, -21.3881],
  [64.018296, -21.342636],
  [64.01272, -21.23479],
  [64.0004, -21.1856],
  [63.9705, -21.0912],
  SELFOSS,
];

const SPEED_KMH = 80;
const STEP_M = 500;

export function distanceMeters([lat1, lon1], [lat2, lon2]) {
  const rad = Math.PI / 180;
  const dLat = (lat2 - lat1) * rad;
  const dLon = (lon2 - lon1) * rad;
  const a = Math.sin(dLat / 2) ** 2 + Math.cos(lat1 * rad) * Math.cos(lat2 * rad) * Math.sin(dLon / 2) ** 2;
  return 2 * 6371000 * Math.asin(Math.min(1, Math.sqrt(a)));
}

function encodeValue(value) {
  let rest = value < 0 ? -value * 2 - 1 : value * 2;
  let out = '';
  while (rest >= 0x20) {
    out += String.fromCharCode((0x20 | rest % 0x20) + 63);
    rest = Math.floor(rest / 0x20);
  }
  return out + String.fromCharCode(rest + 63);
}

export function encodePolyline6(points) {
  let latitude = 0;
  let longitude = 0;
  let out = '';
  for (const [lat, lon] of points) {
    const a = Math.round(lat * 1e6);
    const b = Math.round(lon * 1e6);
    out += encodeValue(a - latitude) + encodeValue(b - longitude);
    latitude = a;
    longitude = b;
  }
  return out;
}

function densify(points) {
  const out = [points[0]];
  for (let i = 1; i < points.length; i += 1) {
    const from = points[i - 1];
    const to = points[i];
    const steps = Math.max(1, Math.ceil(distanceMeters(from, to) / STEP_M));
    for (let step = 1; step <= steps; step += 1) {
      out.push([from[0] + ((to[0] - from[0]) * step) / steps, from[1] + ((to[1] - from[1]) * step) / steps]);
    }
  }
  return out;
}

const near = (a, b) => Math.abs(a[0] - b[0]) < 0.02 && Math.abs(a[1] - b[1]) < 0.02;

export function legPoints(from, to) {
  if (near(from, REYKJAVIK) && near(to, SELFOSS)) return densify([from, ...HELLISHEIDI_WAYPOINTS.slice(1, -1), to]);
  if (near(from, SELFOSS) && near(to, REYKJAVIK)) return densify([from, ...HELLISHEIDI_WAYPOINTS.slice(1, -1).reverse(), to]);
  return densify([from, to]);
}

const round3 = (value) => Math.round(value * 1000) / 1000;

export function routeAnswer(locations) {
  const legs = [];
  let length = 0;
  let time = 0;
  for (let i = 1; i < locations.length; i += 1) {
    const points = legPoints(locations[i - 1], locations[i]);
    let meters = 0;
    for (let j = 1; j < points.length; j += 1) meters += distanceMeters(points[j - 1], points[j]);
    const km = meters / 1000;
    const seconds = Math.round((km / SPEED_KMH) * 3600);
    length += km;
    time += seconds;
    legs.push({ maneuvers: [], summary: { length: round3(km), time: seconds, has_toll: false, has_ferry: false }, shape: encodePolyline6(points) });
  }
  return {
    trip: {
      locations: locations.map(([lat, lon], index) => ({ type: 'break', lat, lon, original_index: index })),
      legs,
      summary: { length: round3(length), time, has_toll: false, has_ferry: false },
      status_message: 'Found route between points',
      status: 0,
      units: 'kilometers',
      language: 'en-US',
    },
  };
}

const json = (status, body) => ({ status, headers: { 'content-type': 'application/json;charset=utf-8' }, body: JSON.stringify(body) });

function readLocations(body) {
  try {
    const request = JSON.parse(Buffer.isBuffer(body) ? body.toString('utf8') : String(body ?? ''));
    const locations = Array.isArray(request?.locations) ? request.locations : null;
    if (!locations || locations.length < 2) return null;
    const pairs = locations.map((location) => [Number(location?.lat), Number(location?.lon)]);
    return pairs.every(([lat, lon]) => Number.isFinite(lat) && Number.isFinite(lon)) ? pairs : null;
  } catch {
    return null;
  }
}

export const routes = [
  {
    method: 'POST',
    path: ROUTE_PATH,
    handler: ({ body }) => {
      const locations = readLocations(body);
      if (!locations) return json(400, { error_code: 154, error: 'Insufficient number of locations provided', status_code: 400, status: 'Bad Request' });
      return json(200, routeAnswer(locations));
    },
  },
];
