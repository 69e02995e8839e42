// Events on #scene shared by the hero card (sender) and the scene layers (receivers).

/** Sent on #scene, not bubbling, with the current `NormalizedWeather` record (or no detail to re-evaluate). */
export const sceneWeatherChangeEvent = 'frerin:scene-weather-change';
