// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memoryStorage } from '../test-support/storage';
import { DistanceUnitPresenter } from './distance-unit-presenter';
import { LanguageService } from './language-service';
import { PrecipitationUnitPresenter } from './precipitation-unit-presenter';
import { sceneWeatherChangeEvent } from './scene-events';
import {
  forecastUnitSourceEvent,
  nationalSummaryUnitSourceEvent,
  roadWeatherDistanceSourceEvent,
  roadWeatherUnitSourceEvent,
  type ForecastUnitSource,
} from './unit-source-events';
import { UnitsService } from './units-service';
import { WindUnitPresenter } from './wind-unit-presenter';

let units: UnitsService;
let language: LanguageService;
let presenters: { start(): void; stop(): void }[];

const flush = () => Promise.resolve().then(() => undefined);
const text = (selector: string) => document.querySelector(selector)?.textContent ?? null;
const all = (selector: string) => [...document.querySelectorAll(selector)];

function el(tag: string, attributes: Record<string, string> = {}, ...children: (Node | string)[]): HTMLElement {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

function hourCards(count: number): HTMLElement[] {
  return Array.from({ length: count }, (_, index) =>
    el('article', { class: 'forecast-hour-card', 'aria-label': 'si', 'data-label-lead': `${String(10 + index).padStart(2, '0')}:00, Snjókoma, -2 gráður` }, el('time', {}, `${String(10 + index).padStart(2, '0')}:00`), el('strong', { class: 'forecast-temperature' }, '-2°'), el('span', { class: 'forecast-detail' }, 'si')),
  );
}

function dayCards(count: number, withPrecipitation = true): HTMLElement[] {
  return Array.from({ length: count }, (_, index) =>
    el('article', { class: 'forecast-day-card', 'aria-label': 'si', 'data-label-lead': `Dag${index}, Rigning, hæst 2 gráður, lægst -4 gráður` }, el('time', {}, `Dag${index}`), ...(withPrecipitation ? [el('span', { class: 'forecast-precipitation' }, 'si')] : [])),
  );
}

const value = (text: string) => el('strong', { class: 'national-summary-value' }, text);
const metric = (text: string) => el('strong', { class: 'vegagerdin-metric-value' }, text);

function page(options: { hours?: number; days?: number; roadStatus?: string } = {}): void {
  const content = el(
    'div',
    { class: 'scene-content' },
    el('strong', { id: 'wind-value' }, '2\u00a0m/s'),
    el('section', { id: 'forecast-panel' }, ...hourCards(options.hours ?? 12), ...dayCards(options.days ?? 7)),
    el(
      'section',
      { id: 'national-summary-panel' },
      el('div', { 'data-metric': 'windiest' }, value('18,2\u00a0m/s')),
      el('div', { 'data-metric': 'wettest' }, value('12,7\u00a0mm')),
      el('div', { 'data-metric': 'gust' }, value('25,0\u00a0m/s')),
    ),
    el(
      'section',
      { id: 'vegagerdin-panel', 'data-status': options.roadStatus ?? 'ready' },
      el('span', { class: 'vegagerdin-selection' }, 'Sjálfvirkt val · 12,1\u00a0km'),
      metric('-1,0 °C'),
      metric('-3,0 °C'),
      metric('10,0\u00a0m/s'),
      metric('15,0\u00a0m/s'),
    ),
  );
  document.body.replaceChildren(el('section', { id: 'scene' }, content));
}

function forecast(hours: number, days = 7): ForecastUnitSource {
  return {
    hourly: Array.from({ length: hours }, (_, index) => ({ windSpeedMetersPerSecond: 10 + index, precipitationProbability: index === 0 ? 0.145 : null })),
    daily: Array.from({ length: days }, (_, index) => ({ precipitationMillimeters: 12.7 + index, precipitationProbability: index === 0 ? 0.35 : null, maximumTemperatureCelsius: 1.5, minimumTemperatureCelsius: -4.5 })),
  };
}

const send = (type: string, detail?: unknown) => window.dispatchEvent(new CustomEvent(type, { detail }));
const sendScene = (detail?: unknown) => document.getElementById('scene')!.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { detail, bubbles: false }));

function startAll(): void {
  presenters = [new WindUnitPresenter({ units, language }), new DistanceUnitPresenter({ units, language }), new PrecipitationUnitPresenter({ units, language })];
  for (const presenter of presenters) presenter.start();
}

beforeEach(() => {
  page();
  units = new UnitsService({ storage: () => memoryStorage() });
  units.start();
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  presenters = [];
});

afterEach(() => {
  for (const presenter of presenters) presenter.stop();
});

