// What every scene state is built from: the current weather and the time of day. Kept apart
// from the state record so the atmosphere model can read them without importing the state.
import type { NormalizedWeather } from '../weather/weather-types';

/** The normalised current weather in SI units. */
export type SceneWeather = Readonly<NormalizedWeather>;

export interface SceneTime {
  readonly currentTime: Date;
  /** 0 and 1 are midnight, 0.5 is midday. */
  readonly dayProgress: number;
  readonly isDay: boolean;
  readonly sunrise: Date | null;
  readonly sunset: Date | null;
}
