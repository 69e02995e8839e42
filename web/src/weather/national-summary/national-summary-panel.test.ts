// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageService } from '../../foundation/language-service';
import { UnitsService } from '../../foundation/units-service';
import { memoryStorage } from '../../test-support/storage';
import { NationalSummaryController } from './national-summary-controller';
import type { NationalSummary, NationalSummaryResult } from './national-summary-data';
import { NationalSummaryPanel } from './national-summary-panel';

let language: LanguageService;
let units: UnitsService;
let panel: NationalSummaryPanel;

function summary(extra: Partial<NationalSummary> = {}): NationalSummary {
  return {
    providerId: 'imo-observations-national-summary',
    generatedAt: new Date('2026-02-15T12:10:00Z'),
    warmest: { locationId: '1', locationName: 'Reykjavík', value: 12.5 },
    coldest: { locationId: '2', locationName: '<img src=x onerror="window.__injected=1">Akureyri', value: -0.4 },
    windiest: { locationId: '3', locationName: 'Stórhöfði', value: 18.3, gustMetersPerSecond: 24.9 },
    wettest: { locationId: '4', locationName: 'Hellisheiði', value: 0.44 },
    dailyExtremes: {
      strongestGust: { locationId: '3', locationName: 'Stórhöfði', value: 24.9 },
      precipitationNow: { locationId: '4', locationName: 'Hellisheiði', value: 0.44 },
      highestHumidity: { locationId: '1', locationName: 'Reykjavík', value: 87 },
      lowestWindChill: null,
      largestTemperatureChange: { locationId: '2', locationName: 'Akureyri', value: 1.5 },
    },
    stationDetails: [
      { locationId: '1', locationName: 'Reykjavík', observedAt: new Date('2026-02-15T12:00:00Z'), temperatureCelsius: 3.25, humidityPercent: 87, pressureHectopascals: 1012.34 },
      { locationId: '3', locationName: 'Stórhöfði', observedAt: new Date('2026-02-15T12:00:00Z'), windSpeedMetersPerSecond: 18.3, gustMetersPerSecond: 24.9, precipitationMillimeters: 0.2, precipitationObservedAt: new Date('2026-02-15T12:10:00Z') },
    ],
    ...extra,
  };
}

const query = <T extends HTMLElement = HTMLElement>(selector: string) => panel.root.querySelector<T>(selector);
const text = (selector: string) => query(selector)?.textContent;
const values = () => [...panel.root.querySelectorAll('.national-summary-value')].map((node) => node.textContent);
const expanded = () => [...panel.root.querySelectorAll('.national-summary-location-button')].map((node) => node.getAttribute('aria-expanded'));

beforeEach(() => {
  document.body.innerHTML = '<section id="scene"><div class="scene-content"></div></section>';
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  units = new UnitsService({ storage: () => memoryStorage() });
  units.start();
  panel = new NationalSummaryPanel({ language, units });
});

describe('NationalSummaryPanel numbers', () => {
  it.each([
    ['is', 'celsius', 'temperature', -0.4, 0, '-0\u00a0°C'],
    ['is', 'celsius', 'temperature', 12.5, 0, '13\u00a0°C'],
    ['is', 'celsius', 'temperature-change', 1.5, 1, '+1,5\u00a0°C'],
    ['is', 'celsius', 'temperature-change', -2, 1, '-2,0\u00a0°C'],
    ['is', 'celsius', 'temperature-change', 0, 1, '0,0\u00a0°C'],
    ['is', 'fahrenheit', 'temperature-change', 1.5, 1, '+2,7\u00a0°F'],
    ['en', 'fahrenheit', 'temperature', -0.4, 0, '31\u00a0°F'],
    ['en', 'celsius', 'wind', 18.3, 1, '18.3\u00a0m/s'],
    ['is', 'celsius', 'percent', 87, 0, '87\u00a0%'],
  ] as const)('%s with %s: %s %d shows %s', (lang, unit, quantity, value, decimals, expected) => {
    language.setLanguage(lang);
    units.setTemperatureUnit(unit);
    expect(panel.quantityText(value, quantity, decimals)).toBe(expected);
  });

  it('writes the headline values, the gust line and the detail tiles in the chosen language', () => {
    panel.render(summary());
    expect(values()).toEqual(['13\u00a0°C', '-0\u00a0°C', '18,3\u00a0m/s', '0,4\u00a0mm']);
    expect(query('[data-metric="windiest"] .national-summary-location')?.firstElementChild?.textContent).toBe('Hviða 24,9\u00a0m/s · ');
    query<HTMLButtonElement>('[data-location-id="1"]')!.click();
    expect([...panel.root.querySelectorAll('.national-summary-station-metric strong')].map((node) => node.textContent)).toEqual(['3,3\u00a0°C', '—', '—', '87\u00a0%', '1012,3\u00a0hPa']);
    language.setLanguage('en');
    expect([...panel.root.querySelectorAll('.national-summary-station-metric strong')].map((node) => node.textContent)).toEqual(['3.3\u00a0°C', '—', '—', '87\u00a0%', '1012.3\u00a0hPa']);
  });
});

