// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadPageShell, ManualFrames, memoryStorage } from '../test-support/test-page';
import { SceneRuntime } from '../scene/scene-runtime';
import type { CurrentWeatherResult, NormalizedWeather, WeatherQuery } from '../weather/weather-types';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { AppShell, type AppShellOptions, type CurrentWeatherEngine } from './app-shell';
import { LanguageService } from '../foundation/language-service';
import { findLocationById } from '../foundation/location-catalogue';
import { UnitsService } from '../foundation/units-service';

interface PendingCall {
  query: WeatherQuery;
  providerId: string;
  resolve(result: CurrentWeatherResult): void;
  reject(error: unknown): void;
}

/** Answers only when told, so tests decide the order in which answers land. */
class ScriptedEngine implements CurrentWeatherEngine {
  active = 'mock';
  calls: PendingCall[] = [];
  autoAnswer: ((query: WeatherQuery, providerId: string) => CurrentWeatherResult) | null = null;

  setActiveProvider(id: string): void {
    this.active = id === 'open-meteo' ? 'imo-auto' : id;
  }

  getActiveProviderId(): string {
    return this.active;
  }

  fetchCurrentWeather(query: WeatherQuery = {}): Promise<CurrentWeatherResult> {
    return new Promise((resolve, reject) => {
      const call = { query, providerId: this.active, resolve, reject };
      this.calls.push(call);
      if (this.autoAnswer) resolve(this.autoAnswer(query, this.active));
    });
  }
}

function answer(providerId: string, place: { id: string; name: string }, fields: Partial<NormalizedWeather> = {}, usedFallback = false): CurrentWeatherResult {
  const weather: NormalizedWeather = {
    condition: 'cloudy',
    temperatureCelsius: 3.4,
    dewPointCelsius: 1.2,
    humidity: 0.81,
    cloudCover: 0.9,
    precipitationIntensity: 0.2,
    windSpeedMetersPerSecond: 7.25,
    windDirectionDegrees: 220,
    visibilityMeters: 18000,
    ...fields,
  };
  return {
    providerId,
    usedFallback,
    weather,
    snapshot: {
      providerId,
      observedAt: new Date('2026-02-15T09:00:00.000Z'),
      location: { id: place.id, name: place.name, latitude: 64, longitude: -20 },
      ...weather,
    },
  };
}

const mockAnswer = () => answer('mock', { id: 'reykjavik-mock', name: 'Reykjavík' }, { condition: 'partly-cloudy', temperatureCelsius: 6, windSpeedMetersPerSecond: 4.2 });

let engine: ScriptedEngine;
let language: LanguageService;
let units: UnitsService;
let frames: ManualFrames;
let shell: AppShell | null;

function createShell(options: AppShellOptions = {}): AppShell {
  shell = new AppShell({
    developerTools: false,
    query: '',
    engine,
    language,
    units,
    runtime: (scene) => new SceneRuntime(scene, []),
    panel: { frames },
    now: () => new Date('2026-02-15T12:00:00.000Z'),
    ...options,
  });
  return shell;
}

const $ = (selector: string) => document.querySelector<HTMLElement>(selector)!;
const scene = () => $('#scene');
const attr = (name: string) => scene().getAttribute(name);
const text = (selector: string) => $(selector).textContent;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function pickMode(value: 'mock' | 'simulation' | 'live'): void {
  const radio = document.querySelector<HTMLInputElement>(`input[name="developer-data-mode"][value="${value}"]`)!;
  radio.checked = true;
  radio.dispatchEvent(new Event('change', { bubbles: true }));
}

/** Opens the place popover on the heading and picks the first match for the name. */
function chooseInPopover(name: string): void {
  $('#location-name').click();
  const field = document.querySelector<HTMLInputElement>('.production-location-search')!;
  field.value = name;
  field.dispatchEvent(new Event('input', { bubbles: true }));
  document.querySelector<HTMLButtonElement>('.production-location-result')!.click();
}

