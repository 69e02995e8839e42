// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LanguageService } from '../../foundation/language-service';
import { UnitsService } from '../../foundation/units-service';
import { memoryStorage } from '../../test-support/storage';
import { ForecastController, forecastUnitSourceEvent } from './forecast-controller';
import type { Forecast, ForecastResult } from './forecast-types';
import type { WeatherQuery } from '../weather-types';

interface Pending {
  query: WeatherQuery;
  resolve(result: ForecastResult): void;
  reject(failure: unknown): void;
}

let asked: Pending[];
let controller: ForecastController;
let scene: HTMLElement;

function result(name: string, extra: Partial<ForecastResult> = {}): ForecastResult {
  const forecast: Forecast = {
    providerId: 'imo-auto-forecast+open-meteo-forecast',
    generatedAt: new Date('2026-02-15T15:04:00.000Z'),
    location: { id: name.toLowerCase(), name, latitude: 64, longitude: -21 },
    sourceStation: { id: '1475', name: 'Korpa' },
    hourly: [],
    daily: [],
  };
  return {
    forecast,
    hourlyProviderId: 'imo-auto-forecast',
    dailyProviderId: 'open-meteo-forecast',
    usedFallback: false,
    imoHealth: 'healthy',
    imoResponseTimeMilliseconds: 412,
    fallbackReason: null,
    ...extra,
  };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const attr = (name: string) => scene.getAttribute(name);
const card = () => controller.panel.root;

async function choose(id: string | null, mode = 'live'): Promise<void> {
  scene.setAttribute('data-developer-mode', mode);
  if (id === null) scene.removeAttribute('data-requested-location-id');
  else scene.setAttribute('data-requested-location-id', id);
  await flush();
}

beforeEach(() => {
  document.body.innerHTML = '<section id="scene" data-developer-mode="mock" data-provider-mode="mock"><div class="scene-content"></div></section>';
  scene = document.getElementById('scene')!;
  asked = [];
  const language = new LanguageService({ storage: memoryStorage });
  language.start();
  const units = new UnitsService({ storage: () => memoryStorage() });
  controller = new ForecastController({
    language,
    units,
    engine: {
      getForecast: (query) => new Promise<ForecastResult>((resolve, reject) => asked.push({ query, resolve, reject })),
    },
  });
});

afterEach(() => {
  controller.stop();
});

describe('ForecastController', () => {
  it('asks nothing in mock or simulation mode and leaves the card hidden', async () => {
    controller.start();
    await choose('akureyri', 'mock');
    await choose('husavik', 'simulation');
    expect([asked.length, card().hidden]).toEqual([0, true]);
  });

  it('in live mode shows loading, then the forecast, the unit-source event and the scene attributes', async () => {
    const events: unknown[] = [];
    window.addEventListener(forecastUnitSourceEvent, (event) => events.push(event.detail), { once: true });
    controller.start();
    await choose('reykjavik');
    expect(asked).toHaveLength(1);
    expect(asked[0]!.query).toMatchObject({ locationId: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 });
    expect([card().hidden, card().getAttribute('data-status'), attr('data-forecast-status')]).toEqual([false, 'loading', null]);

    const answer = result('Reykjavík');
    asked[0]!.resolve(answer);
    await flush();
    expect(card().getAttribute('data-status')).toBe('ready');
    expect(events).toEqual([answer.forecast]);
    const names = [
      'data-forecast-status',
      'data-forecast-hourly-provider',
      'data-forecast-daily-provider',
      'data-forecast-fallback',
      'data-imo-forecast-health',
      'data-imo-forecast-response-ms',
      'data-imo-forecast-station-id',
      'data-imo-forecast-station-name',
      'data-imo-forecast-fallback-reason',
    ];
    expect(names.map(attr)).toEqual(['ready', 'imo-auto-forecast', 'open-meteo-forecast', 'false', 'healthy', '412', '1475', 'Korpa', '']);
  });

  it('writes empty attributes for a fallback without station or time', async () => {
    controller.start();
    await choose('reykjavik');
    asked[0]!.resolve({ ...result('Reykjavík', { usedFallback: true, imoHealth: 'fallback', imoResponseTimeMilliseconds: null, fallbackReason: 'IMO forecast request failed with HTTP 503.', hourlyProviderId: 'open-meteo-forecast' }), forecast: { ...result('Reykjavík').forecast, sourceStation: undefined } });
    await flush();
    expect(['data-forecast-fallback', 'data-imo-forecast-response-ms', 'data-imo-forecast-station-id', 'data-imo-forecast-station-name', 'data-imo-forecast-fallback-reason'].map(attr)).toEqual([
      'true',
      '',
      '',
      '',
      'IMO forecast request failed with HTTP 503.',
    ]);
  });

  it('shows B when A answers after B, and drops A', async () => {
    controller.start();
    await choose('reykjavik');
    await choose('akureyri');
    expect(asked.map((entry) => entry.query.locationId)).toEqual(['reykjavik', 'akureyri']);
    expect(asked[0]!.query.signal?.aborted).toBe(true);
    asked[1]!.resolve(result('Akureyri'));
    await flush();
    asked[0]!.resolve(result('Reykjavík'));
    await flush();
    expect(card().getAttribute('data-location-name')).toBe('Akureyri');
  });

  it('asks nothing for the same place again or an unknown id, and again for the first place after another', async () => {
    controller.start();
    await choose('reykjavik');
    asked[0]!.resolve(result('Reykjavík'));
    await flush();
    await choose('reykjavik', 'mock');
    await choose('reykjavik', 'live');
    await choose('no-such-place');
    expect(card().getAttribute('data-status')).toBe('ready');
    await choose('reykjavik');
    await choose('');
    await choose(null);
    expect(asked).toHaveLength(1);
    await choose('akureyri');
    await choose('reykjavik');
    expect(asked.map((entry) => entry.query.locationId)).toEqual(['reykjavik', 'akureyri', 'reykjavik']);
  });

  it('a failure after a success keeps the earlier provider attributes and does not retry', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval'] });
    try {
      controller.start();
      scene.setAttribute('data-developer-mode', 'live');
      scene.setAttribute('data-requested-location-id', 'reykjavik');
      await vi.advanceTimersByTimeAsync(0);
      asked[0]!.resolve(result('Reykjavík'));
      await vi.advanceTimersByTimeAsync(0);
      scene.setAttribute('data-requested-location-id', 'akureyri');
      await vi.advanceTimersByTimeAsync(0);
      asked[1]!.reject(new Error('Open-Meteo forecast request failed with HTTP 500.'));
      await vi.advanceTimersByTimeAsync(60_000);
      expect(['data-forecast-status', 'data-imo-forecast-health', 'data-forecast-hourly-provider', 'data-forecast-daily-provider', 'data-imo-forecast-station-id'].map(attr)).toEqual([
        'error',
        'error',
        'imo-auto-forecast',
        'open-meteo-forecast',
        '1475',
      ]);
      expect(card().querySelector('.forecast-provider-detail')?.textContent).toBe('Open-Meteo forecast request failed with HTTP 500.');
      expect([asked.length, vi.getTimerCount()]).toEqual([2, 0]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows a failure that is no error object as text', async () => {
    controller.start();
    await choose('reykjavik');
    asked[0]!.reject('relay gone');
    await flush();
    expect(card().querySelector('.forecast-provider-detail')?.textContent).toBe('relay gone');
  });

  it('drops answers after stop, keeps the card, and does not ask again for the same place after a restart', async () => {
    controller.stop();
    controller.start();
    controller.start();
    await choose('reykjavik');
    controller.stop();
    asked[0]!.resolve(result('Reykjavík'));
    await flush();
    expect([card().getAttribute('data-status'), attr('data-forecast-status'), card().isConnected]).toEqual(['loading', null, true]);
    await choose('akureyri');
    expect(asked).toHaveLength(1);
    controller.start();
    expect(asked).toHaveLength(2);
  });

  it('does nothing without #scene', () => {
    document.getElementById('scene')!.remove();
    controller.start();
    controller.stop();
    expect(asked).toHaveLength(0);
  });
});
