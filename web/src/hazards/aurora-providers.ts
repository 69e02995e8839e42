// The aurora outlook's two providers: live data from NOAA and Open-Meteo, and the
// fixed snapshot the card falls back to when live data cannot be had.
import {
  AuroraScoreCalculator,
  bestAuroraWindow,
  darknessFromWeather,
  nearestKpForecast,
  parseKpForecast,
  parseKpIndex,
  placeOffsetSeconds,
  readPlaceTime,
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

export const timelineLength = 8;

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

function record(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** A cloud percentage, or `fallback` when missing, null or not a number. */
function cloudPercent(value: unknown, fallback: number): number {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(number) ? Math.min(100, Math.max(0, number)) : fallback;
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
    const kpIndex = parseKpIndex(kpAnswer);
    const forecast = parseKpForecast(forecastAnswer);

    const current = record(record(weather).current);
    const cloudCover = cloudPercent(current.cloud_cover, 100);
    const darkness = darknessFromWeather(weather, this.now());
    const { score, outlook } = this.calculator.calculate({ kpIndex, cloudCover, darkness });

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

    const timeline: AuroraTimelinePoint[] = hours.slice(first < 0 ? 0 : first, (first < 0 ? 0 : first) + timelineLength).map(({ index, time }) => {
      const point = {
        time,
        kpIndex: nearestKpForecast(time, forecast, kpIndex),
        cloudCover: cloudPercent(hourlyCloud[index], cloudCover),
        darkness: hourlyDay[index] === 0 ? 1 : 0,
      };
      return { ...point, score: this.calculator.calculate(point).score };
    });

    return {
      providerId: this.id,
      generatedAt: reference,
      kpIndex,
      score,
      outlook,
      bestWindow: bestAuroraWindow(timeline),
      cloudCover,
      darkness,
      timeline,
    };
  }
}

const fixedStart = Date.UTC(2026, 7, 2, 22, 0, 0);
const fixedPoints: ReadonlyArray<readonly [score: number, kpIndex: number, cloudCover: number, darkness: number]> = [
  [54, 2.7, 28, 0.92],
  [66, 3.1, 22, 0.93],
  [78, 3.6, 18, 0.94],
  [84, 4, 14, 0.95],
  [73, 3.4, 21, 0.96],
  [61, 2.9, 32, 0.97],
];

/** A fixed August night; its values are set, not computed. */
export class DeterministicAuroraProvider implements AuroraProvider {
  readonly id = 'aurora-deterministic';

  getAurora(): Promise<AuroraSnapshot> {
    return Promise.resolve({
      providerId: this.id,
      generatedAt: new Date(fixedStart),
      kpIndex: 3.6,
      score: 78,
      outlook: 'good',
      bestWindow: '00:00–03:00',
      cloudCover: 18,
      darkness: 0.92,
      timeline: fixedPoints.map(([score, kpIndex, cloudCover, darkness], hour) => ({
        time: new Date(fixedStart + hour * 3_600_000),
        kpIndex,
        cloudCover,
        darkness,
        score,
      })),
    });
  }
}
