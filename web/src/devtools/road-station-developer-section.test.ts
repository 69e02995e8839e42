// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  RoadStationSelectionService,
  roadStationSelectionEvent,
  roadStationSelectionStorageKey,
  type GeoPoint,
  type RoadStationRefreshResult,
  type RoadStationSource,
} from '../roads/road-weather/road-weather-station-selection';
import type { RoadWeatherObservation, RoadWeatherStation } from '../roads/road-weather/road-weather-station';
import { deferred, type Deferred } from '../test-support/deferred';
import { memoryStorage } from '../test-support/storage';
import { loadPageShell } from '../test-support/test-page';
import { RoadStationDeveloperSection, type RoadStationChooserService } from './road-station-developer-section';
import { matchRoadStations } from './road-station-search';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function station(id: string, name: string): RoadWeatherStation {
  return { id, name, latitude: 64.14, longitude: -21.79, roadNumber: '1', roadSection: 'f2', elevationM: null, imoStationId: null, active: true };
}

const catalogue = [station('50', 'Vesturlandsvegur við Úlfarsá'), station('31', 'Hellisheiði'), station('10', 'Akureyri – Glerárgata'), station('3', 'Kjalarnes'), station('36', 'Öxnadalsheiði'), station('33', 'Þrengsli')];

function observation(stationId: string): RoadWeatherObservation {
  return {
    stationId,
    stationName: stationId,
    observedAt: null,
    airTemperatureC: 4.1,
    roadTemperatureC: null,
    windSpeedMs: null,
    windGustMs: null,
    windDirectionDeg: null,
    windDirectionText: null,
    humidityPercent: null,
    dewPointC: null,
    traffic10Min: null,
    trafficTotal: null,
    statusText: null,
  };
}

function result(
  stationId: string | null,
  source: RoadStationSource,
  options: { distanceKm?: number | null; observed?: boolean; stations?: RoadWeatherStation[] } = {},
): RoadStationRefreshResult {
  const stations = options.stations ?? catalogue;
  const found = stationId === null ? null : stations.find((candidate) => candidate.id === stationId)!;
  return {
    selection: { mode: source === 'automatic' ? 'automatic' : 'manual', manualStationId: source === 'automatic' ? null : stationId },
    stations,
    resolution: { station: found, source, distanceKm: options.distanceKm ?? null },
    observation: found && options.observed !== false ? observation(found.id) : null,
  };
}

/** The real stored selection over a memory store; every load is a promise the test settles. */
class FakeService implements RoadStationChooserService {
  readonly storage = memoryStorage();
  private readonly selection = new RoadStationSelectionService(this.storage);
  readonly loads: Array<{ signal: AbortSignal | null | undefined; answer: Deferred<RoadWeatherStation[]> }> = [];
  readonly refreshes: Array<{ origin: GeoPoint | null; signal: AbortSignal | null | undefined; answer: Deferred<RoadStationRefreshResult> }> = [];

  getSelection = () => this.selection.getSelection();
  setAutomaticSelection = () => this.selection.setAutomaticSelection();
  setManualSelection = () => this.selection.setManualSelection();
  setManualStation = (id: string) => this.selection.setManualStation(id);

  loadStations(signal?: AbortSignal | null): Promise<RoadWeatherStation[]> {
    const answer = deferred<RoadWeatherStation[]>();
    this.loads.push({ signal, answer });
    return answer.promise;
  }

  refresh(origin: GeoPoint | null, signal?: AbortSignal | null): Promise<RoadStationRefreshResult> {
    const answer = deferred<RoadStationRefreshResult>();
    this.refreshes.push({ origin, signal, answer });
    return answer.promise;
  }

  stored(): string | null {
    return this.storage.getItem(roadStationSelectionStorageKey);
  }
}

