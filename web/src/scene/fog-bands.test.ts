import { describe, expect, it } from 'vitest';
import { FogBandEngine, fogLifecycle, wrapFogDrift } from './fog-bands';
import type { FrameContext } from './render-pipeline';
import { createDefaultSceneState } from './scene-state';
import { fogPresetState, sceneStateWith } from '../test-support/scene-states';

const frame = (deltaTimeSeconds: number): FrameContext => ({ timestampMilliseconds: 0, deltaTimeSeconds, elapsedTimeSeconds: 0, frameNumber: 1 });

describe('fog composition', () => {
  it('lays one thin settled band over the default midday', () => {
    const composition = new FogBandEngine().compose(createDefaultSceneState());
    expect(composition.lifecyclePhase).toBe('settled');
    expect(composition.lifecycleFactor).toBeCloseTo(0.412, 3);
    expect(composition.bands.map((band) => band.id)).toEqual(['rear-valley']);
    const [band] = composition.bands;
    expect(band!.bottomPercent.toFixed(2)).toBe('22.50');
    expect(band!.heightPercent.toFixed(2)).toBe('19.14');
    expect(band!.opacity.toFixed(3)).toBe('0.028');
    expect(composition.opacity.toFixed(3)).toBe('0.053');
  });

  it('fills all three valleys on the fog preset morning', () => {
    const composition = new FogBandEngine().compose(fogPresetState());
    expect(composition.lifecyclePhase).toBe('morning');
    expect(composition.lifecycleFactor).toBe(1);
    expect(composition.bands.map((band) => band.id)).toEqual(['rear-valley', 'central-valley', 'near-valley']);
    expect(composition.bands.map((band) => band.opacity.toFixed(3))).toEqual(['0.452', '0.618', '0.737']);
    expect(composition.bands.map((band) => band.liftPercent.toFixed(3))).toEqual(['0.000', '0.292', '-0.186']);
    expect(composition.bands.map((band) => band.scaleX.toFixed(4))).toEqual(['1.0000', '1.0097', '0.9938']);
    expect(composition.bands.map((band) => band.terrainDepth)).toEqual(['far', 'mid', 'near']);
    expect(composition.opacity.toFixed(3)).toBe('0.863');
  });

  it('stills every sway at level "low"', () => {
    const engine = new FogBandEngine();
    engine.setPerformanceLevel('low');
    const composition = engine.compose(fogPresetState());
    expect(composition.bands.map((band) => band.liftPercent)).toEqual([0, 0, 0]);
    expect(composition.bands.map((band) => band.scaleX)).toEqual([1, 1, 1]);
  });
});

describe('fog life cycle', () => {
  it.each([
    [0.02, 'forming'],
    [0.95, 'forming'],
    [0.1, 'morning'],
    [0.3, 'lifting'],
    [0.6, 'settled'],
    [1.1, 'morning'],
    [-0.05, 'forming'],
  ] as const)('dayProgress %s is %s', (dayProgress, phase) => {
    const lifecycle = fogLifecycle(sceneStateWith({ time: { dayProgress } }));
    expect(lifecycle.phase).toBe(phase);
    expect(lifecycle.factor).toBeGreaterThanOrEqual(0);
    expect(lifecycle.factor).toBeLessThanOrEqual(1);
  });

  it('pulls the upper bands down while the fog lifts', () => {
    const state = sceneStateWith({ time: { dayProgress: 0.35 }, weather: { humidity: 1, dewPointCelsius: 10, windSpeedMetersPerSecond: 0 } });
    const engine = new FogBandEngine();
    engine.setPerformanceLevel('low');
    const composition = engine.compose(state);
    expect(composition.lifecyclePhase).toBe('lifting');
    const last = composition.bands.at(-1)!;
    expect(last.liftPercent).toBeCloseTo(-0.08 * (1 - composition.lifecycleFactor), 10);
  });
});

describe('fog drift', () => {
  it('drifts with the wind: east of south pushes left, and nothing moves at level "low"', () => {
    const westward = new FogBandEngine();
    const fromNorth = sceneStateWith({ weather: { windDirectionDegrees: 10, windSpeedMetersPerSecond: 5 } });
    const fromSouth = sceneStateWith({ weather: { windDirectionDegrees: 200, windSpeedMetersPerSecond: 5 } });
    westward.update(frame(2), fromNorth);
    expect(westward.driftPercent).toBeGreaterThan(0);
    expect(westward.elapsedTimeSeconds).toBe(2);
    const eastward = new FogBandEngine();
    eastward.update(frame(2), fromSouth);
    expect(eastward.driftPercent).toBeLessThan(0);
    const still = new FogBandEngine();
    still.setPerformanceLevel('low');
    still.update(frame(2), fromNorth);
    expect(still.driftPercent).toBe(0);
    expect(still.elapsedTimeSeconds).toBe(0);
  });

  it('stands still under the runtime, which passes delta 0', () => {
    const engine = new FogBandEngine();
    for (let index = 0; index < 5; index += 1) engine.update(frame(0), fogPresetState());
    expect(engine.driftPercent).toBe(0);
    expect(engine.elapsedTimeSeconds).toBe(0);
  });

  it.each([
    [139, 139],
    [-140, -140],
    [150, 10],
    [-290, -10],
  ])('wraps %s to %s', (value, wrapped) => {
    expect(wrapFogDrift(value)).toBeCloseTo(wrapped, 10);
  });
});
