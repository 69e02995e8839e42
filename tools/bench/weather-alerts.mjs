#!/usr/bin/env node
// The weather-alert provider over 100 000 CAP alerts against JSON.parse of the same
// body: what condensing costs beyond reading the list. Prints both medians and the
// ratio.
import { medianMs, medianMsAsync, seededRandom, withSourceModules } from './lib/load-source.mjs';

// The page's build settings, as the build would define them; the fetch is stubbed, so no address is reached.
globalThis.__FRERIN_BUILD_SETTINGS__ = { profile: 'tester', commit: 'bench', branch: 'bench', buildNumber: '', services: { imoApi: 'http://127.0.0.1:9' } };

const count = 100_000;
const random = seededRandom(24);
const severities = ['Moderate', 'Moderate', 'Moderate', 'Severe', 'Extreme', 'Minor'];
const regions = ['Faxaflói', 'Breiðafjörður', 'Vestfirðir', 'Strandir og Norðurland vestra', 'Norðurland eystra', 'Austurland að Glettingi', 'Austfirðir', 'Suðausturland', 'Suðurland', 'Miðhálendið', 'Höfuðborgarsvæðið'];
const events = ['Hvassviðri', 'Stormur', 'Hríð', 'Rigning', 'Snjókoma', 'Asahláka', 'Þoka', 'Ísing'];
const pick = (list) => list[Math.floor(random() * list.length)];
const alerts = Array.from({ length: count }, (_, index) => ({
  identifier: `2.49.0.0.352.0.IS.${index}`,
  category: index % 10 === 0 ? ['Geo'] : ['Met'],
  severity: pick(severities),
  urgency: 'Expected',
  certainty: 'Likely',
  msgtype: 'Alert',
  headline_is: `Viðvörun ${index}`,
  event_is: pick(events),
  description_is: 'Líkur á samgöngutruflunum.',
  geocode_is: { region: [pick(regions), pick(regions)] },
  sent: '2026-02-15T06:00:00-00:00',
  onset: `2026-02-15T${String(index % 24).padStart(2, '0')}:00:00-00:00`,
  expires: `2026-02-16T${String(index % 24).padStart(2, '0')}:00:00-00:00`,
}));
const body = JSON.stringify(alerts);

await withSourceModules(['/web/src/hazards/weather-alerts/weather-alert-model.ts'], async ({ ImoCapWeatherAlertProvider }) => {
  const provider = new ImoCapWeatherAlertProvider(async () => new Response(body, { status: 200, headers: { 'content-type': 'application/json' } }));
  const parseMs = medianMs(() => JSON.parse(body));
  const providerMs = await medianMsAsync(() => provider.getAlerts());
  const sizeMb = (Buffer.byteLength(body) / 1_048_576).toFixed(1);
  console.log(`weather alerts: ${count} alerts (${sizeMb} MiB): JSON.parse ${parseMs.toFixed(1)} ms, provider ${providerMs.toFixed(1)} ms, ratio ${(providerMs / parseMs).toFixed(2)}`);
});