describe('WindUnitPresenter', () => {
  it.each([
    ['meters-per-second', 'is', '10,0\u00a0m/s', 'metrar á sekúndu', '10,0'],
    ['kilometers-per-hour', 'is', '36,0\u00a0km/h', 'kílómetrar á klukkustund', '36,0'],
    ['miles-per-hour', 'is', '22,4\u00a0mph', 'mílur á klukkustund', '22,4'],
    ['kilometers-per-hour', 'en', '36.0\u00a0km/h', 'kilometers per hour', '36.0'],
    ['miles-per-hour', 'en', '22.4\u00a0mph', 'miles per hour', '22.4'],
    ['meters-per-second', 'en', '10.0\u00a0m/s', 'metres per second', '10.0'],
  ] as const)('%s in %s', async (unit, lang, shown, spoken, spokenValue) => {
    startAll();
    units.setWindSpeedUnit(unit);
    language.setLanguage(lang);
    sendScene({ windSpeedMetersPerSecond: 10 });
    send(forecastUnitSourceEvent, forecast(12));
    send(nationalSummaryUnitSourceEvent, { windiest: { value: 10 }, wettest: { value: 1 } });
    send(roadWeatherUnitSourceEvent, { windSpeedMs: 10, windGustMs: null });
    await flush();
    const first = document.querySelector('.forecast-hour-card')!;
    expect([text('#wind-value'), text('.forecast-detail'), text('[data-metric="windiest"] .national-summary-value'), all('.vegagerdin-metric-value').map((value) => value.textContent)]).toEqual([
      shown,
      // 0.145 is 15 %, not 14: halves away from zero with binary noise cut.
      `${shown} · 15%`,
      shown,
      ['-1,0 °C', '-3,0 °C', shown, '15,0\u00a0m/s'],
    ]);
    const wind = lang === 'is' ? 'vindur' : 'wind';
    // Only the wind part is the presenter's: the card's condition and temperature stay.
    expect(first.getAttribute('aria-label')).toBe(`10:00, Snjókoma, -2 gráður, ${wind} ${spokenValue} ${spoken}`);
    // A point without a probability gets no " · …%".
    expect(all('.forecast-detail')[1]!.textContent).not.toContain('%');
    // The national summary's other values stay as the card wrote them.
    expect(text('[data-metric="gust"] .national-summary-value')).toBe('25,0\u00a0m/s');
  });

  it('pairs hour cards with points by position: 24 points and 12 cards rewrite 12, extra cards stay', async () => {
    startAll();
    units.setWindSpeedUnit('kilometers-per-hour');
    send(forecastUnitSourceEvent, forecast(24));
    await flush();
    expect(all('.forecast-detail').map((detail) => detail.textContent)).toEqual(Array.from({ length: 12 }, (_, index) => `${(((10 + index) * 3.6).toFixed(1)).replace('.', ',')}\u00a0km/h${index === 0 ? ' · 15%' : ''}`));

    page({ hours: 14 });
    send(forecastUnitSourceEvent, forecast(12));
    await flush();
    expect(all('.forecast-detail').slice(11).map((detail) => detail.textContent)).toEqual(['75,6\u00a0km/h', 'si', 'si']);
  });

  it('overwrites a card listener that writes the SI text in the same event, after the presenter', async () => {
    startAll();
    units.setWindSpeedUnit('kilometers-per-hour');
    await flush();
    // Like the hero card: its listener runs after the presenter's and writes m/s.
    const cardListener = () => {
      document.getElementById('wind-value')!.textContent = '10,0\u00a0m/s';
    };
    window.addEventListener(forecastUnitSourceEvent, cardListener);
    try {
      sendScene({ windSpeedMetersPerSecond: 10 });
      send(forecastUnitSourceEvent, forecast(1));
      expect(text('#wind-value')).toBe('10,0\u00a0m/s');
      await flush();
      expect(text('#wind-value')).toBe('36,0\u00a0km/h');
    } finally {
      window.removeEventListener(forecastUnitSourceEvent, cardListener);
    }
  });

  it('rewrites once for several events in one task, and a scene event without a record keeps the wind', async () => {
    startAll();
    const hero = document.getElementById('wind-value')!;
    let writes = 0;
    new MutationObserver((records) => (writes += records.length)).observe(hero, { childList: true });
    sendScene({ windSpeedMetersPerSecond: 10 });
    sendScene();
    sendScene({ windSpeedMetersPerSecond: Number.NaN });
    units.setWindSpeedUnit('miles-per-hour');
    language.setLanguage('en');
    await flush();
    await flush();
    expect([writes, hero.textContent]).toEqual([1, '22.4\u00a0mph']);
  });

  it('writes nothing when stopped with a rewrite pending, and stop and start are safe twice', async () => {
    const wind = new WindUnitPresenter({ units, language });
    wind.stop();
    wind.start();
    wind.start();
    sendScene({ windSpeedMetersPerSecond: 10 });
    units.setWindSpeedUnit('kilometers-per-hour');
    wind.stop();
    wind.stop();
    await flush();
    expect(text('#wind-value')).toBe('2\u00a0m/s');
  });

  it('stops rewriting the road wind after an observation event without detail, and skips a null gust', async () => {
    startAll();
    send(roadWeatherUnitSourceEvent, { windSpeedMs: 10, windGustMs: null });
    units.setWindSpeedUnit('kilometers-per-hour');
    await flush();
    expect(all('.vegagerdin-metric-value').slice(2).map((value) => value.textContent)).toEqual(['36,0\u00a0km/h', '15,0\u00a0m/s']);
    send(roadWeatherUnitSourceEvent, null);
    document.querySelectorAll('.vegagerdin-metric-value')[2]!.textContent = '—';
    units.setWindSpeedUnit('miles-per-hour');
    await flush();
    expect(all('.vegagerdin-metric-value').slice(2).map((value) => value.textContent)).toEqual(['—', '15,0\u00a0m/s']);
  });

  it('skips missing targets and sources without data', async () => {
    document.getElementById('forecast-panel')!.remove();
    document.getElementById('national-summary-panel')!.remove();
    startAll();
    units.setWindSpeedUnit('kilometers-per-hour');
    send(forecastUnitSourceEvent, forecast(12));
    await flush();
    expect([text('#wind-value'), all('.vegagerdin-metric-value')[2]!.textContent]).toEqual(['2\u00a0m/s', '10,0\u00a0m/s']);
  });
});

