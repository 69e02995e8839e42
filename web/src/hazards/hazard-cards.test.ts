// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatClock } from '../foundation/clock-format';
import { LanguageService } from '../foundation/language-service';
import { memoryStorage } from '../test-support/storage';
import { EarthPanel } from './earthquakes/earthquake-panel';
import { EarthquakeController } from './earthquakes/earthquake-controller';
import { ImoEarthquakeProvider, type EarthquakeSnapshot } from './earthquakes/earthquake-provider';
import type { HazardJsonSource } from './hazard-transport';
import { ImoVolcanoStatusProvider, type VolcanoRecord, type VolcanoStatusSnapshot } from './volcanoes/volcano-provider';
import { VolcanoController } from './volcanoes/volcano-controller';
import { VolcanoPanel } from './volcanoes/volcano-panel';

let language: LanguageService;
const generatedAt = new Date('2026-08-02T12:04:00.000Z');

beforeEach(() => {
  document.body.innerHTML = '<section id="scene" data-developer-mode="mock"><div class="scene-content"></div></section>';
  language = new LanguageService({ storage: memoryStorage });
  language.start();
});

afterEach(() => {
  vi.useRealTimers();
});

const text = (root: Element, selector: string) => root.querySelector(selector)?.textContent ?? null;

function quakes(extra: Partial<EarthquakeSnapshot> = {}): EarthquakeSnapshot {
  return {
    providerId: 'imo-earthquakes',
    generatedAt,
    count: 3,
    largestMagnitude: 3.4,
    largestRegion: 'Kleifarvatn',
    level: 'caution',
    unreadable: 0,
    recent: [
      { magnitude: -0.04, region: null, occurredAt: new Date('2026-08-02T11:50:00Z') },
      { magnitude: 3.4, region: 'Kleifarvatn', occurredAt: new Date('2026-08-02T10:06:34Z') },
    ],
    ...extra,
  };
}

