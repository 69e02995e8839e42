// Current weather from the IMO station forecast of one station: the forecast
// point nearest to now, within the age a station forecast point stays current.
import { isFiniteNumber } from '../../foundation/readings';
import { ImoForecastXmlParser, type ImoForecastPoint } from '../imo/imo-forecast-xml-parser';
import { createImoXmlTransport, imoForecastQuery, type ImoXmlTransport } from '../imo/imo-xml-transport';
import type { EstimatedWeatherField, WeatherCondition, WeatherProvider, WeatherQuery, WeatherSnapshot } from '../weather-types';

export type ImoXmlSource = Pick<ImoXmlTransport, 'getXml'>;

/** What the scene is drawn with when the station sent no weather text; never shown as a condition. */
const standInCondition: WeatherCondition = 'cloudy';

const noTemperatureMessage = 'The IMO forecast points near now carry no temperature.';

export class ImoWeatherProvider implements WeatherProvider {
  readonly id = 'imo';
  readonly name = 'Veðurstofa Íslands';
  private readonly parser: ImoForecastXmlParser;
  private readonly transport: ImoXmlSource;
  private readonly now: () => Date;

  constructor(parser?: ImoForecastXmlParser, transport?: ImoXmlSource, now: () => Date = () => new Date()) {
    this.parser = parser ?? new ImoForecastXmlParser();
    this.transport = transport ?? createImoXmlTransport();
    this.now = now;
  }

  async getCurrentWeather(query: WeatherQuery = {}): Promise<WeatherSnapshot> {
    const station = query.station ?? null;
    const stationId = station?.id ?? query.locationId ?? '';
    if (!/^\d+$/.test(stationId)) throw new Error('IMO provider requires a numeric station id.');

    const response = await this.transport.getXml(imoForecastQuery(stationId), query.signal ?? undefined);
    if (response.status < 200 || response.status > 299) throw new Error(`IMO request failed with HTTP ${response.status}.`);
    const document = this.parser.parse(response.body);
    const point = this.currentPoint(document.points);

    const latitude = station?.latitude ?? query.latitude;
    const longitude = station?.longitude ?? query.longitude;
    if (!isFiniteNumber(latitude) || !isFiniteNumber(longitude)) throw new Error('IMO provider requires station coordinates.');

    // Real station forecasts carry only wind, direction, temperature and the weather text.
    const temperature = point.temperatureCelsius!;
    const estimated: EstimatedWeatherField[] = [];
    const reported = <T>(field: EstimatedWeatherField, value: T | null, standIn: T): T => {
      if (value !== null) return value;
      estimated.push(field);
      return standIn;
    };
    return {
      providerId: 'imo',
      observedAt: point.time,
      location: { id: stationId, name: station?.name ?? document.stationName ?? `Veðurstöð ${stationId}`, latitude, longitude },
      condition: reported('condition', point.condition, standInCondition),
      temperatureCelsius: temperature,
      dewPointCelsius: reported('dewPointCelsius', point.dewPointCelsius, temperature - 2),
      humidity: reported('humidity', point.humidity, 0.8),
      cloudCover: reported('cloudCover', point.cloudCover, 0.5),
      precipitationIntensity: point.precipitationIntensity,
      windSpeedMetersPerSecond: point.windSpeedMetersPerSecond,
      windDirectionDegrees: point.windDirectionDegrees,
      visibilityMeters: reported('visibilityMeters', point.visibilityMeters, 20000),
      estimated,
    };
  }

  /**
   * The point nearest to now among those with a temperature: a point without one is no
   * reading of the weather now, and none within the age fails, so the next provider answers.
   */
  private currentPoint(points: readonly ImoForecastPoint[]): ImoForecastPoint {
    const now = this.now();
    const timely = this.parser.selectCurrentPoint(points, now);
    if (timely.temperatureCelsius !== null) return timely;
    const withTemperature = points.filter((point) => point.temperatureCelsius !== null);
    if (withTemperature.length === 0) throw new Error(noTemperatureMessage);
    try {
      return this.parser.selectCurrentPoint(withTemperature, now);
    } catch {
      throw new Error(noTemperatureMessage);
    }
  }
}