let service: FakeService;
let chooser: RoadStationDeveloperSection;
let events: number;
const countEvent = () => {
  events += 1;
};

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const section = () => $('.developer-vegagerdin-section');
const input = () => $<HTMLInputElement>('#developer-vegagerdin-station');
const list = () => $('#developer-vegagerdin-suggestions');
const button = () => $<HTMLButtonElement>('.developer-vegagerdin-section .secondary-button');
const notes = () => [...section().querySelectorAll('.developer-panel-note')].map((note) => note.textContent);
const suggestionIds = () => [...list().querySelectorAll('.developer-vegagerdin-suggestion')].map((item) => item.getAttribute('data-station-id'));
const attributes = () =>
  Object.fromEntries(
    ['data-selection-mode', 'data-manual-station-id', 'data-resolved-station-id', 'data-resolution-source', 'data-selected-station-id', 'data-selected-station-name'].map((name) => [
      name,
      section().getAttribute(name),
    ]),
  );

function pick(mode: 'automatic' | 'manual'): void {
  const radio = $<HTMLInputElement>(`input[name="developer-vegagerdin-mode"][value="${mode}"]`);
  radio.checked = true;
  radio.dispatchEvent(new Event('change', { bubbles: true }));
}

function type(text: string): void {
  input().focus();
  input().value = text;
  input().dispatchEvent(new Event('input', { bubbles: true }));
}

function key(name: string): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  input().dispatchEvent(event);
  return event;
}

/** Presses the button and answers both loads. */
async function load(answer: RoadStationRefreshResult, stations: RoadWeatherStation[] = catalogue): Promise<void> {
  button().click();
  service.loads.at(-1)!.answer.resolve(stations);
  await flush();
  service.refreshes.at(-1)!.answer.resolve(answer);
  await flush();
}

beforeEach(() => {
  loadPageShell();
  // The place search the panel builds ahead of the chooser.
  const placeSearch = document.createElement('section');
  placeSearch.className = 'developer-location-section';
  $('.developer-mode-selector').after(placeSearch);
  $('#scene').setAttribute('data-requested-latitude', '64.1466');
  $('#scene').setAttribute('data-requested-longitude', '-21.9426');
  service = new FakeService();
  chooser = new RoadStationDeveloperSection({ service });
  events = 0;
  window.addEventListener(roadStationSelectionEvent, countEvent);
});

afterEach(() => {
  chooser.stop();
  window.removeEventListener(roadStationSelectionEvent, countEvent);
  document.body.replaceChildren();
});

describe('road station chooser: markup and start', () => {
  it('sits right after the place search with its controls, and loads nothing on start', () => {
    chooser.start();
    const tab = $('#developer-panel-weather');
    expect([...tab.children].slice(0, 3).map((child) => child.className)).toEqual([
      'developer-mode-selector',
      'developer-location-section',
      'developer-location-section developer-vegagerdin-section',
    ]);
    expect(section().getAttribute('aria-labelledby')).toBe('developer-vegagerdin-title');
    expect($('#developer-vegagerdin-title').textContent).toBe('Vegaveður · Vegagerðin');
    expect([...section().querySelectorAll('.developer-vegagerdin-modes label')].map((label) => label.textContent)).toEqual([' Sjálfvirkt', ' Handvirkt']);
    expect(input()).toMatchObject({ disabled: true, placeholder: 'Hlaða stöðvum fyrst', autocomplete: 'off' });
    expect(input().getAttribute('aria-controls')).toBe('developer-vegagerdin-suggestions');
    expect(list().hidden).toBe(true);
    expect(list().getAttribute('role')).toBe('listbox');
    expect(button().textContent).toBe('Hlaða / uppfæra Vegagerðarstöðvar');
    expect(notes()).toEqual(['Vegagerðar-gögn ekki hlaðin.', 'Valin Vegagerðarstöð: —']);
    expect(attributes()).toMatchObject({ 'data-selection-mode': 'automatic', 'data-manual-station-id': '', 'data-resolved-station-id': '' });
    expect($<HTMLInputElement>('input[value="automatic"]').checked).toBe(true);
    expect(service.loads.length + service.refreshes.length).toBe(0);
  });

  it('goes first in the Weather tab without a place search, and not at all without #scene', () => {
    document.querySelector('.developer-location-section')!.remove();
    chooser.start();
    expect($('#developer-panel-weather').firstElementChild).toBe(section());

    chooser.stop();
    document.body.replaceChildren();
    loadPageShell();
    $('#scene').remove();
    const other = new RoadStationDeveloperSection({ service });
    other.start();
    expect(document.querySelector('.developer-vegagerdin-section')).toBeNull();
  });
});

