// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageService } from '../../foundation/language-service';
import { loadPageShell, memoryStorage } from '../../test-support/test-page';
import { AuroraController, auroraRefreshIntervalMs } from './aurora-controller';
import type { AuroraQuery, AuroraSnapshot } from './aurora-outlook';
import { AuroraPanel } from './aurora-panel';
import { DeterministicAuroraProvider, type AuroraProvider } from './aurora-providers';

interface Call {
  query: AuroraQuery | undefined;
  resolve(snapshot: AuroraSnapshot): void;
  reject(error: unknown): void;
}

/** A live provider that answers only when told. */
class ScriptedProvider implements AuroraProvider {
  readonly id = 'aurora-live';
  calls: Call[] = [];
  getAurora(query?: AuroraQuery): Promise<AuroraSnapshot> {
    return new Promise((resolve, reject) => this.calls.push({ query, resolve, reject }));
  }
}

function liveSnapshot(overrides: Partial<AuroraSnapshot> = {}): AuroraSnapshot {
  const start = Date.UTC(2026, 1, 15, 23, 0);
  return {
    providerId: 'aurora-live',
    generatedAt: new Date(Date.UTC(2026, 1, 15, 22, 15)),
    kpIndex: 4.33,
    score: 71,
    outlook: 'good',
    bestWindow: '23:00–02:00',
    cloudCover: 20.4,
    darkness: 1,
    timeline: [0, 1, 2].map((hour) => ({ time: new Date(start + hour * 3_600_000), kpIndex: 4.33, cloudCover: 30 + hour, darkness: 1, score: 70 + hour })),
    ...overrides,
  };
}

let language: LanguageService;
let live: ScriptedProvider;
let controller: AuroraController | null;

const $ = (selector: string) => document.querySelector<HTMLElement>(selector)!;
const scene = () => $('#scene');
const attr = (name: string) => scene().getAttribute(name);
const text = (selector: string) => $(selector).textContent;
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((node) => node.textContent);
const flush = async () => {
  for (let round = 0; round < 5; round += 1) await Promise.resolve();
};

function createController(): AuroraController {
  controller = new AuroraController({ language, liveProvider: live, fallbackProvider: new DeterministicAuroraProvider() });
  return controller;
}

beforeEach(() => {
  vi.useFakeTimers();
  loadPageShell();
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  live = new ScriptedProvider();
  scene().setAttribute('data-developer-mode', 'live');
  scene().setAttribute('data-provider-mode', 'live');
  scene().setAttribute('data-requested-location-id', 'reykjavik');
  controller = null;
});

