// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadPageShell, memoryStorage } from '../../test-support/test-page';
import { LanguageService } from '../../foundation/language-service';
import { UnitsService } from '../../foundation/units-service';
import type { AirQualityProvider, AirQualityQuery, AirQualitySnapshot } from './air-quality-model';
import { AirQualityController } from './air-quality-controller';
import { DeterministicAirQualityProvider } from './air-quality-providers';

interface Pending {
  query: AirQualityQuery;
  signal: AbortSignal | undefined;
  resolve(snapshot: AirQualitySnapshot): void;
  reject(error: unknown): void;
}

/** Answers only when told, so a test decides the order in which answers land. */
class ScriptedProvider implements AirQualityProvider {
  calls: Pending[] = [];
  constructor(readonly id: string) {}
  getAirQuality(query: AirQualityQuery, signal?: AbortSignal): Promise<AirQualitySnapshot> {
    return new Promise((resolve, reject) => this.calls.push({ query, signal, resolve, reject }));
  }
}

function ustSnapshot(query: AirQualityQuery, fields: Partial<AirQualitySnapshot> = {}): AirQualitySnapshot {
  return {
    providerId: 'ust-air-quality',
    generatedAt: new Date('2026-12-16T11:00:00Z'),
    freshness: 'current',
    locationId: query.locationId,
    locationName: query.locationName,
    stationId: 'STA-IS0005A',
    stationName: 'Grensás',
    stationDistanceKm: 7.46,
    europeanAqi: 30,
    level: 'fair',
    pm25: 6.1,
    pm10: 12.3,
    nitrogenDioxide: 18.4,
    ozone: null,
    advice: '',
    ...fields,
  };
}

let language: LanguageService;
let units: UnitsService;
let primary: ScriptedProvider;
let secondary: ScriptedProvider;
let controller: AirQualityController;

const scene = () => document.querySelector<HTMLElement>('#scene')!;
const attr = (name: string) => scene().getAttribute(name);
const card = () => document.querySelector<HTMLElement>('#air-quality-panel')!;
const text = (selector: string) => card().querySelector(selector)?.textContent;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function request(locationId: string): void {
  scene().setAttribute('data-requested-location-id', locationId);
}

beforeEach(() => {
  loadPageShell();
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  units = new UnitsService({ storage: memoryStorage });
  units.start();
  primary = new ScriptedProvider('ust-air-quality');
  secondary = new ScriptedProvider('open-meteo-air-quality');
  controller = new AirQualityController({ language, units, primaryProvider: primary, secondaryProvider: secondary, finalFallbackProvider: new DeterministicAirQualityProvider() });
  scene().setAttribute('data-developer-mode', 'live');
  request('reykjavik');
});

afterEach(() => {
  controller.stop();
  document.body.replaceChildren();
});

