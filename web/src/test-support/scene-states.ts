// Scene states shared by the scene's unit tests.
import { applyFogPreset } from '../app/app-shell-view';
import { defaultAtmosphereComposer } from '../scene/atmosphere';
import { createDefaultSceneState, type SceneState, type SceneTime, type SceneWeather } from '../scene/scene-state';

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

/** The fixed fog scene the page shows for `visualScene=fog`, on the default state. */
export function fogPresetState(): SceneState {
  return applyFogPreset(createDefaultSceneState(), (weather, time) => defaultAtmosphereComposer.compose(weather, time));
}
