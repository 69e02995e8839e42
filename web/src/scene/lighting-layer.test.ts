// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { LightingLayer, composeSolarLighting } from './lighting-layer';
import type { FrameContext } from './render-pipeline';
import { createDefaultSceneState } from './scene-state';
import { solarPosition } from './lighting-sun';
import { sceneStateWith } from '../test-support/scene-states';

const frame: FrameContext = { timestampMilliseconds: 0, deltaTimeSeconds: 0, elapsedTimeSeconds: 0, frameNumber: 1 };

describe('solarPosition', () => {
  it.each([
    // dayProgress, altitude, daylight factor, golden, blue
    [0.5, 90, 1, false, false],
    [0, -90, 0, false, false],
    [0.27, 11.28, 0.96, true, false],
    [0.23, -11.28, 0, false, false],
    [0.255, 2.83, 0.49, true, false],
    [0.245, -2.83, 0.18, false, true],
    [1.5, 90, 1, false, false],
  ])('at %s: altitude %s°, daylight %s, golden %s, blue %s', (progress, altitude, daylight, golden, blue) => {
    const sun = solarPosition(progress);
    expect(sun.altitude).toBeCloseTo(altitude, 1);
    expect(sun.daylightFactor).toBeCloseTo(daylight, 2);
    expect(sun.goldenHour).toBe(golden);
    expect(sun.blueHour).toBe(blue);
  });

  it('turns the azimuth once a day', () => {
    expect(solarPosition(0.25).azimuth).toBeCloseTo(90, 10);
    expect(solarPosition(-0.25).azimuth).toBeCloseTo(270, 10);
  });
});

describe('solar lighting', () => {
  it.each([
    // the hero card's phase steps: dayProgress, isDay, ambient, foreground, darkness
    ['dawn', 0.12, true, 0.58, 0.52, 0.577],
    ['day', 0.5, true, 1, 1, 0],
    ['sunset', 0.78, true, 0.66, 0.58, 0.521],
    ['twilight', 0.88, false, 0.38, 0.32, 0.727],
    ['night', 0.95, false, 0.22, 0.18, 0.82],
  ])('darkens %s to %s', (_phase, dayProgress, isDay, ambientLight, foregroundBrightness, darkness) => {
    const lighting = composeSolarLighting(sceneStateWith({ time: { dayProgress, isDay }, lighting: { ambientLight, foregroundBrightness } }));
    expect(lighting.darkness).toBeCloseTo(darkness, 3);
  });

  it('takes the real sun when the scene time carries it: the low December noon sun gives less daylight than the arc', () => {
    const december = composeSolarLighting(sceneStateWith({ time: { dayProgress: 0.5, isDay: true, sun: { elevation: 2.4, rising: false, azimuth: 180, polar: null } } }));
    expect(december.daylightFactor).toBeCloseTo(8.4 / 18, 3);
    expect(december.goldenAlpha).toBeGreaterThan(0);
    expect(december.glowX).toBeCloseTo(50, 3);
    expect(composeSolarLighting(sceneStateWith({ time: { dayProgress: 0.5, isDay: true } })).daylightFactor).toBe(1);
  });

  it('adds a golden glow just after sunrise and a blue wash just before', () => {
    const golden = composeSolarLighting(sceneStateWith({ time: { dayProgress: 0.255 } }));
    expect(golden.goldenAlpha).toBeGreaterThan(0);
    expect(golden.blueAlpha).toBe(0);
    const blue = composeSolarLighting(sceneStateWith({ time: { dayProgress: 0.245 } }));
    expect(blue.blueAlpha).toBeGreaterThan(0);
    expect(blue.goldenAlpha).toBe(0);
    // Morning sun stands east of south: the glow sits left of centre.
    expect(golden.glowX).toBeLessThan(50);
  });

  it('writes the daylight factor, the darkness and the three background layers', () => {
    const container = document.createElement('div');
    const layer = new LightingLayer();
    expect(() => layer.render(createDefaultSceneState(), frame)).toThrow('LightingLayer must be initialized before rendering.');
    layer.setPerformanceLevel('low');
    layer.initialize(container);
    layer.initialize(container);
    expect(container.querySelectorAll('.lighting-layer')).toHaveLength(1);
    const element = container.querySelector<HTMLElement>('.scene-layer.lighting-layer')!;
    expect(element.getAttribute('aria-hidden')).toBe('true');
    expect(element.style.zIndex).toBe('120');

    layer.render(sceneStateWith({ time: { dayProgress: 0.95, isDay: false }, lighting: { ambientLight: 0.22, foregroundBrightness: 0.18 } }), frame);
    expect(element.getAttribute('data-solar-lighting')).toBe('0.000');
    expect(element.style.opacity).toBe('0.82');
    expect(element.style.backgroundImage).toContain('rgb(2 8 18)');

    layer.render(createDefaultSceneState(), frame);
    expect(element.getAttribute('data-solar-lighting')).toBe('1.000');
    expect(element.style.opacity).toBe('0');

    layer.setPerformanceLevel('low');
    expect(element.style.transition).toBe('none');
    layer.setPerformanceLevel('high');
    expect(element.style.transition).toContain('opacity 700ms ease-in-out');

    layer.dispose();
    expect(container.children).toHaveLength(0);
    expect(layer.isEnabled(createDefaultSceneState())).toBe(true);
  });
});