describe('road station chooser: modes', () => {
  it('switched to manual before loading shows the load hint, sends one event and stores manual without a station', () => {
    chooser.start();
    pick('manual');
    expect(notes()[0]).toBe('Handvirkt val virkt. Hlaðið Vegagerðarstöðvum til að velja stöð.');
    expect(events).toBe(1);
    expect(service.stored()).toBe('{"mode":"manual","manualStationId":null}');
    expect(input().disabled).toBe(true);
    expect(list().hidden).toBe(true);
    expect(attributes()['data-selection-mode']).toBe('manual');
    expect(service.loads.length + service.refreshes.length).toBe(0);
  });

  it('switched to manual with stations loaded asks for a station, focuses the input and lists them all', async () => {
    chooser.start();
    await load(result('50', 'automatic', { distanceKm: 7.24 }));
    expect(input().value).toBe('Vesturlandsvegur við Úlfarsá (50)');
    pick('manual');
    expect(notes()[0]).toBe('Handvirkt val virkt. Veldu Vegagerðarstöð.');
    expect(input().disabled).toBe(false);
    expect(input().value).toBe('');
    expect(input().placeholder).toBe('Skrifaðu stöðvarheiti eða númer');
    expect(document.activeElement).toBe(input());
    expect(list().hidden).toBe(false);
    // Icelandic order: Þ and Ö after the Latin letters.
    expect(suggestionIds()).toEqual(['10', '31', '3', '50', '33', '36']);
    expect(attributes()['data-resolved-station-id']).toBe('');
    expect(service.refreshes).toHaveLength(1);
  });

  it('switched back to automatic stores the default, hides the list and refreshes once stations are loaded', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    pick('manual');
    events = 0;
    pick('automatic');
    expect(service.stored()).toBe('{"mode":"automatic","manualStationId":null}');
    expect(events).toBe(1);
    expect(list().hidden).toBe(true);
    expect(input().disabled).toBe(true);
    expect(service.loads).toHaveLength(2);
  });

  it('refuses a failing write: the radio returns to the stored mode and nothing is sent', () => {
    chooser.start();
    service.storage.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
    const reported: unknown[] = [];
    const onError = (event: ErrorEvent) => {
      reported.push(event.error);
      event.preventDefault();
    };
    window.addEventListener('error', onError);
    try {
      pick('manual');
    } finally {
      window.removeEventListener('error', onError);
    }
    expect(reported).toHaveLength(1);
    expect((reported[0] as DOMException).name).toBe('QuotaExceededError');
    expect(events).toBe(0);
    expect($<HTMLInputElement>('input[value="automatic"]').checked).toBe(true);
    expect(attributes()['data-selection-mode']).toBe('automatic');
  });
});

