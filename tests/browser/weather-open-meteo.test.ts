// Open-Meteo is asked straight from the page (no proxy): the built page reaches
// the service address of its build (the fixture) across origins and gets every
// current variable the current-weather provider reads.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { parseIcelandTime } from '../../web/src/weather/iceland-time';
import { fixture, fixtureOrigin, openApp, type OpenedApp } from './harness';

const variables = ['temperature_2m', 'relative_humidity_2m', 'dew_point_2m', 'precipitation', 'weather_code', 'cloud_cover', 'wind_speed_10m', 'wind_direction_10m', 'visibility'];
const query = new URLSearchParams([
  ['latitude', '65.6885'],
  ['longitude', '-18.1262'],
  ['current', variables.join(',')],
  ['wind_speed_unit', 'ms'],
  ['timezone', 'auto'],
]).toString();

let app: OpenedApp | null = null;
beforeEach(async () => {
  await fixture.reset();
});
afterEach(async () => {
  await app?.close();
  app = null;
});

describe('Open-Meteo current conditions from the page', () => {
  it('answers every current variable with a zone-less Iceland time of the last quarter hour', async () => {
    app = await openApp({ waitForBoot: 'none' });
    const answer = await app.page.evaluate(async (address) => {
      const response = await fetch(address, { headers: { Accept: 'application/json' } });
      return { status: response.status, json: (await response.json()) as { latitude: number; longitude: number; current: Record<string, unknown> } };
    }, `${fixtureOrigin()}/v1/forecast?${query}`);
    expect(answer.status).toBe(200);
    expect(answer.json.latitude).toBeCloseTo(65.6885, 2);
    expect(answer.json.longitude).toBeCloseTo(-18.1262, 2);
    for (const name of variables) expect(Number.isFinite(answer.json.current[name])).toBe(true);

    // The hero card asks for its own place meanwhile; pick this test's request.
    const request = (await fixture.requests()).find((recorded) => recorded.path === '/v1/forecast' && recorded.query === query);
    expect(request).toBeDefined();
    const requestedAt = new Date((request as unknown as { at: string }).at).getTime();
    const observed = parseIcelandTime(String(answer.json.current.time))!.getTime();
    expect(requestedAt - observed).toBeGreaterThan(-1000);
    expect(requestedAt - observed).toBeLessThan(15 * 60_000);
  });

  it('answers a page on a fixed time for that time, whatever the hour of the run', async () => {
    app = await openApp({ waitForBoot: 'none', fixedTime: '2026-06-21T13:07:00Z' });
    const current = await app.page.evaluate(async (address) => ((await (await fetch(address)).json()) as { current: { time: string } }).current, `${fixtureOrigin()}/v1/forecast?${query}`);
    expect(current.time).toBe('2026-06-21T13:00');
  });
});