describe('EarthPanel', () => {
  it('shows count, largest, level, region and the newest events; decimals follow the language', () => {
    const panel = new EarthPanel({ language });
    panel.render(quakes());
    const root = panel.root;
    expect(['data-status', 'data-provider', 'data-provider-quality', 'data-provider-healthy', 'data-level', 'data-count', 'data-largest-magnitude'].map((name) => root.getAttribute(name))).toEqual([
      'ready',
      'imo-earthquakes',
      'primary',
      'true',
      'caution',
      '3',
      '3.4',
    ]);
    expect([text(root, 'h2'), text(root, '.earth-provider-primary'), text(root, '.earth-provider-detail'), text(root, '.earthquake-count'), text(root, '.earthquake-largest')]).toEqual([
      '🌍 Jarðhræringar',
      'Veðurstofa Íslands',
      'IMO jarðskjálftagögn',
      '3',
      'M3,4',
    ]);
    expect(text(root, '.earth-provider-updated')).toBe(`Uppfært ${formatClock(generatedAt, 'is')}`);
    expect([text(root, '.earthquake-level'), text(root, '.earthquake-region')]).toEqual(['Aukin virkni', 'Stærsti skjálftinn var við Kleifarvatn']);
    const rows = [...root.querySelectorAll('.earthquake-recent li')].map((row) => [...row.children].map((child) => child.textContent));
    // −0.04 rounds to zero and is written without a sign.
    expect(rows).toEqual([
      ['M0,0', 'Óþekkt svæði', formatClock(new Date('2026-08-02T11:50:00Z'), 'is')],
      ['M3,4', 'Kleifarvatn', formatClock(new Date('2026-08-02T10:06:34Z'), 'is')],
    ]);
    expect(root.querySelector('.earthquake-recent time')?.getAttribute('datetime')).toBe('2026-08-02T11:50:00.000Z');
    language.setLanguage('en');
    expect([text(root, '.earthquake-largest'), text(root, '.earthquake-level'), text(root, '.earthquake-recent span')]).toEqual(['M3.4', 'Increased activity', 'Unknown area']);
  });

  it.each([
    ['no events', { count: 0, largestMagnitude: null, largestRegion: null, level: 'ok', recent: [] }, 'Engir skráðir skjálftar síðustu 24\u00a0klst.', '—', true],
    ['a largest event without a region', { largestRegion: null }, 'Staðsetning stærsta skjálfta ekki skráð', 'M3,4', false],
    ['events that could not be read', { count: 1, largestMagnitude: 1.2, level: 'unknown', unreadable: 2 }, 'Stærsti skjálftinn var við Kleifarvatn · Ólæsilegir skjálftar: 2', 'M1,2', false],
  ] as const)('region line with %s', (_name, extra, region, largest, listHidden) => {
    const panel = new EarthPanel({ language });
    const snapshot = quakes(extra as Partial<EarthquakeSnapshot>);
    panel.render(snapshot);
    expect([text(panel.root, '.earthquake-region'), text(panel.root, '.earthquake-largest'), panel.root.querySelector<HTMLElement>('.earthquake-recent')!.hidden]).toEqual([region, largest, listHidden]);
    if (snapshot.level === 'unknown') expect([panel.root.getAttribute('data-level'), text(panel.root, '.earthquake-level')]).toEqual(['unknown', 'Óþekkt staða']);
  });

  it('shows an error with the retry line, the time-out translated only when it is the exact time-out text', () => {
    const panel = new EarthPanel({ language });
    panel.render(quakes());
    panel.setError('Jarðskjálftaþjónusta svaraði ekki innan 15 sekúndna.');
    const root = panel.root;
    expect([root.getAttribute('data-status'), root.getAttribute('data-provider-healthy'), root.hasAttribute('data-level')]).toEqual(['error', 'false', false]);
    expect([text(root, '.earth-provider-primary'), text(root, '.earth-provider-detail'), text(root, '.earth-provider-updated')]).toEqual(['Veðurstofa Íslands svaraði ekki', 'Jarðskjálftaþjónusta svaraði ekki innan 15 sekúndna.', '']);
    expect([text(root, '.earthquake-count'), text(root, '.earthquake-largest'), text(root, '.earthquake-level'), text(root, '.earthquake-region'), root.querySelectorAll('li').length]).toEqual([
      '—',
      '—',
      'Óþekkt staða',
      'Reynt verður aftur við næstu uppfærslu.',
      0,
    ]);
    language.setLanguage('en');
    expect([text(root, '.earth-provider-detail'), text(root, '.earthquake-region')]).toEqual(['The earthquake service did not respond within 15 seconds.', 'Another attempt will be made at the next update.']);
    panel.setError('IMO hazard request failed with HTTP 503.');
    expect(text(root, '.earth-provider-detail')).toBe('IMO hazard request failed with HTTP 503.');
  });

  it('sets regions and messages as text, and opens its link outside', () => {
    const panel = new EarthPanel({ language });
    const markup = '<img src=x onerror="window.hit=1">';
    panel.render(quakes({ largestRegion: markup, recent: [{ magnitude: 1, region: markup, occurredAt: generatedAt }] }));
    expect(panel.root.querySelector('img')).toBeNull();
    expect(text(panel.root, '.earthquake-region')).toBe(`Stærsti skjálftinn var við ${markup}`);
    panel.setError(markup);
    expect(panel.root.querySelector('img')).toBeNull();
    const link = panel.root.querySelector<HTMLAnchorElement>('a.earthquake-link')!;
    expect([link.target, link.rel, new URL(link.href).pathname, link.textContent]).toEqual(['_blank', 'noopener noreferrer', '/skjalftar-og-eldgos/jardskjalftar', 'Skoða jarðskjálfta hjá Veðurstofunni ↗']);
  });
});

function volcano(name: string, level: VolcanoRecord['level'], extra: Partial<VolcanoRecord> = {}): VolcanoRecord {
  const labels = { green: 'Grænt stig', yellow: 'Gult stig', orange: 'Appelsínugult stig', red: 'Rautt stig', unknown: 'Óþekkt stig' };
  return { name, level, levelLabel: labels[level], description: null, updatedAt: null, ...extra };
}

