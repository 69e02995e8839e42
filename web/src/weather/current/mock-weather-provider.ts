// A fixed Reykjavík snapshot: the end of every chain, so a call always resolves.
import { defaultLocation } from '../../foundation/location-catalogue';
import type { WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';

export class MockWeatherProvider implements WeatherProvider {
  readonly id = 'mock';
  readonly name = 'Frerin Mock Weather';

  getCurrentWeather(_query: WeatherQuery = {}): Promise<WeatherSnapshot> {
    return Promise.resolve({
      providerId: 'mock',
      observedAt: new Date('2026-02-15T08:30:00.000Z'),
      location: { id: 'reykjavik-mock', name: defaultLocation.name, latitude: defaultLocation.latitude, longitude: defaultLocation.longitude, elevationMeters: 20 },
      condition: 'partly-cloudy',
      temperatureCelsius: 6,
      dewPointCelsius: 4.5,
      humidity: 0.88,
      cloudCover: 0.62,
      precipitationIntensity: 0,
      windSpeedMetersPerSecond: 4.2,
      windDirectionDegrees: 145,
      visibilityMeters: 12000,
    });
  }
}
