// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { ChosenPlace, isLiveMode } from './live-data';

function scene(attributes: Record<string, string>): HTMLElement {
  const element = document.createElement('section');
  for (const [name, value] of Object.entries(attributes)) element.setAttribute(name, value);
  return element;
}

describe('isLiveMode', () => {
  it.each([
    [{ 'data-developer-mode': 'live' }, true],
    [{ 'data-developer-mode': 'mock' }, false],
    [{ 'data-developer-mode': 'Live' }, false],
    [{}, false],
  ])('%j is live: %s', (attributes, live) => {
    expect(isLiveMode(scene(attributes))).toBe(live);
  });

  it('no scene is not live', () => {
    expect(isLiveMode(null)).toBe(false);
  });
});

describe('ChosenPlace', () => {
  it('hands out each new known place once while live', () => {
    const place = new ChosenPlace();
    const element = scene({ 'data-developer-mode': 'mock', 'data-requested-location-id': 'akureyri' });
    expect(place.next(element)).toBeNull();
    element.setAttribute('data-developer-mode', 'live');
    expect(place.next(element)?.name).toBe('Akureyri');
    expect(place.next(element)).toBeNull();
    expect(place.next(element, true)?.locationId).toBe('akureyri');
    element.setAttribute('data-requested-location-id', 'no-such-place');
    expect([place.next(element), place.lastLocationId]).toEqual([null, 'akureyri']);
    element.setAttribute('data-requested-location-id', 'reykjavik');
    expect([place.next(element)?.locationId, place.lastLocationId]).toEqual(['reykjavik', 'reykjavik']);
  });
});
