import { describe, expect, it, vi } from 'vitest';
import { ProviderEngine } from './provider-engine';
import type { WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';

function snapshot(providerId: string, change: Partial<WeatherSnapshot> = {}): WeatherSnapshot {
  return {
    providerId,
    observedAt: new Date('2026-02-15T12:00:00.000Z'),
    location: { id: 'x', name: 'X', latitude: 64, longitude: -21 },
    condition: 'cloudy',
    temperatureCelsius: 3,
    dewPointCelsius: 1,
    humidity: 0.7,
    cloudCover: 0.9,
    precipitationIntensity: 0,
    windSpeedMetersPerSecond: 5,
    windDirectionDegrees: 90,
    visibilityMeters: 9000,
    ...change,
  };
}

function provider(id: string, answer: (query: WeatherQuery) => Promise<WeatherSnapshot>) {
  return { id, name: id, getCurrentWeather: vi.fn(answer) } satisfies WeatherProvider;
}

const ok = (id: string, change?: Partial<WeatherSnapshot>) => provider(id, async () => snapshot(id, change));
// eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- providers may fail with anything, not only Errors
const failing = (id: string, failure: unknown) => provider(id, () => Promise.reject(failure));

describe('ProviderEngine', () => {
  it('makes the first registered provider active and refuses a taken id', () => {
    const engine = new ProviderEngine().register(ok('a')).register(ok('b'));
    expect(engine.getActiveProviderId()).toBe('a');
    expect(engine.listProviders().map((item) => item.id)).toEqual(['a', 'b']);
    expect(() => engine.register(ok('a'))).toThrow('Weather provider already registered: a');
  });

  it('fails without providers, also when fetching', async () => {
    const engine = new ProviderEngine();
    expect(() => engine.getActiveProviderId()).toThrow('ProviderEngine has no registered weather providers.');
    await expect(engine.fetchCurrentWeather()).rejects.toThrow('ProviderEngine has no registered weather providers.');
  });

  it('resolves an alias once when activating, and checks every id', () => {
    const engine = new ProviderEngine().register(ok('a')).register(ok('b')).register(ok('c'));
    engine.setActiveProviderAlias('live', 'b');
    engine.setActiveProvider('live');
    expect(engine.getActiveProviderId()).toBe('b');
    engine.setActiveProviderAlias('live', 'c');
    engine.setActiveProvider('live');
    expect(engine.getActiveProviderId()).toBe('c');
    engine.setActiveProviderAlias('b', 'a');
    engine.setActiveProviderAlias('a', 'c');
    engine.setActiveProvider('b');
    expect(engine.getActiveProviderId()).toBe('a');
    expect(() => engine.setActiveProviderAlias('x', 'nope')).toThrow('Unknown weather provider: nope');
    expect(() => engine.setActiveProvider('nope')).toThrow('Unknown weather provider: nope');
    expect(() => engine.requireProvider('nope')).toThrow('Unknown weather provider: nope');
  });

  it('drops duplicate fallbacks and keeps the old list when one is unknown', async () => {
    const engine = new ProviderEngine().register(ok('mock')).register(ok('open-meteo'));
    engine.setFallbackProviders(['mock', 'mock', 'open-meteo']);
    expect(() => engine.setFallbackProviders(['open-meteo', 'missing'])).toThrow('Unknown weather provider: missing');
    const mock = engine.requireProvider('mock') as ReturnType<typeof ok>;
    const result = await engine.fetchCurrentWeather();
    expect(result.providerId).toBe('mock');
    expect(result.usedFallback).toBe(false);
    expect(mock.getCurrentWeather).toHaveBeenCalledTimes(1);
  });

  it('asks the chain one after another with the query unchanged and reports the answering provider', async () => {
    const order: string[] = [];
    const first = provider('first', async () => {
      order.push('first:start');
      await new Promise((resolve) => setTimeout(resolve, 5));
      order.push('first:end');
      throw new Error('down');
    });
    const second = provider('second', async () => {
      order.push('second:start');
      return snapshot('written-by-second', { dewPointCelsius: 9, windDirectionDegrees: -90 });
    });
    const engine = new ProviderEngine().register(first).register(second);
    engine.setFallbackProviders(['first', 'second']);
    const query = { latitude: 64, longitude: -21, locationId: 'akureyri' };
    const result = await engine.fetchCurrentWeather(query);
    expect(order).toEqual(['first:start', 'first:end', 'second:start']);
    expect(first.getCurrentWeather).toHaveBeenCalledWith(query);
    expect(second.getCurrentWeather).toHaveBeenCalledWith(query);
    expect(result.providerId).toBe('second');
    expect(result.snapshot.providerId).toBe('written-by-second');
    expect(result.usedFallback).toBe(true);
    expect(result.weather).toMatchObject({ dewPointCelsius: 3, windDirectionDegrees: 270 });
  });

  it('summarises every failure when the whole chain fails', async () => {
    const engine = new ProviderEngine().register(failing('a', new Error('IMO request failed with HTTP 503.'))).register(failing('b', 'Invalid IMO query.'));
    engine.setFallbackProviders(['b']);
    await expect(engine.fetchCurrentWeather()).rejects.toThrow('All weather providers failed. a: IMO request failed with HTTP 503. | b: Invalid IMO query.');
  });

  it('counts an aborted provider as failed and goes on down the chain', async () => {
    const controller = new AbortController();
    controller.abort();
    const live = provider('live', async (query) => {
      query.signal?.throwIfAborted();
      return snapshot('live');
    });
    const engine = new ProviderEngine().register(live).register(ok('mock'));
    engine.setFallbackProviders(['mock']);
    const result = await engine.fetchCurrentWeather({ signal: controller.signal });
    expect(result).toMatchObject({ providerId: 'mock', usedFallback: true });
  });
});