describe('NationalSummaryPanel states', () => {
  it('shows the IMO source, four cards, station buttons only where a detail exists, and names as text', () => {
    panel.render(summary());
    expect([panel.root.hidden, panel.root.getAttribute('data-status'), panel.root.getAttribute('data-fallback')]).toEqual([false, 'ready', 'false']);
    expect([text('.national-summary-provider'), query('.national-summary-provider')?.title]).toEqual(['🟢 Veðurstofa Íslands', 'Landsyfirlit reiknað úr IMO-stöðvum']);
    expect([text('.national-summary-updated'), query('.national-summary-updated')?.getAttribute('datetime')]).toEqual(['Uppfært 12:10', '2026-02-15T12:10:00.000Z']);
    expect([...panel.root.querySelectorAll('.national-summary-card')].map((card) => card.getAttribute('data-metric'))).toEqual(['warmest', 'coldest', 'windiest', 'wettest']);
    expect(text('[data-metric="wettest"] .national-summary-label')).toBe('Mest úrkoma núna');
    const coldest = query('[data-metric="coldest"] .national-summary-location')!;
    expect([coldest.tagName, coldest.textContent, coldest.querySelector('img')]).toEqual(['SPAN', '<img src=x onerror="window.__injected=1">Akureyri', null]);
    const warmest = query<HTMLButtonElement>('[data-metric="warmest"] button')!;
    expect([warmest.className, warmest.title, warmest.getAttribute('aria-controls')]).toEqual([
      'national-summary-location national-summary-location-button',
      'Skoða nýjustu mælingu frá Reykjavík',
      'national-summary-station-detail',
    ]);
  });

  it('"Sjá meira" shows the present daily extremes and "Sjá minna" hides them again', () => {
    panel.render(summary());
    const toggle = query<HTMLButtonElement>('.national-summary-more-toggle')!;
    expect([toggle.hidden, toggle.textContent, toggle.getAttribute('aria-expanded'), query('.national-summary-more')?.hidden]).toEqual([false, 'Sjá meira', 'false', true]);
    toggle.click();
    expect([toggle.textContent, toggle.getAttribute('aria-expanded'), query('.national-summary-more')?.hidden, text('.national-summary-more-title')]).toEqual(['Sjá minna', 'true', false, 'Öfgastöðvar dagsins']);
    expect([...panel.root.querySelectorAll('.national-summary-more-card')].map((card) => card.getAttribute('data-metric'))).toEqual(['strongest-gust', 'precipitation-now', 'highest-humidity', 'largest-temperature-change']);
    expect(text('[data-metric="largest-temperature-change"] .national-summary-more-value')).toBe('+1,5\u00a0°C');
    toggle.click();
    expect(query('.national-summary-more')?.hidden).toBe(true);
  });

  it('a station name opens its latest observation, the same name keeps it open, × closes it', () => {
    panel.render(summary());
    query<HTMLButtonElement>('[data-metric="windiest"] button')!.click();
    const detail = query('#national-summary-station-detail')!;
    expect([detail.hidden, text('.national-summary-station-detail-header h3'), text('.national-summary-station-detail-time')]).toEqual([false, 'Stórhöfði', 'Síðasta mæling 12:00']);
    expect([...detail.querySelectorAll('.national-summary-station-metric-secondary')].map((node) => node.textContent)).toEqual(['Hviða 24,9\u00a0m/s', 'síðustu ~10\u00a0mín.']);
    // Headline Reykjavík and Stórhöfði, then the gust and humidity extremes behind the toggle.
    expect(expanded()).toEqual(['false', 'true', 'true', 'false']);
    query<HTMLButtonElement>('[data-metric="windiest"] button')!.click();
    expect(detail.hidden).toBe(false);
    const close = query<HTMLButtonElement>('.national-summary-station-detail-close')!;
    expect([close.textContent, close.getAttribute('aria-label'), close.title]).toEqual(['×', 'Loka stöðvarupplýsingum', 'Loka']);
    close.click();
    expect([detail.hidden, detail.childElementCount, ...expanded()]).toEqual([true, 0, 'false', 'false', 'false', 'false']);
  });

  it('keeps the selection and the expansion across language and unit changes', () => {
    panel.render(summary());
    query<HTMLButtonElement>('.national-summary-more-toggle')!.click();
    query<HTMLButtonElement>('[data-location-id="3"]')!.click();
    language.setLanguage('en');
    units.setWindSpeedUnit('kilometers-per-hour');
    expect([text('.national-summary-more-toggle'), text('.national-summary-station-detail-header h3'), values()[2]]).toEqual(['Show less', 'Stórhöfði', '65.9\u00a0km/h']);
    expect(text('.national-summary-more-title')).toBe('Today\u2019s extreme stations');
  });

  it('the fallback shows plain names, no toggle, and the IMO failure in the tooltip', () => {
    panel.render(summary({ providerId: 'open-meteo-national-summary', dailyExtremes: undefined, stationDetails: undefined }), true, 'IMO 10-minute region 7 observation request failed with HTTP 500.');
    expect([text('.national-summary-provider'), query('.national-summary-provider')?.title]).toEqual([
      '🟡 Open-Meteo · varaleið',
      'Veðurstofa Íslands svaraði ekki: IMO 10-minute region 7 observation request failed with HTTP 500.',
    ]);
    expect([panel.root.querySelectorAll('button.national-summary-location-button').length, query('.national-summary-more-toggle')?.hidden]).toEqual([0, true]);
  });

  it('loading keeps the earlier cards dimmed; an error clears them and stays through a language change', () => {
    panel.render(summary());
    panel.setLoading();
    expect([panel.root.getAttribute('data-status'), text('.national-summary-provider'), values().length, query('.national-summary-updated')?.hasAttribute('datetime')]).toEqual(['loading', 'Sæki landsyfirlit…', 4, false]);
    panel.setError('Open-Meteo national summary request failed with HTTP 502.');
    expect([panel.root.getAttribute('data-status'), text('.national-summary-provider'), values().length, query('.national-summary-provider')?.hasAttribute('title')]).toEqual([
      'error',
      'Ekki tókst að sækja landsyfirlit: Open-Meteo national summary request failed with HTTP 502.',
      0,
      false,
    ]);
    language.setLanguage('en');
    expect(text('.national-summary-provider')).toBe('Could not fetch national summary: Open-Meteo national summary request failed with HTTP 502.');
  });
});

