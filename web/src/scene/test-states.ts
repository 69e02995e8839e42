// Scene states shared by the scene's unit tests.
import { defaultAtmosphereComposer } from './atmosphere';
import { createDefaultSceneState, type SceneState, type SceneTime, type SceneWeather } from './scene-state';

export function sceneStateWith(changes: { time?: Partial<SceneTime>; weather?: Partial<SceneWeather>; lighting?: Partial<SceneState['lighting']> }): SceneState {
  const base = createDefaultSceneState();
  const time = { ...base.time, ...changes.time };
  const weather = { ...base.weather, ...changes.weather };
  return {
    ...base,
    time,
    weather,
    atmosphere: defaultAtmosphereComposer.compose(weather, time),
    lighting: { ...base.lighting, ...changes.lighting },
  };
}

/** The hero card's fog preset: a damp, calm February morning at 350 m visibility. */
export function fogPresetState(): SceneState {
  return sceneStateWith({
    time: { currentTime: new Date('2026-02-15T08:30:00.000Z'), dayProgress: 0.16, isDay: true },
    weather: {
      condition: 'fog',
      temperatureCelsius: 4,
      dewPointCelsius: 3.8,
      humidity: 0.98,
      cloudCover: 0.82,
      precipitationIntensity: 0,
      windSpeedMetersPerSecond: 0.8,
      windDirectionDegrees: 135,
      visibilityMeters: 350,
    },
    lighting: { ambientLight: 0.62, skyBrightness: 0.68, foregroundBrightness: 0.54 },
  });
}
