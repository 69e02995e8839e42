// Current weather from the IMO station nearest to the place, with the place's own
// current precipitation from Open-Meteo where that answers.
import { ImoStationLocator } from '../imo-station-locator';
import type { EstimatedWeatherField, WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';
import { nearestStationFor } from './imo-auto-station';
import { ImoWeatherProvider } from './imo-weather-provider';
import { OpenMeteoWeatherProvider } from './open-meteo-weather-provider';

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
    const { station } = nearestStationFor(this.stationLocator, query, 'Automatic IMO station selection requires coordinates.');
    const imo = await this.imoProvider.getCurrentWeather({ ...query, station, locationId: station.id });

    const locationId = query.locationId ?? station.id;
    const name = query.name ?? station.name;
    let place: WeatherSnapshot | null = null;
    try {
      place = await this.precipitationProvider.getCurrentWeather({ ...query, locationId, name });
    } catch {
      // The station's own forecast precipitation stays.
    }

    const filled = fillEstimatedFields(imo, place);
    return {
      ...filled,
      providerId: 'imo-auto',
      precipitationIntensity: place ? place.precipitationIntensity : imo.precipitationIntensity,
      location: { ...imo.location, id: locationId, name },
    };
  }
}

const fillableFields: readonly EstimatedWeatherField[] = ['cloudCover', 'humidity', 'dewPointCelsius', 'visibilityMeters'];

/**
 * What the station did not report is taken from the place's own current conditions,
 * where those have it; only what neither has keeps the station provider's stand-in.
 */
export function fillEstimatedFields(station: WeatherSnapshot, place: WeatherSnapshot | null): WeatherSnapshot {
  const missing = new Set(station.estimated ?? []);
  if (missing.size === 0 || place === null) return station;
  const fromPlace = new Set(place.estimated ?? []);
  const filled: WeatherSnapshot = { ...station };
  const estimated: EstimatedWeatherField[] = [];
  for (const field of fillableFields) {
    if (!missing.has(field)) continue;
    const value = place[field];
    if (!fromPlace.has(field) && typeof value === 'number' && Number.isFinite(value)) filled[field] = value;
    else estimated.push(field);
  }
  filled.estimated = estimated;
  return filled;
}
