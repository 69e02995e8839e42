import { describe, expect, it } from 'vitest';
import {
  findLocationById,
  imoForecastStations,
  locationCatalogue,
  locationMatchScore,
  namedPlaces,
  normalizeSearchText,
  searchLocations,
  searchPlacesByName,
  stationLocations,
} from './location-catalogue';

const ids = (query: string, limit?: number) => searchLocations(locationCatalogue, query, limit).map((entry) => entry.locationId);

describe('location catalogue data', () => {
  it('holds 78 places and 61 stations, default first, stations after the places', () => {
    expect(namedPlaces).toHaveLength(78);
    expect(imoForecastStations).toHaveLength(61);
    expect(stationLocations).toHaveLength(61);
    expect(locationCatalogue).toHaveLength(139);
    expect(locationCatalogue.slice(0, 3).map((entry) => entry.locationId)).toEqual(['reykjavik', 'akranes', 'akureyri']);
    expect(locationCatalogue[78]?.locationId).toBe('imo-31572');
    expect(locationCatalogue.at(-1)?.locationId).toBe('imo-6760');
    expect(new Set(locationCatalogue.map((entry) => entry.locationId)).size).toBe(139);
  });

  it('keeps the transcribed coordinates and fields', () => {
    expect(findLocationById('reykjavik')).toMatchObject({ name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426, kind: 'place', aliases: ['Reykjavik'] });
    expect(findLocationById('akureyri')).toMatchObject({ latitude: 65.6885, longitude: -18.1262 });
    expect(findLocationById('akureyri')?.aliases).toBeUndefined();
    expect(findLocationById('drangsnes')).toMatchObject({ latitude: 65.68863, longitude: -21.44294 });
    expect(findLocationById('myvatn')).toMatchObject({ latitude: 65.6039, longitude: -17 });
    expect(findLocationById('hofn')?.aliases).toEqual(['Hofn', 'Höfn í Hornafirði', 'Hornafjörður']);
    expect(findLocationById('korpa')).toMatchObject({ kind: 'place', stationId: '1475' });
    expect(findLocationById('korpa')?.stationCode).toBeUndefined();
    expect(imoForecastStations.find((station) => station.id === '6208')).toEqual({ id: '6208', name: 'Þykkvibær', code: 'opart', latitude: 63.7477, longitude: -20.6182 });
    expect(imoForecastStations.find((station) => station.id === '34326')).toMatchObject({ latitude: 65.5583, longitude: -16.0113 });
  });

  it('builds a station entry with its four aliases', () => {
    expect(findLocationById('imo-1490')).toEqual({
      locationId: 'imo-1490',
      name: 'Reykjavík',
      latitude: 64.1275,
      longitude: -21.902,
      aliases: ['1490', 'reykj', 'Reykjavík veðurstöð', 'stöð 1490'],
      stationId: '1490',
      stationCode: 'reykj',
      kind: 'imo-station',
    });
  });

  it('is frozen', () => {
    expect(Object.isFrozen(locationCatalogue)).toBe(true);
    expect(Object.isFrozen(locationCatalogue[0])).toBe(true);
    expect(Object.isFrozen(imoForecastStations[0])).toBe(true);
    expect(Object.isFrozen(findLocationById('hofn')?.aliases)).toBe(true);
  });

  it.each(['', 'nowhere', 'REYKJAVIK'])('findLocationById(%j) is null', (id) => {
    expect(findLocationById(id)).toBeNull();
  });
});

describe('normalizeSearchText', () => {
  it.each([
    ['Þingvöllur', 'thingvollur'],
    ['Höfn í Hornafirði', 'hofn i hornafirdi'],
    ['  SELFOSS!  ', 'selfoss'],
    ['Kirkjubæjarklaustur', 'kirkjubaejarklaustur'],
    ['Akureyri - Krossanesbraut', 'akureyri krossanesbraut'],
    ['ÍSAFJÖRÐUR', 'isafjordur'],
    ['Mývatn', 'myvatn'],
    ['stöð 1490', 'stod 1490'],
    ['—', ''],
  ])('%j → %j', (text, folded) => {
    expect(normalizeSearchText(text)).toBe(folded);
  });
});

