import { afterEach, describe, expect, it, vi } from 'vitest';
import shellContract from '../../foundation/shell-contract.json';
import { DeterministicAuroraProvider, LiveAuroraProvider, type AuroraJsonSource } from './aurora-providers';
import { AuroraTransport, type AuroraResource } from './aurora-transport';

afterEach(() => {
  vi.unstubAllGlobals();
});


interface Pending {
  resource: AuroraResource;
  query: [string, string][] | undefined;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

/** Answers only when told, so a test sees what is in flight. */
class StubTransport implements AuroraJsonSource {
  pending: Pending[] = [];
  getJson(resource: AuroraResource, query?: [string, string][]): Promise<unknown> {
    return new Promise((resolve, reject) => this.pending.push({ resource, query, resolve, reject }));
  }
  answer(resource: AuroraResource, value: unknown): void {
    this.pending.find((call) => call.resource === resource)!.resolve(value);
  }
}

const reykjavik = { latitude: 64.1466, longitude: -21.9426, locationId: 'reykjavik', locationName: 'Reykjavík' };
const kpIndex = [{ time_tag: '2026-02-15T18:00:00', Kp: 3.33 }, { time_tag: '2026-02-15T21:00:00', Kp: null }];
const kpForecast = [
  { time_tag: '2026-02-15T21:00:00', kp: 2, observed: 'estimated', noaa_scale: null },
  { time_tag: '2026-02-16T00:00:00', kp: 5, observed: 'predicted', noaa_scale: 'G1' },
  { time_tag: '2026-02-16T03:00:00', kp: 6, observed: 'predicted', noaa_scale: 'G2' },
];

function hours(first: string, count: number): string[] {
  const start = Date.parse(`${first}:00Z`);
  return Array.from({ length: count }, (_, index) => new Date(start + index * 3_600_000).toISOString().slice(0, 16));
}

function weather(overrides: Record<string, unknown> = {}) {
  const time = hours('2026-02-15T20:00', 12);
  return {
    utc_offset_seconds: 0,
    current: { time: '2026-02-15T22:15', cloud_cover: 20, is_day: 0 },
    hourly: { time, cloud_cover: time.map((_, index) => (index === 4 ? null : 10 * index)), is_day: time.map(() => 0) },
    daily: { sunrise: ['2026-02-15T09:12'], sunset: ['2026-02-15T17:42'] },
    ...overrides,
  };
}

async function snapshotFor(answer: unknown, now = new Date('2026-02-15T22:20:00Z'), index: unknown = kpIndex, forecast: unknown = kpForecast) {
  const transport = new StubTransport();
  const provider = new LiveAuroraProvider(transport, () => now);
  const result = provider.getAurora(reykjavik);
  transport.answer('kp', index);
  transport.answer('kp-forecast', forecast);
  transport.answer('weather', answer);
  return result;
}

describe('LiveAuroraProvider', () => {
  it('asks for all three resources at once, the weather with its query', async () => {
    const transport = new StubTransport();
    const result = new LiveAuroraProvider(transport).getAurora(reykjavik);
    expect(transport.pending.map((call) => [call.resource, call.query?.map(([name]) => name)])).toEqual([
      ['kp', undefined],
      ['kp-forecast', undefined],
      ['weather', ['latitude', 'longitude', 'current', 'hourly', 'daily', 'timezone', 'forecast_days']],
    ]);
    transport.answer('weather', weather());
    transport.answer('kp-forecast', kpForecast);
    transport.answer('kp', kpIndex);
    await expect(result).resolves.toMatchObject({ providerId: 'aurora-live' });
  });

  it('builds the snapshot from the hour at or after the answer time, eight points', async () => {
    const snapshot = await snapshotFor(weather());
    expect(snapshot.generatedAt.toISOString()).toBe('2026-02-15T22:15:00.000Z');
    // The newest usable index row: the last one is null.
    expect(snapshot.kpIndex).toBe(3.33);
    expect([snapshot.cloudCover, snapshot.darkness]).toEqual([20, 1]);
    // 0.45·3.33/6 + 0.3·0.8 + 0.25 = 0.73975
    expect([snapshot.score, snapshot.outlook]).toEqual([74, 'good']);
    expect(snapshot.timeline.map((point) => [point.time.toISOString().slice(11, 16), point.kpIndex, point.cloudCover, point.darkness, point.score])).toEqual([
      ['23:00', 5, 30, 1, 84],
      ['00:00', 5, 20, 1, 87],
      ['01:00', 5, 50, 1, 78],
      ['02:00', 6, 60, 1, 82],
      ['03:00', 6, 70, 1, 79],
      ['04:00', 6, 80, 1, 76],
      ['05:00', 6, 90, 1, 73],
      ['06:00', 6, 100, 1, 70],
    ]);
    // Best at 00:00: the window runs from the first point to the fourth, in Iceland time whatever the device's zone.
    expect(snapshot.bestWindow).toBe('23:00–02:00');
  });

  it('starts at the first hour when every hour ends before the answer time', async () => {
    const early = weather({ current: { time: '2026-02-17T12:00', cloud_cover: 20, is_day: 0 } });
    const snapshot = await snapshotFor(early);
    expect(snapshot.timeline).toHaveLength(8);
    expect(snapshot.timeline[0]!.time.toISOString()).toBe('2026-02-15T20:00:00.000Z');
  });

  it('pairs each hour with the K period of its instant at the place offset, whatever the device zone', async () => {
    // 02:00 at UTC+1 is 01:00 UTC, nearest the 00:00 entry; read as UTC it would meet 03:00.
    const east = weather({
      utc_offset_seconds: 3600,
      current: { time: '2026-02-16T02:00', cloud_cover: 0, is_day: 0 },
      hourly: { time: ['2026-02-16T02:00', '2026-02-16T05:00'], cloud_cover: [0, 0], is_day: [0, 1] },
    });
    const snapshot = await snapshotFor(east);
    expect(snapshot.generatedAt.toISOString()).toBe('2026-02-16T01:00:00.000Z');
    expect(snapshot.timeline.map((point) => [point.time.toISOString(), point.kpIndex, point.darkness])).toEqual([
      ['2026-02-16T01:00:00.000Z', 5, 1],
      ['2026-02-16T04:00:00.000Z', 6, 0],
    ]);
  });

  it.each([
    ['null', null, 'Open-Meteo weather answer has no readable current cloud cover and daylight.'],
    ['an empty object', {}, 'Open-Meteo weather answer has no readable current cloud cover and daylight.'],
    ['an error sent with 200', { error: true }, 'Open-Meteo weather answer is an error.'],
    ['an error with its reason', { error: true, reason: 'Cannot initialize WeatherVariable from invalid String value' }, 'Open-Meteo weather answer is an error: Cannot initialize WeatherVariable from invalid String value'],
    ['a current of wrong types', weather({ current: { time: 7, cloud_cover: 'skýjað', is_day: 'nótt' }, daily: {} }), 'Open-Meteo weather answer has no readable current cloud cover and daylight.'],
    ['a current cloud cover of null', weather({ current: { time: '2026-02-15T22:15', cloud_cover: null, is_day: 0 } }), 'Open-Meteo weather answer has no readable current cloud cover and daylight.'],
    ['no daylight of any kind', weather({ current: { time: '2026-02-15T22:15', cloud_cover: 20 }, daily: null }), 'Open-Meteo weather answer has no readable current cloud cover and daylight.'],
  ])('an unreadable weather answer (%s) fails the request: no score is made of stand-ins', async (_name, answer, message) => {
    await expect(snapshotFor(answer)).rejects.toThrow(message);
  });

  it('reads the current cloud cover given as text, and the darkness from the sun times', async () => {
    const snapshot = await snapshotFor(weather({ current: { time: '2026-02-15T12:00', cloud_cover: '40' } }));
    expect([snapshot.cloudCover, snapshot.darkness]).toEqual([40, 0]);
  });

  it.each([
    // The index and forecast in the service's shape, their newest row weeks before the weather answer.
    ['the newest index row weeks old: no present score; hours take their forecast period', kpForecast, [5, 5, 5, 6, 6, 6, 6, 6], '23:00–02:00'],
    ['index and forecast both weeks old: no hour is scored, no window', [{ time_tag: '2026-01-20T18:00:00', kp: 2.67, observed: 'observed', noaa_scale: null }], [], null],
  ])('%s', async (_name, forecast, hourKps, window) => {
    const oldIndex = [{ time_tag: '2026-01-20T18:00:00', Kp: 2.67 }];
    const snapshot = await snapshotFor(weather(), new Date('2026-02-15T22:20:00Z'), oldIndex, forecast);
    expect(snapshot).toMatchObject({ kpIndex: 2.67, kpReadAt: new Date('2026-01-20T18:00:00Z'), kpFreshness: 'old', score: null, outlook: null, bestWindow: window });
    expect(snapshot.timeline.map((point) => point.kpIndex)).toEqual(hourKps);
  });

  it('rows newest-first: the newest by its time_tag is read, and it is current', async () => {
    const newestFirst = [{ time_tag: '2026-02-15T21:00:00', Kp: 4.33 }, { time_tag: '2026-02-15T18:00:00', Kp: 1 }, { time_tag: '2026-01-20T18:00:00', Kp: 0.33 }];
    const snapshot = await snapshotFor(weather(), new Date('2026-02-15T22:20:00Z'), newestFirst);
    expect([snapshot.kpIndex, snapshot.kpFreshness, snapshot.score]).toEqual([4.33, 'current', 81]);
  });

  it('fails without a place', async () => {
    await expect(new LiveAuroraProvider(new StubTransport()).getAurora()).rejects.toThrow('Aurora location context is required.');
  });

  it('fails with the first failure, wrapped by the transport; later failures are handled', async () => {
    vi.stubGlobal('window', globalThis);
    vi.stubGlobal(shellContract.shellFlag, true);
    let release!: () => void;
    const later = new Promise<void>((resolve) => (release = resolve));
    vi.stubGlobal(shellContract.bridgeObject, {
      invoke: async (_name: string, args: { resource: string }) => {
        if (args.resource === 'kp-forecast') return { status: 503, content_type: 'text/html', body: '<h1>503</h1>' };
        await later;
        // eslint-disable-next-line @typescript-eslint/only-throw-error -- the host rejects with plain text
        if (args.resource === 'kp') throw 'Aurora request failed: reset';
        return { status: 200, content_type: 'application/json', body: '{}' };
      },
    });
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      await expect(new LiveAuroraProvider(new AuroraTransport()).getAurora(reykjavik)).rejects.toThrow('Aurora kp-forecast: HTTP 503.');
      release();
      await new Promise((resolve) => setTimeout(resolve, 10));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off('unhandledRejection', unhandled);
    }
  });

  it.each([
    ['an unreadable index', { kp: [] }, 'NOAA KP response is empty.'],
    ['an unreadable forecast', { forecast: {} }, 'NOAA KP forecast response is invalid.'],
  ])('fails on %s with the reader message', async (_name, broken, message) => {
    const transport = new StubTransport();
    const result = new LiveAuroraProvider(transport).getAurora(reykjavik);
    transport.answer('kp', 'kp' in broken ? broken.kp : kpIndex);
    transport.answer('kp-forecast', 'forecast' in broken ? broken.forecast : kpForecast);
    transport.answer('weather', weather());
    await expect(result).rejects.toThrow(message);
  });
});

describe('DeterministicAuroraProvider', () => {
  it('knows nothing and claims nothing: no score, outlook, value or timeline', async () => {
    const provider = new DeterministicAuroraProvider();
    expect(provider.id).toBe('aurora-deterministic');
    expect(await provider.getAurora()).toEqual({
      providerId: 'aurora-deterministic',
      generatedAt: new Date('2026-08-02T22:00:00Z'),
      kpIndex: null,
      score: null,
      outlook: null,
      bestWindow: null,
      cloudCover: null,
      darkness: null,
      timeline: [],
    });
  });
});
