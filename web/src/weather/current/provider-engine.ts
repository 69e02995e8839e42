// Current weather from a set of providers: the active one first, then the
// fallbacks in order, one at a time, until one answers.
import { describeFailure } from '../../foundation/shell-bridge';
import { normalizeWeather } from '../normalize-weather';
import type { CurrentWeatherResult, WeatherProvider, WeatherQuery } from '../weather-types';

export class ProviderEngine {
  private readonly providers = new Map<string, WeatherProvider>();
  private readonly activeProviderAliases = new Map<string, string>();
  private activeProviderId: string | null = null;
  private fallbackProviderIds: string[] = [];

  register(provider: WeatherProvider): this {
    if (this.providers.has(provider.id)) throw new Error(`Weather provider already registered: ${provider.id}`);
    this.providers.set(provider.id, provider);
    this.activeProviderId ??= provider.id;
    return this;
  }

  setActiveProviderAlias(alias: string, providerId: string): void {
    this.requireProvider(providerId);
    this.activeProviderAliases.set(alias, providerId);
  }

  /** An alias is resolved once; aliases do not chain. */
  setActiveProvider(id: string): void {
    const resolved = this.activeProviderAliases.get(id) ?? id;
    this.requireProvider(resolved);
    this.activeProviderId = resolved;
  }

  /** Provider ids (not aliases); duplicates dropped. An unknown id leaves the old list. */
  setFallbackProviders(ids: readonly string[]): void {
    const unique = [...new Set(ids)];
    for (const id of unique) this.requireProvider(id);
    this.fallbackProviderIds = unique;
  }

  getActiveProviderId(): string {
    if (this.activeProviderId === null) throw new Error('ProviderEngine has no registered weather providers.');
    return this.activeProviderId;
  }

  listProviders(): WeatherProvider[] {
    return [...this.providers.values()];
  }

  async fetchCurrentWeather(query: WeatherQuery = {}): Promise<CurrentWeatherResult> {
    const activeId = this.getActiveProviderId();
    const chain = [activeId, ...this.fallbackProviderIds.filter((id) => id !== activeId)];
    const failures: string[] = [];
    for (const [position, id] of chain.entries()) {
      const provider = this.requireProvider(id);
      try {
        const snapshot = await provider.getCurrentWeather(query);
        return { providerId: provider.id, snapshot, weather: normalizeWeather(snapshot), usedFallback: position > 0 };
      } catch (error) {
        failures.push(`${id}: ${this.describeError(error)}`);
      }
    }
    throw new Error(`All weather providers failed. ${failures.join(' | ')}`);
  }

  requireProvider(id: string): WeatherProvider {
    const provider = this.providers.get(id);
    if (!provider) throw new Error(`Unknown weather provider: ${id}`);
    return provider;
  }

  describeError(error: unknown): string {
    return describeFailure(error);
  }
}
