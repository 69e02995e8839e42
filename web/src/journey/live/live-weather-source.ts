// Live checkpoint weather: the current-weather engine asked at every checkpoint.
import { isNearNow, isRecord, readTime, withinRange } from '../../foundation/readings';
import type { CurrentWeatherResult, WeatherQuery } from '../../weather/weather-types';
import { CorrelatingWeatherProvider } from '../condition-correlation';
import type { JourneyWeather, WeatherRecord, WeatherRecordSource } from '../condition-types';
import { checkpointCoverage, type CoveredRecords } from '../data-coverage';
import type { JourneyWeatherProvider } from '../journey-providers';
import type { JourneyCheckpoint, JourneyRoute } from '../journey-types';

export const NO_CHECKPOINT_WEATHER_MESSAGE = 'Live checkpoint weather is unavailable for every checkpoint.';

/** The engine's last fallback: a fixed snapshot, never weather at a checkpoint. */
const FIXED_SNAPSHOT_PROVIDER_ID = 'mock';

export interface CurrentWeatherEngine {
  fetchCurrentWeather(query: WeatherQuery): Promise<CurrentWeatherResult>;
}

const CONDITION_WORDS: Readonly<Record<string, string>> = {
  clear: 'Heiðskírt',
  'partly-cloudy': 'Skýjað að hluta',
  cloudy: 'Skýjað',
  fog: 'Þoka',
  rain: 'Rigning',
  snow: 'Snjókoma',
  storm: 'Stormur',
};

function conditionWord(condition: string): string | null {
  return Object.prototype.hasOwnProperty.call(CONDITION_WORDS, condition) ? (CONDITION_WORDS[condition] ?? null) : null;
}

/** True when weather stamped `at` is today's weather: a station forecast point's age either side of now. */
function isCurrentCheckpointWeather(at: Date | null, now: Date): boolean {
  return isNearNow(at, now, 'stationForecastPoint');
}

/** True when the record holds the two readings a checkpoint's weather is rated by. */
function hasCheckpointReading(record: Pick<WeatherRecord, 'temperatureCelsius' | 'windSpeedMs'>): boolean {
  return withinRange(record.temperatureCelsius, 'airTemperature') !== null && withinRange(record.windSpeedMs, 'windSpeed') !== null;
}

/** The checkpoint's record, or null when the answer carries no place or no time. */
export function toWeatherRecord(result: CurrentWeatherResult, checkpoint: JourneyCheckpoint): WeatherRecord | null {
  const snapshot: unknown = result?.snapshot;
  if (!isRecord(snapshot)) return null;
  const observedAt = readTime(snapshot['observedAt']);
  const location = isRecord(snapshot['location']) ? snapshot['location'] : {};
  const latitude = withinRange(location['latitude'] as number | null, 'latitude');
  const longitude = withinRange(location['longitude'] as number | null, 'longitude');
  if (observedAt === null) return null;
  // A stand-in (a station that reports no visibility gets 20 km) is not a reading.
  const standIns = new Set(Array.isArray(snapshot['estimated']) ? (snapshot['estimated'] as unknown[]) : []);
  const value = (key: string, kind: Parameters<typeof withinRange>[1]): number | null => withinRange(snapshot[key] as number | null, kind);
  return {
    sourceId: null,
    checkpointId: checkpoint.id,
    requestedLocation: { latitude: checkpoint.latitude, longitude: checkpoint.longitude },
    reportedLocation: latitude !== null && longitude !== null ? { latitude, longitude } : null,
    temperatureCelsius: value('temperatureCelsius', 'airTemperature'),
    windSpeedMs: value('windSpeedMetersPerSecond', 'windSpeed'),
    windDirectionDegrees: value('windDirectionDegrees', 'windDirection'),
    windGustMs: null,
    precipitationMm: value('precipitationIntensity', 'precipitation'),
    visibilityMeters: standIns.has('visibilityMeters') ? null : value('visibilityMeters', 'visibility'),
    weatherDescription: typeof snapshot['condition'] === 'string' ? conditionWord(snapshot['condition']) : null,
    timeBasis: 'observed',
    validAt: observedAt,
    observedOrFetchedAt: observedAt,
    source: result.providerId,
  };
}

export class LiveWeatherRecordSource implements WeatherRecordSource {
  constructor(
    private readonly providerEngine: CurrentWeatherEngine,
    private readonly now: () => Date = () => new Date(),
  ) {}

  async getWeatherRecords(_route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<WeatherRecord[]> {
    const answers = await Promise.all(
      checkpoints.map(async (checkpoint) => {
        try {
          const query: WeatherQuery = { latitude: checkpoint.latitude, longitude: checkpoint.longitude, locationId: checkpoint.id, name: checkpoint.name };
          if (signal) query.signal = signal;
          const result = await this.providerEngine.fetchCurrentWeather(query);
          // The fixed snapshot is invented weather: rated as observed it would mislead.
          if (result.providerId === FIXED_SNAPSHOT_PROVIDER_ID) return null;
          const record = toWeatherRecord(result, checkpoint);
          return record !== null && isCurrentCheckpointWeather(record.validAt, this.now()) ? record : null;
        } catch {
          return null;
        }
      }),
    );
    const records = answers.filter((record): record is WeatherRecord => record !== null);
    if (checkpoints.length > 0 && records.length === 0) throw new Error(NO_CHECKPOINT_WEATHER_MESSAGE);
    return records;
  }
}

/**
 * Checkpoint weather with the checkpoints it reached: one without a temperature and
 * a wind read makes the kind partial.
 */
export class LiveCheckpointWeatherProvider implements JourneyWeatherProvider {
  private readonly correlating: CorrelatingWeatherProvider;

  constructor(source: WeatherRecordSource) {
    this.correlating = new CorrelatingWeatherProvider(source);
  }

  async getWeather(route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<CoveredRecords<JourneyWeather>> {
    const records = await this.correlating.getWeather(route, checkpoints, signal);
    const read = new Set(records.filter(hasCheckpointReading).map((record) => record.checkpointId));
    return { records, coverage: checkpointCoverage(checkpoints, read, route.totalDistanceMeters) };
  }
}
