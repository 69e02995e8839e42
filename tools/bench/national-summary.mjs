#!/usr/bin/env node
// Cost of the national summary's computation over a full day of the IMO stations:
// about 300 stations × 144 ten-minute rows (11 regions) and 300 × 24 hourly rows, as
// a ratio to JSON.parse of the same bodies (the part every answer pays anyway).
//
//   node tools/bench/national-summary.mjs [--repeat 5]
import { medianMs, seededRandom, withSourceModules } from './lib/load-source.mjs';

const repeatIndex = process.argv.indexOf('--repeat');
const repeat = repeatIndex >= 0 ? Number(process.argv[repeatIndex + 1]) : 5;
const stations = 300;
const day = '2026-02-15';
const start = Date.parse(`${day}T00:00:00Z`);
const now = new Date(start + 24 * 3_600_000 - 60_000);
const pad = (value) => String(value).padStart(2, '0');
const time = (ms, zulu) => {
  const date = new Date(ms);
  return `${day}T${pad(date.getUTCHours())}:${pad(date.getUTCMinutes())}:00${zulu ? 'Z' : ''}`;
};

function bodies() {
  const random = seededRandom(26);
  const hourly = [];
  const regions = Array.from({ length: 11 }, () => []);
  for (let station = 1; station <= stations; station += 1) {
    const base = -8 + random() * 16;
    let total = random() * 900;
    const region = regions[station % 11];
    for (let step = 1; step < 144; step += 1) {
      const ms = start + step * 600_000;
      total += random() < 0.3 ? random() * 0.4 : 0;
      const t = Math.round((base + 3 * Math.sin(step / 23)) * 10) / 10;
      const row = { station, name: `Stöð ${station}`, time: time(ms, station % 2 === 0), t: station % 5 === 0 ? String(t).replace('.', ',') : t, f: Math.round(random() * 150) / 10, fg: Math.round(random() * 250) / 10, rh: random() < 0.05 ? '?' : Math.round(60 + random() * 40), p: 1000 + Math.round(random() * 300) / 10, r: null, r_raw: Math.round(total * 10) / 10 };
      region.push(row);
      if (step % 6 === 0) hourly.push({ ...row, tx: row.t, tn: row.t, fx: row.f });
    }
  }
  return { hourly: JSON.stringify(hourly), regions: regions.map((rows) => JSON.stringify(rows)) };
}

await withSourceModules(['/web/src/weather/national-summary/national-summary-data.ts'], async (data) => {
  const { hourly, regions } = bodies();
  const megabytes = (hourly.length + regions.reduce((sum, body) => sum + body.length, 0)) / 1e6;
  const parseOnly = () => [JSON.parse(hourly), ...regions.map((body) => JSON.parse(body))];
  const whole = () => {
    const hourlyRows = data.parseObservationResponse({ status: 200, body: hourly }, 'hourly');
    const tenMinute = regions.flatMap((body, index) => data.parseObservationResponse({ status: 200, body }, `10-minute region ${index + 1}`));
    return data.computeImoSummary(hourlyRows, tenMinute, data.midnightOf(day), now);
  };
  const summary = whole();
  const parseMs = medianMs(parseOnly, repeat);
  const wholeMs = medianMs(whole, repeat);
  console.log(`National summary over ${stations} stations, a full day (${megabytes.toFixed(1)} MB of JSON), median of ${repeat} runs:`);
  console.log(`  JSON.parse of the bodies      ${parseMs.toFixed(1)} ms`);
  console.log(`  parse + whole computation     ${wholeMs.toFixed(1)} ms  (ratio ${(wholeMs / parseMs).toFixed(2)})`);
  console.log(`  ${summary.stationDetails.length} station details; windiest ${summary.windiest.locationName} ${summary.windiest.value} m/s`);
});
