import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HazardJsonSource } from '../hazard-transport';
import {
  extractVolcanoList,
  ImoVolcanoStatusProvider,
  normalizeVolcanoLevel,
  parseVolcanoRecord,
  volcanoLevelLabel,
  volcanoLevelRank,
  volcanoTimeoutMessage,
} from './volcano-provider';

const now = new Date('2026-08-02T12:00:00.000Z');
const provider = (answer: unknown) => new ImoVolcanoStatusProvider({ getJson: vi.fn(async () => answer) });

afterEach(() => {
  vi.useRealTimers();
});

describe('normalizeVolcanoLevel', () => {
  it.each([
    [0, 'green'],
    ['Grænt', 'green'],
    ['graent', 'green'],
    ['NORMAL', 'green'],
    [1, 'yellow'],
    ['YELLOW', 'yellow'],
    ['elevated', 'yellow'],
    [2, 'orange'],
    ['2', 'orange'],
    ['Orange', 'orange'],
    ['  appelsínugult  ', 'orange'],
    ['Heightened', 'orange'],
    [3, 'red'],
    ['eruption', 'red'],
    ['Rautt', 'red'],
    ['purple', 'unknown'],
    [undefined, 'unknown'],
    [null, 'unknown'],
    [4, 'unknown'],
    [{ level: 2 }, 'unknown'],
  ])('%j gives %s', (raw, level) => {
    expect(normalizeVolcanoLevel(raw)).toBe(level);
  });

  it('ranks and labels each level', () => {
    expect(['unknown', 'green', 'yellow', 'orange', 'red'].map((level) => [volcanoLevelRank(level), volcanoLevelLabel(level)])).toEqual([
      [-1, 'Óþekkt stig'],
      [0, 'Grænt stig'],
      [1, 'Gult stig'],
      [2, 'Appelsínugult stig'],
      [3, 'Rautt stig'],
    ]);
  });
});

describe('parseVolcanoRecord', () => {
  it('reads the feed\'s own record shape', () => {
    expect(parseVolcanoRecord({ volcano_name: 'Askja', volcano_name_si: 'Askja', volcano_id: 373060, latitude: 65.03, longitude: -16.75, status: 'YELLOW', publication_date: '2026-07-28T10:00:00Z' })).toEqual({
      name: 'Askja',
      level: 'yellow',
      levelLabel: 'Gult stig',
      description: null,
      updatedAt: null,
    });
  });

  it.each([
    ['from properties', { properties: { volcano_name: 'Hekla', alert_level: '1' } }, { name: 'Hekla', level: 'yellow' }],
    ['name before volcano_name', { name: 'Katla', volcano_name: 'Other' }, { name: 'Katla' }],
    ['a blank name under the first key gives way to the next', { name: '  ', volcano_name: 'Other' }, { name: 'Other' }],
    // The feed with one name field emptied: the system is read by its Icelandic name.
    ['volcano_name null beside volcano_name_si', { volcano_name: null, volcano_name_si: 'Sundhnúksgígaröð', volcano_id: 371030, status: 'ORANGE' }, { name: 'Sundhnúksgígaröð', level: 'orange' }],
    ['volcano_name "" beside volcano_name_si', { volcano_name: '', volcano_name_si: 'Sundhnúksgígaröð', volcano_id: 371030, status: 'ORANGE' }, { name: 'Sundhnúksgígaröð', level: 'orange' }],
    ['a level read without any name still counts', { volcano_name: '', volcano_name_si: null, status: 'RED' }, { name: null, level: 'red', levelLabel: 'Rautt stig' }],
    ['vals_level before status', { name: 'A', vals_level: 'red', status: 'green' }, { level: 'red' }],
    ['a null level key falls through', { name: 'A', vals_level: null, alert_level: 2 }, { level: 'orange' }],
    ['the feed\'s own label', { name: 'A', level: 1, level_label: 'Aukin virkni í kerfinu' }, { levelLabel: 'Aukin virkni í kerfinu' }],
    ['a blank label gives the default', { name: 'A', level: 3, level_label: ' ', status_label: 'x' }, { levelLabel: 'Rautt stig' }],
    ['description_is first', { name: 'A', description_is: 'Kvika safnast', description: 'Magma' }, { description: 'Kvika safnast' }],
    ['a blank description is none', { name: 'A', description_is: '', summary: 'x' }, { description: null }],
    ['the update time', { name: 'A', updated_at: '2026-08-01T14:02:00Z' }, { updatedAt: new Date('2026-08-01T14:02:00Z') }],
    ['an invalid update time', { name: 'A', last_updated: 'yesterday' }, { updatedAt: null }],
  ] as [string, unknown, Record<string, unknown>][])('%s', (_name, raw, expected) => {
    expect(parseVolcanoRecord(raw)).toMatchObject(expected);
  });

  it.each([null, 3, 'Askja', [], { status: 'purple' }, { volcano_name: '', status: null }])('drops %j (neither a name nor a level)', (raw) => {
    expect(parseVolcanoRecord(raw)).toBeNull();
  });
});