function status(records: VolcanoRecord[]): VolcanoStatusSnapshot {
  const active = records.filter((record) => record.level !== 'green' && record.level !== 'unknown');
  const unknown = records.filter((record) => record.level === 'unknown');
  const primary = active[0] ?? unknown[0] ?? records[0] ?? null;
  return { providerId: 'imo-epos-volcano', generatedAt, highestLevel: primary?.level ?? 'unknown', primary, active, unknown, total: records.length };
}

describe('VolcanoPanel', () => {
  it('lists the first four of five active systems with their labels, the primary first', () => {
    const panel = new VolcanoPanel({ language });
    panel.render(status([volcano('Reykjanes', 'red'), volcano('Askja', 'orange', { levelLabel: 'Aukin virkni í kerfinu' }), volcano('Grímsvötn', 'yellow'), volcano('Katla', 'yellow'), volcano('Hekla', 'yellow')]));
    const root = panel.root;
    expect(['data-status', 'data-provider', 'data-level', 'data-active-count'].map((name) => root.getAttribute(name))).toEqual(['ready', 'imo-epos-volcano', 'red', '5']);
    expect([text(root, '.volcano-level'), text(root, '.volcano-name'), text(root, '.volcano-summary')]).toEqual(['Rautt stig', 'Reykjanes', 'Mjög mikil virkni']);
    const rows = () => [...root.querySelectorAll('.volcano-active li')].map((row) => [row.getAttribute('data-level'), text(row, 'strong'), text(row, 'span')]);
    expect(rows()).toEqual([
      ['red', 'Reykjanes', 'Rautt stig'],
      ['orange', 'Askja', 'Aukin virkni í kerfinu'],
      ['yellow', 'Grímsvötn', 'Gult stig'],
      ['yellow', 'Katla', 'Gult stig'],
    ]);
    language.setLanguage('en');
    // A default label follows the language; the feed's own label does not.
    expect(rows().map((row) => row[2])).toEqual(['Red level', 'Aukin virkni í kerfinu', 'Yellow level', 'Yellow level']);
  });

  it.each([
    ['the primary\'s description', [volcano('Katla', 'green', { description: 'Kvika safnast <b>undir</b>' })], 'Kvika safnast <b>undir</b>', 'Grænt stig', 'Katla'],
    ['green systems without a description', [volcano('Katla', 'green'), volcano('Hekla', 'green')], 'Engin eldstöðvakerfi eru yfir grænu stigi.', 'Grænt stig', 'Katla'],
    ['no systems', [], 'Óþekkt staða', 'Óþekkt', '—'],
  ])('summary with %s', (_name, records, summary, level, name) => {
    const panel = new VolcanoPanel({ language });
    panel.render(status(records));
    expect([text(panel.root, '.volcano-summary'), text(panel.root, '.volcano-level'), text(panel.root, '.volcano-name'), panel.root.querySelector<HTMLElement>('.volcano-active')!.hidden]).toEqual([summary, level, name, true]);
    expect(panel.root.querySelector('b')).toBeNull();
  });

  it.each([
    ['alone', [volcano('Katla', 'unknown', { description: 'Engin merki um óróa' })], ['Katla']],
    ['among green ones', [volcano('Hekla', 'green'), volcano('Katla', 'unknown'), volcano('Askja', 'green')], ['Katla']],
  ])('a system of unknown level, %s, is said and gives no all-clear', (_name, records, listed) => {
    const panel = new VolcanoPanel({ language });
    panel.render(status(records));
    const root = panel.root;
    expect([root.getAttribute('data-level'), text(root, '.volcano-level'), text(root, '.volcano-name'), text(root, '.volcano-summary')]).toEqual([
      'unknown',
      'Óþekkt stig',
      'Katla',
      'Staða eins eða fleiri eldstöðvakerfa er óþekkt; ekkert kerfi er skráð yfir grænu stigi.',
    ]);
    expect(root.querySelector<HTMLElement>('.volcano-active')!.hidden).toBe(false);
    expect([...root.querySelectorAll('.volcano-active li')].map((row) => [row.getAttribute('data-level'), text(row, 'strong')])).toEqual(listed.map((name) => ['unknown', name]));
    expect(root.textContent).not.toContain('Engin eldstöðvakerfi eru yfir grænu stigi');
  });

  it('an unknown system is listed after those above green', () => {
    const panel = new VolcanoPanel({ language });
    panel.render(status([volcano('Askja', 'orange'), volcano('Katla', 'unknown'), volcano('Hekla', 'green')]));
    expect([...panel.root.querySelectorAll('.volcano-active li strong')].map((name) => name.textContent)).toEqual(['Askja', 'Katla']);
    expect([panel.root.getAttribute('data-level'), panel.root.getAttribute('data-active-count')]).toEqual(['orange', '1']);
  });

  it('shows an error as unknown level with the retry line', () => {
    const panel = new VolcanoPanel({ language });
    panel.render(status([volcano('Askja', 'yellow')]));
    panel.setError('Eldvirkniþjónusta svaraði ekki innan 20 sekúndna.');
    const root = panel.root;
    expect([root.getAttribute('data-status'), root.getAttribute('data-level'), text(root, '.volcano-provider-primary'), text(root, '.volcano-provider-detail'), text(root, '.volcano-level'), text(root, '.volcano-name'), text(root, '.volcano-summary')]).toEqual([
      'error',
      'unknown',
      'Veðurstofa Íslands svaraði ekki',
      'Eldvirkniþjónusta svaraði ekki innan 20 sekúndna.',
      'Óþekkt',
      '—',
      'Reynt verður aftur við næstu uppfærslu.',
    ]);
    language.setLanguage('en');
    expect(text(root, '.volcano-provider-detail')).toBe('The volcanic activity service did not respond within 20 seconds.');
    const link = root.querySelector<HTMLAnchorElement>('a.volcano-link')!;
    expect([link.target, link.rel, new URL(link.href).pathname]).toEqual(['_blank', 'noopener noreferrer', '/skjalftar-og-eldgos/eldgos/']);
  });
});

