// IMO API hazard resources: earthquakes ("/quakes/events", a GeoJSON FeatureCollection,
// oldest first, dated back from the request's `end_time`) and the volcano status
// ("/epos/volcano/general-information/volcanoes-status", a plain array). Like the real
// feed, the quake list carries a couple of broken features (no coordinates, a time "bad").

const pad = (value, width = 2) => String(value).padStart(width, '0');

/** UTC with six fractional digits, as the feed writes it: "2026-08-02T00:06:34.011211Z". */
export function quakeTime(date, micro = 211) {
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}T${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}.${pad(date.getUTCMilliseconds(), 3)}${pad(micro, 3)}Z`;
}

// Minutes before `end_time`, magnitude, depth (km), region, longitude, latitude.
const quakes = [
  [1390, 1.2, 5.1, 'Kleifarvatn', -21.98, 63.93],
  [1200, 0.8, 3.4, 'Reykjanestá', -22.71, 63.81],
  [905, -0.3, 1.1, 'Mýrdalsjökull', -19.12, 63.64],
  [610, 2.6, 7.9, 'Bárðarbunga', -17.52, 64.64],
  [420, 3.1, 4.2, 'Grjótárvatn', -21.9, 64.78],
  [300, 1.7, 6.6, 'Grímsey', -18.02, 66.55],
  [150, 0.4, 2.2, 'Krýsuvík', -22.06, 63.9],
  [42, 1.9, 5.3, 'Herðubreið', -16.35, 65.17],
  [6, 1.1, 4.8, 'Torfajökull', -19.15, 63.9],
];

function feature(endTime, [minutesAgo, magnitude, depth, region, longitude, latitude], index) {
  const time = new Date(endTime.getTime() - minutesAgo * 60_000);
  return {
    type: 'Feature',
    geometry: { type: 'Point', coordinates: [longitude, latitude, -depth] },
    properties: {
      event_id: 2026_000_100 + index,
      time: quakeTime(time, (index * 137) % 1000),
      magnitude,
      depth,
      region,
      evaluation_mode: index % 3 === 0 ? 'manual' : 'automatic',
    },
  };
}

export function earthquakeCollection(endTime) {
  const features = quakes.map((quake, index) => feature(endTime, quake, index));
  // Broken features of the real feed: one without coordinates, one with an unreadable time.
  features.splice(3, 0, { type: 'Feature', geometry: { type: 'Point', coordinates: [] }, properties: { event_id: 2026_000_099, time: 'bad', magnitude: 0.9, depth: 2, region: 'Óþekkt', evaluation_mode: 'automatic' } });
  features.splice(7, 0, { type: 'Feature', geometry: { type: 'Point', coordinates: [] }, properties: { event_id: 2026_000_098, time: quakeTime(new Date(endTime.getTime() - 200 * 60_000)), magnitude: null, depth: 0, region: '', evaluation_mode: 'automatic' } });
  return { type: 'FeatureCollection', features };
}

export const volcanoStatus = [
  { volcano_name: 'Reykjanes', volcano_name_si: 'Reykjanes', volcano_id: 371030, latitude: 63.88, longitude: -22.5, status: 'ORANGE', publication_date: '2026-08-01T14:02:00Z' },
  { volcano_name: 'Askja', volcano_name_si: 'Askja', volcano_id: 373060, latitude: 65.03, longitude: -16.75, status: 'YELLOW', publication_date: '2026-07-28T10:00:00Z' },
  { volcano_name: 'Katla', volcano_name_si: 'Katla', volcano_id: 372030, latitude: 63.63, longitude: -19.05, status: 'GREEN', publication_date: '2026-06-12T09:30:00Z' },
  { volcano_name: 'Hekla', volcano_name_si: 'Hekla', volcano_id: 372070, latitude: 63.98, longitude: -19.7, status: 'GREEN', publication_date: '2026-05-02T08:00:00Z' },
  { volcano_name: 'Grímsvötn', volcano_name_si: 'Grimsvotn', volcano_id: 373010, latitude: 64.42, longitude: -17.33, status: 'YELLOW', publication_date: '2026-07-30T16:45:00Z' },
];

const json = (body) => ({ status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(body) });

export const routes = [
  {
    path: '/quakes/events',
    handler: ({ url, now }) => {
      const end = new Date(url.searchParams.get('end_time') ?? '');
      return json(earthquakeCollection(Number.isFinite(end.getTime()) ? end : now));
    },
  },
  { path: '/epos/volcano/general-information/volcanoes-status', handler: () => json(volcanoStatus) },
];