describe('extractVolcanoList', () => {
  it.each([
    ['a list', [1], [1]],
    ['features', { features: [1] }, [1]],
    ['items inside data', { data: { items: [2] } }, [2]],
    ['volcanoes inside results', { results: { volcanoes: [3] } }, [3]],
    ['the first key that holds a list', { items: [4], data: [5] }, [4]],
    ['nothing', { message: 'ok' }, []],
    ['a text', 'x', []],
  ])('%s', (_name, answer, list) => {
    expect(extractVolcanoList(answer)).toEqual(list);
  });
});

describe('ImoVolcanoStatusProvider', () => {
  it('orders by level, highest first, keeping the answer order within a level', async () => {
    const snapshot = await provider([
      { name: 'Katla', status: 'green' },
      { name: 'Askja', status: 'yellow' },
      { name: 'Reykjanes', status: 'red' },
      { name: 'Grímsvötn', status: 'yellow' },
      { name: 'Óþekkt', status: 'purple' },
    ]).getVolcanoStatus(now);
    expect(snapshot.active.map((record) => record.name)).toEqual(['Reykjanes', 'Askja', 'Grímsvötn']);
    expect([snapshot.primary?.name, snapshot.highestLevel, snapshot.total, snapshot.providerId, snapshot.generatedAt]).toEqual(['Reykjanes', 'red', 5, 'imo-epos-volcano', now]);
  });

  it.each([
    ['only green systems: the first green one', [{ name: 'Katla', status: 0 }, { name: 'Hekla', status: 0 }], 'Katla', 'green'],
    ['unknown levels only', [{ name: 'Katla', status: '?' }], 'Katla', 'unknown'],
    ['one unknown among green ones: the unknown one', [{ name: 'Hekla', status: 'green' }, { name: 'Katla', status: null }, { name: 'Askja', status: 0 }], 'Katla', 'unknown'],
    ['no records', { message: 'ok' }, undefined, 'unknown'],
  ])('%s', async (_name, answer, primary, level) => {
    const snapshot = await provider(answer).getVolcanoStatus(now);
    expect([snapshot.primary?.name, snapshot.highestLevel, snapshot.active]).toEqual([primary, level, []]);
  });

  it('an ORANGE system named only in Icelandic, beside green ones, sets the level', async () => {
    const snapshot = await provider([
      { volcano_name: 'Askja', volcano_name_si: 'Askja', status: 'GREEN' },
      { volcano_name: null, volcano_name_si: 'Sundhnúksgígaröð', volcano_id: 371030, status: 'ORANGE' },
      { volcano_name: 'Katla', volcano_name_si: 'Katla', status: 'GREEN' },
    ]).getVolcanoStatus(now);
    expect([snapshot.primary?.name, snapshot.highestLevel, snapshot.active.map((record) => record.name), snapshot.total]).toEqual(['Sundhnúksgígaröð', 'orange', ['Sundhnúksgígaröð'], 3]);
  });

  it('asks for the volcano resource with no query, and gives up after 20 seconds with its own message', async () => {
    vi.useFakeTimers();
    const getJson = vi.fn<HazardJsonSource['getJson']>(
      (_resource, _query, signal) => new Promise((_resolve, reject) => signal?.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')))),
    );
    const failure = new ImoVolcanoStatusProvider({ getJson }).getVolcanoStatus(now).catch((error: unknown) => error);
    expect(getJson).toHaveBeenCalledWith('volcano', [], expect.any(AbortSignal));
    await vi.advanceTimersByTimeAsync(20_000);
    expect(await failure).toMatchObject({ message: volcanoTimeoutMessage });
    expect(vi.getTimerCount()).toBe(0);
  });
});
