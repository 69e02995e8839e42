// Current weather from the IMO station forecast of one station: the forecast
// point nearest to now.
import { ImoForecastXmlParser } from '../imo-forecast-xml-parser';
import { createImoXmlTransport, imoForecastQuery, type ImoXmlTransport } from '../imo-xml-transport';
import type { EstimatedWeatherField, WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';

export type ImoXmlSource = Pick<ImoXmlTransport, 'getXml'>;

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export class ImoWeatherProvider implements WeatherProvider {
  readonly id = 'imo';
  readonly name = 'Veðurstofa Íslands';
  private readonly parser: ImoForecastXmlParser;
  private readonly transport: ImoXmlSource;

  constructor(parser?: ImoForecastXmlParser, transport?: ImoXmlSource) {
    this.parser = parser ?? new ImoForecastXmlParser();
    this.transport = transport ?? createImoXmlTransport();
  }

  async getCurrentWeather(query: WeatherQuery = {}): Promise<WeatherSnapshot> {
    const station = query.station ?? null;
    const stationId = station?.id ?? query.locationId ?? '';
    if (!/^\d+$/.test(stationId)) throw new Error('IMO provider requires a numeric station id.');

    const response = await this.transport.getXml(imoForecastQuery(stationId), query.signal ?? undefined);
    if (response.status < 200 || response.status > 299) throw new Error(`IMO request failed with HTTP ${response.status}.`);
    const document = this.parser.parse(response.body);
    const point = this.parser.selectCurrentPoint(document.points);

    const latitude = station?.latitude ?? query.latitude;
    const longitude = station?.longitude ?? query.longitude;
    if (!finite(latitude) || !finite(longitude)) throw new Error('IMO provider requires station coordinates.');

    // Real station forecasts carry only wind, direction, temperature and the weather text.
    const estimated: EstimatedWeatherField[] = [];
    const reported = (field: EstimatedWeatherField, value: number | null, standIn: number): number => {
      if (value !== null) return value;
      estimated.push(field);
      return standIn;
    };
    return {
      providerId: 'imo',
      observedAt: point.time,
      location: { id: stationId, name: station?.name ?? document.stationName ?? `Veðurstöð ${stationId}`, latitude, longitude },
      condition: point.condition,
      temperatureCelsius: point.temperatureCelsius,
      dewPointCelsius: reported('dewPointCelsius', point.dewPointCelsius, point.temperatureCelsius - 2),
      humidity: reported('humidity', point.humidity, 0.8),
      cloudCover: reported('cloudCover', point.cloudCover, 0.5),
      precipitationIntensity: point.precipitationIntensity,
      windSpeedMetersPerSecond: point.windSpeedMetersPerSecond,
      windDirectionDegrees: point.windDirectionDegrees,
      visibilityMeters: reported('visibilityMeters', point.visibilityMeters, 20000),
      estimated,
    };
  }
}
