// @vitest-environment jsdom
// The rain and snow layers over a real orchestrator: the same event reaches the
// orchestrator first, then the layer's listener, then its attribute observer.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { precipitationIntensityFor, rainShareForTemperature, snowShareForTemperature } from './precipitation-inputs';
import { RainLayer, rainMotionProperties } from './rain-layer';
import { SceneWeatherOrchestrator } from './scene-weather-orchestrator';
import { snowFlakeCount, snowFlakeLook, snowSheetBackground, snowSheetImage, snowWind, SnowLayer } from './snow-layer';
import { sceneWithMaster } from '../test-support/scene-dom';

let scene: HTMLElement;
let orchestrator: SceneWeatherOrchestrator;

beforeEach(() => {
  scene = sceneWithMaster().scene;
  orchestrator = new SceneWeatherOrchestrator();
});

afterEach(() => {
  orchestrator.stop();
  vi.useRealTimers();
  document.body.replaceChildren();
});

const flush = () => new Promise<void>((resolve) => queueMicrotask(resolve));

/** What the hero card does: its weather attributes, then the event with the record. */
function publish(record: { precipitationIntensity: number; temperatureCelsius: number; condition?: string; windSpeedMetersPerSecond?: number; windDirectionDegrees?: number }): void {
  scene.setAttribute('data-weather-precipitation', record.precipitationIntensity.toFixed(3));
  scene.setAttribute('data-weather-temperature', record.temperatureCelsius.toFixed(2));
  scene.setAttribute('data-weather-wind-speed', (record.windSpeedMetersPerSecond ?? 0).toFixed(2));
  scene.setAttribute('data-weather-wind-direction', (record.windDirectionDegrees ?? 0).toFixed(1));
  scene.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { detail: { condition: 'cloudy', ...record } }));
}

const read = (root: Element, names: string[]) => names.map((name) => root.getAttribute(name));
const prop = (root: HTMLElement, name: string) => root.style.getPropertyValue(name);

function startLayers(): { rain: RainLayer; snow: SnowLayer } {
  orchestrator.start(scene);
  const rain = new RainLayer();
  const snow = new SnowLayer();
  rain.start(scene);
  snow.start(scene);
  return { rain, snow };
}

describe('shared precipitation rules', () => {
  it.each([
    [0.09, 'off'],
    [0.1, 'light'],
    [0.49, 'light'],
    [0.5, 'moderate'],
    [2.99, 'moderate'],
    [3, 'heavy'],
    [Number.NaN, 'off'],
  ])('rate %s is %s', (rate, intensity) => {
    expect(precipitationIntensityFor(rate)).toBe(intensity);
  });

  it('splits precipitation between rain and snow across -2 to 2 °C', () => {
    const temperatures = [-5, -2, -1, 0, 1, 2, 5];
    expect(temperatures.map(rainShareForTemperature)).toEqual([0, 0, 0.25, 0.5, 0.75, 1, 1]);
    expect(temperatures.map((t) => rainShareForTemperature(t) + snowShareForTemperature(t))).toEqual(temperatures.map(() => 1));
  });
});

describe('a rain or snow condition over a zero or missing rate', () => {
  // The station's text says rain while another source's rate says none: the picture follows the text.
  it.each([
    ['rain text, rate 0, 8 °C', 'rain', 0, 8, ['visible', 'light'], ['off', '0']],
    ['rain text, rate 0.05, 3 °C', 'rain', 0.05, 3, ['visible', 'light'], ['off', '0']],
    ['snow text, rate 0, -3 °C', 'snow', 0, -3, ['off', 'off'], ['visible', '120']],
    ['cloudy, rate 0', 'cloudy', 0, 8, ['off', 'off'], ['off', '0']],
    ['rain text, rate 4', 'rain', 4, 8, ['visible', 'heavy'], ['off', '0']],
  ])('%s', async (_name, condition, rate, temperature, rainExpected, snowExpected) => {
    const { rain, snow } = startLayers();
    publish({ precipitationIntensity: rate, temperatureCelsius: temperature, condition });
    await flush();
    expect(read(rain.root, ['data-rain-state', 'data-rain-intensity'])).toEqual(rainExpected);
    expect(read(snow.root, ['data-snow-state', 'data-snow-flake-count'])).toEqual(snowExpected);
  });
});

