// The one record the state-driven half of the scene draws. It is replaced whole,
// never mutated, so a reader holding an old record always sees a consistent scene.
import { defaultAtmosphereComposer, type AtmosphereState } from './atmosphere';
import type { SceneTime, SceneWeather } from './scene-inputs';

export type { SceneTime, SceneWeather } from './scene-inputs';

export type PerformanceLevel = 'high' | 'balanced' | 'low';

export interface SceneAurora {
  readonly enabled: boolean;
  readonly intensity: number;
  readonly kpIndex: number;
}

export interface SceneLighting {
  readonly ambientLight: number;
  readonly skyBrightness: number;
  readonly foregroundBrightness: number;
}

export interface SceneLayers {
  readonly sky: boolean;
  readonly stars: boolean;
  readonly moon: boolean;
  readonly sun: boolean;
  readonly clouds: boolean;
  readonly precipitation: boolean;
  readonly aurora: boolean;
  readonly mountains: boolean;
  readonly foreground: boolean;
  readonly lighting: boolean;
}

export interface SceneState {
  readonly time: SceneTime;
  readonly weather: SceneWeather;
  readonly atmosphere: AtmosphereState;
  readonly aurora: SceneAurora;
  readonly lighting: SceneLighting;
  readonly layers: SceneLayers;
  readonly performanceLevel: PerformanceLevel;
}

export function createDefaultSceneState(): SceneState {
  const time: SceneTime = { currentTime: new Date(), dayProgress: 0.5, isDay: true, sunrise: null, sunset: null };
  const weather: SceneWeather = {
    condition: 'clear',
    temperatureCelsius: 10,
    dewPointCelsius: 6,
    humidity: 0.72,
    cloudCover: 0.65,
    precipitationIntensity: 0,
    windSpeedMetersPerSecond: 2,
    windDirectionDegrees: 180,
    visibilityMeters: 10000,
  };
  return {
    time,
    weather,
    atmosphere: defaultAtmosphereComposer.compose(weather, time),
    aurora: { enabled: false, intensity: 0, kpIndex: 0 },
    lighting: { ambientLight: 1, skyBrightness: 1, foregroundBrightness: 1 },
    layers: {
      sky: true,
      stars: false,
      moon: false,
      sun: true,
      clouds: true,
      precipitation: false,
      aurora: false,
      mountains: true,
      foreground: true,
      lighting: true,
    },
    performanceLevel: 'balanced',
  };
}

/** Holds exactly one state; no history, and it never recomputes the atmosphere itself. */
export class SceneStateController {
  private state: SceneState;

  constructor(state?: SceneState) {
    this.state = state ?? createDefaultSceneState();
  }

  getState(): SceneState {
    return this.state;
  }

  setState(state: SceneState): void {
    this.state = state;
  }

  update(fn: (state: SceneState) => SceneState): void {
    this.state = fn(this.state);
  }

  reset(): void {
    this.state = createDefaultSceneState();
  }
}
