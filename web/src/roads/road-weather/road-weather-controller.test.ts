// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { languageService } from '../../foundation/language-service';
import { loadPageShell } from '../../test-support/test-page';
import { memoryStorage, throwingStorage } from '../../test-support/storage';
import { RoadWeatherController } from './road-weather-controller';
import { RoadStationSelectionService, roadStationSelectionEvent, roadStationSelectionStorageKey, type GeoPoint, type RoadStationRefreshResult } from './road-weather-station-selection';
import type { RoadStatusRecord } from '../road-status/road-status-record';
import type { RoadWeatherObservation, RoadWeatherStation } from './road-weather-station';
import { RoadWeatherProvider } from './road-weather-provider';
import { deferred, type Deferred } from '../../test-support/deferred';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function station(id: string, name: string, overrides: Partial<RoadWeatherStation> = {}): RoadWeatherStation {
  return { id, name, latitude: 64.14, longitude: -21.79, roadNumber: '1', roadSection: 'f2', elevationM: null, imoStationId: null, active: true, ...overrides };
}

function observation(stationId: string, values: Partial<RoadWeatherObservation> = {}): RoadWeatherObservation {
  return {
    stationId,
    stationName: stationId,
    observedAt: new Date('2025-05-12T07:05:00Z'),
    airTemperatureC: 4.1,
    roadTemperatureC: 2.8,
    windSpeedMs: 6.2,
    windGustMs: 9.8,
    windDirectionDeg: 225,
    windDirectionText: null,
    humidityPercent: null,
    dewPointC: null,
    traffic10Min: null,
    trafficTotal: null,
    statusText: null,
    ...values,
  };
}

function statusRecord(level: RoadStatusRecord['level'], conditionText: string): RoadStatusRecord {
  return {
    segmentId: '1203',
    roadNumber: '1',
    roadSection: 'F2',
    shortName: 'Vesturlandsvegur',
    fullName: 'Vesturlandsvegur: Reykjavík – Mosfellsbær',
    recordedAt: null,
    exportedAt: null,
    surfaceCode: 'GREIDFAERT',
    conditionText,
    conditionTextEn: null,
    additionalConditionCode: null,
    roadworkCode: null,
    roadworkText: null,
    axleRestrictionCode: null,
    axleRestrictionText: null,
    winterServiceRule: null,
    level,
  };
}

const stations = [station('50', 'Vesturlandsvegur við Úlfarsá'), station('10', 'Akureyri – Glerárgata', { roadSection: 'p6' })];

function result(picked: RoadWeatherStation | null, observed: RoadWeatherObservation | null, overrides: Partial<RoadStationRefreshResult> = {}): RoadStationRefreshResult {
  return {
    selection: { mode: 'automatic', manualStationId: null },
    stations,
    resolution: { station: picked, source: 'automatic', distanceKm: picked ? 7.74 : null },
    observation: observed,
    ...overrides,
  };
}

/** A selection service whose loads answer only when the test says so. */
class ScriptedSelection {
  loads: Array<{ origin: GeoPoint | null; signal: AbortSignal | undefined; answer: Deferred<RoadStationRefreshResult> }> = [];
  writes: string[] = [];
  failWrites = false;

  refresh(origin: GeoPoint | null, signal?: AbortSignal | null): Promise<RoadStationRefreshResult> {
    const answer = deferred<RoadStationRefreshResult>();
    this.loads.push({ origin, signal: signal ?? undefined, answer });
    return answer.promise;
  }

  setManualStation(id: string) {
    if (this.failWrites) throw new DOMException('full', 'QuotaExceededError');
    this.writes.push(id);
    return { mode: 'manual' as const, manualStationId: id };
  }

  setAutomaticSelection() {
    if (this.failWrites) throw new DOMException('full', 'QuotaExceededError');
    this.writes.push('automatic');
    return { mode: 'automatic' as const, manualStationId: null };
  }
}

let scene: HTMLElement;
let controller: RoadWeatherController | null = null;

function panel(): HTMLElement {
  return document.querySelector<HTMLElement>('#vegagerdin-panel')!;
}