describe('searchLocations', () => {
  it('gives the first eight entries for an empty or blank query', () => {
    const first = ['reykjavik', 'akranes', 'akureyri', 'arnes', 'bifrost', 'bildudalur', 'blonduos', 'bolungarvik'];
    expect(ids('')).toEqual(first);
    expect(ids('   ')).toEqual(first);
    expect(ids('?!', 3)).toEqual(first.slice(0, 3));
  });

  it('ranks exact, prefix, word and substring matches with catalogue order breaking ties', () => {
    expect(ids('Reykjavík').slice(0, 3)).toEqual(['reykjavik', 'imo-1490', 'imo-1477']);
    expect(locationMatchScore(findLocationById('imo-1477')!, 'reykjavik')).toBe(22);
    expect(ids('akur').slice(0, 2)).toEqual(['imo-3471', 'akureyri']);
    expect(ids('reyk').slice(0, 6)).toEqual(['imo-1490', 'imo-1477', 'reykholt', 'reykjavik', 'reykjahlid', 'keflavik']);
    expect(locationMatchScore(findLocationById('keflavik')!, 'reyk')).toBe(19);
    expect(ids('vik')).toEqual(['vik', 'imo-6499', 'dalvik', 'husavik', 'sudavik', 'holmavik', 'keflavik', 'olafsvik']);
    expect(locationMatchScore(findLocationById('dalvik')!, 'vik')).toBe(63);
  });

  it('lists each name once for a list of names alone, a town before a station that matches the same way', () => {
    const names = (query: string) => searchPlacesByName(locationCatalogue, query).map((entry) => entry.locationId);
    expect(names('akur').slice(0, 2)).toEqual(['akureyri', 'imo-3471']);
    expect(names('Reykjavík').filter((id) => findLocationById(id)?.name === 'Reykjavík')).toEqual(['reykjavik']);
    // The town takes the better rank of its station namesake, so Reykjavík leads as it did.
    expect(names('reyk').slice(0, 3)).toEqual(['reykjavik', 'reykholt', 'reykjahlid']);
    expect(names('1475')).toEqual(['korpa']);
    expect([names(''), names('zzzz'), searchPlacesByName(locationCatalogue, 'a', 0)]).toEqual([[], [], []]);
  });

  it('scores a later word by its position', () => {
    // "Vík í Mýrdal": the word "myrdal" is the third word.
    expect(locationMatchScore(findLocationById('vik')!, 'myrd')).toBe(40);
  });

  it('matches through folding and aliases', () => {
    expect(ids('reykjavik')[0]).toBe('reykjavik');
    expect(ids('isafjordur')[0]).toBe('isafjordur');
    expect(ids('Ísafjörður')[0]).toBe('isafjordur');
    expect(ids('Þingvöllur')[0]).toBe('thingvellir');
    expect(locationMatchScore(findLocationById('thingvellir')!, 'thingvollur')).toBe(0);
    expect(ids('klaustur')).toContain('kirkjubaejarklaustur');
    expect(ids('1475').slice(0, 2)).toEqual(['korpa', 'imo-1475']);
    expect(locationMatchScore(findLocationById('korpa')!, '1475')).toBe(0);
    expect(ids('stöð 1475')).toEqual(['imo-1475']);
  });

  it('gives nothing for a query that matches no entry and honours the limit', () => {
    expect(ids('zzzz')).toEqual([]);
    expect(ids('a', 20)).toHaveLength(20);
    expect(ids('a', 0)).toEqual([]);
  });

  it('searches any given list, not only the catalogue', () => {
    const list = [findLocationById('selfoss')!, findLocationById('hella')!];
    expect(searchLocations(list, 'hel').map((entry) => entry.locationId)).toEqual(['hella']);
    expect(searchLocations(list, '')).toEqual(list);
  });
});
