// The aurora outlook's two providers: live data from NOAA and Open-Meteo, and the
// fixed snapshot the card falls back to when live data cannot be had.
import { readingFreshness } from '../../foundation/readings';
import {
  AuroraScoreCalculator,
  bestAuroraWindow,
  kpPeriodMs,
  list,
  nearestKpForecast,
  parseKpForecast,
  readKpIndex,
  placeOffsetSeconds,
  readCloudPercent,
  readCurrentSky,
  readPlaceTime,
  record,
  referenceTime,
  type AuroraQuery,
  type AuroraSnapshot,
  type AuroraTimelinePoint,
} from './aurora-outlook';
import { AuroraTransport, type AuroraResource } from './aurora-transport';

export interface AuroraJsonSource {
  getJson(resource: AuroraResource, query?: [string, string][]): Promise<unknown>;
}

export interface AuroraProvider {
  readonly id: string;
  getAurora(query?: AuroraQuery): Promise<AuroraSnapshot>;
}

const timelineLength = 8;

/** The cloud and daylight request, in the service's parameter order. */
export function auroraWeatherQuery(query: AuroraQuery): [string, string][] {
  return [
    ['latitude', String(query.latitude)],
    ['longitude', String(query.longitude)],
    ['current', 'cloud_cover,is_day'],
    ['hourly', 'cloud_cover,is_day'],
    ['daily', 'sunrise,sunset'],
    ['timezone', 'auto'],
    ['forecast_days', '2'],
  ];
}

export class LiveAuroraProvider implements AuroraProvider {
  readonly id = 'aurora-live';
  readonly calculator = new AuroraScoreCalculator();

  constructor(
    readonly transport: AuroraJsonSource = new AuroraTransport(),
    private readonly now: () => Date = () => new Date(),
  ) {}

  async getAurora(query?: AuroraQuery): Promise<AuroraSnapshot> {
    if (!query) throw new Error('Aurora location context is required.');
    // One combinator over all three: the first failure decides and later ones are handled.
    const [kpAnswer, forecastAnswer, weather] = await Promise.all([
      this.transport.getJson('kp'),
      this.transport.getJson('kp-forecast'),
      this.transport.getJson('weather', auroraWeatherQuery(query)),
    ]);
    const { kp: kpIndex, readAt: kpReadAt } = readKpIndex(kpAnswer);
    const forecast = parseKpForecast(forecastAnswer);
    // A K index past its age is shown with its time and feeds no score.
    const kpFreshness = readingFreshness(kpReadAt, this.now(), 'kIndex');
    const currentKp = kpFreshness === 'old' ? null : kpIndex;

    const { cloudCover, darkness } = readCurrentSky(weather, this.now());
    const present = currentKp === null ? null : this.calculator.calculate({ kpIndex: currentKp, cloudCover, darkness });

    // Hours are the place's local times: read at its offset so each meets the right K period.
    const offset = placeOffsetSeconds(weather);
    const reference = referenceTime(weather, this.now());
    const hourly = record(record(weather).hourly);
    const hourlyCloud = list(hourly.cloud_cover);
    const hourlyDay = list(hourly.is_day);
    const hours = list(hourly.time)
      .map((text, index) => ({ index, time: readPlaceTime(text, offset) }))
      .filter((hour): hour is { index: number; time: Date } => hour.time !== null);
    const first = hours.findIndex((hour) => hour.time.getTime() >= reference.getTime());

    // An hour takes the K of its forecast period, or the present K; an hour with neither
    // (a forecast weeks old, an old index) has no score and is left out.
    const timeline: AuroraTimelinePoint[] = [];
    for (const { index, time } of hours.slice(first < 0 ? 0 : first, (first < 0 ? 0 : first) + timelineLength)) {
      const kp = nearestKpForecast(time, forecast, currentKp, kpPeriodMs);
      if (kp === null) continue;
      const point = { time, kpIndex: kp, cloudCover: readCloudPercent(hourlyCloud[index]) ?? cloudCover, darkness: hourlyDay[index] === 0 ? 1 : 0 };
      timeline.push({ ...point, score: this.calculator.calculate(point).score });
    }

    return {
      providerId: this.id,
      generatedAt: reference,
      kpIndex,
      kpReadAt,
      kpFreshness,
      score: present?.score ?? null,
      outlook: present?.outlook ?? null,
      // No hour was scored: a window would be a guess.
      bestWindow: timeline.length === 0 ? null : bestAuroraWindow(timeline),
      cloudCover,
      darkness,
      timeline,
    };
  }
}

/**
 * Shown when the live outlook cannot be had: nothing is known, so nothing is claimed.
 * A fixed night of good chances would read as a forecast and light the sky's ribbons.
 */
export class DeterministicAuroraProvider implements AuroraProvider {
  readonly id = 'aurora-deterministic';

  getAurora(): Promise<AuroraSnapshot> {
    return Promise.resolve({
      providerId: this.id,
      generatedAt: new Date(Date.UTC(2026, 7, 2, 22, 0, 0)),
      kpIndex: null,
      score: null,
      outlook: null,
      bestWindow: null,
      cloudCover: null,
      darkness: null,
      timeline: [],
    });
  }
}
