import { describe, expect, it } from 'vitest';
import { memoryStorage, throwingStorage } from '../test-support/storage';
import {
  DashboardPreferencesStore,
  dashboardModuleIds,
  dashboardPreferencesKey,
  dropPositionFor,
  legacyDashboardOrders,
  normalizeDashboardPreferences,
} from './dashboard-preferences';

const defaults = { version: 1, order: [...dashboardModuleIds], hidden: [], collapsed: [] };

describe('normalizeDashboardPreferences', () => {
  it.each([
    ['null', null, defaults],
    ['a text', 'forecast', defaults],
    ['a list', ['volcano'], defaults],
    ['a number', 7, defaults],
    ['an empty record', {}, defaults],
    ['lists that are no lists', { order: 'volcano', hidden: { earth: true }, collapsed: 3 }, defaults],
    [
      'unknown ids and duplicates, missing ids appended in default order',
      { order: ['volcano', 'forecast', 'no-such-card', 'forecast', 4], hidden: ['earth', 'earth', 'x'], collapsed: ['forecast', null] },
      {
        version: 1,
        order: ['volcano', 'forecast', 'national-summary', 'road-weather', 'aurora', 'journey', 'warnings', 'earth', 'air-quality'],
        hidden: ['earth'],
        collapsed: ['forecast'],
      },
    ],
    ['the first earlier default order', { order: [...legacyDashboardOrders[0]!] }, defaults],
    ['the second earlier default order', { order: [...legacyDashboardOrders[1]!], hidden: ['aurora'] }, { ...defaults, hidden: ['aurora'] }],
    [
      'an earlier order missing its last id is the user\'s own',
      { order: legacyDashboardOrders[0]!.slice(0, 8) },
      { ...defaults, order: [...legacyDashboardOrders[0]!.slice(0, 8), 'journey'] },
    ],
    ['another version number', { version: 7, order: [] }, defaults],
  ])('%s', (_name, value, expected) => {
    expect(normalizeDashboardPreferences(value)).toEqual(expected);
  });
});

describe('DashboardPreferencesStore', () => {
  it('stores the keys in order and reads them back', () => {
    const storage = memoryStorage();
    const store = new DashboardPreferencesStore(() => storage);
    store.save({ collapsed: ['aurora'], hidden: ['earth'], order: ['journey'], version: 3 });
    expect(storage.getItem(dashboardPreferencesKey)).toBe(
      '{"version":1,"order":["journey","forecast","national-summary","road-weather","aurora","warnings","earth","air-quality","volcano"],"hidden":["earth"],"collapsed":["aurora"]}',
    );
    expect(store.load().order[0]).toBe('journey');
  });

  it.each([
    ['nothing stored', memoryStorage()],
    ['text that is no JSON', memoryStorage({ [dashboardPreferencesKey]: '{"order": [' })],
    ['JSON that is no record', memoryStorage({ [dashboardPreferencesKey]: '"forecast"' })],
    ['storage that throws', throwingStorage()],
  ])('%s reads as the defaults', (_name, storage) => {
    expect(new DashboardPreferencesStore(() => storage).load()).toEqual(defaults);
  });

  it('ignores a failing write and still answers the normalised preferences', () => {
    const store = new DashboardPreferencesStore(() => throwingStorage());
    expect(store.save({ hidden: ['earth'] })).toEqual({ ...defaults, hidden: ['earth'] });
  });
});

describe('dropPositionFor', () => {
  // A card 300 wide and 120 high at (100, 200): centre (250, 260), a third of the height is 40.
  const box = { left: 100, top: 200, width: 300, height: 120 };
  it.each([
    ['middle band, left half', 150, 260, 'before'],
    ['middle band, right half', 350, 260, 'after'],
    ['middle band, exactly at the horizontal centre', 250, 260, 'before'],
    ['just inside the band above the centre, right half', 350, 220.5, 'after'],
    ['exactly a third above the centre, right half', 350, 220, 'before'],
    ['exactly a third below the centre, left half', 150, 300, 'after'],
    ['top sixth, right half', 390, 205, 'before'],
    ['bottom sixth, left half', 110, 315, 'after'],
  ])('%s', (_name, x, y, expected) => {
    expect(dropPositionFor(box, x, y)).toBe(expected);
  });
});
