// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageService } from '../../foundation/language-service';
import { loadPageShell, memoryStorage } from '../../test-support/test-page';
import type { FetchFunction } from './weather-alert-cap';
import { WeatherAlertController } from './weather-alert-controller';
import { WeatherAlertPanel } from './weather-alert-panel';
import { condenseAlerts, ImoCapWeatherAlertProvider, type WeatherAlertProvider, type WeatherAlertSnapshot } from './weather-alert-model';

const now = new Date('2026-02-15T12:00:00.000Z');
let language: LanguageService;
let controller: WeatherAlertController | null;

const $ = (selector: string) => document.querySelector<HTMLElement>(selector)!;
const scene = () => $('#scene');
const attr = (name: string) => scene().getAttribute(name);
const text = (selector: string) => $(selector).textContent;
const flush = async () => {
  for (let round = 0; round < 3; round += 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

function feed(status: number, body: string | null): FetchFunction {
  return async () => new Response(body, { status, headers: { 'content-type': 'application/json' } });
}

function orange(): unknown[] {
  return [
    {
      identifier: 'a',
      category: ['Met'],
      severity: 'Severe',
      event_is: 'Stormur',
      headline_is: 'Appelsínugul viðvörun: Stormur',
      geocode_is: { region: ['Strandir og Norðurland vestra', 'Vestfirðir'] },
      onset: '2026-02-15T15:00:00-00:00',
      expires: '2026-02-16T03:00:00-00:00',
    },
    { identifier: 'b', category: ['Met'], severity: 'Moderate', event_is: 'Hríð', geocode_is: { region: ['Suðurland'] }, onset: '2026-02-15T09:00:00-00:00', expires: '2026-02-15T23:00:00-00:00' },
  ];
}

function createController(liveProvider: WeatherAlertProvider): WeatherAlertController {
  controller = new WeatherAlertController({ language, liveProvider });
  return controller;
}

const liveFrom = (fetchImpl: FetchFunction) => new ImoCapWeatherAlertProvider(fetchImpl, () => now);

beforeEach(() => {
  loadPageShell();
  language = new LanguageService({ storage: memoryStorage });
  language.start();
  scene().setAttribute('data-developer-mode', 'live');
  controller = null;
});

afterEach(() => {
  controller?.stop();
  document.body.replaceChildren();
});

describe('WeatherAlertPanel', () => {
  it('builds its hidden card in the page, parts in order, headings translated', () => {
    const panel = new WeatherAlertPanel({ language });
    expect($('.scene-content > #warnings-panel')).toBe(panel.root);
    expect(panel.root.hidden).toBe(true);
    expect([...panel.root.querySelectorAll('*')].map((node) => node.className || node.tagName.toLowerCase())).toEqual([
      'weather-alert-header',
      'div',
      'h2',
      'weather-alert-subtitle',
      'weather-alert-location',
      'weather-alert-provider',
      'weather-alert-provider-primary',
      'weather-alert-provider-detail',
      'weather-alert-provider-updated',
      'weather-alert-body',
      'weather-alert-level',
      'weather-alert-title',
      'weather-alert-description',
      'weather-alert-period',
    ]);
    expect(text('#warnings-panel h2')).toBe('⚠️ Veðurviðvaranir Íslands');
  });

  it.each([
    ['is', 'Svæði: Strandir og Norðurland vestra, A og 3 til viðbótar. Tegundir: Stormur.', 'Svæði: Strandir og Norðurland vestra, A og 3 til viðbótar. Tegundir: Stormur.'],
    ['en', 'Svæði: Strandir og Norðurland vestra, A og 3 til viðbótar. Tegundir: Stormur.', 'Areas: Strandir og Norðurland vestra, A and 3 more. Types: Stormur.'],
    ['en', 'Svæði:   Suðurland og  12\ntil  viðbótar.', 'Areas: Suðurland and 12 more.'],
    ['en', 'Tegundir:  Hríð, Stormur.', 'Types: Hríð, Stormur.'],
    ['en', 'Engar virkar veðurviðvaranir fundust á landinu.', 'No active weather warnings were found in Iceland.'],
    ['en', 'Veðurviðvaranir eru í gildi á Íslandi.', 'Weather warnings are active in Iceland.'],
    ['en', 'Ekki tókst að sækja viðvaranir Veðurstofunnar. Ekki er vitað hvort viðvaranir séu í gildi.', 'The warnings of Veðurstofa Íslands could not be fetched. It is not known whether any warnings are in force.'],
    ['en', 'Hvassviðri á Svæði: x', 'Hvassviðri á Svæði: x'],
  ] as const)('description in %s: %s', (lang, description, shown) => {
    const panel = new WeatherAlertPanel({ language });
    language.setLanguage(lang);
    expect(panel.formatAlertDescription(description)).toBe(shown);
  });

  it.each([
    ['is', '3 virkar veðurviðvaranir á Íslandi', '3 virkar veðurviðvaranir á Íslandi'],
    ['en', '3 virkar veðurviðvaranir á Íslandi', '3 active weather warnings in Iceland'],
    ['en', 'Um 3 virkar veðurviðvaranir á Íslandi', 'Um 3 virkar veðurviðvaranir á Íslandi'],
    ['en', 'Veðurviðvörun á Íslandi', 'Weather warning in Iceland'],
    ['en', 'Engar veðurviðvaranir á Íslandi', 'No weather warnings in Iceland'],
    ['en', 'Veðurviðvaranir ekki tiltækar', 'Weather warnings unavailable'],
    ['en', 'Gul viðvörun: Hvassviðri', 'Gul viðvörun: Hvassviðri'],
  ] as const)('title in %s: %s', (lang, title, shown) => {
    const panel = new WeatherAlertPanel({ language });
    language.setLanguage(lang);
    expect(panel.formatAlertTitle(title)).toBe(shown);
  });

  it('shows an open start or end of the period as an em dash', () => {
    const panel = new WeatherAlertPanel({ language });
    const snapshot = condenseAlerts([{ category: ['Met'], severity: 'Moderate', onset: 'bráðum', expires: '2026-02-15T20:00:00-00:00' }], now);
    panel.render(snapshot);
    expect(text('.weather-alert-period')).toBe(`— – ${panel.formatDate(new Date('2026-02-15T20:00:00Z'))}`);
    panel.render({ ...snapshot, validTo: null });
    expect(text('.weather-alert-period')).toBe('Enginn gildistími skráður');
  });

  it('a language change while loading touches only the location and primary lines', () => {
    const panel = new WeatherAlertPanel({ language });
    panel.render(condenseAlerts(orange(), now));
    panel.setLoading();
    const before = ['.weather-alert-level', '.weather-alert-title', '.weather-alert-description', '.weather-alert-period', '.weather-alert-provider-detail'].map(text);
    language.setLanguage('en');
    expect([text('.weather-alert-location'), text('.weather-alert-provider-primary')]).toEqual(['All Iceland', 'Fetching national weather warnings…']);
    expect(['.weather-alert-level', '.weather-alert-title', '.weather-alert-description', '.weather-alert-period', '.weather-alert-provider-detail'].map(text)).toEqual(before);
  });
});

describe('WeatherAlertController', () => {
  it('shows the orange national card in both languages and publishes it', async () => {
    createController(liveFrom(feed(200, JSON.stringify(orange())))).start();
    expect(attr('data-weather-alerts-status')).toBeNull();
    await flush();
    const root = $('#warnings-panel');
    expect(['data-status', 'data-level', 'data-fallback', 'data-provider', 'data-provider-quality'].map((name) => root.getAttribute(name))).toEqual([
      'ready',
      'orange',
      'false',
      'imo-cap-weather-alerts',
      'primary',
    ]);
    expect([text('.weather-alert-level'), text('.weather-alert-title'), text('.weather-alert-provider-primary'), text('.weather-alert-provider-detail')]).toEqual([
      'Appelsínugul viðvörun',
      '2 virkar veðurviðvaranir á Íslandi',
      'Veðurstofa Íslands',
      'CAP veðurviðvaranir',
    ]);
    expect(text('.weather-alert-description')).toBe('Svæði: Strandir og Norðurland vestra, Vestfirðir. Tegundir: Stormur.');
    expect($('.weather-alert-provider-updated').getAttribute('datetime')).toBe(now.toISOString());
    language.setLanguage('en');
    expect([text('.weather-alert-level'), text('.weather-alert-title'), text('.weather-alert-location')]).toEqual(['Orange warning', '2 active weather warnings in Iceland', 'All Iceland']);
    expect(text('.weather-alert-description')).toBe('Areas: Strandir og Norðurland vestra, Vestfirðir. Types: Stormur.');
    expect(
      ['data-weather-alerts-status', 'data-weather-alerts-provider', 'data-weather-alerts-fallback', 'data-weather-alerts-level', 'data-weather-alerts-location-id', 'data-weather-alerts-scope'].map(attr),
    ).toEqual(['ready', 'imo-cap-weather-alerts', 'false', 'orange', 'iceland', 'national']);
  });

  it('loads once per start, only in live mode, with no timer', async () => {
    const live = { id: 'imo-cap-weather-alerts', getAlerts: vi.fn(async () => condenseAlerts([], now)) };
    scene().setAttribute('data-developer-mode', 'mock');
    const alerts = createController(live);
    alerts.start();
    await flush();
    expect(live.getAlerts).not.toHaveBeenCalled();
    expect($('#warnings-panel').hidden).toBe(true);
    scene().setAttribute('data-developer-mode', 'live');
    await flush();
    scene().setAttribute('data-developer-mode', 'mock');
    await flush();
    scene().setAttribute('data-developer-mode', 'live');
    await flush();
    expect(live.getAlerts).toHaveBeenCalledTimes(1);
    expect($('#warnings-panel').getAttribute('data-level')).toBe('green');
    alerts.stop();
    alerts.start();
    await flush();
    expect(live.getAlerts).toHaveBeenCalledTimes(2);
  });

  it('drops the answer of a request under way at stop; the card keeps what it shows', async () => {
    let answer!: (snapshot: WeatherAlertSnapshot) => void;
    const live = { id: 'imo-cap-weather-alerts', getAlerts: () => new Promise<WeatherAlertSnapshot>((resolve) => (answer = resolve)) };
    const alerts = createController(live);
    alerts.start();
    alerts.stop();
    answer(condenseAlerts(orange(), now));
    await flush();
    expect(attr('data-weather-alerts-status')).toBeNull();
    expect($('#warnings-panel').getAttribute('data-status')).toBe('loading');
  });

  it.each([
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['HTTP 503', feed(503, '<h1>Service Unavailable</h1>')],
    ['HTTP 200 with an empty body', feed(200, '')],
    ['HTTP 200 with HTML', feed(200, '<!doctype html><p>Viðhald</p>')],
    ['an object in place of the list', feed(200, '{"alerts":[]}')],
    ['a list of nothing that looks like an alert', feed(200, '[null, 5, "x"]')],
    ['a list whose categories are null, a number and an object', feed(200, '[{"category":null,"severity":"Severe"},{"category":3},{"category":{"code":"Met"}}]')],
  ] as const)('%s gives the unavailable fallback, never "no warnings"', async (_name, fetchImpl) => {
    createController(liveFrom(fetchImpl)).start();
    await flush();
    const root = $('#warnings-panel');
    expect(['data-status', 'data-level', 'data-fallback', 'data-provider-quality'].map((name) => root.getAttribute(name))).toEqual(['ready', 'unknown', 'true', 'fallback']);
    expect([attr('data-weather-alerts-level'), attr('data-weather-alerts-fallback'), attr('data-weather-alerts-provider')]).toEqual(['unknown', 'true', 'weather-alerts-deterministic']);
    expect([text('.weather-alert-level'), text('.weather-alert-title'), text('.weather-alert-provider-primary'), text('.weather-alert-provider-detail')]).toEqual([
      'Óþekkt staða',
      'Veðurviðvaranir ekki tiltækar',
      'Varagögn',
      'Lifandi gagnaveita svaraði ekki',
    ]);
    expect(text('.weather-alert-description')).toBe('Ekki tókst að sækja viðvaranir Veðurstofunnar. Ekki er vitað hvort viðvaranir séu í gildi.');
    expect([text('.weather-alert-provider-updated'), $('.weather-alert-provider-updated').hasAttribute('datetime')]).toEqual(['', false]);
    expect(root.textContent).not.toContain('Engar');
    language.setLanguage('en');
    expect([text('.weather-alert-level'), text('.weather-alert-title')]).toEqual(['Unknown status', 'Weather warnings unavailable']);
  });

  it.each([
    ['an English headline', { headline_en: 'Yellow warning: Fog' }, 'Yellow warning: Fog'],
    ['no English headline', {}, 'Viðvörun: Þoka'],
    ['a blank English headline', { headline_en: '  ' }, 'Viðvörun: Þoka'],
  ])('one alert with %s: English reads it, Icelandic keeps its own', async (_name, fields, english) => {
    createController(liveFrom(feed(200, JSON.stringify([{ category: ['Met'], severity: 'Moderate', headline_is: 'Viðvörun: Þoka', ...fields }])))).start();
    await flush();
    expect(text('.weather-alert-title')).toBe('Viðvörun: Þoka');
    language.setLanguage('en');
    expect(text('.weather-alert-title')).toBe(english);
    language.setLanguage('is');
    expect(text('.weather-alert-title')).toBe('Viðvörun: Þoka');
  });

  it.each([null, 3, 'Minor', 'Unknown'])('an alert of severity %s is in force at a neutral unknown level, never green', async (severity) => {
    createController(liveFrom(feed(200, JSON.stringify([{ category: ['Met'], severity, headline_is: 'Viðvörun: Þoka' }])))).start();
    await flush();
    const root = $('#warnings-panel');
    expect([root.getAttribute('data-level'), root.getAttribute('data-fallback'), attr('data-weather-alerts-level')]).toEqual(['unknown', 'false', 'unknown']);
    expect([text('.weather-alert-level'), text('.weather-alert-title')]).toEqual(['Óþekkt staða', 'Viðvörun: Þoka']);
    // The list was read: its time is shown, and nothing says "no warnings".
    expect($('.weather-alert-provider-updated').getAttribute('datetime')).toBe(now.toISOString());
    expect(root.textContent).not.toContain('Engar');
  });

  it('a failure past the fallback shows the error and lets the next live change try again', async () => {
    const live = { id: 'imo-cap-weather-alerts', getAlerts: vi.fn(async (): Promise<WeatherAlertSnapshot> => ({ ...condenseAlerts([], now), validFrom: 'soon' as unknown as Date })) };
    createController(live).start();
    await flush();
    expect([attr('data-weather-alerts-status'), $('#warnings-panel').getAttribute('data-status')]).toEqual(['error', 'error']);
    expect(text('.weather-alert-provider-primary')).toMatch(/^Ekki tókst að sækja veðurviðvaranir: /);
    live.getAlerts.mockImplementation(async () => condenseAlerts([], now));
    scene().setAttribute('data-developer-mode', 'mock');
    await flush();
    scene().setAttribute('data-developer-mode', 'live');
    await flush();
    expect(attr('data-weather-alerts-status')).toBe('ready');
  });
});

describe('hostile feed input', () => {
  const entityPath = '/__fixture/entity-target';
  const xml = `<?xml version="1.0"?><!DOCTYPE alert [<!ENTITY ext SYSTEM "http://127.0.0.1:1${entityPath}">]><alert><headline>&ext;</headline></alert>`;
  const laughs = `<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;"><!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;">]><alert>&lol3;</alert>`;
  const deep = `${'['.repeat(1_000_000)}${']'.repeat(1_000_000)}`;
  // As many as the page's 4 MiB body limit holds.
  const many = JSON.stringify(
    Array.from({ length: 20_000 }, (_, index) => ({
      identifier: `a${index}`,
      category: ['Met'],
      severity: index % 3 === 0 ? 'Severe' : 'Moderate',
      event_is: `Tegund ${index % 21}`,
      geocode_is: { region: [`Svæði ${index % 20}`] },
      onset: '2026-02-15T09:00:00-00:00',
      expires: '2026-02-16T09:00:00-00:00',
    })),
  );

  it.each([
    ['XML with a DOCTYPE naming an outside entity', xml, /^IMO CAP response is not valid JSON: /],
    ['XML entity expansion', laughs, /^IMO CAP response is not valid JSON: /],
    ['HTML sent with 200', '<!doctype html><html><body><h1>Warnings</h1></body></html>', /^IMO CAP response is not valid JSON: /],
    ['null, a number and a text', '[null, 5, "x"]', /^IMO CAP response is invalid: no element carries a readable category\.$/],
    ['1 000 000 nested lists', deep, /^IMO CAP response is invalid: no element carries a readable category\.$/],
  ])('%s is refused without throwing past the provider, and nothing else is requested', async (_name, body, message) => {
    const fetchImpl = vi.fn(feed(200, body));
    await expect(liveFrom(fetchImpl).getAlerts()).rejects.toThrow(message);
    expect(fetchImpl).toHaveBeenCalledTimes(1);
    createController(liveFrom(fetchImpl)).start();
    await flush();
    expect(attr('data-weather-alerts-level')).toBe('unknown');
    expect(fetchImpl).toHaveBeenCalledTimes(2);
    expect(fetchImpl.mock.calls.every(([url]) => !String(url).includes(entityPath))).toBe(true);
    // Parsing a million levels twice takes a couple of seconds alone; only a hang reaches this.
  }, 120_000);

  it('markup in feed texts is shown as literal text and creates no element', async () => {
    const body = JSON.stringify([
      {
        category: ['Met'],
        severity: 'Extreme',
        headline_is: '<img src=x onerror=alert(1)>',
        event_is: '<b>x</b>',
        geocode_is: { region: ['</p><script>window.pwned=1</script>'] },
      },
    ]);
    createController(liveFrom(feed(200, body))).start();
    await flush();
    const root = $('#warnings-panel');
    expect(text('.weather-alert-title')).toBe('<img src=x onerror=alert(1)>');
    expect(text('.weather-alert-description')).toBe('Svæði: </p><script>window.pwned=1</script>. Tegundir: <b>x</b>.');
    expect(root.querySelectorAll('img, script, b')).toHaveLength(0);
    expect((window as unknown as { pwned?: number }).pwned).toBeUndefined();
  });

  it('a lone "Met" category and a "__proto__" area key are read as plain data', async () => {
    const body = '[{"category":"Met","severity":"Moderate","geocode_is":{"a":"Suðurland","__proto__":["Faxaflói"]}}]';
    const snapshot = await liveFrom(feed(200, body)).getAlerts();
    expect([snapshot.level, snapshot.description]).toEqual(['yellow', 'Svæði: Suðurland, Faxaflói.']);
    expect(Object.getPrototypeOf({})).toBe(Object.prototype);
    expect(({} as Record<string, unknown>)[0]).toBeUndefined();
    expect(Object.prototype).not.toHaveProperty('length');
  });

  // What it costs is tools/bench/weather-alerts.mjs's to judge, as a ratio in one run.
  it('20 000 alerts finish: eight areas and the count beyond, six types', async () => {
    const snapshot = await liveFrom(feed(200, many)).getAlerts();
    expect(snapshot.level).toBe('orange');
    expect(snapshot.title).toBe('20000 virkar veðurviðvaranir á Íslandi');
    // The severe ones (every third) hold 20 areas between them, and seven types.
    expect(snapshot.description).toBe(
      'Svæði: Svæði 0, Svæði 3, Svæði 6, Svæði 9, Svæði 12, Svæði 15, Svæði 18, Svæði 1 og 12 til viðbótar. Tegundir: Tegund 0, Tegund 3, Tegund 6, Tegund 9, Tegund 12, Tegund 15.',
    );
  });
});
