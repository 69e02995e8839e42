// IMO XML service: station forecasts ("/?op_w=xml&type=forec&lang=is&view=xml&ids=<id>").
// Any run of digits is a valid station; the points start at the request's whole
// hour (UTC, the zone of Iceland) so the feed's window from one hour ago to eight
// days ahead keeps them: hourly for 24 hours, then every three hours to day 7.
// Values depend only on the station id and the point's place in the list, so a
// station (e.g. 1475, Korpa) always answers the same values at the same offsets.
// Like the real service, a point carries only wind (F), direction (D), temperature
// (T) and the weather text (W); the rich element set (cloud cover, dew point,
// humidity, precipitation, pressure, visibility) is there for tests that script it:
// `imoForecastXml(id, now, { rich: true })`.

const names = {
  1475: 'Korpa',
  1477: 'Reykjavíkurflugvöllur',
  1490: 'Reykjavík',
  3471: 'Akureyri - Krossanesbraut',
  4275: 'Egilsstaðir flugvöllur',
  6499: 'Vík í Mýrdal',
};

const texts = ['Skýjað', 'Léttskýjað', 'Alskýjað', 'Lítils háttar rigning', 'Slydda', 'Heiðskírt', 'Snjókoma', 'Skúrir'];
const compass = ['SA', 'ASA', 'A', 'SSA', 'S', 'Logn', 'NA', 'V'];

const pad = (value) => String(value).padStart(2, '0');
const comma = (value) => String(Math.round(value * 10) / 10).replace('.', ',');

/** "YYYY-MM-DD HH:MM:SS" in UTC. */
export function imoTime(date) {
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())} ${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:${pad(date.getUTCSeconds())}`;
}

/** Offsets in hours from the request's whole hour. */
export function forecastOffsets() {
  const offsets = [];
  for (let hour = 0; hour < 24; hour += 1) offsets.push(hour);
  for (let hour = 24; hour <= 7 * 24; hour += 3) offsets.push(hour);
  return offsets;
}

const realElements = new Set(['ftime', 'F', 'D', 'T', 'W']);

function forecastElement(seed, index, time, rich) {
  const calm = compass[(seed + index) % compass.length] === 'Logn';
  const temperature = -2 + (seed % 11) * 0.5 + 3 * Math.sin(index / 4);
  const fields = [
    ['ftime', imoTime(time)],
    ['F', calm ? '0' : String(3 + ((seed + index) % 9))],
    ['D', compass[(seed + index) % compass.length]],
    ['T', comma(temperature)],
    ['W', texts[(seed + index) % texts.length]],
    ['N', String([40, 90, 100, 70][index % 4])],
    ['TD', comma(temperature - 2)],
    ['R', comma([0, 0.2, 0, 1.4][index % 4])],
    ['RH', String(75 + (index % 5) * 5)],
    ['P', String(1000 + (index % 9))],
    ['V', index % 6 === 3 ? '800' : '10 km'],
  ];
  const kept = rich ? fields : fields.filter(([name]) => realElements.has(name));
  return `<forecast>${kept.map(([name, value]) => `<${name}>${value}</${name}>`).join('')}</forecast>`;
}

export function imoForecastXml(stationId, now = new Date(), { rich = false } = {}) {
  const start = new Date(Math.floor(now.getTime() / 3_600_000) * 3_600_000);
  if (!/^\d+$/.test(stationId)) {
    return `<?xml version="1.0" encoding="utf-8"?>\n<forecasts><station id="${stationId.replace(/[^\w-]/g, '')}" valid="0"><name></name><err>Stöð fannst ekki</err></station></forecasts>`;
  }
  const seed = Number(stationId) % 97;
  const name = names[stationId] ?? `Veðurstöð ${stationId}`;
  const points = forecastOffsets().map((hours, index) => forecastElement(seed, index, new Date(start.getTime() + hours * 3_600_000), rich));
  return [
    '<?xml version="1.0" encoding="utf-8"?>',
    `<forecasts><station id="${stationId}" valid="1">`,
    `<name>${name}</name><atime>${imoTime(new Date(start.getTime() - 3 * 3_600_000))}</atime><err></err>`,
    ...points,
    '</station></forecasts>',
  ].join('\n');
}

export const routes = [
  {
    path: '/',
    handler: ({ url, now }) => {
      const params = url.searchParams;
      if (params.get('op_w') !== 'xml' || params.get('type') !== 'forec') {
        return { status: 200, headers: { 'content-type': 'text/xml; charset=utf-8' }, body: '<?xml version="1.0" encoding="utf-8"?>\n<error>Óþekkt fyrirspurn</error>' };
      }
      return { status: 200, headers: { 'content-type': 'text/xml; charset=utf-8' }, body: imoForecastXml(params.get('ids') ?? '', now) };
    },
  },
];