function moveSlider(id: string, value: string): void {
  const input = $(`#${id}`) as HTMLInputElement;
  input.value = value;
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

beforeEach(() => {
  loadPageShell();
  engine = new ScriptedEngine();
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  units = new UnitsService({ storage: memoryStorage });
  units.start();
  frames = new ManualFrames();
  shell = null;
});

afterEach(() => {
  shell?.stop();
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe('AppShell construction', () => {
  it.each(['#scene-status', '#wind-value', '#toggle-time', '#reset-scene'])('fails without %s', (selector) => {
    $(selector).remove();
    expect(() => createShell()).toThrow(`Required element not found: ${selector}`);
  });
});

describe('AppShell first rendering', () => {
  it('shows the default scene before any weather arrives, and says it is loading instead of its values', () => {
    const events: unknown[] = [];
    scene().addEventListener(sceneWeatherChangeEvent, (event) => events.push((event as CustomEvent).detail));
    createShell().start();
    // No start-up value reads as a reading while the first one loads.
    expect([text('#temperature-value'), text('#temperature-unit'), text('#wind-value'), text('#weather-condition'), text('#humidity-value')]).toEqual(['—', '°C', '—', 'Sæki veður…', '—']);
    expect(text('#scene-status')).toBe('Dagur · Reykjavík · Jafnvægi');
    expect(text('#toggle-time')).toBe('Næst: Sólsetur');
    expect($('#toggle-time').getAttribute('aria-label')).toBe('Næst: Sólsetur, Sýna næsta himinstig');
    expect([attr('data-time'), attr('data-sky-phase')]).toEqual(['day', 'day']);
    expect([attr('data-weather-cloud-cover'), attr('data-weather-visibility'), attr('data-weather-temperature'), attr('data-weather-wind-direction')]).toEqual([
      '0.650',
      '10000',
      '10.00',
      '180.0',
    ]);
    expect(events).toHaveLength(1);
    expect(events[0]).toMatchObject({ condition: 'clear', temperatureCelsius: 10 });
  });

  it('renders again in the chosen language and temperature unit', () => {
    createShell({ query: '?provider=off' }).start();
    language.setLanguage('en');
    expect([text('#weather-condition'), text('#wind-value'), text('#scene-status')]).toEqual(['Clear', '2.0\u00a0m/s', 'Day · Reykjavík · Balanced']);
    units.setTemperatureUnit('fahrenheit');
    expect([text('#temperature-value'), text('#temperature-unit')]).toEqual(['50', '°F']);
  });

  it('sends the scene event on #scene only, without bubbling', () => {
    const onWindow = vi.fn();
    window.addEventListener(sceneWeatherChangeEvent, onWindow);
    createShell().start();
    window.removeEventListener(sceneWeatherChangeEvent, onWindow);
    expect(onWindow).not.toHaveBeenCalled();
  });
});

describe('AppShell sky-phase button', () => {
  it('follows the sun at the place: status, phase and day/night move with the clock; a step holds until reset', () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
    let now = new Date('2026-12-16T08:00:00.000Z');
    createShell({ query: '?provider=off', now: () => now }).start();
    const seen = () => [text('#scene-status')?.split(' · ')[0], attr('data-sky-phase'), attr('data-time')];
    // Reykjavík in December: sunrise 11:18, sunset 15:30.
    expect(seen()).toEqual(['Nótt', 'night', 'night']);
    now = new Date('2026-12-16T12:00:00.000Z');
    vi.advanceTimersByTime(60_000);
    expect(seen()).toEqual(['Dögun', 'dawn', 'day']);
    now = new Date('2026-12-16T16:10:00.000Z');
    vi.advanceTimersByTime(60_000);
    expect(seen()).toEqual(['Sólsetur', 'sunset', 'night']);
    $('#toggle-time').click();
    expect(seen()).toEqual(['Rökkur', 'twilight', 'night']);
    now = new Date('2026-12-16T20:00:00.000Z');
    vi.advanceTimersByTime(60_000);
    expect(seen()).toEqual(['Rökkur', 'twilight', 'night']);
    $('#reset-scene').click();
    expect(seen()).toEqual(['Nótt', 'night', 'night']);
  });

  it('steps day → sunset → twilight → night → dawn → day', () => {
    const app = createShell({ query: '?provider=off' });
    app.start();
    const seen: Array<[string | null, string | null, string | null]> = [];
    for (let index = 0; index < 5; index += 1) {
      $('#toggle-time').click();
      seen.push([attr('data-sky-phase'), attr('data-time'), text('#toggle-time')]);
    }
    expect(seen).toEqual([
      ['sunset', 'day', 'Næst: Rökkur'],
      ['twilight', 'night', 'Næst: Nótt'],
      ['night', 'night', 'Næst: Dögun'],
      ['dawn', 'day', 'Næst: Dagur'],
      ['day', 'day', 'Næst: Sólsetur'],
    ]);
  });

  it('turns stars and moon on at night only, keeping the atmosphere', () => {
    let runtime: SceneRuntime | null = null;
    createShell({ query: '?provider=off', runtime: (element) => (runtime = new SceneRuntime(element, [])) }).start();
    const atmosphere = runtime!.getState().atmosphere;
    const seen: Array<[string | null, boolean, boolean]> = [];
    for (let index = 0; index < 4; index += 1) {
      $('#toggle-time').click();
      const { layers } = runtime!.getState();
      seen.push([attr('data-sky-phase'), layers.stars, layers.moon]);
    }
    expect(seen).toEqual([
      ['sunset', false, false],
      ['twilight', false, false],
      ['night', true, true],
      ['dawn', false, false],
    ]);
    expect(runtime!.getState().atmosphere).toBe(atmosphere);
    expect(runtime!.getState().time.currentTime.toISOString()).toBe('2026-02-15T12:00:00.000Z');
    expect(text('#scene-status')).toBe('Dögun · Reykjavík · Jafnvægi');
  });
});

describe('AppShell start paths', () => {
  it.each([
    // developer tools, query, status, fetches, developer mode, provider mode
    [false, '', 'ready', 1, 'live', 'live'],
    [false, '?provider=off', 'disabled', 0, 'live', 'live'],
    [false, '?visualScene=fog', 'visual-preset', 0, 'live', 'live'],
    [false, '?provider=off&visualScene=fog', 'visual-preset', 0, 'live', 'live'],
    [true, '', 'ready', 1, 'mock', null],
    [true, '?provider=off', 'disabled', 0, 'mock', null],
    [true, '?visualScene=fog', 'visual-preset', 0, 'mock', null],
    [true, '?provider=off&visualScene=fog', 'visual-preset', 0, 'mock', null],
  ] as const)('developer tools %s, query %j → %s after %i fetches', async (developerTools, query, status, fetches, developerMode, providerMode) => {
    engine.autoAnswer = (_query, providerId) => (providerId === 'mock' ? mockAnswer() : answer('imo-auto', { id: 'reykjavik', name: 'Reykjavík' }));
    createShell({ developerTools, query }).start();
    await settle();
    expect(attr('data-provider-status')).toBe(status);
    expect(engine.calls).toHaveLength(fetches);
    expect(attr('data-developer-mode')).toBe(developerMode);
    expect(attr('data-provider-mode')).toBe(providerMode);
    expect([attr('data-requested-location-id'), attr('data-requested-latitude'), attr('data-requested-longitude')]).toEqual(['reykjavik', '64.1466', '-21.9426']);
    expect($('#toggle-developer-panel').hidden).toBe(!developerTools);
    if (fetches > 0) {
      expect(engine.calls[0]!.providerId).toBe(developerTools ? 'mock' : 'imo-auto');
      expect(attr('data-provider-id')).toBe(developerTools ? 'mock' : 'imo-auto');
      expect(attr('data-provider-observed-at')).toBe('2026-02-15T09:00:00.000Z');
    }
    if (query.includes('fog')) {
      expect([attr('data-visual-scene'), attr('data-weather-condition'), attr('data-weather-visibility'), attr('data-sky-phase')]).toEqual(['fog', 'fog', '350', 'dawn']);
    } else {
      expect(attr('data-visual-scene')).toBeNull();
    }
  });

  it('asks for the live place in live mode and for nothing in particular in mock mode', () => {
    createShell().start();
    expect(engine.calls[0]!.query).toMatchObject({ locationId: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 });
    shell!.stop();
    loadPageShell();
    engine = new ScriptedEngine();
    createShell({ developerTools: true }).start();
    expect(Object.keys(engine.calls[0]!.query)).toEqual(['signal']);
  });

  it('applies the answer to the scene, the heading, the panel and the provider attributes', async () => {
    createShell().start();
    engine.calls[0]!.resolve(answer('open-meteo', { id: 'reykjavik', name: 'Reykjavík' }, { temperatureCelsius: -3.5, windSpeedMetersPerSecond: 12.34 }, true));
    await settle();
    expect([text('#temperature-value'), text('#wind-value'), text('#weather-condition'), text('#location-name')]).toEqual(['-3', '12,3\u00a0m/s', 'Skýjað', 'Reykjavík']);
    expect(text('#scene-status')).toBe('Dagur · Reykjavík · Jafnvægi');
    expect([attr('data-provider-status'), attr('data-provider-id'), attr('data-provider-fallback'), attr('data-provider-location-id')]).toEqual([
      'ready',
      'open-meteo',
      'true',
      'reykjavik',
    ]);
    expect(attr('data-weather-wind-speed')).toBe('12.34');
    expect(($('#developer-wind-speed') as HTMLInputElement).value).toBe('12.34');
  });

  it('keeps the last weather when a fetch fails, and says why', async () => {
    createShell().start();
    engine.calls[0]!.resolve(answer('imo-auto', { id: 'reykjavik', name: 'Reykjavík' }));
    await settle();
    $('#reset-scene').click();
    expect(attr('data-provider-status')).toBe('loading');
    engine.calls[1]!.reject(new Error('All weather providers failed. imo-auto: down'));
    await settle();
    expect(attr('data-provider-status')).toBe('error');
    expect(attr('data-provider-error')).toBe('All weather providers failed. imo-auto: down');
    // The reset put the default scene back; the failure changes nothing further.
    expect(attr('data-weather-temperature')).toBe('10.00');
    engine.calls.length = 0;
    $('#reset-scene').click();
    engine.calls[0]!.reject('plain text');
    await settle();
    expect(attr('data-provider-error')).toBe('plain text');
  });
});

describe('AppShell location change', () => {
  it('writes the heading and the requested place, then loads its weather in live mode', async () => {
    createShell().start();
    engine.calls[0]!.resolve(answer('imo-auto', { id: 'reykjavik', name: 'Reykjavík' }));
    await settle();
    chooseInPopover('Akureyri');
    expect(text('#location-name')).toBe('Akureyri');
    expect([attr('data-requested-location-id'), attr('data-requested-location-name'), attr('data-requested-latitude'), attr('data-requested-longitude')]).toEqual([
      'akureyri',
      'Akureyri',
      '65.6885',
      '-18.1262',
    ]);
    expect(attr('data-provider-status')).toBe('loading');
    expect(engine.calls[1]!.query).toMatchObject({ locationId: 'akureyri', latitude: 65.6885 });
    engine.calls[1]!.resolve(answer('imo-auto', { id: 'akureyri', name: 'Akureyri' }, { temperatureCelsius: -1 }));
    await settle();
    expect(text('#scene-status')).toBe('Dagur · Akureyri · Jafnvægi');
    expect(text('#temperature-value')).toBe('-1');
  });

  it('applies only the newest answer when two requests overlap and the older lands last', async () => {
    createShell().start();
    chooseInPopover(findLocationById('akureyri')!.name);
    chooseInPopover(findLocationById('isafjordur')!.name);
    expect(engine.calls).toHaveLength(3);
    const [, first, second] = engine.calls;
    expect(first!.query.signal?.aborted).toBe(true);
    second!.resolve(answer('imo-auto', { id: 'isafjordur', name: 'Ísafjörður' }, { temperatureCelsius: -7 }));
    await settle();
    first!.resolve(answer('imo-auto', { id: 'akureyri', name: 'Akureyri' }, { temperatureCelsius: 2 }));
    await settle();
    expect(text('#location-name')).toBe('Ísafjörður');
    expect(attr('data-requested-location-id')).toBe('isafjordur');
    expect(attr('data-provider-location-id')).toBe('isafjordur');
    expect(attr('data-weather-temperature')).toBe('-7.00');
    expect(text('#temperature-value')).toBe('-7');
  });

  it('only renames in mock mode; the developer panel picks places in live mode', async () => {
    createShell({ developerTools: true }).start();
    engine.calls[0]!.resolve(mockAnswer());
    await settle();
    pickMode('live');
    expect(engine.calls).toHaveLength(2);
    const search = $('#developer-location-search') as HTMLInputElement;
    search.value = 'Egilsstaðir';
    search.dispatchEvent(new Event('input', { bubbles: true }));
    search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    expect(attr('data-requested-location-id')).toBe('egilsstadir');
    expect(engine.calls).toHaveLength(3);
    expect(engine.calls[2]!.query).toMatchObject({ locationId: 'egilsstadir' });
  });
});

describe('AppShell developer modes', () => {
  it('simulation shows aurora score 6 and the lighting override; mock restores the saved score; live without simulation removes it', async () => {
    scene().setAttribute('data-aurora-score', '41');
    createShell({ developerTools: true }).start();
    engine.calls[0]!.resolve(mockAnswer());
    await settle();
    pickMode('simulation');
    expect([attr('data-aurora-score'), attr('data-provider-status'), attr('data-provider-mode'), attr('data-provider-id'), attr('data-developer-mode')]).toEqual([
      '6',
      'simulation',
      'simulation',
      'simulation',
      'simulation',
    ]);
    expect(attr('data-lighting-phase-override')).toBe('day');
    $('#toggle-time').click();
    $('#toggle-time').click();
    expect([attr('data-sky-phase'), attr('data-lighting-phase-override')]).toEqual(['twilight', 'night']);

    pickMode('mock');
    expect(attr('data-aurora-score')).toBe('41');
    expect(attr('data-lighting-phase-override')).toBeNull();
    expect(engine.active).toBe('mock');
    expect(attr('data-provider-mode')).toBe('mock');

    pickMode('live');
    expect(attr('data-aurora-score')).toBeNull();
    expect(engine.active).toBe('imo-auto');
    expect(attr('data-provider-mode')).toBe('live');
  });

  it('sliders in simulation publish the simulated weather', () => {
    createShell({ developerTools: true }).start();
    pickMode('simulation');
    const events: NormalizedWeather[] = [];
    scene().addEventListener(sceneWeatherChangeEvent, (event) => events.push((event as CustomEvent<NormalizedWeather>).detail));
    moveSlider('developer-precipitation', '4');
    moveSlider('developer-temperature', '-2');
    expect(events.at(-1)).toMatchObject({ condition: 'snow', precipitationIntensity: 4, temperatureCelsius: -2 });
    expect([attr('data-weather-condition'), attr('data-weather-precipitation'), text('#weather-condition'), text('#temperature-value')]).toEqual([
      'snow',
      '4.000',
      'Snjókoma',
      '-2',
    ]);
    expect(attr('data-provider-status')).toBe('simulation');
  });

  it('drops a weather answer that lands in simulation mode or after stop', async () => {
    createShell({ developerTools: true }).start();
    pickMode('simulation');
    engine.calls[0]!.resolve(mockAnswer());
    await settle();
    expect(attr('data-provider-status')).toBe('simulation');
    expect(attr('data-weather-temperature')).toBe('10.00');

    pickMode('mock');
    shell!.stop();
    engine.calls[1]!.resolve(mockAnswer());
    await settle();
    expect(attr('data-provider-status')).toBe('loading');
  });

  it('stop in simulation restores the aurora score', () => {
    scene().setAttribute('data-aurora-score', '12');
    createShell({ developerTools: true }).start();
    pickMode('simulation');
    shell!.stop();
    expect(attr('data-aurora-score')).toBe('12');
  });

  it('refreshes every ten minutes in live mode only', () => {
    vi.useFakeTimers();
    engine.autoAnswer = () => mockAnswer();
    createShell({ developerTools: true }).start();
    vi.advanceTimersByTime(600_000);
    expect(engine.calls).toHaveLength(1);
    pickMode('live');
    expect(engine.calls).toHaveLength(2);
    vi.advanceTimersByTime(600_000);
    expect(engine.calls).toHaveLength(3);
    pickMode('simulation');
    vi.advanceTimersByTime(1_200_000);
    expect(engine.calls).toHaveLength(3);
    pickMode('live');
    shell!.stop();
    vi.advanceTimersByTime(600_000);
    expect(engine.calls).toHaveLength(4);
  });
});

describe('AppShell reset', () => {
  it.each([
    ['live weather', '', true, 2],
    ['provider off', '?provider=off', false, 0],
  ] as const)('with %s: resets the scene and fetches again only when the provider runs', async (_name, query, fetchesAgain, expectedCalls) => {
    createShell({ query }).start();
    engine.calls[0]?.resolve(answer('imo-auto', { id: 'reykjavik', name: 'Reykjavík' }, { temperatureCelsius: 1 }));
    await settle();
    $('#toggle-time').click();
    $('#reset-scene').click();
    expect(attr('data-sky-phase')).toBe('day');
    expect(engine.calls).toHaveLength(expectedCalls);
    expect(attr('data-provider-status')).toBe(fetchesAgain ? 'loading' : 'disabled');
  });

  it('brings the fog preset back instead of fetching', () => {
    createShell({ query: '?visualScene=fog' }).start();
    $('#toggle-time').click();
    $('#reset-scene').click();
    expect(engine.calls).toHaveLength(0);
    expect([attr('data-weather-condition'), attr('data-sky-phase'), attr('data-provider-status')]).toEqual(['fog', 'dawn', 'visual-preset']);
  });

  it('in simulation hands the default weather to the panel', () => {
    createShell({ developerTools: true }).start();
    pickMode('simulation');
    moveSlider('developer-humidity', '30');
    $('#reset-scene').click();
    expect(engine.calls).toHaveLength(1);
    expect(($('#developer-humidity') as HTMLInputElement).value).toBe('72');
  });
});

describe('AppShell stop', () => {
  it('is harmless before start and leaves no listener behind', () => {
    const app = createShell();
    app.stop();
    app.start();
    app.stop();
    const before = text('#toggle-time');
    $('#toggle-time').click();
    language.setLanguage('en');
    expect(text('#toggle-time')).toBe(before);
    app.start();
    expect(text('#toggle-time')).toBe('Next: Sunset');
  });
});

describe('AppShell hero metrics and fallback', () => {
  const metrics = () => [text('#humidity-value'), text('#sunrise-value'), text('#sunset-value')];

  it('shows no humidity until the first answer, then a measured one and "—" for a stand-in', async () => {
    createShell().start();
    expect(text('#humidity-value')).toBe('—');
    const measured = answer('imo-auto', { id: 'reykjavik', name: 'Reykjavík' }, { humidity: 0.874 });
    engine.calls[0]!.resolve(measured);
    await settle();
    expect(text('#humidity-value')).toBe('87%');
    chooseInPopover('Akureyri');
    const estimated = answer('imo-auto', { id: 'akureyri', name: 'Akureyri' }, { humidity: 0.8 });
    estimated.snapshot.estimated = ['humidity', 'cloudCover'];
    engine.calls[1]!.resolve(estimated);
    await settle();
    expect(text('#humidity-value')).toBe('—');
  });

  it('shows "—" for a wind or condition the answer did not carry, never the scene\'s stand-in', async () => {
    createShell().start();
    const unread = answer('imo-auto', { id: 'reykjavik', name: 'Reykjavík' }, { windSpeedMetersPerSecond: 0, condition: 'cloudy' });
    unread.snapshot.windSpeedMetersPerSecond = null;
    unread.snapshot.estimated = ['condition'];
    engine.calls[0]!.resolve(unread);
    await settle();
    expect([text('#temperature-value'), text('#wind-value'), text('#weather-condition')]).toEqual(['3', '—', '—']);
    expect($('#wind-value').hasAttribute('data-missing')).toBe(true);
    chooseInPopover('Akureyri');
    engine.calls[1]!.resolve(answer('imo-auto', { id: 'akureyri', name: 'Akureyri' }));
    await settle();
    expect([text('#wind-value'), text('#weather-condition')]).toEqual(['7,3\u00a0m/s', 'Skýjað']);
    expect($('#wind-value').hasAttribute('data-missing')).toBe(false);
  });

  it('computes sunrise and sunset for the requested place and follows a new place at once', () => {
    createShell({ now: () => new Date('2026-12-21T12:00:00.000Z') }).start();
    // Reykjavík at the winter solstice, Akureyri's shorter day.
    expect(metrics().slice(1)).toEqual(['11:22', '15:29']);
    chooseInPopover('Akureyri');
    expect(metrics().slice(1)).toEqual(['11:39', '14:42']);
  });

  it('moves to the next day\'s times when the window stays open past midnight', () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
    let now = new Date('2026-03-19T23:59:00.000Z');
    createShell({ now: () => now }).start();
    const before = metrics().slice(1);
    now = new Date('2026-03-20T00:00:30.000Z');
    vi.advanceTimersByTime(60_000);
    const after = metrics().slice(1);
    expect(after).not.toEqual(before);
    // Around the equinox the sun rises some two minutes earlier each day.
    expect(after[0]! < before[0]!).toBe(true);
  });

  it('shows "—" for both on a day the sun does not set', () => {
    createShell({ now: () => new Date('2026-06-21T12:00:00.000Z') }).start();
    const grimsey = { ...findLocationById('akureyri')!, locationId: 'grimsey', name: 'Grímsey', latitude: 66.5447, longitude: -18.0175 };
    (shell as unknown as { changeLocation(location: typeof grimsey): void }).changeLocation(grimsey);
    expect(metrics().slice(1)).toEqual(['—', '—']);
  });

  it('keeps the chosen place in the heading and marks the fixed snapshot as fallback data until a live answer', async () => {
    createShell().start();
    chooseInPopover('Akureyri');
    engine.calls[1]!.resolve(answer('mock', { id: 'reykjavik-mock', name: 'Reykjavík' }, {}, true));
    await settle();
    expect(text('#location-name')).toBe('Akureyri');
    expect(text('#location-place')).toBe('Akureyri');
    expect(attr('data-provider-location-name')).toBe('Reykjavík');
    expect($('#hero-fallback').hidden).toBe(false);
    expect(text('#hero-fallback')).toBe('Varagögn');
    language.setLanguage('en');
    expect(text('#hero-fallback')).toBe('Fallback data');

    chooseInPopover('Akureyri');
    engine.calls[2]!.resolve(answer('open-meteo', { id: 'akureyri', name: 'Akureyri' }, {}, true));
    await settle();
    expect($('#hero-fallback').hidden).toBe(true);
  });

  it('does not mark the mock provider as fallback in mock mode, where it is the chosen source', async () => {
    createShell({ developerTools: true }).start();
    engine.calls[0]!.resolve(mockAnswer());
    await settle();
    expect(text('#location-name')).toBe('Reykjavík');
    expect($('#hero-fallback').hidden).toBe(true);
  });

  it('names the place for assistive technology while the heading keeps its button label', () => {
    createShell().start();
    chooseInPopover('Akureyri');
    const heading = $('#location-name');
    expect([heading.tagName, heading.title, heading.parentElement?.tagName]).toEqual(['BUTTON', 'Velja staðsetningu', 'H1']);

    expect($('.hero-card').getAttribute('aria-labelledby')).toBe('location-place');
    expect(text('#location-place')).toBe('Akureyri');
  });
});