describe('road station chooser: refresh', () => {
  it('loads the stations, then resolves the selection for the requested place', async () => {
    chooser.start();
    button().click();
    expect(button().disabled).toBe(true);
    expect(notes()[0]).toBe('Sæki Vegagerðarstöðvar…');
    service.loads[0]!.answer.resolve(catalogue);
    await flush();
    expect(notes()[0]).toBe('Vegagerðarstöðvar sóttar. Sæki live mælingu…');
    expect(service.refreshes[0]!.origin).toEqual({ latitude: 64.1466, longitude: -21.9426 });
    expect(service.refreshes[0]!.signal).toBe(service.loads[0]!.signal);
    service.refreshes[0]!.answer.resolve(result('50', 'automatic', { distanceKm: 7.24 }));
    await flush();
    expect(notes()).toEqual(['Vegagerðarstöð og live mæling sótt.', 'Valin Vegagerðarstöð (Sjálfvirkt): Vesturlandsvegur við Úlfarsá · 7,2 km']);
    expect(button().disabled).toBe(false);
    expect(attributes()).toEqual({
      'data-selection-mode': 'automatic',
      'data-manual-station-id': '',
      'data-resolved-station-id': '50',
      'data-resolution-source': 'automatic',
      'data-selected-station-id': '50',
      'data-selected-station-name': 'Vesturlandsvegur við Úlfarsá',
    });
  });

  it('passes no origin unless both requested coordinates are numbers', async () => {
    $('#scene').setAttribute('data-requested-longitude', '');
    chooser.start();
    button().click();
    service.loads[0]!.answer.resolve(catalogue);
    await flush();
    expect(service.refreshes[0]!.origin).toBeNull();
  });

  it.each([
    ['a measurement', result('31', 'manual'), 'Vegagerðarstöð og live mæling sótt.', 'Valin Vegagerðarstöð (Handvirkt): Hellisheiði'],
    ['a station without a measurement', result('3', 'manual', { observed: false }), 'Stöð valin, en live mæling vantar.', 'Valin Vegagerðarstöð (Handvirkt): Kjalarnes'],
    ['a manual station missing from the catalogue', result(null, 'manual-missing'), 'Stöðvar sóttar. Veldu Vegagerðarstöð.', 'Valin Vegagerðarstöð (Sjálfvirkt): —'],
    ['no station for the place', result(null, 'automatic'), 'Engin Vegagerðarstöð leyst úr valinu.', 'Valin Vegagerðarstöð (Sjálfvirkt): —'],
  ])('reports %s', async (_case, answer, status, note) => {
    if (answer.selection.mode === 'manual') service.setManualStation(answer.selection.manualStationId ?? 'gone');
    chooser.start();
    await load(answer);
    expect(notes()).toEqual([status, note]);
    expect(attributes()['data-resolution-source']).toBe(answer.resolution.source);
    expect(attributes()['data-selected-station-name']).toBe(answer.resolution.station?.name ?? '');
  });

  it('drops an older refresh whose answers come late', async () => {
    chooser.start();
    button().click();
    // The button is off meanwhile; a place change or a choice starts the next one.
    void chooser.refresh();
    const [older, newer] = service.loads;
    expect(older!.signal!.aborted).toBe(true);
    newer!.answer.resolve(catalogue);
    await flush();
    service.refreshes[0]!.answer.resolve(result('50', 'automatic', { distanceKm: 7.24 }));
    await flush();
    const before = { notes: notes(), attributes: attributes(), value: input().value, button: button().disabled, html: section().outerHTML };

    older!.answer.resolve([station('99', 'Seinn')]);
    await flush();
    expect(service.refreshes).toHaveLength(1);
    expect({ notes: notes(), attributes: attributes(), value: input().value, button: button().disabled, html: section().outerHTML }).toEqual(before);
  });

  it('keeps the newer refresh in charge of the button when an older one ends first', async () => {
    chooser.start();
    button().click();
    // The button is off meanwhile; a place change or a choice starts the next one.
    void chooser.refresh();
    service.loads[0]!.answer.reject(new DOMException('aborted', 'AbortError'));
    await flush();
    expect(button().disabled).toBe(true);
    expect(notes()[0]).toBe('Sæki Vegagerðarstöðvar…');
  });

  it('shows a failure message with markup as literal text and keeps the loaded list usable', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    const message = '<img src=x onerror="window.hit=1"><b>bilun</b>';
    button().click();
    service.loads[1]!.answer.reject(new Error(message));
    await flush();
    expect(notes()[0]).toBe(`Vegagerðarvilla: ${message} Stöðvalistinn er áfram tiltækur.`);
    expect(section().querySelector('img, b')).toBeNull();
    expect(button().disabled).toBe(false);
    pick('manual');
    expect(input().disabled).toBe(false);
  });

  it('leaves out the list note when the first load fails', async () => {
    chooser.start();
    button().click();
    service.loads[0]!.answer.reject(new Error('Road weather request failed: HTTP 503'));
    await flush();
    expect(notes()[0]).toBe('Vegagerðarvilla: Road weather request failed: HTTP 503');
  });

  it('refreshes on a place change only in automatic mode and only once stations are loaded', async () => {
    chooser.start();
    const scene = $('#scene');
    scene.setAttribute('data-requested-latitude', '65.68');
    await flush();
    expect(service.loads).toHaveLength(0);

    await load(result('50', 'automatic'));
    scene.setAttribute('data-requested-latitude', '65.69');
    await flush();
    expect(service.loads).toHaveLength(2);
    service.loads[1]!.answer.resolve(catalogue);
    await flush();
    service.refreshes[1]!.answer.resolve(result('10', 'automatic'));
    await flush();

    pick('manual');
    scene.setAttribute('data-requested-longitude', '-18.09');
    await flush();
    expect(service.loads).toHaveLength(2);
  });

  it('stop aborts the refresh in flight, ignores its answer and removes the listeners', async () => {
    chooser.start();
    button().click();
    chooser.stop();
    expect(service.loads[0]!.signal!.aborted).toBe(true);
    service.loads[0]!.answer.resolve(catalogue);
    await flush();
    expect(service.refreshes).toHaveLength(0);
    expect(notes()[0]).toBe('Sæki Vegagerðarstöðvar…');
    button().click();
    pick('manual');
    expect(service.loads).toHaveLength(1);
    expect(events).toBe(0);
    expect(document.querySelector('.developer-vegagerdin-section')).not.toBeNull();
  });
});

