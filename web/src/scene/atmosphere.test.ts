import { describe, expect, it, vi } from 'vitest';
import { AtmosphereComposer, composeFog, type FogInput } from './atmosphere';
import { SceneStateController, createDefaultSceneState } from './scene-state';
import { skyPhaseFor, skyPresetFor } from './sky-phases';
import { fogPresetState } from '../test-support/scene-states';

const defaultInput: FogInput = {
  humidity: 0.72,
  temperatureCelsius: 10,
  dewPointCelsius: 6,
  windSpeedMetersPerSecond: 2,
  dayProgress: 0.5,
  isDay: true,
  visibilityMeters: 10000,
};

describe('composeFog', () => {
  it('gives the default weather a thin single fog layer', () => {
    const fog = composeFog(defaultInput);
    expect(fog.density).toBeCloseTo(0.1367, 4);
    expect(fog.layerCount).toBe(1);
    expect(fog.visibilityReduction).toBeCloseTo(0.0984, 4);
    expect(fog.baseHeight).toBeCloseTo(0.1663, 4);
    expect(fog.layerHeight).toBeCloseTo(0.1528, 4);
    expect(fog.color).toBe('rgba(218, 229, 235, 1)');
  });

  it('makes the fog preset dense with two layers', () => {
    const fog = composeFog({
      humidity: 0.98,
      temperatureCelsius: 4,
      dewPointCelsius: 3.8,
      windSpeedMetersPerSecond: 0.8,
      dayProgress: 0.16,
      isDay: true,
      visibilityMeters: 350,
    });
    expect(fog.density).toBeCloseTo(0.9085, 4);
    expect(fog.layerCount).toBe(2);
  });

  it('lets strong wind take 0.42 off the sum and keeps windy ones clear', () => {
    const calm = composeFog({ ...defaultInput, windSpeedMetersPerSecond: 0 });
    const stormy = composeFog({ ...defaultInput, windSpeedMetersPerSecond: 12, humidity: 1, dewPointCelsius: 10 });
    const stormier = composeFog({ ...defaultInput, windSpeedMetersPerSecond: 30, humidity: 1, dewPointCelsius: 10 });
    expect(calm.density).toBeGreaterThan(composeFog(defaultInput).density);
    // 0.38 + 0.32 + 0.2 * 0.5 - 0.42 = 0.38, whatever the wind beyond 12 m/s.
    expect(stormy.density).toBeCloseTo(0.38, 6);
    expect(stormier.density).toBeCloseTo(stormy.density, 10);
  });

  it('fixes the time term at 0.25 by night, whatever the day progress', () => {
    const densities = [0, 0.3, 0.5, 0.95].map((dayProgress) => composeFog({ ...defaultInput, isDay: false, dayProgress }).density);
    for (const density of densities) expect(density).toBeCloseTo(densities[0]!, 10);
    expect(densities[0]).toBeCloseTo(0.1367 + 0.025, 4);
    expect(composeFog({ ...defaultInput, isDay: false }).color).toBe('rgba(119, 135, 154, 1)');
  });

  it('keeps every output inside its range for extreme input', () => {
    for (const fog of [
      composeFog({ ...defaultInput, humidity: 5, temperatureCelsius: -5, dewPointCelsius: 0, visibilityMeters: 0, windSpeedMetersPerSecond: 0, dayProgress: 0.12 }),
      composeFog({ ...defaultInput, humidity: -1, visibilityMeters: 1e9, windSpeedMetersPerSecond: 99 }),
    ]) {
      expect(fog.density).toBeGreaterThanOrEqual(0);
      expect(fog.density).toBeLessThanOrEqual(1);
      expect(fog.baseHeight).toBeGreaterThanOrEqual(0.08);
      expect(fog.baseHeight).toBeLessThanOrEqual(0.18);
      expect(fog.layerHeight).toBeGreaterThanOrEqual(0.12);
      expect(fog.layerHeight).toBeLessThanOrEqual(0.36);
      expect(fog.visibilityReduction).toBeLessThanOrEqual(0.72);
    }
  });
});

describe('AtmosphereComposer', () => {
  it('derives visibility, haze and air from the fog and the weather', () => {
    const state = createDefaultSceneState();
    const atmosphere = new AtmosphereComposer().compose(state.weather, state.time);
    expect(atmosphere.fog.density).toBeCloseTo(0.1367, 4);
    expect(atmosphere.visibility).toBeCloseTo(10000 * (1 - atmosphere.fog.visibilityReduction), 6);
    expect(atmosphere.haze).toBeCloseTo(atmosphere.fog.density * 0.7 + 0.65 * 0.16, 10);
    expect(atmosphere.airDensity).toBeCloseTo(0.82 + 0.72 * 0.18, 10);
    expect(atmosphere.airColor).toBe('rgba(180, 205, 219, 1)');
    expect(atmosphere.humidity).toBe(0.72);
    expect(new AtmosphereComposer().compose(state.weather, { ...state.time, isDay: false }).airColor).toBe('rgba(74, 91, 116, 1)');
  });
});

describe('sky phases', () => {
  it.each([
    [0.12, true, 'dawn'],
    [0.5, true, 'day'],
    [0.78, true, 'sunset'],
    [0.88, false, 'twilight'],
    [0.95, false, 'night'],
    [0.2, true, 'day'],
    [0.72, true, 'sunset'],
    [0.86, true, 'twilight'],
    [0.08, false, 'twilight'],
    [0.92, false, 'night'],
    [-0.4, true, 'dawn'],
    [1.7, true, 'twilight'],
    [-0.4, false, 'night'],
    [1.7, false, 'night'],
  ] as const)('dayProgress %s (day %s) is %s', (dayProgress, isDay, phase) => {
    expect(skyPhaseFor({ dayProgress, isDay })).toBe(phase);
    expect(skyPresetFor({ dayProgress, isDay }).phase).toBe(phase);
  });
});

describe('scene state', () => {
  it('builds the default afresh on every call', () => {
    const first = createDefaultSceneState();
    const second = createDefaultSceneState();
    expect(first).not.toBe(second);
    expect(first.weather).toEqual(second.weather);
    expect(first.performanceLevel).toBe('balanced');
    expect(first.layers).toMatchObject({ sky: true, stars: false, moon: false, lighting: true });
    expect(first.time).toMatchObject({ dayProgress: 0.5, isDay: true, sunrise: null, sunset: null });
  });

  it('replaces the record whole and resets to a fresh default at the moment of the reset', () => {
    vi.useFakeTimers();
    try {
      vi.setSystemTime(new Date('2026-03-01T10:00:00.000Z'));
      const controller = new SceneStateController(fogPresetState());
      expect(controller.getState().weather.condition).toBe('fog');
      const before = controller.getState();
      controller.update((state) => ({ ...state, performanceLevel: 'low' }));
      expect(controller.getState()).not.toBe(before);
      expect(before.performanceLevel).toBe('balanced');
      vi.setSystemTime(new Date('2026-03-01T12:34:56.000Z'));
      controller.reset();
      expect(controller.getState().weather.condition).toBe('clear');
      expect(controller.getState().time.currentTime.toISOString()).toBe('2026-03-01T12:34:56.000Z');
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps the old fog when only the weather changes', () => {
    const controller = new SceneStateController();
    const fog = controller.getState().atmosphere.fog;
    controller.update((state) => ({ ...state, weather: { ...state.weather, humidity: 1 } }));
    expect(controller.getState().atmosphere.fog).toBe(fog);
  });
});