describe('RainLayer', () => {
  it('starts idle, stays empty without the master scene, and stop is harmless before start', () => {
    const layer = new RainLayer();
    layer.stop();
    expect(read(layer.root, ['data-rain-state', 'data-rain-plan', 'data-rain-transition', 'data-rain-transition-phase'])).toEqual(['idle', 'active', 'instant', 'idle']);
    scene.querySelector('.master-scene')!.remove();
    layer.start(scene);
    expect(layer.root.isConnected).toBe(false);
  });

  it.each([
    ['2 mm/h at 10 °C', 2, 10, undefined, ['visible', 'moderate', '2.00', '1.00', 'live'], '0.48'],
    ['2 mm/h at 0 °C', 2, 0, undefined, ['visible', 'moderate', '1.00', '0.50', 'live'], '0.48'],
    ['2 mm/h at -2 °C', 2, -2, undefined, ['off', 'off', '0.00', '0.00', 'live'], '0.00'],
    ['snow falling, whatever the rate', 8, -5, undefined, ['off', 'off', '0.00', '0.00', 'live'], '0.00'],
    ['a 5 mm/h preview at 0 °C', 0, 0, '5', ['visible', 'moderate', '2.50', '0.50', 'preview'], '0.48'],
    ['a 0 preview', 6, 8, '0', ['off', 'off', '0.00', '1.00', 'preview'], '0.00'],
    ['a preview while the plan says snow', 3, -1, '8', ['visible', 'moderate', '2.00', '0.25', 'preview'], '0.48'],
    ['a negative preview as 0', 3, 8, '-4', ['off', 'off', '0.00', '1.00', 'preview'], '0.00'],
  ])('shows %s', async (_name, rate, temperature, preview, expected, intensity) => {
    const { rain } = startLayers();
    if (preview !== undefined) scene.setAttribute('data-rain-preview-rate', preview);
    publish({ precipitationIntensity: rate, temperatureCelsius: temperature, condition: temperature <= -2 ? 'snow' : 'rain' });
    await flush();
    expect(read(rain.root, ['data-rain-state', 'data-rain-intensity', 'data-rain-rate', 'data-rain-share', 'data-rain-source'])).toEqual(expected);
    expect(prop(rain.root, '--rain-intensity')).toBe(intensity);
    if (preview !== undefined) expect(read(rain.root, ['data-rain-preview', 'data-rain-transition'])).toEqual(['active', 'instant']);
  });

  it.each([
    [9, 90, ['113.0deg', '118.0deg', '109.0deg', '114.0deg', '119.0deg', '110.0deg', '0.80s', '1.26s']],
    [18, 270, ['92.0deg', '97.0deg', '88.0deg', '93.0deg', '98.0deg', '89.0deg', '0.55s', '0.86s']],
    [0, 0, ['106.0deg', '111.0deg', '102.0deg', '107.0deg', '112.0deg', '103.0deg', '1.20s', '1.89s']],
    [13.2, 0, ['106.0deg', '111.0deg', '102.0deg', '107.0deg', '112.0deg', '103.0deg', '0.55s', '0.86s']],
  ])('slants and speeds the streaks for %s m/s from %s°', (speed, direction, expected) => {
    expect(Object.values(rainMotionProperties(direction, speed))).toEqual(expected);
  });

  it('follows the hero card\'s weather when no plan is published', () => {
    const rain = new RainLayer();
    scene.setAttribute('data-weather-precipitation', '4.000');
    scene.setAttribute('data-weather-temperature', '6.00');
    scene.setAttribute('data-provider-mode', 'simulation');
    rain.start(scene);
    expect(read(rain.root, ['data-rain-state', 'data-rain-intensity', 'data-rain-scene-mode', 'data-rain-source', 'data-rain-temperature', 'data-rain-wind'])).toEqual([
      'visible',
      'heavy',
      'legacy-auto',
      'simulation',
      '6.0 °C',
      '0.0 m/s · 0°',
    ]);
    rain.stop();
    expect(rain.root.isConnected).toBe(false);
    expect(rain.root.getAttribute('data-rain-state')).toBe('idle');
  });

  it('shows the still form under the legacy profile', () => {
    const { rain } = startLayers();
    scene.setAttribute('data-graphics-profile', 'legacy');
    publish({ precipitationIntensity: 6, temperatureCelsius: 5, condition: 'rain' });
    expect(read(rain.root, ['data-rain-motion', 'data-rain-legacy-override', 'data-rain-transition'])).toEqual(['static', 'active', 'instant']);
  });

  it.each([
    ['without a publication between', false, ['transitioning', 'transitioning', 'off']],
    ['with a publication at 300 ms', true, ['transitioning', 'off', 'off']],
  ])('crossfades from rain to snow over 700 ms %s', async (_name, republish, states) => {
    vi.useFakeTimers();
    const { rain } = startLayers();
    publish({ precipitationIntensity: 6, temperatureCelsius: 5, condition: 'rain' });
    await flush();
    expect(read(rain.root, ['data-rain-state', 'data-rain-intensity'])).toEqual(['visible', 'heavy']);
    const snowRecord = { precipitationIntensity: 6, temperatureCelsius: -4, condition: 'snow' };
    const seen: Array<string | null> = [];
    publish(snowRecord);
    // The observer's second update of the same event must not end the fade.
    await flush();
    seen.push(rain.root.getAttribute('data-rain-state'));
    expect([rain.root.getAttribute('data-rain-intensity'), rain.root.getAttribute('data-rain-transition-phase'), prop(rain.root, '--rain-crossfade-opacity')]).toEqual(['heavy', 'running', '0']);
    vi.advanceTimersByTime(300);
    if (republish) {
      publish(snowRecord);
      await flush();
    }
    seen.push(rain.root.getAttribute('data-rain-state'));
    vi.advanceTimersByTime(400);
    seen.push(rain.root.getAttribute('data-rain-state'));
    expect(seen).toEqual(states);
    expect([rain.root.getAttribute('data-rain-intensity'), rain.root.getAttribute('data-rain-transition-phase'), prop(rain.root, '--rain-crossfade-opacity')]).toEqual(['off', 'idle', '1']);
  });

  it('fades in from 0 when snow turns to rain', async () => {
    const { rain } = startLayers();
    publish({ precipitationIntensity: 6, temperatureCelsius: -4, condition: 'snow' });
    publish({ precipitationIntensity: 6, temperatureCelsius: 5, condition: 'rain' });
    await flush();
    expect(read(rain.root, ['data-rain-state', 'data-rain-transition', 'data-rain-transition-phase'])).toEqual(['visible', 'crossfade-in', 'running']);
    expect(prop(rain.root, '--rain-crossfade-opacity')).toBe('1');
  });
});