describe('NationalSummaryController', () => {
  const scene = () => document.getElementById('scene')!;
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  function controllerWith(getSummary: (signal?: AbortSignal) => Promise<NationalSummaryResult>) {
    const engine = { getSummary: vi.fn(getSummary) };
    return { controller: new NationalSummaryController({ language, units, engine }), engine };
  }

  it('loads once in live mode, publishes the outcome and tells the unit presenters', async () => {
    const events: unknown[] = [];
    window.addEventListener('frerin:national-summary-unit-source', (event) => events.push(event.detail));
    const { controller, engine } = controllerWith(async () => ({ summary: summary(), usedFallback: false, primaryError: null }));
    scene().setAttribute('data-developer-mode', 'mock');
    controller.start();
    expect([engine.getSummary.mock.calls.length, controller.panel.root.hidden]).toEqual([0, true]);
    scene().setAttribute('data-developer-mode', 'live');
    await settle();
    scene().setAttribute('data-developer-mode', 'mock');
    await settle();
    scene().setAttribute('data-developer-mode', 'live');
    await settle();
    expect(engine.getSummary).toHaveBeenCalledTimes(1);
    expect(['data-national-summary-status', 'data-national-summary-provider', 'data-national-summary-fallback'].map((name) => scene().getAttribute(name))).toEqual(['ready', 'imo-observations-national-summary', 'false']);
    expect(events).toHaveLength(1);
    controller.stop();
  });

  it('after a real failure the next mode change loads again', async () => {
    const { controller, engine } = controllerWith(async () => {
      throw new Error('Open-Meteo national summary request failed with HTTP 502.');
    });
    scene().setAttribute('data-developer-mode', 'live');
    controller.start();
    await settle();
    expect([scene().getAttribute('data-national-summary-status'), controller.panel.root.getAttribute('data-status')]).toEqual(['error', 'error']);
    engine.getSummary.mockImplementation(async () => ({ summary: summary(), usedFallback: false, primaryError: null }));
    scene().setAttribute('data-provider-mode', 'live');
    await settle();
    expect(engine.getSummary).toHaveBeenCalledTimes(2);
    expect(scene().getAttribute('data-national-summary-status')).toBe('ready');
    controller.stop();
  });

  it('stop aborts the request in flight, and nothing is shown or written after it', async () => {
    let seen: AbortSignal | undefined;
    const { controller } = controllerWith(
      (signal) =>
        new Promise((_resolve, reject) => {
          seen = signal;
          signal?.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError')));
        }),
    );
    scene().setAttribute('data-developer-mode', 'live');
    controller.start();
    controller.stop();
    await settle();
    expect([seen?.aborted, scene().getAttribute('data-national-summary-status'), controller.panel.root.getAttribute('data-status')]).toEqual([true, 'loading', 'loading']);
  });
});

