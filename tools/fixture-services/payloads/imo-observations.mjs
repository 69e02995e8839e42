// IMO API automatic-station observations ("/weather/observations/aws/hour" and
// "/weather/observations/aws/10min"): a JSON array for the asked `region_id` and
// `day_from`, rows up to the request time (a past day: the whole day). Shaped as the
// service sends them: `station` a number, `name`, `time` in UTC with "Z", `t`, `f`, `fg`,
// `rh`, `r` (the amount of the row's own interval: ten minutes or an hour; null at a
// station without a gauge) and `ps`; no `r_raw`, `tx`, `tn`, `fx` or `p`. Missing values
// come as null and as the text "?", one station's numbers as text with a decimal comma.
// Stations include one in two regions and one with ten-minute rows only.

const pad = (value) => String(value).padStart(2, '0');
const json = (value) => ({ status: 200, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify(value) });

// `regions`: the ten-minute regions listing the station; `hourly`: in the national hourly set;
// `rate`: mm per ten minutes; `gauge: false`: `r` is always null.
export const observationStations = [
  { id: 1, name: 'Reykjavík', regions: ['1'], hourly: true, base: 4.2, wind: 6.1, rate: 0.1 },
  { id: 422, name: 'Akureyri', regions: ['6'], hourly: true, base: -1.8, wind: 3.4, rate: 0, gauge: false },
  { id: 6499, name: 'Skjaldþingsstaðir', regions: ['7', '8'], hourly: true, base: -6.3, wind: 9.8, rate: 0.3 },
  { id: 705, name: 'Vestmannaeyjabær', regions: ['2'], hourly: true, base: 6.4, wind: 17.2, rate: 0.6, gust: 24.9 },
  { id: 2642, name: 'Ísafjörður', regions: ['4'], hourly: true, base: 1.1, wind: 8.2, rate: 0.2 },
  { id: 4323, name: 'Egilsstaðaflugvöllur', regions: ['8'], hourly: true, base: -3.2, wind: 2.1, rate: 0, textValues: true },
  { id: 31392, name: 'Hellisheiði', regions: ['3'], hourly: false, base: -2.4, wind: 12.3, rate: 0.4 },
  { id: 6015, name: 'Höfn í Hornafirði', regions: ['10'], hourly: true, base: 3.0, wind: 5.5, rate: 0.1, missing: true },
];

const time = (date) => `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}T${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:00Z`;
const round1 = (value) => Math.round(value * 10) / 10;
const comma = (value) => String(value).replace('.', ',');

/** One station's values at minutes since midnight; `r` over the row's own `stepMinutes`. */
function values(station, minutes, stepMinutes) {
  const hour = minutes / 60;
  const t = round1(station.base + 3 * Math.sin(((hour - 9) * Math.PI) / 12));
  const f = round1(station.wind + (hour % 3) * 0.4);
  const steps = Math.floor(minutes / 10);
  const r = station.gauge === false ? null : round1((station.rate * stepMinutes) / 10);
  return {
    t: station.textValues ? comma(t) : t,
    f,
    fg: station.gust ?? round1(f + 5),
    rh: station.missing ? '?' : 70 + (steps % 6) * 4,
    r: station.textValues && r !== null ? comma(r) : r,
    ps: station.missing ? null : round1(1004 + (station.id % 9) + (hour % 4) * 0.3),
  };
}

function dayStart(dayKey) {
  const start = /^\d{4}-\d{2}-\d{2}$/.test(dayKey ?? '') ? Date.parse(`${dayKey}T00:00:00Z`) : NaN;
  return Number.isFinite(start) ? start : null;
}

/** Rows of `dayKey` up to `now` for the ten-minute region or the hourly set. */
export function observationRows({ resource, region, dayKey, now = new Date() }) {
  const start = dayStart(dayKey);
  if (start === null) return [];
  const end = Math.min(now.getTime(), start + 24 * 3_600_000 - 1);
  const stepMinutes = resource === 'hour' ? 60 : 10;
  const stations = observationStations.filter((station) => (resource === 'hour' ? station.hourly : station.regions.includes(region)));
  const rows = [];
  for (let minutes = stepMinutes; start + minutes * 60_000 <= end; minutes += stepMinutes) {
    for (const station of stations) {
      rows.push({ station: station.id, name: station.name, time: time(new Date(start + minutes * 60_000)), ...values(station, minutes, stepMinutes) });
    }
  }
  return rows;
}

const answer = (resource) => ({ url, now }) => {
  const region = url.searchParams.get('region_id') ?? '';
  return json(observationRows({ resource, region, dayKey: url.searchParams.get('day_from'), now }));
};

export const routes = [
  { method: 'GET', path: '/weather/observations/aws/hour', handler: answer('hour') },
  { method: 'GET', path: '/weather/observations/aws/10min', handler: answer('10min') },
];
