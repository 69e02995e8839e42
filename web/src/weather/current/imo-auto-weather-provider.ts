// Current weather from the IMO station nearest to the place, with the place's own
// current precipitation from Open-Meteo where that answers.
import { ImoStationLocator } from '../imo/imo-station-locator';
import type { EstimatedWeatherField, WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';
import { nearestStationFor } from '../imo/imo-auto-station';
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
      precipitationIntensity: place?.precipitationIntensity ?? imo.precipitationIntensity,
      location: { ...imo.location, id: locationId, name },
    };
  }
}

const fillableFields = ['condition', 'cloudCover', 'humidity', 'dewPointCelsius', 'visibilityMeters'] as const satisfies readonly EstimatedWeatherField[];

/**
 * What the station did not report is taken from the place's own current conditions,
 * where those have it; only what neither has keeps the station provider's stand-in
 * (or, for the wind, no value).
 */
function fillEstimatedFields(station: WeatherSnapshot, place: WeatherSnapshot | null): WeatherSnapshot {
  if (place === null) return station;
  const missing = new Set(station.estimated ?? []);
  const fromPlace = new Set(place.estimated ?? []);
  const filled: WeatherSnapshot = { ...station };
  const estimated: EstimatedWeatherField[] = [];
  for (const field of fillableFields) {
    if (!missing.has(field)) continue;
    if (fromPlace.has(field)) estimated.push(field);
    else if (field === 'condition') filled.condition = place.condition;
    else filled[field] = place[field];
  }
  filled.estimated = estimated;
  // Speed and direction come as one reading: either both from the station or both from the place.
  if (station.windSpeedMetersPerSecond === null && place.windSpeedMetersPerSecond !== null) {
    filled.windSpeedMetersPerSecond = place.windSpeedMetersPerSecond;
    filled.windDirectionDegrees = place.windDirectionDegrees;
  }
  return filled;
}
