// Live checkpoint weather: the current-weather engine asked at every checkpoint.
import type { CurrentWeatherResult, WeatherQuery } from '../../weather/weather-types';
import { CorrelatingWeatherProvider } from '../condition-correlation';
import type { JourneyWeather, WeatherRecord, WeatherRecordSource } from '../condition-types';
import { checkpointCoverage, type CoveredRecords } from '../data-coverage';
import type { JourneyWeatherProvider } from '../journey-providers';
import type { JourneyCheckpoint, JourneyRoute } from '../journey-types';

export const NO_CHECKPOINT_WEATHER_MESSAGE = 'Live checkpoint weather is unavailable for every checkpoint.';

/** The engine's last fallback: a fixed snapshot, never weather at a checkpoint. */
export const FIXED_SNAPSHOT_PROVIDER_ID = 'mock';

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

export function conditionWord(condition: string): string | null {
  return Object.prototype.hasOwnProperty.call(CONDITION_WORDS, condition) ? (CONDITION_WORDS[condition] ?? null) : null;
}

export function toWeatherRecord(result: CurrentWeatherResult, checkpoint: JourneyCheckpoint): WeatherRecord {
  const { snapshot } = result;
  // A stand-in (a station that reports no visibility gets 20 km) is not a reading.
  const standIns = new Set(snapshot.estimated ?? []);
  return {
    sourceId: null,
    checkpointId: checkpoint.id,
    requestedLocation: { latitude: checkpoint.latitude, longitude: checkpoint.longitude },
    reportedLocation: { latitude: snapshot.location.latitude, longitude: snapshot.location.longitude },
    temperatureCelsius: snapshot.temperatureCelsius,
    windSpeedMs: snapshot.windSpeedMetersPerSecond,
    windDirectionDegrees: snapshot.windDirectionDegrees,
    windGustMs: null,
    precipitationMm: snapshot.precipitationIntensity,
    visibilityMeters: standIns.has('visibilityMeters') ? null : snapshot.visibilityMeters,
    weatherDescription: conditionWord(snapshot.condition),
    timeBasis: 'observed',
    validAt: snapshot.observedAt,
    observedOrFetchedAt: snapshot.observedAt,
    source: result.providerId,
  };
}

export class LiveWeatherRecordSource implements WeatherRecordSource {
  constructor(private readonly providerEngine: CurrentWeatherEngine) {}

  async getWeatherRecords(_route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<WeatherRecord[]> {
    const answers = await Promise.all(
      checkpoints.map(async (checkpoint) => {
        try {
          const query: WeatherQuery = { latitude: checkpoint.latitude, longitude: checkpoint.longitude, locationId: checkpoint.id, name: checkpoint.name };
          if (signal) query.signal = signal;
          const result = await this.providerEngine.fetchCurrentWeather(query);
          // The fixed snapshot is invented weather: rated as observed it would mislead.
          return result.providerId === FIXED_SNAPSHOT_PROVIDER_ID ? null : toWeatherRecord(result, checkpoint);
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

/** Checkpoint weather with the checkpoints it reached: one without a reading makes the kind partial. */
export class LiveCheckpointWeatherProvider implements JourneyWeatherProvider {
  private readonly correlating: CorrelatingWeatherProvider;

  constructor(source: WeatherRecordSource) {
    this.correlating = new CorrelatingWeatherProvider(source);
  }

  async getWeather(route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<CoveredRecords<JourneyWeather>> {
    const records = await this.correlating.getWeather(route, checkpoints, signal);
    return { records, coverage: checkpointCoverage(checkpoints, new Set(records.map((record) => record.checkpointId)), route.totalDistanceMeters) };
  }
}
