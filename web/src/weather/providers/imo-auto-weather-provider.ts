// Current weather from the IMO station nearest to the place, with the place's own
// current precipitation from Open-Meteo where that answers.
import { ImoStationLocator } from '../imo-station-locator';
import type { WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';
import { ImoWeatherProvider } from './imo-weather-provider';
import { OpenMeteoWeatherProvider } from './open-meteo-weather-provider';

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export class ImoAutoWeatherProvider implements WeatherProvider {
  readonly id = 'imo-auto';
  readonly name = 'Veðurstofa Íslands · sjálfvirk stöð';
  private readonly stationLocator: ImoStationLocator;
  private readonly imoProvider: WeatherProvider;
  private readonly precipitationProvider: WeatherProvider;

  constructor(stationLocator?: ImoStationLocator, imoProvider?: WeatherProvider, precipitationProvider?: WeatherProvider) {
    this.stationLocator = stationLocator ?? new ImoStationLocator();
    this.imoProvider = imoProvider ?? new ImoWeatherProvider();
    this.precipitationProvider = precipitationProvider ?? new OpenMeteoWeatherProvider();
  }

  async getCurrentWeather(query: WeatherQuery = {}): Promise<WeatherSnapshot> {
    const { latitude, longitude } = query;
    if (!finite(latitude) || !finite(longitude)) throw new Error('Automatic IMO station selection requires coordinates.');
    const station = this.stationLocator.findNearestStation(latitude, longitude);
    const imo = await this.imoProvider.getCurrentWeather({ ...query, station, locationId: station.id });

    const locationId = query.locationId ?? station.id;
    const name = query.name ?? station.name;
    let precipitationIntensity = imo.precipitationIntensity;
    try {
      const place = await this.precipitationProvider.getCurrentWeather({ ...query, locationId, name });
      precipitationIntensity = place.precipitationIntensity;
    } catch {
      // The station's own forecast precipitation stays.
    }

    return { ...imo, providerId: 'imo-auto', precipitationIntensity, location: { ...imo.location, id: locationId, name } };
  }
}