describe('NationalSummaryPanel with extremes that could not be read', () => {
  const card = (metric: string) => query(`[data-metric="${metric}"]`)!;

  it('shows "—" and the reason in place of each unknown extreme, with the technical text as its title', () => {
    panel.render(
      summary({
        wettest: null,
        windiest: null,
        unknown: {
          wettest: { reason: 'no-precipitation-interval', detail: 'IMO 10-minute observations did not contain a usable current precipitation interval.' },
          windiest: { reason: 'no-wind', detail: 'IMO hourly observations did not contain a usable national wind extreme.' },
        },
        dailyExtremes: { ...summary().dailyExtremes!, precipitationNow: null },
      }),
    );
    expect(values()).toEqual(['13\u00a0°C', '-0\u00a0°C', '—', '—']);
    expect([card('wettest').getAttribute('data-unknown'), card('wettest').querySelector('.national-summary-location')?.textContent, card('wettest').querySelector('.national-summary-location')?.getAttribute('title')]).toEqual([
      'true',
      'Engin nothæf 10 mínútna úrkomumæling',
      'IMO 10-minute observations did not contain a usable current precipitation interval.',
    ]);
    expect(card('windiest').querySelector('.national-summary-location')?.textContent).toBe('Engin nothæf vindmæling');
    // The precipitation item of the day's extremes always shows, as "—" with the same reason.
    query<HTMLButtonElement>('.national-summary-more-toggle')!.click();
    const more = card('precipitation-now');
    expect([more.querySelector('.national-summary-more-value')?.textContent, more.querySelector('.national-summary-more-location')?.textContent]).toEqual(['—', 'Engin nothæf 10 mínútna úrkomumæling']);
    language.setLanguage('en');
    expect(card('wettest').querySelector('.national-summary-location')?.textContent).toBe('No usable 10-minute precipitation reading');
  });

  it('writes two decimals for inches in every precipitation text of the card', () => {
    units.setPrecipitationUnit('inches');
    panel.render(summary({ wettest: { locationId: '3', locationName: 'Stórhöfði', value: 0.6 }, dailyExtremes: { ...summary().dailyExtremes!, precipitationNow: { locationId: '3', locationName: 'Stórhöfði', value: 0.6 } } }));
    query<HTMLButtonElement>('.national-summary-more-toggle')!.click();
    query<HTMLButtonElement>('[data-metric="wettest"] button')!.click();
    const tile = [...panel.root.querySelectorAll('.national-summary-station-metric')].find((node) => node.textContent?.includes('Úrkoma'));
    expect([values()[3], text('[data-metric="precipitation-now"] .national-summary-more-value'), tile?.querySelector('strong')?.textContent]).toEqual(['0,02\u00a0in', '0,02\u00a0in', '0,01\u00a0in']);
  });
});