afterEach(() => {
  controller?.stop();
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe('AuroraPanel', () => {
  it('builds its hidden card in the page, parts in order, headings translated', () => {
    const panel = new AuroraPanel({ language });
    const root = $('.scene-content > #aurora-panel');
    expect(root).toBe(panel.root);
    expect(root.hidden).toBe(true);
    expect(root.getAttribute('aria-labelledby')).toBe('aurora-title');
    expect([...root.querySelectorAll('*')].map((node) => node.className).filter(Boolean)).toEqual([
      'aurora-header',
      'aurora-subtitle',
      'aurora-provider',
      'aurora-provider-primary',
      'aurora-provider-detail',
      'aurora-provider-updated',
      'aurora-score-card',
      'aurora-score-label',
      'aurora-score-row',
      'aurora-score-value',
      'aurora-score-suffix',
      'aurora-outlook',
      'aurora-score-track',
      'aurora-score-fill',
      'aurora-metrics',
      'aurora-timeline-section',
      'aurora-timeline-header',
      'aurora-timeline',
    ]);
    expect(text('#aurora-title')).toBe('🌌 Norðurljós');
    expect([text('.aurora-score-label'), text('.aurora-score-suffix')]).toEqual(['Aurora Score', '/100']);
    expect($('.aurora-timeline').getAttribute('aria-label')).toBe('Norðurljósaspá eftir klukkustundum');
  });

  it('renders a live snapshot: root attributes, source lines, score, metrics and timeline', () => {
    const panel = new AuroraPanel({ language });
    panel.render(liveSnapshot());
    const root = panel.root;
    expect(Object.fromEntries(['data-status', 'data-provider', 'data-provider-quality', 'data-provider-healthy', 'data-fallback', 'data-score', 'data-timeline-points'].map((name) => [name, root.getAttribute(name)]))).toEqual({
      'data-status': 'ready',
      'data-provider': 'aurora-live',
      'data-provider-quality': 'mixed',
      'data-provider-healthy': 'true',
      'data-fallback': 'false',
      'data-score': '71',
      'data-timeline-points': '3',
    });
    expect([text('.aurora-provider-primary'), text('.aurora-provider-detail')]).toEqual(['NOAA + Open-Meteo', 'KP-spá · skýjahula · myrkur']);
    expect($('.aurora-provider-updated').getAttribute('datetime')).toBe('2026-02-15T22:15:00.000Z');
    expect(text('.aurora-provider-updated')).toBe(`Uppfært ${panel.formatHour(new Date(Date.UTC(2026, 1, 15, 22, 15)))}`);
    expect([text('.aurora-score-value'), text('.aurora-outlook'), $('.aurora-score-fill').style.width]).toEqual(['71', 'Góðar líkur', '71%']);
    expect(texts('.aurora-metric span')).toEqual(['KP', 'Besti tími', 'Skýjahula', 'Myrkur']);
    expect(texts('.aurora-metric strong')).toEqual(['4,3', '23:00–02:00', '20%', '100%']);
    const points = [...document.querySelectorAll<HTMLElement>('.aurora-timeline-point')];
    expect(points.map((point) => point.getAttribute('data-score'))).toEqual(['70', '71', '72']);
    const first = points[0]!;
    expect([...first.children].map((child) => child.tagName.toLowerCase() + (child.className ? `.${child.className}` : ''))).toEqual(['time', 'span.aurora-timeline-bar', 'strong', 'span.aurora-timeline-details']);
    expect(first.querySelector('time')!.getAttribute('datetime')).toBe('2026-02-15T23:00:00.000Z');
    expect(first.querySelector<HTMLElement>('.aurora-timeline-bar')!.style.getPropertyValue('--aurora-point-score')).toBe('70%');
    expect(first.querySelector('.aurora-timeline-bar')!.getAttribute('aria-hidden')).toBe('true');
    expect(text('.aurora-timeline-details')).toBe('KP 4,3 · 30% ský');
  });

  it('replaces metrics and timeline whole; an empty timeline leaves an empty grid', () => {
    const panel = new AuroraPanel({ language });
    panel.render(liveSnapshot());
    panel.render(liveSnapshot({ timeline: [] }));
    expect(document.querySelectorAll('.aurora-metric')).toHaveLength(4);
    expect(document.querySelectorAll('.aurora-timeline-point')).toHaveLength(0);
    expect(panel.root.getAttribute('data-timeline-points')).toBe('0');
  });

  it('writes K 3.6 as "3,6" in Icelandic and "3.6" in English', () => {
    const panel = new AuroraPanel({ language });
    panel.render(liveSnapshot({ kpIndex: 3.6 }));
    expect(texts('.aurora-metric strong')[0]).toBe('3,6');
    language.setLanguage('en');
    expect(texts('.aurora-metric strong')[0]).toBe('3.6');
  });

  it('shows an error after its prefix and renders it again in the new language', () => {
    const panel = new AuroraPanel({ language });
    panel.setError('render failed');
    expect([panel.root.getAttribute('data-status'), text('.aurora-provider-primary'), text('.aurora-provider-detail')]).toEqual([
      'error',
      'Ekki tókst að sækja norðurljósaspá: render failed',
      '',
    ]);
    language.setLanguage('en');
    expect(text('.aurora-provider-primary')).toBe('Could not fetch northern-lights forecast: render failed');
  });
});

describe('AuroraController', () => {
  it('loads at start and every 10 minutes in live mode, and not outside it', async () => {
    createController().start();
    expect(live.calls.map((call) => call.query)).toEqual([{ latitude: 64.1466, longitude: -21.9426, locationId: 'reykjavik', locationName: 'Reykjavík' }]);
    expect([attr('data-aurora-transport'), attr('data-aurora-last-error'), $('#aurora-panel').getAttribute('data-status')]).toEqual(['proxy', 'none', 'loading']);
    vi.advanceTimersByTime(auroraRefreshIntervalMs - 1);
    expect(live.calls).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(live.calls).toHaveLength(2);
    scene().setAttribute('data-developer-mode', 'mock');
    await flush();
    vi.advanceTimersByTime(2 * auroraRefreshIntervalMs);
    expect(live.calls).toHaveLength(2);
  });

  it('publishes a live answer on the card and on #scene', async () => {
    createController().start();
    live.calls[0]!.resolve(liveSnapshot());
    await flush();
    expect(['data-aurora-status', 'data-aurora-provider', 'data-aurora-fallback', 'data-aurora-score', 'data-aurora-location-id', 'data-aurora-last-error'].map(attr)).toEqual([
      'ready',
      'aurora-live',
      'false',
      '71',
      'reykjavik',
      'none',
    ]);
    expect($('#aurora-panel').getAttribute('data-score')).toBe(attr('data-aurora-score'));
  });

  it('an old K index publishes no score: its value is shown with its time, marked old', async () => {
    scene().setAttribute('data-aurora-score', '64');
    createController().start();
    live.calls[0]!.resolve(liveSnapshot({ kpIndex: 2.67, kpReadAt: new Date('2026-01-20T18:00:00Z'), kpFreshness: 'old', score: null, outlook: null }));
    await flush();
    expect([attr('data-aurora-status'), attr('data-aurora-score'), $('#aurora-panel').hasAttribute('data-score'), $('#aurora-panel').getAttribute('data-kp-freshness')]).toEqual(['ready', null, false, 'old']);
    expect([text('.aurora-score-value'), text('.aurora-outlook'), texts('.aurora-metric strong')[0], texts('.aurora-metric-note')]).toEqual(['—', 'Óþekkt staða', '2,7', ['Gömul mæling frá 20. jan. 2026 18:00']]);
    language.setLanguage('en');
    expect(texts('.aurora-metric-note')).toEqual(['Old reading from 20 Jan 2026 18:00']);
  });

  it('an answer that lands while the developer tools simulate keeps the simulated score until simulation ends', async () => {
    createController().start();
    // What the app shell does on entering simulation: its own score on the sky.
    scene().setAttribute('data-developer-mode', 'simulation');
    scene().setAttribute('data-aurora-score', '85');
    await flush();
    live.calls[0]!.resolve(liveSnapshot({ score: 33, outlook: 'weak' }));
    await flush();
    expect([attr('data-aurora-score'), text('.aurora-score-value')]).toEqual(['85', '33']);
    // Leaving it, the shell puts back the score it saved (none here); the one read since wins.
    scene().setAttribute('data-developer-mode', 'live');
    scene().removeAttribute('data-aurora-score');
    await flush();
    expect(attr('data-aurora-score')).toBe('33');
  });

  it('a data-provider-mode change alone loads nothing', async () => {
    createController().start();
    scene().setAttribute('data-provider-mode', 'mock');
    await flush();
    scene().setAttribute('data-provider-mode', 'live');
    await flush();
    expect(live.calls).toHaveLength(1);
  });

  it('of two quick location changes only the second lands', async () => {
    createController().start();
    live.calls[0]!.resolve(liveSnapshot());
    await flush();
    scene().setAttribute('data-requested-location-id', 'akureyri');
    await flush();
    scene().setAttribute('data-requested-location-id', 'isafjordur');
    await flush();
    expect(live.calls.map((call) => call.query?.locationId)).toEqual(['reykjavik', 'akureyri', 'isafjordur']);
    live.calls[2]!.resolve(liveSnapshot({ score: 33, outlook: 'weak' }));
    await flush();
    live.calls[1]!.resolve(liveSnapshot({ score: 90, outlook: 'excellent' }));
    await flush();
    expect([attr('data-aurora-score'), attr('data-aurora-location-id'), text('.aurora-score-value')]).toEqual(['33', 'isafjordur', '33']);
  });

  it('a place the catalogue does not know leaves card and attributes as they were', async () => {
    createController().start();
    live.calls[0]!.resolve(liveSnapshot());
    await flush();
    scene().setAttribute('data-requested-location-id', 'atlantis');
    await flush();
    expect(live.calls).toHaveLength(1);
    expect([attr('data-aurora-location-id'), $('#aurora-panel').getAttribute('data-status')]).toEqual(['reykjavik', 'ready']);
  });

  it('a live failure says the service could not be reached and shows no value, time or score', async () => {
    createController().start();
    // A score published before stays no longer: the sky must not keep ribbons of an outlook now unknown.
    scene().setAttribute('data-aurora-score', '64');
    live.calls[0]!.reject(new Error('Aurora kp: HTTP 503.'));
    await flush();
    const root = $('#aurora-panel');
    expect([text('.aurora-score-value'), text('.aurora-outlook'), texts('.aurora-metric strong')]).toEqual(['—', 'Óþekkt staða', ['—', '—', '—', '—']]);
    expect(document.querySelectorAll('.aurora-timeline-point')).toHaveLength(0);
    expect([text('.aurora-provider-primary'), text('.aurora-provider-detail'), text('.aurora-provider-updated')]).toEqual(['Varagögn', 'Lifandi gagnaveita svaraði ekki', '']);
    expect($('.aurora-provider-updated').hasAttribute('datetime')).toBe(false);
    expect([root.getAttribute('data-score'), root.getAttribute('data-outlook'), $('.aurora-score-fill').style.width]).toEqual([null, 'unknown', '0%']);
    expect(['data-aurora-score', 'data-aurora-fallback', 'data-aurora-provider', 'data-aurora-last-error', 'data-aurora-status'].map(attr)).toEqual([
      null,
      'true',
      'aurora-deterministic',
      'Aurora kp: HTTP 503.',
      'ready',
    ]);
    language.setLanguage('en');
    expect([text('.aurora-outlook'), text('.aurora-provider-primary')]).toEqual(['Unknown status', 'Fallback data']);
  });

  it('writes a stale load’s live failure at once, but lets only the newest load render', async () => {
    createController().start();
    scene().setAttribute('data-requested-location-id', 'akureyri');
    await flush();
    live.calls[0]!.reject('Aurora weather: HTTP 500.');
    await flush();
    expect(attr('data-aurora-last-error')).toBe('Aurora weather: HTTP 500.');
    expect($('#aurora-panel').getAttribute('data-status')).toBe('loading');
    expect(attr('data-aurora-status')).toBeNull();
  });

  it('a card that cannot render shows the error and the next tick tries again', async () => {
    createController().start();
    live.calls[0]!.resolve(liveSnapshot({ timeline: null as unknown as AuroraSnapshot['timeline'] }));
    await flush();
    expect(attr('data-aurora-status')).toBe('error');
    expect($('#aurora-panel').getAttribute('data-status')).toBe('error');
    expect(attr('data-aurora-last-error')).toMatch(/map|null/);
    vi.advanceTimersByTime(auroraRefreshIntervalMs);
    live.calls[1]!.resolve(liveSnapshot());
    await flush();
    expect(attr('data-aurora-status')).toBe('ready');
  });

  it('after stop no timer runs and an answer on its way is dropped; the card stays', async () => {
    const aurora = createController();
    aurora.start();
    aurora.stop();
    expect(vi.getTimerCount()).toBe(0);
    live.calls[0]!.resolve(liveSnapshot());
    await flush();
    scene().setAttribute('data-requested-location-id', 'akureyri');
    await flush();
    expect(live.calls).toHaveLength(1);
    expect(attr('data-aurora-status')).toBeNull();
    expect($('#aurora-panel').getAttribute('data-status')).toBe('loading');
    aurora.stop();
  });

  it('stop before start is harmless, and start twice loads once', () => {
    const aurora = createController();
    aurora.stop();
    aurora.start();
    aurora.start();
    expect(live.calls).toHaveLength(1);
  });

  it('a language change while loading touches only the primary line', async () => {
    createController().start();
    live.calls[0]!.resolve(liveSnapshot());
    await flush();
    vi.advanceTimersByTime(auroraRefreshIntervalMs);
    const before = { metrics: texts('.aurora-metric'), timeline: texts('.aurora-timeline-point'), score: text('.aurora-score-value') };
    expect(text('.aurora-provider-primary')).toBe('Sæki norðurljósaspá…');
    language.setLanguage('en');
    expect(text('.aurora-provider-primary')).toBe('Fetching northern-lights forecast…');
    expect({ metrics: texts('.aurora-metric'), timeline: texts('.aurora-timeline-point'), score: text('.aurora-score-value') }).toEqual(before);
    expect([text('.aurora-provider-detail'), text('.aurora-provider-updated')]).toEqual(['', '']);
  });
});
