// Environment Agency air quality ("/aq/a/getStations", "/aq/a/getLatest"), shaped like
// the real answers: the stations as an array with coordinates as texts, the latest
// readings keyed by station id, each pollutant a container of readings "0" (newest),
// "1", … with the value as text. Real gaps are here too: a station that measures only
// PM10, a pollutant without readings, a station with no parameters at all, a
// negative reading after calibration.

const pad = (value) => String(value).padStart(2, '0');
/** Zone-less "YYYY-MM-DD HH:MM:SS" (Iceland time, UTC), as the service writes it. */
const stamp = (date) =>
  `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())} ${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}`;

export const ustStations = [
  // Nearest to Reykjavík's centre, but it reports nothing.
  { local_id: 'STA-IS0099A', name: 'Reykjavík Miðbær', latitude: '64,1470', longitude: '-21,9400', activity_begin: '2024-05-01', activity_end: null },
  { local_id: 'STA-IS0005A', name: 'Grensás', latitude: '64,1326', longitude: '-21,8730', activity_begin: '1994-01-01', activity_end: null },
  { local_id: 'STA-IS0006A', name: 'Húsdýragarðurinn', latitude: '64,1389', longitude: '-21,8654', activity_begin: '2000-01-01', activity_end: null },
  { local_id: 'STA-IS0032A', name: 'Akureyri Strandgata', latitude: '65,6832', longitude: '-18,0918', activity_begin: '2015-01-01', activity_end: null },
];

function readings(values, now, verification = 3) {
  const hour = Math.floor(now.getTime() / 3_600_000) * 3_600_000;
  return Object.fromEntries(values.map((value, index) => [String(index), { endtime: stamp(new Date(hour - index * 3_600_000)), value, verification }]));
}

export function ustLatest(now = new Date()) {
  const pollutant = (values, verification) => ({ unit: 'µg/m3', resolution: '1h', ...readings(values, now, verification) });
  return {
    'STA-IS0099A': { name: 'Reykjavík Miðbær', local_id: 'STA-IS0099A', parameters: {} },
    'STA-IS0005A': {
      name: 'Grensás',
      local_id: 'STA-IS0005A',
      parameters: {
        PM10: pollutant(['12,3', '14,0']),
        'PM2.5': pollutant(['6.1', '5.4']),
        NO2: pollutant(['18,4', '21,0'], 1),
        // Measured here, but no reading has come in.
        O3: { unit: 'µg/m3', resolution: '1h' },
      },
    },
    'STA-IS0006A': {
      name: 'Húsdýragarðurinn',
      local_id: 'STA-IS0006A',
      parameters: { PM10: pollutant(['9,8']), 'PM2.5': pollutant(['-0,4']), O3: pollutant(['52,1']) },
    },
    'STA-IS0032A': { name: 'Akureyri Strandgata', local_id: 'STA-IS0032A', parameters: { PM10: pollutant(['22,7', '19,9']) } },
  };
}

const json = (body) => ({ status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(body) });

export const routes = [
  { path: '/aq/a/getStations', handler: () => json(ustStations) },
  { path: '/aq/a/getLatest', handler: ({ now }) => json(ustLatest(now)) },
];