describe('SnowLayer', () => {
  it.each([
    [0, { depth: 0, '--snow-x': '0%', '--snow-y': '0%', '--snow-size': '1.35px', '--snow-duration': '6.8s', '--snow-delay': '0.0s', '--snow-sway': '16px', '--snow-flake-opacity': '0.38' }],
    [5, { depth: 0, '--snow-x': '34%', '--snow-y': '6%', '--snow-duration': '8.9s', '--snow-delay': '-14.5s', '--snow-sway': '41px', '--snow-flake-opacity': '0.40' }],
  ])('places flake %i from its index', (n, expected) => {
    const { depth, properties } = snowFlakeLook(n);
    expect({ depth, ...properties }).toMatchObject(expected);
  });

  it('spreads the flakes over four depths, also within the legacy cap', () => {
    const depths = (count: number) => [0, 1, 2, 3].map((depth) => Array.from({ length: count }, (_, n) => snowFlakeLook(n).depth).filter((d) => d === depth).length);
    expect(depths(760)).toEqual([304, 152, 152, 152]);
    expect(depths(56)).toEqual([23, 11, 11, 11]);
  });

  it.each([
    ['heavy', 'standard', 760],
    ['heavy', 'legacy', 56],
    ['heavy', 'adaptive', 760],
    ['moderate', 'standard', 280],
    ['moderate', 'legacy', 56],
    ['light', 'standard', 120],
    ['off', 'standard', 0],
  ] as const)('shows %s snow under the %s profile as %i flakes', (intensity, profile, count) => {
    expect(snowFlakeCount(intensity, profile)).toBe(count);
  });

  it.each([
    [11, 90, '0.50', '69.0', '1.33'],
    [22, 270, '1.00', '-138.0', '1.94'],
    [24, 270, '1.00', '-138.0', '2.05'],
    [0, 0, '0.00', '0.0', '0.72'],
  ])('pushes the flakes for %s m/s from %s°', (speed, direction, strength, push, factor) => {
    const wind = snowWind(speed, direction);
    expect([wind.strength.toFixed(2), wind.pushPx.toFixed(1).replace(/^-0\.0$/, '0.0'), wind.speedFactor.toFixed(2)]).toEqual([strength, push, factor]);
  });

  it.each([
    ['1 mm/h at -5 °C', 1, -5, undefined, 'standard', ['visible', 'moderate', '280', 'live']],
    ['1 mm/h at -5 °C under legacy', 1, -5, undefined, 'legacy', ['visible', 'moderate', '56', 'live']],
    ['0.8 mm/h at 0 °C', 0.8, 0, undefined, 'standard', ['visible', 'light', '120', 'live']],
    ['a heavy preview in summer', 0, 15, 'heavy', 'standard', ['visible', 'heavy', '760', 'preview']],
    ['an off preview in a blizzard', 8, -8, 'off', 'standard', ['off', 'off', '0', 'preview']],
    ['an unknown preview as none', 8, -8, 'blizzard', 'standard', ['visible', 'heavy', '760', 'live']],
  ])('shows %s', async (_name, rate, temperature, preview, profile, expected) => {
    const { snow } = startLayers();
    scene.setAttribute('data-graphics-profile', profile);
    if (preview) scene.setAttribute('data-snow-preview', preview);
    publish({ precipitationIntensity: rate, temperatureCelsius: temperature });
    await flush();
    expect(read(snow.root, ['data-snow-state', 'data-snow-intensity', 'data-snow-flake-count', 'data-snow-source'])).toEqual(expected);
    expect(snow.flakes.filter((flake) => !flake.hidden)).toHaveLength(Number(expected[2]));
    expect(snow.flakes.slice(0, Number(expected[2])).every((flake) => !flake.hidden)).toBe(true);
  });

  it('writes its telemetry and wind properties', async () => {
    const { snow } = startLayers();
    publish({ precipitationIntensity: 1, temperatureCelsius: -5, windSpeedMetersPerSecond: 11, windDirectionDegrees: 90 });
    await flush();
    expect(read(snow.root, ['data-snow-rate', 'data-snow-raw-rate', 'data-snow-share', 'data-snow-scene-mode', 'data-snow-temperature', 'data-snow-wind', 'data-snow-depth-layers', 'data-snow-wind-strength', 'data-snow-motion'])).toEqual([
      '1.00',
      '1.00',
      '1.00',
      'snow',
      '-5.0 °C',
      '11.0 m/s · 90°',
      '4',
      '0.50',
      'drift',
    ]);
    expect([prop(snow.root, '--snow-opacity'), prop(snow.root, '--snow-wind-x'), prop(snow.root, '--snow-speed-factor')]).toEqual(['1', '69.0px', '1.33']);
  });

  it('keeps the last flakes through the 700 ms fade when snow turns to rain, then hides them all', async () => {
    vi.useFakeTimers();
    const { snow } = startLayers();
    publish({ precipitationIntensity: 1, temperatureCelsius: -5 });
    await flush();
    publish({ precipitationIntensity: 1, temperatureCelsius: 6 });
    await flush();
    expect(read(snow.root, ['data-snow-state', 'data-snow-intensity', 'data-snow-flake-count', 'data-snow-transition'])).toEqual(['transitioning', 'moderate', '280', 'crossfade-out']);
    vi.advanceTimersByTime(699);
    expect(snow.root.getAttribute('data-snow-state')).toBe('transitioning');
    vi.advanceTimersByTime(1);
    expect(read(snow.root, ['data-snow-state', 'data-snow-intensity', 'data-snow-flake-count', 'data-snow-transition-phase'])).toEqual(['off', 'off', '0', 'idle']);
    expect(snow.flakes.every((flake) => flake.hidden)).toBe(true);
    expect([prop(snow.root, '--snow-opacity'), prop(snow.root, '--snow-crossfade-opacity')]).toEqual(['0', '1']);
  });

  /** The circles of a sheet's image as [x, y, radius, opacity]. */
  const sheetCircles = (svg: string) =>
    [...new DOMParser().parseFromString(svg, 'image/svg+xml').querySelectorAll('circle')].map((circle) => ['cx', 'cy', 'r', 'opacity'].map((name) => circle.getAttribute(name)));

  it.each([
    // Flake 0 sits at the top edge, so its copy is drawn one field height below; flake 5 at y 6% likewise.
    ['flake 0 and its copy below', 0, 56, false, ['0%', '0%', '0.675', '0.38'], ['0%', '100%', '0.675', '0.38']],
    ['flake 5 and its copy below', 0, 56, false, ['34%', '6%', '0.675', '0.4'], ['34%', '106%', '0.675', '0.4']],
    ['heavy far flake 5, scaled 0.9 with opacity at most 0.5', 0, 760, true, ['34%', '6%', '0.608', '0.4'], ['34%', '106%', '0.608', '0.4']],
  ])('draws %s in its depth sheet', (_name, depth, count, heavy, flake, copy) => {
    const circles = sheetCircles(snowSheetImage(depth, count, heavy));
    expect(circles).toContainEqual(flake);
    expect(circles).toContainEqual(copy);
  });

  it.each([
    // Each depth's flakes among the first `count`, plus a copy for each within 10% of the top or bottom edge.
    [56, [23, 11, 11, 11]],
    [760, [304, 152, 152, 152]],
  ])('draws the first %i flakes, each in the sheet of its depth', (count, perDepth) => {
    const centres = (depth: number) => sheetCircles(snowSheetImage(depth, count, false)).map(([x, y]) => `${x} ${y}`);
    perDepth.forEach((flakes, depth) => {
      const expected = Array.from({ length: count }, (_, n) => snowFlakeLook(n))
        .filter((look) => look.depth === depth)
        .map((look) => `${look.properties['--snow-x']} ${look.properties['--snow-y']}`);
      expect(expected).toHaveLength(flakes);
      expect(centres(depth).filter((centre) => expected.includes(centre))).toHaveLength(flakes);
      expect(centres(depth).length).toBeLessThan(flakes * 1.5);
    });
  });

  it('caps the heavy near flakes at their opacities and sizes them up', () => {
    const opacities = (depth: number, heavy: boolean) => sheetCircles(snowSheetImage(depth, 760, heavy)).map(([, , , opacity]) => Number(opacity));
    expect(Math.max(...opacities(0, true))).toBeLessThanOrEqual(0.5);
    expect(Math.max(...opacities(3, true))).toBeLessThanOrEqual(0.98);
    expect(Math.max(...opacities(1, false))).toBeGreaterThan(0.5);
    expect(sheetCircles(snowSheetImage(3, 760, true))[0]?.[2]).toBe('5.04');
    expect(sheetCircles(snowSheetImage(3, 760, false))[0]?.[2]).toBe('2.8');
  });

  it.each([
    ['standard', 'drift', 760],
    ['legacy', 'static', null],
  ] as const)('under the %s profile gives the sheets their pictures only while drifting', async (profile, motion, count) => {
    const { snow } = startLayers();
    scene.setAttribute('data-graphics-profile', profile);
    publish({ precipitationIntensity: 6, temperatureCelsius: -5 });
    await flush();
    expect(snow.root.getAttribute('data-snow-motion')).toBe(motion);
    const images = snow.sheets.map((sheet) => sheet.style.backgroundImage);
    if (count === null) expect(images).toEqual(['', '', '', '']);
    else images.forEach((image, depth) => expect(image).toBe(snowSheetBackground(snowSheetImage(depth, count, true))));
  });

  it('draws the sheets again when the number of flakes changes', async () => {
    const { snow } = startLayers();
    publish({ precipitationIntensity: 6, temperatureCelsius: -5 });
    await flush();
    publish({ precipitationIntensity: 1, temperatureCelsius: -5 });
    await flush();
    expect(snow.sheets[2]!.style.backgroundImage).toBe(snowSheetBackground(snowSheetImage(2, 280, false)));
  });

  it('toggles only the flakes whose visibility changes', async () => {
    const { snow } = startLayers();
    publish({ precipitationIntensity: 6, temperatureCelsius: -5 });
    await flush();
    const writes: number[] = [];
    const observer = new MutationObserver((records) => writes.push(records.length));
    observer.observe(snow.root.querySelector('.snow-field')!, { attributes: true, subtree: true, attributeFilter: ['hidden'] });
    publish({ precipitationIntensity: 1, temperatureCelsius: -5 });
    await flush();
    observer.disconnect();
    expect(writes.reduce((sum, count) => sum + count, 0)).toBe(760 - 280);
  });
});