describe('AirQualityController', () => {
  it('loads a place once, however often it is requested again, and ignores an unknown id', async () => {
    controller.start();
    expect(attr('data-air-quality-provider-chain')).toBe('ust>open-meteo>deterministic');
    expect(primary.calls).toHaveLength(1);
    expect(card().getAttribute('data-status')).toBe('loading');
    request('reykjavik');
    request('no-such-place');
    await settle();
    expect(primary.calls).toHaveLength(1);
    // The unknown id left the last id alone: Reykjavík again still loads nothing.
    request('reykjavik');
    await settle();
    expect(primary.calls).toHaveLength(1);
    expect(controller.lastLocationId).toBe('reykjavik');
  });

  it('waits for live mode', async () => {
    scene().setAttribute('data-developer-mode', 'mock');
    controller.start();
    expect(primary.calls).toHaveLength(0);
    scene().setAttribute('data-developer-mode', 'live');
    await settle();
    expect(primary.calls).toHaveLength(1);
  });

  it('shows only the newest place when the older answer lands last', async () => {
    controller.start();
    request('akureyri');
    await settle();
    const [first, second] = primary.calls;
    second!.resolve(ustSnapshot(second!.query, { stationName: 'Akureyri Strandgata' }));
    await settle();
    first!.resolve(ustSnapshot(first!.query));
    await settle();
    expect(attr('data-air-quality-location-id')).toBe('akureyri');
    expect(text('.air-quality-location')).toBe('Akureyri · Akureyri Strandgata (7,5\u00a0km)');
  });

  it('aborts the request in flight on stop and on a newer place, and tries no fallback for it', async () => {
    controller.start();
    request('akureyri');
    await settle();
    const [first, second] = primary.calls;
    expect([first!.signal?.aborted, second!.signal?.aborted]).toEqual([true, false]);
    first!.reject(new DOMException('Aborted', 'AbortError'));
    controller.stop();
    expect(second!.signal?.aborted).toBe(true);
    second!.reject(new DOMException('Aborted', 'AbortError'));
    await settle();
    expect([secondary.calls.length, attr('data-air-quality-primary-error'), attr('data-air-quality-status')]).toEqual([0, '', null]);
  });

  it('drops an answer that arrives after stop, leaving the card as it was', async () => {
    controller.start();
    controller.stop();
    primary.calls[0]!.resolve(ustSnapshot(primary.calls[0]!.query));
    await settle();
    expect(attr('data-air-quality-status')).toBeNull();
    expect(card().getAttribute('data-status')).toBe('loading');
  });

  it('renders the station, the index, the level and "—" for what was not measured', async () => {
    controller.start();
    primary.calls[0]!.resolve(ustSnapshot(primary.calls[0]!.query));
    await settle();
    expect({
      status: attr('data-air-quality-status'),
      provider: attr('data-air-quality-provider'),
      fallback: attr('data-air-quality-fallback'),
      station: attr('data-air-quality-station-name'),
      aqi: attr('data-air-quality-aqi'),
      error: attr('data-air-quality-primary-error'),
    }).toEqual({ status: 'ready', provider: 'ust-air-quality', fallback: 'false', station: 'Grensás', aqi: '30', error: '' });
    expect(text('.air-quality-provider-primary')).toBe('Umhverfis- og orkustofnun');
    expect(text('.air-quality-provider-detail')).toBe('Næsta íslenska loftgæðastöð');
    expect(text('.air-quality-location')).toBe('Reykjavík · Grensás (7,5\u00a0km)');
    expect(text('.air-quality-aqi-value')).toBe('30');
    expect(text('.air-quality-level')).toBe('Sæmileg');
    expect([...card().querySelectorAll('.air-quality-metric')].map((metric) => metric.textContent)).toEqual(['PM2.56,1\u00a0µg/m³', 'PM1012,3\u00a0µg/m³', 'NO₂18,4\u00a0µg/m³', 'O₃—']);
    expect(text('.air-quality-advice')).toBe('Loftgæði eru sæmileg; viðkvæmir geta fylgst með einkennum.');
    language.setLanguage('en');
    expect(text('.air-quality-advice')).toBe('Air quality is fair; sensitive people may want to monitor symptoms.');
    expect(text('.air-quality-location')).toBe('Reykjavík · Grensás (7.5\u00a0km)');
    units.setDistanceUnit('miles');
    expect(text('.air-quality-location')).toBe('Reykjavík · Grensás (4.6\u00a0mi)');
    language.setLanguage('is');
    expect(text('.air-quality-location')).toBe('Reykjavík · Grensás (4,6\u00a0mi)');
  });

  it('records the primary failure, then says no source could be reached when Open-Meteo fails too: no index, level, advice or time', async () => {
    controller.start();
    primary.calls[0]!.reject(new Error('UST air quality timed out after 5000\u00a0ms.'));
    await settle();
    expect(attr('data-air-quality-primary-error')).toBe('UST air quality timed out after 5000\u00a0ms.');
    secondary.calls[0]!.reject(new Error('Air quality request failed (500).'));
    await settle();
    expect({ provider: attr('data-air-quality-provider'), fallback: attr('data-air-quality-fallback'), aqi: attr('data-air-quality-aqi'), station: attr('data-air-quality-station-id') }).toEqual({
      provider: 'air-quality-deterministic',
      fallback: 'true',
      aqi: null,
      station: '',
    });
    expect([text('.air-quality-provider-primary'), text('.air-quality-provider-detail'), text('.air-quality-provider-updated')]).toEqual(['Varagögn', 'Lifandi gagnaveita svaraði ekki', '']);
    expect([text('.air-quality-aqi-value'), text('.air-quality-level'), text('.air-quality-advice')]).toEqual(['—', 'Óþekkt staða', '']);
    expect([...card().querySelectorAll('.air-quality-metric strong')].map((value) => value.textContent)).toEqual(['—', '—', '—', '—']);
    expect([card().getAttribute('data-level'), card().hasAttribute('data-aqi'), card().querySelector<HTMLElement>('.air-quality-advice')!.hidden]).toEqual(['unknown', false, true]);
    language.setLanguage('en');
    expect(text('.air-quality-level')).toBe('Unknown status');
  });

  it.each([
    [
      'an old station reading: its date, marked old, no index, level or advice',
      { generatedAt: new Date('2026-10-02T07:00:00Z'), freshness: 'old', europeanAqi: null, level: null, advice: null },
      ['Gömul mæling frá 2. okt. 2026 07:00', '2026-10-02T07:00:00.000Z', '—', 'Óþekkt staða', ''],
      'Old reading from 2 Oct 2026 07:00',
    ],
    [
      'a reading without a time: no "Uppfært"',
      { providerId: 'open-meteo-air-quality', generatedAt: null, freshness: 'unknown', stationId: undefined, stationName: undefined },
      ['', null, '30', 'Sæmileg', 'Loftgæði eru sæmileg; viðkvæmir geta fylgst með einkennum.'],
      '',
    ],
    ['a current reading: its own time', { freshness: 'current' }, ['Uppfært 11:00', '2026-12-16T11:00:00.000Z', '30', 'Sæmileg', 'Loftgæði eru sæmileg; viðkvæmir geta fylgst með einkennum.'], 'Updated 11:00'],
  ] as const)('%s', async (_name, fields, expected, english) => {
    controller.start();
    primary.calls[0]!.resolve(ustSnapshot(primary.calls[0]!.query, fields));
    await settle();
    const updated = card().querySelector('.air-quality-provider-updated')!;
    expect([updated.textContent, updated.getAttribute('datetime'), text('.air-quality-aqi-value'), text('.air-quality-level'), text('.air-quality-advice')]).toEqual(expected);
    expect(card().getAttribute('data-reading-freshness')).toBe(fields.freshness);
    language.setLanguage('en');
    expect(updated.textContent).toBe(english);
  });

  it('keeps a station name with markup as text', async () => {
    controller.start();
    primary.calls[0]!.resolve(ustSnapshot(primary.calls[0]!.query, { stationName: '<img src=x onerror=alert(1)>' }));
    await settle();
    expect(card().querySelector('img')).toBeNull();
    expect(text('.air-quality-location')).toBe('Reykjavík · <img src=x onerror=alert(1)> (7,5\u00a0km)');
  });
});