describe('road station chooser: picking a station', () => {
  it('matches name, id or label in Icelandic case, with no limit on the number', () => {
    const many = Array.from({ length: 40 }, (_, index) => station(String(100 + index), `Vegur ${index}`));
    expect(matchRoadStations(many, ' vegur ')).toHaveLength(40);
    expect(matchRoadStations(catalogue, 'ÖXNA').map((s) => s.id)).toEqual(['36']);
    expect(matchRoadStations(catalogue, '(3)').map((s) => s.id)).toEqual(['3']);
    expect(matchRoadStations(catalogue, '3').map((s) => s.id)).toEqual(['31', '3', '36', '33']);
  });

  it('lists every match of a partial query, and Enter on an exact number chooses that station', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    pick('manual');
    events = 0;
    type('heiði');
    expect(suggestionIds()).toEqual(['31', '36']);
    expect([...list().children].map((item) => [item.textContent, item.getAttribute('role')])).toEqual([
      ['Hellisheiði (31)', 'option'],
      ['Öxnadalsheiði (36)', 'option'],
    ]);
    type('3');
    expect(suggestionIds()).toEqual(['31', '3', '33', '36']);
    const enter = key('Enter');
    expect(enter.defaultPrevented).toBe(true);
    expect(service.stored()).toBe('{"mode":"manual","manualStationId":"3"}');
    expect(events).toBe(1);
    expect(input().value).toBe('Kjalarnes (3)');
    expect(list().hidden).toBe(true);
    expect(attributes()).toMatchObject({ 'data-manual-station-id': '3', 'data-resolved-station-id': '3' });
    expect(service.loads).toHaveLength(2);
  });

  it.each([
    ['a name in other case', 'hellisheiði', '31'],
    ['a label', 'Akureyri – Glerárgata (10)', '10'],
    ['an id with blanks around it', '  36 ', '36'],
  ])('commits %s on change', async (_case, text, id) => {
    chooser.start();
    await load(result('50', 'automatic'));
    pick('manual');
    input().value = text;
    input().dispatchEvent(new Event('change', { bubbles: true }));
    expect(service.stored()).toBe(`{"mode":"manual","manualStationId":"${id}"}`);
  });

  it('asks for a listed station when the text matches none exactly', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    pick('manual');
    events = 0;
    type('heiði');
    key('Enter');
    expect(notes()[0]).toBe('Veldu stöð úr tillögulistanum eða skrifaðu nákvæmt stöðvarheiti/númer.');
    expect(service.stored()).toBe('{"mode":"manual","manualStationId":null}');
    expect(events).toBe(0);
    type('zzz');
    expect(list().textContent).toBe('Engin stöð fannst.');
    expect(list().querySelector('.developer-vegagerdin-suggestion-empty')).not.toBeNull();
  });

  it('keeps the focus on a pointer-down on a suggestion, and a click chooses it', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    pick('manual');
    type('Kjal');
    const option = list().querySelector<HTMLButtonElement>('[data-station-id="3"]')!;
    const down = new Event('pointerdown', { bubbles: true, cancelable: true });
    option.dispatchEvent(down);
    expect(down.defaultPrevented).toBe(true);
    expect(list().hidden).toBe(false);
    option.click();
    expect(service.stored()).toBe('{"mode":"manual","manualStationId":"3"}');
    expect(input().value).toBe('Kjalarnes (3)');
    // The reload after the choice leaves the closed list closed.
    service.loads.at(-1)!.answer.resolve(catalogue);
    await flush();
    expect(document.activeElement).toBe(input());
    expect(list().hidden).toBe(true);
  });

  it('walks the suggestions by the arrows, which the Tab key passes by, and Enter takes the one marked', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    pick('manual');
    type('Kjal');
    const options = [...list().querySelectorAll<HTMLButtonElement>('.developer-vegagerdin-suggestion')];
    expect(options.every((option) => option.tabIndex === -1)).toBe(true);
    expect(input().getAttribute('aria-expanded')).toBe('true');
    expect(key('ArrowDown').defaultPrevented).toBe(true);
    expect([input().getAttribute('aria-activedescendant'), options[0]!.getAttribute('aria-selected')]).toEqual([options[0]!.id, 'true']);
    key('ArrowUp');
    expect(input().getAttribute('aria-activedescendant')).toBe(options.at(-1)!.id);
    key('ArrowDown');
    const wanted = options[0]!.getAttribute('data-station-id');
    key('Enter');
    expect(service.stored()).toBe(`{"mode":"manual","manualStationId":"${wanted}"}`);
    expect([document.activeElement, list().hidden, input().getAttribute('aria-expanded')]).toEqual([input(), true, 'false']);
  });

  it('closes the list when the focus leaves the field and its list', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    pick('manual');
    type('Kjal');
    input().dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: list().querySelector('button') }));
    expect(list().hidden).toBe(false);
    input().dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: button() }));
    expect(list().hidden).toBe(true);
  });

  it('hides the list on Escape and on a pointer-down outside the section', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    pick('manual');
    expect(list().hidden).toBe(false);
    key('Escape');
    expect(list().hidden).toBe(true);
    type('a');
    expect(list().hidden).toBe(false);
    section().dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(list().hidden).toBe(false);
    document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(list().hidden).toBe(true);
  });

  it('commits nothing outside manual mode', async () => {
    chooser.start();
    await load(result('50', 'automatic'));
    input().value = 'Hellisheiði';
    input().dispatchEvent(new Event('change', { bubbles: true }));
    input().dispatchEvent(new Event('focus'));
    expect(service.stored()).toBeNull();
    expect(list().hidden).toBe(true);
  });

  it('rebuilds the open list when stations arrive while the input has the focus', async () => {
    service.setManualSelection();
    chooser.start();
    await load(result(null, 'manual-missing', { stations: catalogue.slice(0, 2) }), catalogue.slice(0, 2));
    input().focus();
    expect(suggestionIds()).toEqual(['31', '50']);
    button().click();
    service.loads[1]!.answer.resolve(catalogue);
    await flush();
    expect(suggestionIds()).toEqual(['10', '31', '3', '50', '33', '36']);
  });
});

describe('road station chooser: service spy', () => {
  it('loads the catalogue twice per press through a real service', async () => {
    const provider = { getStations: vi.fn(async () => catalogue), getObservation: vi.fn(async (id: string) => observation(id)) };
    const real = new RoadStationSelectionService(memoryStorage(), provider as never);
    const own = new RoadStationDeveloperSection({ service: real });
    chooser.stop();
    document.querySelector('.developer-vegagerdin-section')?.remove();
    own.start();
    try {
      button().click();
      await flush();
      await flush();
      expect(provider.getStations).toHaveBeenCalledTimes(2);
      expect(provider.getObservation).toHaveBeenCalledTimes(1);
      expect(notes()[0]).toBe('Vegagerðarstöð og live mæling sótt.');
    } finally {
      own.stop();
    }
  });
});
