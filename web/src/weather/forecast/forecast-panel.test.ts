// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { LanguageService } from '../../foundation/language-service';
import { UnitsService } from '../../foundation/units-service';
import { memoryStorage } from '../../test-support/storage';
import { ForecastPanel, extendedForecastInsufficientMessage } from './forecast-panel';
import { ForecastUnavailableError, type DailyForecastPoint, type Forecast, type HourlyForecastPoint } from './forecast-types';

let language: LanguageService;
let units: UnitsService;
let panel: ForecastPanel;

const station = { id: '1475', name: 'Korpa' };

function hour(index: number, extra: Partial<HourlyForecastPoint> = {}): HourlyForecastPoint {
  return {
    time: new Date(Date.UTC(2026, 1, 15, 15 + index)),
    condition: 'rain',
    temperatureCelsius: -2.5,
    precipitationMillimeters: 0.2,
    precipitationProbability: null,
    cloudCover: 0.8,
    windSpeedMetersPerSecond: 4.2,
    windDirectionDegrees: 135,
    ...extra,
  };
}

function day(index: number, extra: Partial<DailyForecastPoint> = {}): DailyForecastPoint {
  return {
    // 15 February 2026 is a Sunday in Iceland.
    date: new Date(Date.UTC(2026, 1, 15 + index)),
    condition: 'snow',
    minimumTemperatureCelsius: -4.5,
    maximumTemperatureCelsius: 1.5,
    precipitationMillimeters: 2.44,
    precipitationProbability: 0.8,
    maximumWindSpeedMetersPerSecond: 11,
    sunrise: null,
    sunset: null,
    ...extra,
  };
}

function forecast(extra: Partial<Forecast> = {}): Forecast {
  return {
    providerId: 'imo-auto-forecast+open-meteo-forecast',
    generatedAt: new Date('2026-02-15T15:04:00.000Z'),
    location: { id: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 },
    sourceStation: station,
    hourly: Array.from({ length: 24 }, (_, index) => hour(index)),
    daily: Array.from({ length: 7 }, (_, index) => day(index)),
    ...extra,
  };
}

const text = (selector: string) => panel.root.querySelector(selector)?.textContent;
const lines = () => ({ primary: text('.forecast-provider-primary'), detail: text('.forecast-provider-detail'), quality: panel.root.getAttribute('data-provider-quality') });

beforeEach(() => {
  document.body.innerHTML = '<section id="scene"><div class="scene-content"></div></section>';
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  units = new UnitsService({ storage: () => memoryStorage() });
  units.start();
  panel = new ForecastPanel({ language, units });
});

describe('ForecastPanel structure', () => {
  it('builds the hidden card in the content column with translated headings', () => {
    expect(panel.root.parentElement?.className).toBe('scene-content');
    expect([panel.root.id, panel.root.className, panel.root.hidden, panel.root.getAttribute('aria-labelledby'), panel.root.hasAttribute('data-status')]).toEqual(['forecast-panel', 'forecast-panel', true, 'forecast-title', false]);
    expect([...panel.root.querySelectorAll('h2, h3')].map((heading) => heading.textContent)).toEqual(['Veðurspá', 'Næstu 12 klukkustundir', '7 daga spá']);
    const track = panel.root.querySelector<HTMLElement>('.forecast-hourly-track')!;
    expect([track.tabIndex, track.getAttribute('aria-label'), panel.root.querySelector('.forecast-daily-grid')?.getAttribute('aria-label')]).toEqual([0, 'Klukkustundaspá', 'Sjö daga veðurspá']);
  });
});

