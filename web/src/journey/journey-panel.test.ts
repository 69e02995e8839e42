// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageService } from '../foundation/language-service';
import { UnitsService } from '../foundation/units-service';
import { memoryStorage } from '../test-support/storage';
import type { JourneyOfficialWarning, JourneyWeather } from './condition-types';
import { createDemoJourneyProviders } from './demo-journey';
import { JourneyController, type JourneyResult } from './journey-controller';
import { formatAssessmentReason, formatDistance, formatDuration, formatTemperature, summarizeWeather, warningHeadline } from './journey-format';
import { JourneyPanel } from './journey-panel';
import { checkpointRecordsAt, renderTimeline } from './journey-timeline';
import type { JourneyCheckpoint } from './journey-types';

let language: LanguageService;
let units: UnitsService;

beforeEach(() => {
  document.body.replaceChildren();
  const content = document.createElement('div');
  content.className = 'scene-content';
  document.body.append(content);
  language = new LanguageService({ storage: () => memoryStorage() });
  language.start();
  units = new UnitsService({ storage: () => memoryStorage() });
  units.start();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const t = (key: string): string => language.t(key);

function panel(): JourneyPanel {
  const view = new JourneyPanel({ language, units, trafficSiteUrl: 'http://127.0.0.1:9/traffic' });
  view.start();
  return view;
}

const $ = <T extends Element = HTMLElement>(root: Element, selector: string): T => root.querySelector<T>(selector)!;

/** The demo journey Reykjavík → Akureyri, run to its result on fake timers. */
async function demoResult(view: JourneyPanel): Promise<JourneyController> {
  vi.useFakeTimers({ now: new Date('2026-12-16T09:00:00Z') });
  const controller = new JourneyController({ view, mode: 'demo', translate: t, ...createDemoJourneyProviders() });
  view.bindDelegate(controller);
  const type = (slot: string, text: string): void => {
    const input = $<HTMLInputElement>(view.root, `[data-journey-input="${slot}"]`);
    input.value = text;
    input.dispatchEvent(new Event('input'));
  };
  type('origin', 'reyk');
  type('destination', 'akur');
  await vi.advanceTimersByTimeAsync(0);
  $(view.root, '[data-journey-suggestions="origin"] [data-journey-suggestion="reykjavik"]').click();
  $(view.root, '[data-journey-suggestions="destination"] [data-journey-suggestion="akureyri"]').click();
  $<HTMLFormElement>(view.root, '[data-journey-form]').requestSubmit();
  await vi.advanceTimersByTimeAsync(400);
  return controller;
}

describe('journey texts', () => {
  it.each([
    [386000, 'kilometers', ',', '386\u00a0km'],
    [58224, 'kilometers', ',', '58,2\u00a0km'],
    [58224, 'kilometers', '.', '58.2\u00a0km'],
    [640, 'kilometers', ',', '640\u00a0m'],
    [640, 'miles', ',', '0,40\u00a0mi'],
    [386000, 'miles', '.', '240\u00a0mi'],
    [Number.NaN, 'kilometers', ',', '—'],
    [-1, 'kilometers', ',', '—'],
  ] as const)('formatDistance(%f) in %s with "%s" is %s', (meters, unit, separator, text) => {
    units.setDistanceUnit(unit);
    expect(formatDistance(meters, separator, units)).toBe(text);
  });

  it.each([
    [19800, 'is', '5\u00a0klst. 30\u00a0mín.'],
    [19800, 'en', '5\u00a0hr 30\u00a0min'],
    [3600, 'en', '1\u00a0hr'],
    [1790, 'en', '30\u00a0min'],
    [-5, 'en', '—'],
  ] as const)('formatDuration(%i) in %s is %s', (seconds, lang, text) => {
    language.setLanguage(lang);
    expect(formatDuration(seconds, { hourShort: t('journey.duration.hourShort'), minuteShort: t('journey.duration.minuteShort') })).toBe(text);
  });

  it.each([
    [-3.5, '-3\u00a0°C'],
    [0.5, '1\u00a0°C'],
    [-0.4, '0\u00a0°C'],
    [null, null],
  ] as const)('formatTemperature(%j) is %j, halves going up', (celsius, text) => {
    expect(formatTemperature(celsius, units)).toBe(text);
  });

  it.each([
    ['road-condition-slippery', 'Hálka við Borgarnes og Bifröst', 'Slippery near Borgarnes and Bifröst'],
    ['road-condition-slippery', 'Hálkublettir við Borgarnes', 'Hálkublettir near Borgarnes'],
    ['road-condition-closed', 'Vegur lokaður á leiðinni', 'Closed on the route'],
    ['critical-event-road-closed', 'Vegur lokaður við Blönduós', 'Road closed near Blönduós'],
    ['weather-strong-wind', 'Hvass vindur við Bifröst', 'Strong wind near Bifröst'],
    ['official-warning-active', 'Appelsínugul viðvörun vegna hvassviðris við Bifröst', 'Appelsínugul viðvörun vegna hvassviðris near Bifröst'],
    ['official-warning-active', 'Gul viðvörun vegna hvassviðris á allri leiðinni', 'Gul viðvörun vegna hvassviðris along the whole route'],
    ['road-condition-slippery', 'Hálka á allri leiðinni', 'Slippery along the whole route'],
    [
      'upcoming-official-warning',
      'Gul viðvörun vegna snjókomu gildir síðar og hefur ekki áhrif á núverandi mat',
      'Gul viðvörun vegna snjókomu applies later and does not affect the current assessment',
    ],
    ['missing-data-weather', 'Ekki næg gögn um veður', 'Insufficient weather data'],
    ['no-known-issues', 'Engar hindranir eða viðvaranir þekktar á leiðinni', 'No known obstacles or warnings on the route'],
    ['something-new', 'Óþekkt skilaboð', 'Óþekkt skilaboð'],
  ] as const)('in English %s "%s" reads "%s"', (code, message, text) => {
    language.setLanguage('en');
    expect(formatAssessmentReason({ code, message }, t)).toBe(text);
  });

  it.each([
    ['is', 'official-warning-active', 'Gul viðvörun vegna hvassviðris við Bifröst', 'Gul viðvörun vegna hvassviðris við Bifröst'],
    ['en', 'official-warning-active', 'Gul viðvörun vegna hvassviðris við Bifröst', 'Yellow warning for wind near Bifröst'],
    ['en', 'upcoming-official-warning', 'Gul viðvörun vegna hvassviðris gildir síðar og hefur ekki áhrif á núverandi mat', 'Yellow warning for wind applies later and does not affect the current assessment'],
    ['is', 'official-warning-unknown-time', 'Gul viðvörun vegna hvassviðris (Óþekkt tímasetning) við Bifröst', 'Gul viðvörun vegna hvassviðris (Óþekkt tímasetning) við Bifröst'],
    ['en', 'official-warning-unknown-time', 'Gul viðvörun vegna hvassviðris (Óþekkt tímasetning) við Bifröst', 'Yellow warning for wind (Unknown timing) near Bifröst'],
  ] as const)('in %s a %s reason with an English headline reads "%s" as "%s"', (lang, code, message, text) => {
    language.setLanguage(lang);
    expect(formatAssessmentReason({ code, message, titleEn: 'Yellow warning for wind' }, t)).toBe(text);
    expect(warningHeadline({ title: 'Gul viðvörun', titleEn: 'Yellow warning' }, t)).toBe(lang === 'is' ? 'Gul viðvörun' : 'Yellow warning');
    expect(warningHeadline({ title: 'Gul viðvörun' }, t)).toBe('Gul viðvörun');
  });

  it('a weather record with no numbers shows its description, else the fallback', () => {
    const none = { temperatureCelsius: null, windSpeedMs: null };
    expect(summarizeWeather({ ...none, weatherDescription: 'Þoka' }, ',', 'fallback', units)).toBe('Þoka');
    expect(summarizeWeather({ ...none, weatherDescription: null }, ',', t('journey.weather.incomplete'), units)).toBe('Veðurgögn ófullkomin');
    expect(summarizeWeather({ temperatureCelsius: -1, windSpeedMs: 7.5, weatherDescription: 'Slydda' }, ',', '', units)).toBe('-1\u00a0°C · 7,5\u00a0m/s');
  });

  it('an expired warning listed before an active one: the active one comes first at the checkpoint', () => {
    const checkpoint = { id: 'c', routePositionMeters: 100 } as JourneyCheckpoint;
    const warning = (id: string, temporalStatus: JourneyOfficialWarning['temporalStatus'], start: number | null = 0): JourneyOfficialWarning =>
      ({ id, temporalStatus, routeStartMeters: start, routeEndMeters: 100 }) as JourneyOfficialWarning;
    const records = checkpointRecordsAt(checkpoint, [], [], [{ checkpointId: 'c' } as JourneyWeather], [warning('old', 'expired'), warning('unplaced', 'active', null), warning('now', 'active')]);
    expect(records.officialWarnings.map((entry) => entry.id)).toEqual(['now', 'old']);
    expect(records.weather).toHaveLength(1);
  });
});

describe('JourneyPanel', () => {
  it('builds its card hidden and idle, with submit disabled and cancel hidden', () => {
    const view = panel();
    expect(view.root.parentElement?.className).toBe('scene-content');
    expect([view.root.hidden, view.state]).toEqual([true, 'idle']);
    expect($<HTMLButtonElement>(view.root, '[data-journey-submit]').disabled).toBe(true);
    expect($(view.root, '[data-journey-cancel]').hidden).toBe(true);
    expect($<HTMLAnchorElement>(view.root, '.journey-panel__external-link').href).toBe('http://127.0.0.1:9/traffic');
    expect([...$(view.root, '[data-journey-form]').children].map((child) => child.getAttribute('data-journey-field') ?? child.className)).toEqual([
      'origin',
      'journey-panel__swap',
      'destination',
      'via',
      'journey-panel__actions',
    ]);
  });

  it('shows a message as text, drops its key, and keeps a translated one following the language', () => {
    const view = panel();
    const message = $(view.root, '[data-journey-message]');
    view.showLoading();
    expect([message.textContent, message.getAttribute('data-i18n'), $(view.root, '[data-journey-cancel]').hidden]).toEqual(['Reiknar ferð…', 'journey.loading', false]);
    language.setLanguage('en');
    expect(message.textContent).toBe('Calculating journey…');
    view.showInvalid('<img src=x onerror=alert(1)>');
    expect([message.textContent, message.querySelector('img'), message.hasAttribute('data-i18n')]).toEqual(['<img src=x onerror=alert(1)>', null, false]);
    language.setLanguage('is');
    expect(message.textContent).toBe('<img src=x onerror=alert(1)>');
    view.showIdle();
    expect(message.hidden).toBe(true);
  });

  it('a failure reads the translated line first, naming the service, and the provider\'s text after it, smaller', () => {
    const view = panel();
    const message = $(view.root, '[data-journey-message]');
    const parts = () => [message.querySelector('[data-journey-message-text]')?.textContent, message.querySelector('[data-journey-message-detail]')?.textContent ?? null];
    view.showProviderFailure('Failed to fetch', 'journey.failure.routing');
    expect(parts()).toEqual(['Leiðaþjónustan svaraði ekki. Reyndu aftur.', 'Failed to fetch']);
    language.setLanguage('en');
    expect(parts()).toEqual(['The routing service did not respond. Please try again.', 'Failed to fetch']);
    view.showRouteNotFound('Live Valhalla found no route (error 442: No path could be found for input).');
    expect(parts()).toEqual(['No journey was found between the selected places.', 'Live Valhalla found no route (error 442: No path could be found for input).']);
    view.showProviderFailure('', 'journey.checkpoints.failure');
    expect(parts()).toEqual(['Could not calculate route checkpoints.', null]);
    view.showAborted('<b>x</b>');
    expect([...parts(), message.querySelector('b')]).toEqual(['Journey request cancelled.', '<b>x</b>', null]);
    expect(view.state).toBe('aborted');
  });

  it.each([
    ['is', 'Ekki næg gögn um færð — vantar á 221\u00a0km af 248\u00a0km: Borgarnes – Akureyri (180\u00a0km), Reykjavík – Borgarnes (41,0\u00a0km)'],
    ['en', 'Insufficient road condition data — missing for 221\u00a0km of 248\u00a0km: Borgarnes – Akureyri (180\u00a0km), Reykjavík – Borgarnes (41.0\u00a0km)'],
  ] as const)('a missing-data reason in %s says which stretches lack data; the title does not', (lang, text) => {
    language.setLanguage(lang);
    const stretches = [
      { routeStartMeters: 68_000, routeEndMeters: 248_000, fromName: 'Borgarnes', toName: 'Akureyri' },
      { routeStartMeters: 0, routeEndMeters: 41_000, fromName: 'Reykjavík', toName: 'Borgarnes' },
    ];
    const reason = { code: 'missing-data-roadConditions', message: '', missing: { totalMeters: 248_000, missingMeters: 221_000, stretches, checkpointNames: [] } };
    const separator = lang === 'is' ? ',' : '.';
    expect(formatAssessmentReason(reason, t, { distance: (meters) => formatDistance(meters, separator, units) })).toBe(text);
    expect(formatAssessmentReason(reason, t)).toBe(t('journey.assessment.missing.roadConditions'));
    const weather = { code: 'missing-data-weather', message: '', missing: { totalMeters: 1, missingMeters: 0, stretches: [], checkpointNames: ['Bifröst', 'Blönduós', 'Akureyri'] } };
    expect(formatAssessmentReason(weather, t, { distance: String })).toBe(lang === 'is' ? 'Ekki næg gögn um veður — vantar við Bifröst, Blönduós og Akureyri' : 'Insufficient weather data — missing at Bifröst, Blönduós and Akureyri');
  });

  it('shows no stretch of 0 m between a checkpoint clamped onto its neighbour', () => {
    const checkpoint = (id: string, at: number, fromPrevious: number): JourneyCheckpoint =>
      ({ id, type: 'place', name: id, latitude: 64, longitude: -21, routePositionMeters: at, distanceFromStartMeters: at, distanceFromPreviousMeters: fromPrevious, distanceToDestinationMeters: 5000 - at });
    const list = document.createElement('ol');
    const checkpoints = [checkpoint('origin', 0, 0), checkpoint('clamped-start', 0, 0), checkpoint('middle', 2000, 2000), checkpoint('clamped-end', 5000, 3000), checkpoint('destination', 5000, 0.2)];
    renderTimeline({ doc: document, t, separator: ',', units }, list, { checkpoints, segments: [], roadConditions: [], criticalEvents: [], weather: [], officialWarnings: [] });
    expect([...list.children].map((row) => row.getAttribute('data-journey-checkpoint') ?? row.querySelector('.journey-timeline-segment__distance')?.textContent)).toEqual([
      'origin',
      'clamped-start',
      '2,0\u00a0km',
      'middle',
      '3,0\u00a0km',
      'clamped-end',
      'destination',
    ]);
  });

  it('renders the demo result: heading, distance, duration, verdict, chips and timeline', async () => {
    const view = panel();
    await demoResult(view);
    expect(view.state).toBe('success');
    const r = view.root;
    expect($(r, '[data-journey-heading]').textContent).toBe('Reykjavík → Akureyri');
    expect([$(r, '[data-journey-total-distance]').textContent, $(r, '[data-journey-duration]').textContent]).toEqual(['386\u00a0km', '5\u00a0klst. 30\u00a0mín.']);
    expect($(r, '[data-journey-assessment-title]').textContent).toBe('🔴 Rautt — Vegur lokaður við Blönduós');
    expect([...r.querySelectorAll('[data-journey-assessment-reasons] li')].at(-1)?.getAttribute('data-journey-assessment-reason-severity')).toBe('info');
    expect([...r.querySelectorAll('.journey-panel__verdict')].map((chip) => chip.textContent)).toEqual(['⚪ Leiðargæði: Ekki tiltækt', '⚪ Vegflokkun: Ekki tiltækt']);
    expect($(r, '[data-journey-conditions-notice]').hidden).toBe(true);
    const slot = (checkpoint: string, kind: string) => $(r, `[data-journey-checkpoint="${checkpoint}"] [data-journey-future-slot="${kind}"]`).textContent;
    expect([slot('demo-borgarnes', 'road-condition'), slot('demo-borgarnes', 'weather')]).toEqual(['Færð: Hálkublettir', 'Veður: 1\u00a0°C · 6,0\u00a0m/s']);
    expect([slot('demo-blonduos', 'road-condition'), slot('demo-blonduos', 'closures')]).toEqual(['Færð: Lokað', 'Lokanir: Vegur lokaður']);
    expect(slot('demo-bifrost', 'warnings')).toBe('Viðvaranir: Appelsínugul viðvörun vegna hvassviðris (Í gildi)');
    expect(slot('akureyri', 'warnings')).toBe('Viðvaranir: Gul viðvörun vegna snjókomu (Væntanleg)');
    // The orange (Severe) warning makes its stretch yellow, and its slot is tinted yellow too.
    const warningLevel = (checkpoint: string) => $(r, `[data-journey-checkpoint="${checkpoint}"] [data-journey-future-slot="warnings"]`).getAttribute('data-journey-warning-level');
    expect([warningLevel('demo-bifrost'), warningLevel('akureyri')]).toEqual(['yellow', 'yellow']);
    expect([...r.querySelectorAll('[data-journey-segment-assessment]')].map((badge) => badge.getAttribute('data-journey-segment-assessment-level'))).toEqual(['yellow', 'yellow', 'red', 'red']);
    expect(r.querySelectorAll('.journey-panel__timeline > li')).toHaveLength(9);

    language.setLanguage('en');
    units.setDistanceUnit('miles');
    expect($(r, '[data-journey-assessment-title]').textContent).toBe('🔴 Red — Road closed near Blönduós');
    expect([$(r, '[data-journey-total-distance]').textContent, $(r, '[data-journey-duration]').textContent]).toEqual(['240\u00a0mi', '5\u00a0hr 30\u00a0min']);
    expect(slot('demo-borgarnes', 'road-condition')).toBe('Road: Hálkublettir');
    expect(slot('demo-blonduos', 'closures')).toBe('Closures: Road closed');
  });

  it('a road row past its age shows as old, with its own time, in no level colour', async () => {
    const view = panel();
    await demoResult(view);
    const last = (view as unknown as { lastResult: JourneyResult }).lastResult;
    const old = new Date('2026-12-12T08:30:00Z');
    const stale = <T extends { freshness: string; recordedAt: Date | null }>(record: T): T => ({ ...record, freshness: 'stale', recordedAt: old });
    view.showResult({ ...last, roadConditions: last.roadConditions.map(stale), criticalEvents: last.criticalEvents.map(stale) });
    const slot = (kind: string) => $(view.root, `[data-journey-checkpoint="demo-blonduos"] [data-journey-future-slot="${kind}"]`);
    expect([slot('road-condition').textContent, slot('closures').textContent]).toEqual(['Færð: Lokað · gömul staða 12. des. 2026 08:30', 'Lokanir: Vegur lokaður · gömul staða 12. des. 2026 08:30']);
    expect(slot('road-condition').classList.contains('journey-timeline-node__future-slot--stale')).toBe(true);
    language.setLanguage('en');
    expect(slot('road-condition').textContent).toBe('Road: Closed · old status 12 Dec 2026 08:30');
  });

  it('a null verdict reads "unavailable"; notices put partial data first', async () => {
    const view = panel();
    await demoResult(view);
    const last = (view as unknown as { lastResult: JourneyResult }).lastResult;
    view.showResult({ ...last, routeQualityAvailability: 'available', routeQuality: null, weatherAvailability: 'partial', vegagerdinValidationAvailability: 'available', vegagerdinValidation: { status: 'unknown' } as JourneyResult['vegagerdinValidation'] });
    expect($(view.root, '[data-journey-route-quality-chip]').getAttribute('data-journey-verdict-status')).toBe('unavailable');
    expect($(view.root, '[data-journey-vegagerdin-validation-chip]').getAttribute('data-journey-verdict-status')).toBe('unknown');
    const notice = $(view.root, '[data-journey-conditions-notice]');
    expect(notice.textContent).toBe(`${t('journey.notice.partialData')} ${t('journey.notice.vehicleValidationUncertain')}`);
    expect(view.root.querySelector('[data-journey-result]')!.hasAttribute('data-journey-route-quality')).toBe(false);
  });

  it('chooses a suggestion from the keyboard and puts focus back in the field', async () => {
    const view = panel();
    const controller = new JourneyController({ view, translate: t, ...createDemoJourneyProviders() });
    view.bindDelegate(controller);
    const input = $<HTMLInputElement>(view.root, '#journey-origin-input');
    input.value = 'reyk';
    input.dispatchEvent(new Event('input'));
    await Promise.resolve();
    await Promise.resolve();
    const items = [...view.root.querySelectorAll<HTMLElement>('[data-journey-suggestions="origin"] li')];
    expect(items.map((item) => [item.textContent, item.tabIndex])).toEqual([
      ['Reykjavík', 0],
      ['Reykjavík — Vesturbær', 0],
    ]);
    items[1]!.focus();
    const key = new KeyboardEvent('keydown', { key: ' ', bubbles: true, cancelable: true });
    items[1]!.dispatchEvent(key);
    expect(key.defaultPrevented).toBe(true);
    expect([input.value, document.activeElement]).toEqual(['Reykjavík — Vesturbær', input]);
    expect($(view.root, '[data-journey-suggestions="origin"]').hidden).toBe(true);
  });

  it('stop removes the card and its listeners', () => {
    const view = panel();
    view.stop();
    expect(view.root.isConnected).toBe(false);
    view.stop();
  });
});
