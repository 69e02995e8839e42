import { afterEach, describe, expect, it, vi } from 'vitest';
import shellContract from '../foundation/shell-contract.json';
import { createRoadWeatherTransport, roadWeatherResources, type RoadWeatherResource } from './road-weather-transport';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const mib = 1024 * 1024;

describe('road weather transport bounds', () => {
  it.each([
    ['station-catalog', 4 * mib, '4 MiB'],
    ['weather-live', 4 * mib, '4 MiB'],
    ['road-status', mib, '1 MiB'],
  ] as const)('%s: a relay answer of its limit passes, one byte more fails', async (resource: RoadWeatherResource, limit, described) => {
    let body = ' '.repeat(limit);
    vi.stubGlobal('window', globalThis);
    vi.stubGlobal(shellContract.shellFlag, true);
    vi.stubGlobal(shellContract.bridgeObject, { invoke: async () => ({ status: 200, content_type: 'application/json', body }) });
    expect(roadWeatherResources[resource].maxBodyBytes).toBe(limit);
    await expect(createRoadWeatherTransport().getJson(resource)).resolves.toMatchObject({ status: 200 });
    body += ' ';
    await expect(createRoadWeatherTransport().getJson(resource)).rejects.toThrow(`Vegagerdin response is larger than the ${described} limit.`);
  });

  it('fails a proxy path that never answers after the page time-out', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('window', globalThis);
    vi.stubGlobal('fetch', () => new Promise<Response>(() => undefined));
    const failure = createRoadWeatherTransport()
      .getJson('station-catalog')
      .then(() => new Error('answered'), (error: unknown) => error as Error);
    await vi.advanceTimersByTimeAsync(8000);
    expect((await failure).message).toBe('Vegagerdin request timed out after 8 seconds.');
  });
});