describe('ForecastPanel source and health lines', () => {
  it.each([
    [
      'full fallback with the IMO failure',
      ['open-meteo-forecast', 'open-meteo-forecast', true, 'fallback', null, 'IMO forecast request failed with HTTP 503.', false],
      { primary: 'Open-Meteo · varaleið', detail: 'IMO svaraði ekki · IMO forecast request failed with HTTP 503.', quality: 'fallback' },
    ],
    ['both ids Open-Meteo without a reason', ['open-meteo-forecast', 'open-meteo-forecast', false, 'fallback', null, null, false], { primary: 'Open-Meteo · varaleið', detail: 'Veðurstofa Íslands svaraði ekki', quality: 'fallback' }],
    ['station hours, Open-Meteo days', ['imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 412, null, true], { primary: 'Veðurstofa Íslands', detail: 'IMO svaraði á 412\u00a0ms · stöð Korpa (1475)', quality: 'mixed' }],
    ['station hours without a station', ['imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 412, null, false], { primary: 'Veðurstofa Íslands', detail: 'Klukkustundaspá · 7 daga spá frá Open-Meteo', quality: 'mixed' }],
    [
      'station alone after Open-Meteo failed: the station line, not the reason',
      ['imo-auto-forecast', 'imo-auto-forecast', false, 'healthy', 97, 'Open-Meteo forecast request failed with HTTP 500.', true],
      { primary: 'Veðurstofa Íslands', detail: 'IMO svaraði á 97\u00a0ms · stöð Korpa (1475)', quality: 'primary' },
    ],
    ['station alone, no station, no reason', ['imo-auto-forecast', 'imo-auto-forecast', false, 'healthy', 97, null, false], { primary: 'Veðurstofa Íslands', detail: 'Klukkustunda- og langtímaspá', quality: 'primary' }],
    [
      'the extended-forecast reason is translated',
      ['imo-auto-forecast', 'imo-auto-forecast', false, 'fallback', null, extendedForecastInsufficientMessage, false],
      { primary: 'Veðurstofa Íslands', detail: 'IMO svaraði ekki · Langtímaspá IMO innihélt færri en fimm daga.', quality: 'primary' },
    ],
    ['other sources', ['met-hours', 'met-days', false, 'fallback', null, null, false], { primary: 'Veðurgögn', detail: 'met-hours · met-days', quality: 'mixed' }],
    ['a healthy station without a time', ['imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', null, null, true], { primary: 'Veðurstofa Íslands', detail: 'IMO svaraði á 0\u00a0ms · stöð Korpa (1475)', quality: 'mixed' }],
  ] as const)('%s', (_name, [hourly, daily, usedFallback, health, ms, reason, withStation], expected) => {
    const data = forecast(withStation ? {} : { sourceStation: undefined });
    panel.render(data, hourly, daily, usedFallback, health, ms, reason);
    expect(lines()).toEqual(expected);
    expect(panel.root.getAttribute('data-provider-healthy')).toBe('true');
    expect([panel.root.getAttribute('data-imo-station-id'), panel.root.getAttribute('data-imo-station-name')]).toEqual(withStation ? ['1475', 'Korpa'] : ['', '']);
  });

  it('writes the health line in English', () => {
    language.setLanguage('en');
    panel.render(forecast(), 'imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 412, null);
    expect(text('.forecast-provider-detail')).toBe('IMO responded in 412\u00a0ms · station Korpa (1475)');
  });

  it('writes the card attributes and the updated time', () => {
    panel.render(forecast(), 'imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 412, null);
    const attributes = ['data-status', 'data-hourly-provider', 'data-daily-provider', 'data-fallback', 'data-imo-health', 'data-location-name'].map((name) => panel.root.getAttribute(name));
    expect(attributes).toEqual(['ready', 'imo-auto-forecast', 'open-meteo-forecast', 'false', 'healthy', 'Reykjavík']);
    const updated = panel.root.querySelector('time.forecast-provider-updated')!;
    expect([updated.getAttribute('datetime'), updated.textContent]).toEqual(['2026-02-15T15:04:00.000Z', 'Uppfært 15:04']);
  });
});

describe('ForecastPanel cards', () => {
  beforeEach(() => {
    const hours = [hour(0, { precipitationProbability: 0.35 }), ...Array.from({ length: 23 }, (_, index) => hour(index + 1, { temperatureCelsius: -0.4, condition: 'partly-cloudy' }))];
    panel.render(forecast({ hourly: hours }), 'open-meteo-forecast', 'open-meteo-forecast', true, 'fallback', null, 'x');
  });

  const hourCards = () => [...panel.root.querySelectorAll('.forecast-hour-card')];
  const dayCards = () => [...panel.root.querySelectorAll('.forecast-day-card')];

  it('shows the first 12 hours with wind, probability and a spoken label', () => {
    expect(hourCards()).toHaveLength(12);
    const [first, second] = hourCards();
    expect([...first!.children].map((child) => [child.tagName.toLowerCase(), child.className])).toEqual([
      ['time', ''],
      ['span', 'forecast-icon'],
      ['strong', 'forecast-temperature'],
      ['span', 'forecast-detail'],
    ]);
    expect([first!.getAttribute('data-condition'), first!.querySelector('time')?.getAttribute('datetime'), first!.querySelector('time')?.textContent]).toEqual(['rain', '2026-02-15T15:00:00.000Z', '15:00']);
    expect([first!.querySelector('.forecast-icon')?.textContent, first!.querySelector('.forecast-icon')?.getAttribute('aria-hidden')]).toEqual(['\u{1F327}\uFE0F', 'true']);
    // −2.5 rounds upward to −2, −0.4 to 0 (never "-0").
    expect([first!.querySelector('.forecast-temperature')?.textContent, second!.querySelector('.forecast-temperature')?.textContent]).toEqual(['-2°', '0°']);
    expect([first!.querySelector('.forecast-detail')?.textContent, second!.querySelector('.forecast-detail')?.textContent]).toEqual(['4,2\u00a0m/s · 35%', '4,2\u00a0m/s']);
    expect(first!.getAttribute('aria-label')).toBe('15:00, Rigning, -2 gráður, vindur 4,2 metrar á sekúndu');
    expect(second!.querySelector('.forecast-icon')?.textContent).toBe('\u{1F324}\uFE0F');
  });

  it('shows seven days named by their Iceland weekday', () => {
    expect(dayCards().map((card) => card.querySelector('time')?.textContent)).toEqual(['Sun', 'Mán', 'Þri', 'Mið', 'Fim', 'Fös', 'Lau']);
    const first = dayCards()[0]!;
    expect([...first.children].map((child) => child.className || child.tagName.toLowerCase())).toEqual(['time', 'forecast-icon', 'forecast-temperature-range', 'forecast-precipitation']);
    expect([text('.forecast-maximum'), text('.forecast-temperature-separator'), text('.forecast-minimum')]).toEqual(['2°', '/', '-4°']);
    expect([first.querySelector('.forecast-maximum')?.getAttribute('title'), first.querySelector('.forecast-minimum')?.getAttribute('title'), first.querySelector('.forecast-temperature-separator')?.getAttribute('aria-hidden')]).toEqual([
      'Hæsti hiti',
      'Lægsti hiti',
      'true',
    ]);
    expect(first.querySelector('.forecast-precipitation')?.textContent).toBe('\u{1F4A7} 2,4\u00a0mm · 80%');
    expect(first.getAttribute('aria-label')).toBe('Sun, Snjókoma, hæst 2 gráður, lægst -4 gráður, úrkoma 2,4 millimetrar');
    expect(first.querySelector('time')?.getAttribute('datetime')).toBe('2026-02-15T00:00:00.000Z');
  });

  it('renders again in the new language and temperature unit', () => {
    language.setLanguage('en');
    expect([hourCards()[0]!.querySelector('.forecast-detail')?.textContent, hourCards()[0]!.getAttribute('aria-label')]).toEqual(['4.2\u00a0m/s · 35%', '15:00, Rain, -2 degrees, wind 4.2 metres per second']);
    expect([text('.forecast-provider-primary'), dayCards()[0]!.querySelector('time')?.textContent, text('.forecast-provider-updated')]).toEqual(['Open-Meteo · fallback', 'Sun', 'Updated 15:04']);
    units.setTemperatureUnit('fahrenheit');
    // −2.5 °C is 27.5 °F, rounded upward to 28.
    expect([hourCards()[0]!.querySelector('.forecast-temperature')?.textContent, text('.forecast-maximum'), text('.forecast-minimum')]).toEqual(['28°', '35°', '24°']);
  });
});

describe('ForecastPanel states', () => {
  it('loading keeps the earlier cards and its text across a language change', () => {
    panel.render(forecast(), 'imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 412, null);
    panel.setLoading('Akureyri');
    expect([panel.root.hidden, panel.root.getAttribute('data-status'), text('.forecast-location'), text('.forecast-provider-primary'), text('.forecast-provider-detail'), text('.forecast-provider-updated')]).toEqual([
      false,
      'loading',
      'Akureyri',
      'Sæki nýjustu spá…',
      '',
      '',
    ]);
    expect(panel.root.querySelectorAll('.forecast-hour-card')).toHaveLength(12);
    language.setLanguage('en');
    expect([text('.forecast-provider-primary'), text('.forecast-location')]).toEqual(['Fetching latest forecast…', 'Akureyri']);
    units.setTemperatureUnit('fahrenheit');
    expect(panel.root.getAttribute('data-status')).toBe('loading');
  });

  it('an error removes the cards, keeps the loading name and follows the language', () => {
    panel.render(forecast(), 'imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 412, null);
    panel.setLoading('Akureyri');
    const failure = new ForecastUnavailableError(['imo', 'open-meteo'], ['IMO forecast request timed out after 8 seconds.', 'Failed to fetch']);
    panel.setError(failure.message, failure);
    expect([panel.root.getAttribute('data-status'), text('.forecast-provider-primary'), text('.forecast-location'), panel.root.querySelectorAll('article').length]).toEqual([
      'error',
      'Ekki tókst að sækja veðurspá: Hvorki Veðurstofa Íslands né Open-Meteo svaraði.',
      'Akureyri',
      0,
    ]);
    language.setLanguage('en');
    expect(text('.forecast-provider-primary')).toBe('Could not fetch weather forecast: Neither Veðurstofa Íslands nor Open-Meteo responded.');
  });

  // The translated line names the services; the browser's raw text only follows, smaller.
  it.each([
    [new ForecastUnavailableError(['imo', 'open-meteo'], ['IMO forecast request failed with HTTP 500.', 'Failed to fetch']), 'Hvorki Veðurstofa Íslands né Open-Meteo svaraði.', 'IMO forecast request failed with HTTP 500. · Failed to fetch'],
    [new ForecastUnavailableError(['open-meteo'], ['Open-Meteo forecast request timed out after 8 seconds.']), 'Open-Meteo svaraði ekki og spá Veðurstofu Íslands nær ekki fimm dögum.', 'Open-Meteo forecast request timed out after 8 seconds.'],
    ['Failed to fetch', 'Spáþjónustan svaraði ekki.', 'Failed to fetch'],
  ])('an error of %s puts the service line first and the technical text in the detail', (failure, line, detail) => {
    panel.setError(typeof failure === 'string' ? failure : failure.message, failure);
    expect([text('.forecast-provider-primary'), text('.forecast-provider-detail')]).toEqual([`Ekki tókst að sækja veðurspá: ${line}`, detail]);
    expect(text('.forecast-provider-primary')).not.toContain('Failed to fetch');
  });

  it('sets outside names and messages as text, never markup', () => {
    const name = '<img src=x onerror="window.hit=1">';
    panel.setLoading(name);
    panel.render(forecast({ location: { id: 'x', name, latitude: 0, longitude: 0 }, sourceStation: { id: '<b>1</b>', name } }), 'imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 5, null);
    panel.setError(name);
    expect(panel.root.querySelector('img, b')).toBeNull();
    expect(text('.forecast-provider-detail')).toBe(name);
  });
});

describe('ForecastPanel with values the source did not send', () => {
  const hourCard = () => panel.root.querySelector('.forecast-hour-card')!;
  const dayCard = () => panel.root.querySelector('.forecast-day-card')!;
  const inside = (card: Element, selector: string) => card.querySelector(selector)?.textContent;

  it.each([
    ['no wind', { windSpeedMetersPerSecond: null }, { icon: '\u{1F327}\uFE0F', detail: '—\u00a0m/s', condition: 'rain' }],
    ['no weather code', { condition: null }, { icon: '—', detail: '4,2\u00a0m/s', condition: 'unknown' }],
  ])('an hour with %s shows a dash, never 0 or a guessed icon', (_name, extra, expected) => {
    panel.render(forecast({ hourly: [hour(0, extra)] }), 'imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 5, null);
    expect({ icon: inside(hourCard(), '.forecast-icon'), detail: inside(hourCard(), '.forecast-detail'), condition: hourCard().getAttribute('data-condition') }).toEqual(expected);
  });

  it.each([
    ['no maximum', { maximumTemperatureCelsius: null }, ['—', '-4°', '💧 2,4\u00a0mm · 80%']],
    ['no minimum', { minimumTemperatureCelsius: null }, ['2°', '—', '💧 2,4\u00a0mm · 80%']],
    ['no precipitation', { precipitationMillimeters: null, precipitationProbability: null }, ['2°', '-4°', '💧 —\u00a0mm']],
  ])('a day with %s shows a dash in its place', (_name, extra, expected) => {
    panel.render(forecast({ daily: [day(0, extra)] }), 'imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 5, null);
    expect(['.forecast-maximum', '.forecast-minimum', '.forecast-precipitation'].map((selector) => inside(dayCard(), selector))).toEqual(expected);
  });

  // Reykjavík on 16 December: sunrise 11:22, sunset 15:30.
  it.each([
    ['clear', 23, '\u{1F319}', 'true'],
    ['partly-cloudy', 2, '\u{1F319}', 'true'],
    ['clear', 13, '\u2600\uFE0F', null],
    ['rain', 23, '\u{1F327}\uFE0F', 'true'],
  ])('a %s hour at %i:00\u00a0in December shows %s', (condition, utcHour, icon, night) => {
    const time = new Date(Date.UTC(2026, 11, 16, utcHour));
    panel.render(forecast({ hourly: [hour(0, { time, condition: condition as HourlyForecastPoint['condition'] })] }), 'imo-auto-forecast', 'open-meteo-forecast', false, 'healthy', 5, null);
    expect([inside(hourCard(), '.forecast-icon'), hourCard().getAttribute('data-night')]).toEqual([icon, night]);
  });
});
