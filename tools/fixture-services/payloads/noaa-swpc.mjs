// NOAA SWPC planetary K-index products, in the service's current shape: arrays of
// objects, one per 3-hour period, `time_tag` "YYYY-MM-DDTHH:MM:SS" without zone
// (UTC). The index spells its value `Kp` and runs up to the period under way; the
// forecast spells it `kp`, marks each period "observed", "estimated" or
// "predicted" with its storm scale (null below G1), and runs about seven days back
// to three ahead. Times follow the request time; values are fixed per period, so
// both products agree on the same period.

const periodMs = 3 * 3_600_000;
const pad = (value) => String(value).padStart(2, '0');
const tag = (ms) => {
  const date = new Date(ms);
  return `${date.getUTCFullYear()}-${pad(date.getUTCMonth() + 1)}-${pad(date.getUTCDate())}T${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:00`;
};

// K in thirds, as the service reports it: 0, 0.33, 0.67, 1, … (two decimals).
const thirds = [4, 5, 7, 9, 10, 8, 6, 11, 13, 12, 9, 7, 5, 3, 6, 8];
export function kpForPeriod(startMs) {
  const index = Math.floor(startMs / periodMs);
  const value = thirds[((index % thirds.length) + thirds.length) % thirds.length] / 3;
  return Math.round(value * 100) / 100;
}

export function stormScale(kp) {
  if (kp >= 9) return 'G5';
  if (kp >= 8) return 'G4';
  if (kp >= 7) return 'G3';
  if (kp >= 6) return 'G2';
  if (kp >= 5) return 'G1';
  return null;
}

const periodStart = (now) => Math.floor(now.getTime() / periodMs) * periodMs;

export function kIndex(now = new Date()) {
  const latest = periodStart(now);
  const rows = [];
  for (let start = latest - 7 * 8 * periodMs; start <= latest; start += periodMs) {
    const kp = kpForPeriod(start);
    rows.push({ time_tag: tag(start), Kp: kp, a_running: Math.round(kp * kp * 2 + 3), station_count: 8 });
  }
  return rows;
}

export function kForecast(now = new Date()) {
  const current = periodStart(now);
  const rows = [];
  for (let start = current - 7 * 8 * periodMs; start < current + 3 * 8 * periodMs; start += periodMs) {
    const kp = kpForPeriod(start);
    const observed = start < current ? 'observed' : start === current ? 'estimated' : 'predicted';
    rows.push({ time_tag: tag(start), kp, observed, noaa_scale: stormScale(kp) });
  }
  return rows;
}

const json = (body) => ({ status: 200, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

export const routes = [
  { path: '/products/noaa-planetary-k-index.json', handler: ({ now }) => json(kIndex(now)) },
  { path: '/products/noaa-planetary-k-index-forecast.json', handler: ({ now }) => json(kForecast(now)) },
];
