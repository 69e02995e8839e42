// The one engine configuration every user gets. Activating "open-meteo" means the
// nearest IMO station ("imo-auto"); Open-Meteo and the fixed snapshot follow, so a
// live call always resolves.
import { ProviderEngine } from './provider-engine';
import { ImoAutoWeatherProvider } from './imo-auto-weather-provider';
import { MockWeatherProvider } from './mock-weather-provider';
import { OpenMeteoWeatherProvider } from './open-meteo-weather-provider';

export function createProviderEngine(): ProviderEngine {
  const engine = new ProviderEngine()
    .register(new MockWeatherProvider())
    .register(new ImoAutoWeatherProvider())
    .register(new OpenMeteoWeatherProvider());
  engine.setActiveProviderAlias('open-meteo', 'imo-auto');
  engine.setFallbackProviders(['open-meteo', 'mock']);
  return engine;
}
