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
  /** The real sun at the chosen place while the clock governs the sky; absent for a fixed or stepped phase. */
  readonly sun?: SceneSun | null;
}

export interface SceneSun {
  /** Degrees above the horizon. */
  readonly elevation: number;
  readonly rising: boolean;
  /** Degrees clockwise from north. */
  readonly azimuth: number;
  /** "day" under the midnight sun, "night" in the polar night: a day with no sunrise or sunset. */
  readonly polar: 'day' | 'night' | null;
}