const text = (selector: string) => panel().querySelector(selector)?.textContent ?? null;

function setPlace(latitude: string, longitude: string): void {
  scene.setAttribute('data-requested-latitude', latitude);
  scene.setAttribute('data-requested-longitude', longitude);
}

// The card's clock: ten minutes after the fixtures' readings.
const now = () => new Date('2025-05-12T07:15:00Z');

function startWith(selection: unknown, roadStatus = { getForStation: vi.fn(async () => [statusRecord('open', 'Greiðfært')]) }) {
  controller = new RoadWeatherController({ selection: selection as RoadStationSelectionService, roadStatus, now });
  controller.start();
  return roadStatus;
}

beforeEach(() => {
  loadPageShell();
  languageService.setLanguage('is');
  scene = document.querySelector<HTMLElement>('#scene')!;
  scene.setAttribute('data-developer-mode', 'live');
  setPlace('64.1466', '-21.9426');
});

afterEach(() => {
  controller?.stop();
  controller = null;
  languageService.setLanguage('is');
  vi.restoreAllMocks();
});

describe('road weather card', () => {
  it('renders the station, five tiles, the road status and a rating, and publishes them', async () => {
    const selection = new ScriptedSelection();
    const units: unknown[] = [];
    const distances: unknown[] = [];
    window.addEventListener('frerin:vegagerdin-unit-source', (event) => units.push(event.detail), { once: true });
    window.addEventListener('frerin:vegagerdin-distance-source', (event) => distances.push(event.detail), { once: true });
    startWith(selection);
    expect(panel().getAttribute('data-status')).toBe('loading');
    expect(scene.getAttribute('data-vegagerdin-status')).toBe('loading');
    expect(selection.loads[0]?.origin).toEqual({ latitude: 64.1466, longitude: -21.9426 });

    const observed = observation('50');
    selection.loads[0]!.answer.resolve(result(stations[0]!, observed));
    await flush();

    expect(panel().hidden).toBe(false);
    expect(panel().getAttribute('data-status')).toBe('ready');
    expect(text('.vegagerdin-station')).toBe('Vesturlandsvegur við Úlfarsá');
    expect(text('.vegagerdin-selection')).toBe('Sjálfvirkt val · 7,7\u00a0km');
    expect(text('.vegagerdin-updated')).toBe('Uppfært 07:05');
    expect(panel().querySelector('.vegagerdin-updated')?.getAttribute('datetime')).toBe('2025-05-12T07:05:00.000Z');
    expect([...panel().querySelectorAll('.vegagerdin-metric-value')].map((node) => node.textContent)).toEqual(['4,1\u00a0°C', '2,8\u00a0°C', '6,2\u00a0m/s', '9,8\u00a0m/s', '—']);
    expect(text('.vegagerdin-road-status-label')).toBe('Greiðfært');
    expect(panel().getAttribute('data-road-status')).toBe('open');
    expect(panel().getAttribute('data-travel-safety')).toBe('good');
    expect(text('.vegagerdin-safety-label')).toBe('Góðar aðstæður');
    expect(panel().querySelector<HTMLElement>('.vegagerdin-safety-reasons')!.hidden).toBe(true);
    expect(scene.getAttribute('data-vegagerdin-status')).toBe('ready');
    expect(scene.getAttribute('data-vegagerdin-station-name')).toBe('Vesturlandsvegur við Úlfarsá');
    expect(scene.getAttribute('data-vegagerdin-road-status')).toBe('open');
    expect(units).toEqual([observed]);
    expect(distances).toEqual([{ source: 'automatic', distanceKm: 7.74 }]);
  });

  it('renders only the last load when the place changes during one', async () => {
    const selection = new ScriptedSelection();
    startWith(selection);
    setPlace('65.6885', '-18.1262');
    await flush();
    expect(selection.loads).toHaveLength(2);
    expect(selection.loads[0]!.signal?.aborted).toBe(true);
    expect(selection.loads[1]!.origin).toEqual({ latitude: 65.6885, longitude: -18.1262 });

    selection.loads[1]!.answer.resolve(result(stations[1]!, observation('10')));
    await flush();
    selection.loads[0]!.answer.resolve(result(stations[0]!, observation('50')));
    await flush();
    expect(panel().getAttribute('data-station-id')).toBe('10');
    expect(scene.getAttribute('data-vegagerdin-station-id')).toBe('10');
  });

  it('stays hidden when live mode is left during a load, and loads again on return', async () => {
    const selection = new ScriptedSelection();
    startWith(selection);
    scene.setAttribute('data-developer-mode', 'mock');
    await flush();
    expect(panel().hidden).toBe(true);
    expect(selection.loads[0]!.signal?.aborted).toBe(true);

    selection.loads[0]!.answer.resolve(result(stations[0]!, observation('50')));
    await flush();
    expect(panel().hidden).toBe(true);
    scene.setAttribute('data-developer-mode', 'simulation');
    await flush();
    expect(panel().hidden).toBe(true);
    expect(selection.loads).toHaveLength(1);

    scene.setAttribute('data-developer-mode', 'live');
    await flush();
    expect(selection.loads).toHaveLength(2);
    expect(panel().hidden).toBe(false);
  });

  it('still renders when the road status fails, with the status unknown', async () => {
    const selection = new ScriptedSelection();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    startWith(selection, { getForStation: vi.fn(async () => Promise.reject(new Error('Vegagerdin road status request failed with HTTP 503.'))) });
    selection.loads[0]!.answer.resolve(result(stations[0]!, observation('50')));
    await flush();
    expect(panel().getAttribute('data-status')).toBe('ready');
    expect(panel().getAttribute('data-road-status')).toBe('unknown');
    expect(text('.vegagerdin-road-status-label')).toBe('Staða óþekkt');
    expect(text('.vegagerdin-road-status-detail')).toBe('Engin örugg samsvörun við opinber færðargögn.');
    expect(scene.getAttribute('data-vegagerdin-road-status')).toBe('unknown');
  });

  it.each([
    ['an observation without measurements', observation('50', { airTemperatureC: null, roadTemperatureC: null, windSpeedMs: null, windGustMs: null }), 'ready', 'Stöðin fannst, en engin núverandi veðurmæling er tiltæk frá Vegagerðinni.'],
    ['no observation', null, 'partial', 'Stöðin fannst en engin live mæling barst.'],
  ])('shows "partial" for %s', async (_label, observed, sceneStatus, line) => {
    const selection = new ScriptedSelection();
    startWith(selection);
    selection.loads[0]!.answer.resolve(result(stations[0]!, observed));
    await flush();
    expect(panel().getAttribute('data-status')).toBe('partial');
    expect(scene.getAttribute('data-vegagerdin-status')).toBe(sceneStatus);
    expect(text('.vegagerdin-updated')).toBe('Live mæling vantar');
    expect(text('.vegagerdin-status')).toBe(line);
    expect(panel().querySelectorAll('.vegagerdin-metric')).toHaveLength(0);
    expect(panel().getAttribute('data-travel-safety')).toBe('unknown');
    expect(text('.vegagerdin-safety-reasons')).toBe('Ekki nægar mælingar til að meta aðstæður');
  });

  it.each([
    ['ten minutes old', '2025-05-12T07:05:00Z', 'ready', 'current', 'Uppfært 07:05', 'good', null],
    ['95 minutes old, the stated age', '2025-05-12T05:40:00Z', 'ready', 'current', 'Uppfært 05:40', 'good', null],
    ['100 minutes old', '2025-05-12T05:35:00Z', 'partial', 'old', 'Uppfært 12. maí 2025 05:35 · gömul mæling', 'unknown', 'Mælingin er of gömul til að meta aðstæður'],
    ['three days old', '2025-05-09T06:40:00Z', 'partial', 'old', 'Uppfært 9. maí 2025 06:40 · gömul mæling', 'unknown', 'Mælingin er of gömul til að meta aðstæður'],
  ])('a reading %s: %s, %s', async (_label, at, status, age, updated, safety, reason) => {
    const selection = new ScriptedSelection();
    startWith(selection);
    selection.loads[0]!.answer.resolve(result(stations[0]!, observation('50', { observedAt: new Date(at) })));
    await flush();
    expect(panel().getAttribute('data-status')).toBe(status);
    expect(panel().getAttribute('data-measurement-age')).toBe(age);
    expect(text('.vegagerdin-updated')).toBe(updated);
    expect(panel().querySelector('.vegagerdin-updated')?.getAttribute('datetime')).toBe(new Date(at).toISOString());
    expect(panel().getAttribute('data-travel-safety')).toBe(safety);
    expect(panel().querySelector<HTMLElement>('.vegagerdin-safety-reasons')!.hidden ? null : text('.vegagerdin-safety-reasons')).toBe(reason);
    // The old reading's values stay on show, under its date.
    expect(panel().querySelectorAll('.vegagerdin-metric')).toHaveLength(5);
  });

  it.each([
    ['is', 'Vegur lokaður'],
    ['en', 'Road closed'],
  ] as const)('in %s a driving ban on a row named "Greiðfært" reads "%s"', async (language, label) => {
    const selection = new ScriptedSelection();
    const closed = { ...statusRecord('closed', 'Greiðfært'), additionalConditionCode: 'ALLUR_AKSTUR_BANN' };
    startWith(selection, { getForStation: vi.fn(async () => [closed]) });
    languageService.setLanguage(language);
    selection.loads[0]!.answer.resolve(result(stations[0]!, observation('50')));
    await flush();
    expect(panel().getAttribute('data-road-status')).toBe('closed');
    expect(text('.vegagerdin-road-status-label')).toBe(label);
    expect(text('.vegagerdin-road-status-detail')).toBe('Vesturlandsvegur: Reykjavík – Mosfellsbær');
  });

  it('shows impossible feed values as "—" and rates only the possible ones', async () => {
    const feed = {
      data: {
        WeatherStations: {
          results: [{ id: '10', name: 'Glerárgata', lastUpdate: '2025-05-12T07:05:00', wind: { speed: -3, gust: '-1' }, temperature: 99, roadTemperature: '80,5', humidity: 140 }],
        },
      },
    };
    const transport = { getJson: vi.fn(async () => ({ status: 200, contentType: 'application/json', body: JSON.stringify(feed) })) };
    const provider = new RoadWeatherProvider(transport);
    vi.spyOn(provider, 'getStations').mockResolvedValue(stations);
    startWith(new RoadStationSelectionService(memoryStorage(), provider));
    await vi.waitFor(() => expect(panel().getAttribute('data-status')).toBe('partial'));
    expect(text('.vegagerdin-status')).toBe('Stöðin fannst, en engin núverandi veðurmæling er tiltæk frá Vegagerðinni.');
    expect(panel().getAttribute('data-travel-safety')).toBe('unknown');
    expect(panel().textContent).not.toMatch(/Góðar aðstæður|99|140|-3/);
  });

  it('names a stored manual station that the catalogue lacks', async () => {
    const selection = new ScriptedSelection();
    const roadStatus = startWith(selection);
    selection.loads[0]!.answer.resolve(
      result(null, null, { selection: { mode: 'manual', manualStationId: '777' }, resolution: { station: null, source: 'manual-missing', distanceKm: null } }),
    );
    await flush();
    expect(panel().getAttribute('data-status')).toBe('empty');
    expect(text('.vegagerdin-station')).toBe('Engin Vegagerðarstöð');
    expect(text('.vegagerdin-status')).toBe('Handvalin Vegagerðarstöð fannst ekki í stöðvaskrá.');
    const options = [...panel().querySelectorAll('option')].map((option) => [option.value, option.textContent]);
    expect(options).toEqual([
      ['', 'Sjálfvirkt — næsta stöð'],
      ['777', 'Handvalin stöð (777) — fannst ekki'],
      ['10', 'Akureyri – Glerárgata · 1 / p6'],
      ['50', 'Vesturlandsvegur við Úlfarsá · 1 / f2'],
    ]);
    expect(panel().querySelector('select')!.value).toBe('777');
    expect(roadStatus.getForStation).not.toHaveBeenCalled();
    expect(scene.getAttribute('data-vegagerdin-status')).toBe('empty');
  });

  it('shows a failing storage read as its error', async () => {
    const service = new RoadStationSelectionService(throwingStorage(), { getStations: vi.fn(), getObservation: vi.fn() } as unknown as RoadWeatherProvider);
    startWith(service);
    await flush();
    expect(panel().getAttribute('data-status')).toBe('error');
    expect(text('.vegagerdin-station')).toBe('Vegaveður ekki tiltækt');
    expect(text('.vegagerdin-status')).toBe('Ekki tókst að sækja Vegaveður: denied');
    expect(scene.getAttribute('data-vegagerdin-status')).toBe('error');
  });

  it('shows a failure message with markup as literal text', async () => {
    const selection = new ScriptedSelection();
    startWith(selection);
    selection.loads[0]!.answer.reject(new Error('<img src=x onerror=alert(1)>'));
    await flush();
    expect(text('.vegagerdin-status')).toBe('Ekki tókst að sækja Vegaveður: <img src=x onerror=alert(1)>');
    expect(panel().querySelector('img')).toBeNull();
  });

  it('stores a choice and announces it, which loads again; a refused write announces nothing', async () => {
    const selection = new ScriptedSelection();
    startWith(selection);
    selection.loads[0]!.answer.resolve(result(stations[0]!, observation('50')));
    await flush();
    const events: Event[] = [];
    window.addEventListener(roadStationSelectionEvent, (event) => events.push(event));
    const select = panel().querySelector('select')!;

    select.value = '10';
    select.dispatchEvent(new Event('change'));
    expect(selection.writes).toEqual(['10']);
    expect(events).toHaveLength(1);
    expect(selection.loads).toHaveLength(2);

    selection.failWrites = true;
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    select.value = '';
    select.dispatchEvent(new Event('change'));
    expect(events).toHaveLength(1);
    expect(selection.loads).toHaveLength(2);
    expect(select.value).toBe('');
  });

  it('stores the choice through the real service as compact JSON', async () => {
    const storage = memoryStorage();
    const provider = { getStations: vi.fn(async () => stations), getObservation: vi.fn(async () => observation('10')) } as unknown as RoadWeatherProvider;
    startWith(new RoadStationSelectionService(storage, provider));
    await flush();
    const select = panel().querySelector('select')!;
    select.value = '10';
    select.dispatchEvent(new Event('change'));
    await flush();
    expect(storage.getItem(roadStationSelectionStorageKey)).toBe('{"mode":"manual","manualStationId":"10"}');
    expect(panel().getAttribute('data-selection-source')).toBe('manual');
    expect(text('.vegagerdin-selection')).toBe('Handvirkt val');
  });

  it('keeps the loading text in the new language, and renders again in it when ready', async () => {
    const selection = new ScriptedSelection();
    startWith(selection);
    languageService.setLanguage('en');
    expect(text('.vegagerdin-station')).toBe('Fetching Vegagerðin station…');
    expect(panel().querySelector('select')!.disabled).toBe(true);
    selection.loads[0]!.answer.resolve(result(stations[0]!, observation('50', { roadTemperatureC: -0.4 })));
    await flush();
    expect(text('.vegagerdin-selection')).toBe('Automatic selection · 7.7\u00a0km');
    expect(text('.vegagerdin-safety-label')).toBe('Difficult conditions');
    languageService.setLanguage('is');
    expect(text('.vegagerdin-safety-reasons')).toBe('Veghiti við eða undir frostmarki');
    expect(text('.vegagerdin-title')).toBe('🛣️ Vegaveður');
  });

  it('stops listening and leaves the card in place', async () => {
    const selection = new ScriptedSelection();
    startWith(selection);
    controller!.stop();
    expect(selection.loads[0]!.signal?.aborted).toBe(true);
    setPlace('65.6885', '-18.1262');
    window.dispatchEvent(new Event(roadStationSelectionEvent));
    await flush();
    expect(selection.loads).toHaveLength(1);
    expect(document.querySelector('#vegagerdin-panel')).not.toBeNull();
    controller!.stop();
  });
});