/** A hazard source that never answers until its signal aborts. */
const hanging = (): HazardJsonSource & { getJson: ReturnType<typeof vi.fn> } => ({
  getJson: vi.fn((_resource: string, _query?: [string, string][], signal?: AbortSignal) => new Promise((_resolve, reject) => signal?.addEventListener('abort', () => reject(new DOMException('Aborted', 'AbortError'))))),
});

const scene = () => document.getElementById('scene')!;
const setMode = async (mode: string) => {
  scene().setAttribute('data-developer-mode', mode);
  await vi.advanceTimersByTimeAsync(0);
};

describe('EarthquakeController', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  });

  it('loads on each change while live, then every 30 minutes in any mode', async () => {
    const getJson = vi.fn(async () => []);
    const controller = new EarthquakeController({ language, provider: new ImoEarthquakeProvider({ getJson }) });
    controller.start();
    await vi.advanceTimersByTimeAsync(0);
    expect([getJson.mock.calls.length, controller.panel.root.hidden]).toEqual([0, true]);
    await setMode('live');
    expect(getJson).toHaveBeenCalledTimes(1);
    expect(['data-earthquakes-status', 'data-earthquakes-provider', 'data-earthquakes-count', 'data-earthquakes-level', 'data-earthquakes-largest'].map((name) => scene().getAttribute(name))).toEqual([
      'ready',
      'imo-earthquakes',
      '0',
      'ok',
      '',
    ]);
    await setMode('mock');
    expect(getJson).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1_800_000);
    expect(getJson).toHaveBeenCalledTimes(2);
    controller.stop();
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(getJson).toHaveBeenCalledTimes(2);
    expect(controller.panel.root.getAttribute('data-status')).toBe('ready');
  });

  it('shows the 15 s time-out in the current language; a stale load schedules nothing', async () => {
    language.setLanguage('en');
    const source = hanging();
    const controller = new EarthquakeController({ language, provider: new ImoEarthquakeProvider(source) });
    controller.start();
    await setMode('live');
    // A second change while live: the first load is now stale.
    await setMode('simulation');
    await setMode('live');
    expect(source.getJson.mock.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(text(controller.panel.root, '.earth-provider-detail')).toBe('The earthquake service did not respond within 15 seconds.');
    expect([scene().getAttribute('data-earthquakes-status'), scene().getAttribute('data-earthquakes-provider')]).toEqual(['error', 'imo-earthquakes']);
    // Only the current load's 30-minute timer exists.
    expect(vi.getTimerCount()).toBe(1);
    controller.stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('VolcanoController', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  });

  it('makes no request for mock, live and back to mock within 3.5 s', async () => {
    const getJson = vi.fn(async () => []);
    const controller = new VolcanoController({ language, provider: new ImoVolcanoStatusProvider({ getJson }) });
    controller.start();
    await setMode('live');
    await vi.advanceTimersByTimeAsync(2000);
    await setMode('mock');
    await vi.advanceTimersByTimeAsync(10_000);
    expect([getJson.mock.calls.length, controller.panel.root.hidden, vi.getTimerCount()]).toEqual([0, true, 0]);
    controller.stop();
  });

  it('loads 3.5 s after the last live change, then every 30 minutes while live; another mode ends the cycle', async () => {
    const getJson = vi.fn(async () => [{ volcano_name: 'Askja', status: 'YELLOW' }]);
    const controller = new VolcanoController({ language, provider: new ImoVolcanoStatusProvider({ getJson }) });
    await setMode('live');
    controller.start();
    await vi.advanceTimersByTimeAsync(3000);
    await setMode('live');
    scene().setAttribute('data-developer-mode', 'simulation');
    scene().setAttribute('data-developer-mode', 'live');
    await vi.advanceTimersByTimeAsync(3499);
    expect(getJson).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(getJson).toHaveBeenCalledTimes(1);
    expect(['data-volcano-status', 'data-volcano-provider', 'data-volcano-level', 'data-volcano-active-count', 'data-volcano-name'].map((name) => scene().getAttribute(name))).toEqual([
      'ready',
      'imo-epos-volcano',
      'yellow',
      '1',
      'Askja',
    ]);
    await vi.advanceTimersByTimeAsync(1_800_000);
    expect(getJson).toHaveBeenCalledTimes(2);
    await setMode('mock');
    await vi.advanceTimersByTimeAsync(1_800_000);
    expect([getJson.mock.calls.length, vi.getTimerCount()]).toEqual([2, 0]);
    expect(controller.panel.root.getAttribute('data-status')).toBe('ready');
    controller.stop();
  });

  it('shows the 20 s time-out in the current language', async () => {
    const controller = new VolcanoController({ language, provider: new ImoVolcanoStatusProvider(hanging()) });
    controller.start();
    await setMode('live');
    await vi.advanceTimersByTimeAsync(3500);
    expect(controller.panel.root.getAttribute('data-status')).toBe('loading');
    await vi.advanceTimersByTimeAsync(20_000);
    expect(text(controller.panel.root, '.volcano-provider-detail')).toBe('Eldvirkniþjónusta svaraði ekki innan 20 sekúndna.');
    expect(scene().getAttribute('data-volcano-status')).toBe('error');
    controller.stop();
  });
});

describe.each([
  ['EarthquakeController', (source: HazardJsonSource) => new EarthquakeController({ language, provider: new ImoEarthquakeProvider(source) }), 0],
  ['VolcanoController', (source: HazardJsonSource) => new VolcanoController({ language, provider: new ImoVolcanoStatusProvider(source) }), 3500],
])('%s stop', (_name, create, delayMs) => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  });

  it('aborts the read in flight and leaves no timer; the card stays loading', async () => {
    const source = hanging();
    const controller = create(source);
    controller.start();
    await setMode('live');
    await vi.advanceTimersByTimeAsync(delayMs);
    const signal = source.getJson.mock.calls[0]![2] as AbortSignal;
    expect(signal.aborted).toBe(false);
    controller.stop();
    await vi.advanceTimersByTimeAsync(0);
    expect([signal.aborted, vi.getTimerCount(), controller.panel.root.getAttribute('data-status')]).toEqual([true, 0, 'loading']);
  });
});
