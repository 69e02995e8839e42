// Station forecasts of the IMO XML service turned into dated forecast points.
import { parseIcelandTime, readingAges } from '../../foundation/readings';
import { conditionFromImoText, imoPercentToFraction, imoWindDirectionDegrees, parseImoVisibility } from './imo-value-rules';
import type { WeatherCondition } from '../weather-types';
import { elementContents, firstElementContent, readElementNumber, readElementText } from './xml-reader';

/** One forecast point; every value is null when the feed sent none (an empty element) or an impossible one. */
export interface ImoForecastPoint {
  time: Date;
  temperatureCelsius: number | null;
  windSpeedMetersPerSecond: number | null;
  windDirectionDegrees: number | null;
  /** Null for an empty `W`: no condition is guessed. */
  condition: WeatherCondition | null;
  /** mm per hour. */
  precipitationIntensity: number | null;
  visibilityMeters: number | null;
  dewPointCelsius: number | null;
  humidity: number | null;
  cloudCover: number | null;
}

export interface ImoForecastDocument {
  stationName: string | null;
  /** Earliest first; never empty. */
  points: ImoForecastPoint[];
}

// Element names of the feed: T temperature °C, F wind m/s, D compass direction,
// W weather text, R precipitation mm/h, RH relative humidity %, TD dew point °C,
// N cloud cover %, V visibility text. P is air pressure (hPa) and is not read.
function readPoint(forecast: string): ImoForecastPoint | null {
  const timeText = readElementText(forecast, 'ftime');
  if (timeText === null) return null;
  const time = parseIcelandTime(timeText);
  if (time === null) return null;
  const weatherText = readElementText(forecast, 'W');
  const visibility = parseImoVisibility(readElementText(forecast, 'V'));
  return {
    time,
    temperatureCelsius: readElementNumber(forecast, 'T', 'airTemperature'),
    windSpeedMetersPerSecond: readElementNumber(forecast, 'F', 'windSpeed'),
    windDirectionDegrees: imoWindDirectionDegrees(readElementText(forecast, 'D')),
    // An empty text (or "-") is no condition; only a text names one.
    condition: weatherText === null || weatherText === '-' ? null : conditionFromImoText(weatherText),
    precipitationIntensity: readElementNumber(forecast, 'R', 'precipitation'),
    visibilityMeters: visibility === null || visibility < 0 ? null : visibility,
    dewPointCelsius: readElementNumber(forecast, 'TD', 'airTemperature'),
    humidity: imoPercentToFraction(readElementNumber(forecast, 'RH')),
    cloudCover: imoPercentToFraction(readElementNumber(forecast, 'N')),
  };
}

/** A station page is about 10 KB; anything near this is no forecast, and must not hold up the page. */
const maximumForecastBytes = 512 * 1024;

/** UTF-8 length of a text, counted only as far as the limit needs. */
function exceedsBytes(text: string, limit: number): boolean {
  if (text.length > limit) return true;
  if (text.length * 3 <= limit) return false;
  return new TextEncoder().encode(text).length > limit;
}

export class ImoForecastXmlParser {
  parse(xml: string): ImoForecastDocument {
    if (exceedsBytes(xml, maximumForecastBytes)) {
      throw new Error(`IMO XML response is too large (over ${maximumForecastBytes / 1024} KiB); it was not read.`);
    }
    if (xml.trim() === '') throw new Error('IMO XML service returned an empty response.');
    const station = firstElementContent(xml, 'station');
    const forecasts = elementContents(station ?? xml, 'forecast');
    if (forecasts.length === 0) throw new Error('IMO XML response contains no forecast points.');

    const points = forecasts
      .map((forecast) => readPoint(forecast))
      .filter((point): point is ImoForecastPoint => point !== null)
      // Array sort is stable, so equal times keep document order.
      .sort((a, b) => a.time.getTime() - b.time.getTime());
    if (points.length === 0) throw new Error('IMO XML response contains no valid timed forecast points.');

    const stationName = station === null ? null : (readElementText(station, 'name') ?? readElementText(station, 'station'));
    return { stationName, points };
  }

  /**
   * The point nearest to `now` that lies within `maximumDistanceMs` of it; of two
   * equally near, the earlier. A recorded answer weeks old has no current point.
   */
  selectCurrentPoint(points: readonly ImoForecastPoint[], now: Date = new Date(), maximumDistanceMs: number = readingAges.stationForecastPoint): ImoForecastPoint {
    if (points.length === 0) throw new Error('No IMO forecast points are available.');
    let best: ImoForecastPoint | undefined;
    let bestDistance = Number.POSITIVE_INFINITY;
    for (const point of points) {
      const distance = Math.abs(point.time.getTime() - now.getTime());
      if (distance <= maximumDistanceMs && (best === undefined || distance < bestDistance)) {
        best = point;
        bestDistance = distance;
      }
    }
    if (best === undefined) throw new Error(`No IMO forecast point lies within ${maximumDistanceMs / 3_600_000} hours of now.`);
    return best;
  }
}
