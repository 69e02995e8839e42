import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  earthquakeLevel,
  earthquakeQuery,
  earthquakeTimeoutMessage,
  extractEarthquakeList,
  ImoEarthquakeProvider,
  readEventMagnitude,
  readEventRegion,
  readEventTime,
} from './earthquake-provider';
import type { HazardJsonSource } from '../hazard-transport';

const now = new Date('2026-08-02T12:00:00.000Z');
const hoursAgo = (hours: number) => new Date(now.getTime() - hours * 3_600_000).toISOString();

function source(answer: unknown): HazardJsonSource & { getJson: ReturnType<typeof vi.fn> } {
  return { getJson: vi.fn(async () => answer) };
}

const provider = (answer: unknown) => new ImoEarthquakeProvider(source(answer));

afterEach(() => {
  vi.useRealTimers();
});

// The same three events in each of the feed's shapes.
const records = [
  { time: hoursAgo(3), magnitude: 1.4, region: 'Kleifarvatn' },
  { time: '2026-08-02T10:59:00.123456Z', magnitude: 3.2, region: ' Grjótárvatn ' },
  { time: hoursAgo(0.5), magnitude: 0.9, region: '' },
];

describe('ImoEarthquakeProvider', () => {
  it('asks for the last 24 hours in its parameter order', async () => {
    const transport = source([]);
    await new ImoEarthquakeProvider(transport).getEarthquakes(now);
    expect(transport.getJson.mock.calls[0]).toEqual(['earthquakes', earthquakeQuery(now), expect.any(AbortSignal)]);
    expect(earthquakeQuery(now)).toEqual([
      ['start_time', '2026-08-01T12:00:00.000Z'],
      ['end_time', '2026-08-02T12:00:00.000Z'],
      ['format', 'json'],
      ['system', 'seiscomp'],
    ]);
  });

  it.each([
    ['a feature collection', { type: 'FeatureCollection', features: records.map((properties) => ({ type: 'Feature', properties })) }],
    ['a plain list', records],
    ['features inside data', { data: { features: records.map((properties) => ({ properties })) } }],
    ['an events list', { events: records }],
  ])('reads %s into the same snapshot', async (_name, answer) => {
    expect(await provider(answer).getEarthquakes(now)).toEqual({
      providerId: 'imo-earthquakes',
      generatedAt: now,
      count: 3,
      largestMagnitude: 3.2,
      largestRegion: 'Grjótárvatn',
      level: 'caution',
      unreadable: 0,
      recent: [
        { magnitude: 0.9, region: null, occurredAt: new Date(hoursAgo(0.5)) },
        { magnitude: 3.2, region: 'Grjótárvatn', occurredAt: new Date('2026-08-02T10:59:00.123Z') },
        { magnitude: 1.4, region: 'Kleifarvatn', occurredAt: new Date(hoursAgo(3)) },
      ],
    });
  });

  it.each([
    ['an object without a list', { message: 'ok' }, 'IMO earthquake response contains no event list.'],
    ['features that are no list', { features: { a: 1 } }, 'IMO earthquake response contains no event list.'],
    ['a text', 'ok', 'IMO earthquake response contains no event list.'],
    ['only broken items', [{ time: 'bad', magnitude: 2 }, { time: hoursAgo(1), magnitude: '' }, 7, null], 'IMO earthquake response contains no readable events.'],
  ])('fails on %s instead of showing a quiet day', async (_name, answer, message) => {
    await expect(provider(answer).getEarthquakes(now)).rejects.toThrow(message);
  });

  it.each([
    ['an empty list', [], 0],
    ['readable events all older than 24 hours', [{ time: hoursAgo(30), magnitude: 2.5 }], 0],
    ['an unreadable magnitude older than 24 hours', [{ time: hoursAgo(30), magnitude: 'N/A' }, { time: hoursAgo(2), magnitude: 1.1 }], 1],
  ])('%s is quiet or counted, never an error', async (_name, answer, count) => {
    const snapshot = await provider(answer).getEarthquakes(now);
    expect([snapshot.count, snapshot.level, snapshot.unreadable]).toEqual([count, 'ok', 0]);
  });

  // A feature collection in the feed's shape, one field changed per case.
  const feature = (properties: Record<string, unknown>) => ({ type: 'Feature', geometry: { type: 'Point', coordinates: [-21.9, 64.78, -4.2] }, properties });
  const quiet = feature({ event_id: 2026000101, time: hoursAgo(2), magnitude: 1.2, region: 'Kleifarvatn' });
  it.each([
    ['a decimal comma is read', [quiet, feature({ event_id: 2026000102, time: hoursAgo(1), magnitude: '4,5', region: 'Grjótárvatn' })], [2, 4.5, 'warning', 0]],
    ['"N/A" beside a small one: no all-clear', [quiet, feature({ event_id: 2026000102, time: hoursAgo(1), magnitude: 'N/A' })], [1, 1.2, 'unknown', 1]],
    ['"-" beside a small one: no all-clear', [quiet, feature({ event_id: 2026000102, time: hoursAgo(1), magnitude: '-' })], [1, 1.2, 'unknown', 1]],
    ['an unreadable time: no all-clear', [quiet, feature({ event_id: 2026000102, time: 'bad', magnitude: 0.9 })], [1, 1.2, 'unknown', 1]],
    ['an unread event beside a large one keeps the level read', [feature({ event_id: 1, time: hoursAgo(1), magnitude: 3.4 }), feature({ event_id: 2, time: hoursAgo(1), magnitude: null })], [1, 3.4, 'caution', 1]],
    ['the same event twice counts once', [quiet, quiet, feature({ event_id: 2026000101, time: hoursAgo(2), magnitude: 1.2, region: 'Kleifarvatn' })], [1, 1.2, 'ok', 0]],
    ['the same event twice without an id counts once', [{ time: hoursAgo(2), magnitude: 2 }, { time: hoursAgo(2), magnitude: 2 }], [1, 2, 'ok', 0]],
  ])('%s', async (_name, features, expected) => {
    const snapshot = await provider({ type: 'FeatureCollection', features }).getEarthquakes(now);
    expect([snapshot.count, snapshot.largestMagnitude, snapshot.level, snapshot.unreadable]).toEqual(expected);
  });

  it('drops an event 24 hours and one second old, keeps one exactly 24 hours old', async () => {
    const snapshot = await provider([
      { time: new Date(now.getTime() - 86_401_000).toISOString(), magnitude: 4.5 },
      { time: new Date(now.getTime() - 86_400_000).toISOString(), magnitude: 2 },
    ]).getEarthquakes(now);
    expect([snapshot.count, snapshot.largestMagnitude]).toEqual([1, 2]);
  });

  it('of two equal magnitudes takes the newer as the largest', async () => {
    const snapshot = await provider([
      { time: '2026-08-02T10:00:00Z', magnitude: 3.2, region: 'Eldri' },
      { time: '2026-08-02T11:00:00Z', magnitude: 3.2, region: 'Nýrri' },
    ]).getEarthquakes(now);
    expect(snapshot.largestRegion).toBe('Nýrri');
  });

  it('keeps the five newest', async () => {
    const list = Array.from({ length: 8 }, (_, index) => ({ time: hoursAgo(index + 1), magnitude: index }));
    const snapshot = await provider(list).getEarthquakes(now);
    expect(snapshot.recent.map((event) => event.magnitude)).toEqual([0, 1, 2, 3, 4]);
    expect(snapshot.count).toBe(8);
  });

  it('gives up after 15 seconds with its own message, and passes other failures on', async () => {
    vi.useFakeTimers();
    const hanging: HazardJsonSource = {
      getJson: (_resource, _query, signal) => new Promise((_resolve, reject) => signal?.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')))),
    };
    const pending = new ImoEarthquakeProvider(hanging).getEarthquakes(now);
    const failure = pending.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(14_999);
    await vi.advanceTimersByTimeAsync(1);
    expect(await failure).toMatchObject({ message: earthquakeTimeoutMessage });
    expect(vi.getTimerCount()).toBe(0);

    const failing: HazardJsonSource = { getJson: () => Promise.reject(new Error('IMO hazard request failed with HTTP 503.')) };
    await expect(new ImoEarthquakeProvider(failing).getEarthquakes(now)).rejects.toThrow('IMO hazard request failed with HTTP 503.');
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('reading one record', () => {
  it.each([
    ['a number', { magnitude: 2.5 }, 2.5],
    ['a text with a point', { magnitude: '3.4' }, 3.4],
    ['a text with a comma', { magnitude: '3,4' }, 3.4],
    ['"N/A"', { magnitude: 'N/A' }, null],
    ['"-"', { magnitude: '-' }, null],
    ['an impossible value', { magnitude: 99 }, null],
    ['a blank text', { magnitude: '  ' }, null],
    ['null, then mag', { magnitude: null, mag: 1.8 }, 1.8],
    ['true', { magnitude: true }, null],
    ['a list', { magnitude: [2] }, null],
    ['an object', { magnitude: { value: 2 } }, null],
    ['a negative number', { size: -0.04 }, -0.04],
    ['not finite', { magnitude: 'Infinity' }, null],
    ['missing', {}, null],
  ])('magnitude from %s', (_name, record, expected) => {
    expect(readEventMagnitude(record)).toBe(expected);
  });

  it.each([
    ['six fractional digits', { time: '2026-08-02T00:06:34.011211Z' }, '2026-08-02T00:06:34.011Z'],
    ['origin_time after a null time', { time: null, origin_time: '2026-08-02T01:00:00Z' }, '2026-08-02T01:00:00.000Z'],
    ['an offset', { datetime: '2026-08-02T03:00:00+02:00' }, '2026-08-02T01:00:00.000Z'],
    ['"bad"', { time: 'bad' }, null],
    ['a bad first key with a good later one', { time: 'bad', date: '2026-08-02T01:00:00Z' }, null],
    ['a zone-less time is Iceland time', { time: '2026-08-02T01:00:00' }, '2026-08-02T01:00:00.000Z'],
  ])('time from %s', (_name, record, expected) => {
    expect(readEventTime(record)?.toISOString() ?? null).toBe(expected);
  });

  it.each([
    [{ region: ' Kleifarvatn ' }, 'Kleifarvatn'],
    [{ region: '', place: 'Hekla' }, null],
    [{ region_name: 7 }, null],
    [{ location: 'Askja' }, 'Askja'],
  ])('region from %j', (record, expected) => {
    expect(readEventRegion(record)).toBe(expected);
  });

  it('finds no list in anything else', () => {
    expect([extractEarthquakeList(null), extractEarthquakeList(3), extractEarthquakeList({ data: [] })]).toEqual([null, null, null]);
  });
});

describe('earthquakeLevel', () => {
  it.each([
    [null, 'ok'],
    [2.9, 'ok'],
    [3, 'caution'],
    [3.99, 'caution'],
    [4, 'warning'],
    [4.99, 'warning'],
    [5, 'danger'],
    [-1, 'ok'],
  ])('%s gives %s', (magnitude, level) => {
    expect(earthquakeLevel(magnitude)).toBe(level);
  });
});