describe('PrecipitationUnitPresenter', () => {
  it.each([
    ['inches', 'is', '💧 0,50\u00a0in · 35%', '0,50\u00a0in', 'Dag0, Rigning, hæst 2 gráður, lægst -4 gráður, úrkoma 0,50 tommur'],
    ['inches', 'en', '💧 0.50\u00a0in · 35%', '0.50\u00a0in', 'Dag0, Rigning, hæst 2 gráður, lægst -4 gráður, precipitation 0.50 inches'],
    ['millimeters', 'is', '💧 12,7\u00a0mm · 35%', '12,7\u00a0mm', 'Dag0, Rigning, hæst 2 gráður, lægst -4 gráður, úrkoma 12,7 millimetrar'],
    ['millimeters', 'en', '💧 12.7\u00a0mm · 35%', '12.7\u00a0mm', 'Dag0, Rigning, hæst 2 gráður, lægst -4 gráður, precipitation 12.7 millimeters'],
  ] as const)('%s in %s', async (unit, lang, day, wettest, label) => {
    startAll();
    units.setPrecipitationUnit(unit);
    language.setLanguage(lang);
    send(forecastUnitSourceEvent, forecast(12));
    send(nationalSummaryUnitSourceEvent, { windiest: { value: 1 }, wettest: { value: 12.7 } });
    await flush();
    expect([text('.forecast-precipitation'), text('[data-metric="wettest"] .national-summary-value'), document.querySelector('.forecast-day-card')!.getAttribute('aria-label')]).toEqual([day, wettest, label]);
    expect(all('.forecast-precipitation')[1]!.textContent).not.toContain('%');
  });

  it('leaves a card without a precipitation line, and a card the forecast did not label', async () => {
    document.getElementById('forecast-panel')!.replaceChildren(...dayCards(2, false));
    document.querySelectorAll('.forecast-day-card')[1]!.removeAttribute('data-label-lead');
    startAll();
    send(forecastUnitSourceEvent, forecast(0, 2));
    await flush();
    expect(all('.forecast-day-card').map((card) => card.getAttribute('aria-label'))).toEqual(['Dag0, Rigning, hæst 2 gráður, lægst -4 gráður, úrkoma 12,7 millimetrar', 'si']);
    expect(document.querySelector('.forecast-precipitation')).toBeNull();
  });

  it('an event without detail forgets the forecast', async () => {
    startAll();
    send(forecastUnitSourceEvent, forecast(12));
    send(forecastUnitSourceEvent);
    units.setPrecipitationUnit('inches');
    await flush();
    expect(text('.forecast-precipitation')).toBe('si');
  });
});

describe('DistanceUnitPresenter', () => {
  it.each([
    ['ready', { source: 'automatic', distanceKm: 12.1 }, 'Sjálfvirkt val · 7,5\u00a0mi'],
    ['partial', { source: 'automatic', distanceKm: 12.1 }, 'Sjálfvirkt val · 7,5\u00a0mi'],
    ['ready', { source: 'automatic', distanceKm: null }, 'Sjálfvirkt val'],
    ['ready', { source: 'manual', distanceKm: 3 }, 'Handvirkt val'],
    ['loading', { source: 'automatic', distanceKm: 12.1 }, 'Sjálfvirkt val · 12,1\u00a0km'],
    ['empty', { source: 'automatic', distanceKm: 12.1 }, 'Sjálfvirkt val · 12,1\u00a0km'],
    ['error', { source: 'automatic', distanceKm: 12.1 }, 'Sjálfvirkt val · 12,1\u00a0km'],
  ])('in status %s with %j', (status, detail, expected) => {
    page({ roadStatus: status });
    startAll();
    units.setDistanceUnit('miles');
    send(roadWeatherDistanceSourceEvent, detail);
    expect(text('.vegagerdin-selection')).toBe(expected);
  });

  it('rewrites at once in the new language, and not after an event without detail', () => {
    startAll();
    send(roadWeatherDistanceSourceEvent, { source: 'automatic', distanceKm: 12.1 });
    language.setLanguage('en');
    expect(text('.vegagerdin-selection')).toBe('Automatic selection · 12.1\u00a0km');
    send(roadWeatherDistanceSourceEvent);
    units.setDistanceUnit('miles');
    expect(text('.vegagerdin-selection')).toBe('Automatic selection · 12.1\u00a0km');
  });
});
