#!/usr/bin/env node
// Cost of reading a large earthquake answer: the provider (JSON check and parse,
// every feature read, the 24-hour window, sorting and the largest event) on a
// 20,000-feature collection, against JSON.parse of the same body alone.
//
//   node tools/bench/earthquake-provider.mjs [--features 20000] [--repeat 7]
import { medianMs, medianMsAsync, seededRandom, withSourceModules } from './lib/load-source.mjs';

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 && process.argv[index + 1] ? Number(process.argv[index + 1]) : fallback;
}

const featureCount = option('features', 20_000);
const repeat = option('repeat', 7);
const now = new Date('2026-08-02T12:00:00.000Z');

// The page's build settings, as the build would define them.
globalThis.__FRERIN_BUILD_SETTINGS__ = { profile: 'tester', commit: 'bench', branch: 'bench', buildNumber: '', services: { imoApi: 'http://127.0.0.1:9', imoWeb: 'http://127.0.0.1:9' } };

function collection(random) {
  const regions = ['Kleifarvatn', 'Reykjanestá', 'Mýrdalsjökull', 'Bárðarbunga', 'Grímsey', 'Krýsuvík'];
  const features = [];
  for (let index = 0; index < featureCount; index += 1) {
    // Oldest first over 30 hours, so a fifth falls outside the window.
    const time = new Date(now.getTime() - (featureCount - index) * ((30 * 3_600_000) / featureCount));
    features.push({
      type: 'Feature',
      geometry: { type: 'Point', coordinates: [-22 + random() * 6, 63.5 + random() * 3, -random() * 10] },
      properties: {
        event_id: 2026_000_000 + index,
        time: `${time.toISOString().slice(0, 23)}${String(Math.floor(random() * 1000)).padStart(3, '0')}Z`,
        magnitude: Math.round((random() * 4 - 0.5) * 10) / 10,
        depth: Math.round(random() * 100) / 10,
        region: regions[index % regions.length],
        evaluation_mode: index % 3 === 0 ? 'manual' : 'automatic',
      },
    });
  }
  return JSON.stringify({ type: 'FeatureCollection', features });
}

await withSourceModules(['/web/src/hazards/earthquakes/earthquake-provider.ts', '/web/src/hazards/hazard-transport.ts'], async (quakes, transport) => {
  const body = collection(seededRandom(20260802));
  const provider = new quakes.ImoEarthquakeProvider({ getJson: async () => transport.parseHazardJson(body, 'application/geo+json; charset=utf-8') });
  const snapshot = await provider.getEarthquakes(now);
  const parseMs = medianMs(() => JSON.parse(body), repeat);
  const providerMs = await medianMsAsync(() => provider.getEarthquakes(now), repeat);
  console.log(`earthquake provider on ${featureCount} features (${(body.length / 1e6).toFixed(1)} MB, median of ${repeat} runs):`);
  console.log(`  JSON.parse alone: ${parseMs.toFixed(1)} ms`);
  console.log(`  provider:         ${providerMs.toFixed(1)} ms (${snapshot.count} events in the window, largest M${snapshot.largestMagnitude})`);
  console.log(`  ratio:            ${(providerMs / parseMs).toFixed(2)}`);
});
