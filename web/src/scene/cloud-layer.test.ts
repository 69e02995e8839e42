// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import {
  cloudCoverage,
  cloudDriftProperties,
  cloudElementStyle,
  cloudWindDrift,
  createSeededRandom,
  generateCirrusField,
  generateStratocumulusField,
  generateStratusField,
  hashSeed,
  stratusBandsFor,
} from './cloud-field';
import { CloudLayer, cloudFadeOutMs } from './cloud-layer';
import { SceneWeatherOrchestrator } from './scene-weather-orchestrator';
import { sceneWithMaster } from '../test-support/scene-dom';

describe('seeded cloud field', () => {
  it('hashes with FNV-1a and draws Mulberry32 in unsigned 32-bit arithmetic', () => {
    expect([hashSeed(''), hashSeed('a'), hashSeed('frerin')]).toEqual([2166136261, 3826002220, hashSeed('frerin')]);
    const a = createSeededRandom('x');
    const b = createSeededRandom('x');
    const values = Array.from({ length: 1000 }, () => a());
    expect(values.every((value) => value >= 0 && value < 1)).toBe(true);
    expect(values.slice(0, 5)).toEqual(Array.from({ length: 5 }, () => b()));
  });

  it('places cirrus 0 where its seed puts it', () => {
    expect(cloudElementStyle(generateCirrusField()[0]!, 'cirrus', 0, 0)).toEqual({
      '--cloud-top': '9.53%',
      '--cloud-left': '29.49%',
      '--cloud-width': '64.79vw',
      '--cloud-opacity': '0.285',
      '--cloud-scale': '0.882',
      '--cloud-rotation': '2.66deg',
      '--cloud-drift-delay': '0.0s',
    });
  });

  it('keeps every layout within its family\'s ranges; fixed values draw nothing', () => {
    for (const layout of generateCirrusField()) {
      expect(layout.topPercent).toBeGreaterThanOrEqual(-7);
      expect(layout.topPercent).toBeLessThan(22);
      expect(layout.widthViewport).toBeGreaterThanOrEqual(54);
      expect(layout.widthViewport).toBeLessThan(82);
    }
    expect(generateStratocumulusField().map((layout) => layout.scale)).toEqual([1, 1, 1]);
    // Three stratus layouts draw four values each: the first equals a field of one.
    const stratus = generateStratusField(undefined, 3);
    expect(stratus[0]).toEqual(generateStratusField()[0]);
    expect(stratus.every((layout) => layout.rotationDegrees === 0 && layout.leftPercent >= -7 && layout.leftPercent < -2)).toBe(true);
    expect(cloudElementStyle(stratus[2]!, 'stratus', 2, 11)).toMatchObject({ '--cloud-scale': '1', '--cloud-rotation': '0deg', '--stratus-layer-opacity': '0.7', '--cloud-drift-delay': '-192.5s' });
  });

  it.each([
    [0.04, [0, 0, 0]],
    [0.05, [1, 1, 0]],
    [0.5, [3, 2, 0]],
    [0.65, [4, 2, 1]],
    [0.78, [5, 3, 2]],
    [0.9, [6, 3, 3]],
    [1.4, [6, 3, 3]],
    [-1, [0, 0, 0]],
  ])('cover %s shows cirrus, stratocumulus and stratus %o', (cover, counts) => {
    expect([cloudCoverage(cover, 6), cloudCoverage(cover, 3), stratusBandsFor(cover)]).toEqual(counts);
  });

  const drift = (speed: number, direction: number, simulation = false) => {
    const properties = cloudDriftProperties(cloudWindDrift(speed, direction, simulation));
    return [properties['--cloud-drift-x'], properties['--cloud-drift-y'], properties['--cloud-drift-duration']];
  };

  it.each([
    ['10 m/s from 270°', 10, 270, false, ['18.50px', '0.00px', '112.0s']],
    ['10 m/s from 270° in simulation', 10, 270, true, ['44.40px', '0.00px', '31.4s']],
    ['calm from 0°', 0, 0, false, ['0.00px', '2.80px', '150.0s']],
    ['30 m/s', 30, 90, false, ['-39.50px', '0.00px', '48.0s']],
    ['45 m/s in simulation', 45, 90, true, ['-94.80px', '0.00px', '16.0s']],
  ])('drifts for %s', (_name, speed, direction, simulation, expected) => {
    expect(drift(speed, direction, simulation)).toEqual(expected);
  });

  it('drifts each band by its own factors', () => {
    const properties = cloudDriftProperties(cloudWindDrift(10, 270, false));
    expect([
      properties['--cloud-drift-x-cirrus'],
      properties['--cloud-drift-duration-cirrus'],
      properties['--cloud-drift-x-mid'],
      properties['--cloud-drift-duration-mid'],
      properties['--cloud-drift-x-low'],
      properties['--cloud-drift-duration-low'],
    ]).toEqual(['59.20px', '47.0s', '37.92px', '72.8s', '19.43px', '106.4s']);
    expect([cloudWindDrift(0.29, 0, false).moving, cloudWindDrift(0.3, 0, false).moving]).toEqual([false, true]);
  });
});

describe('CloudLayer', () => {
  let scene: HTMLElement;
  let orchestrator: SceneWeatherOrchestrator;
  const attr = (layer: CloudLayer, name: string) => layer.root.getAttribute(name);
  const send = (detail?: Record<string, unknown>) => scene.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, detail ? { detail } : {}));
  const visible = (layer: CloudLayer) => (['cirrus', 'stratocumulus', 'stratus'] as const).map((type) => layer.clouds[type].filter((image) => !image.hidden).length);

  beforeEach(() => {
    scene = sceneWithMaster(null).scene;
    orchestrator = new SceneWeatherOrchestrator();
  });

  afterEach(() => {
    orchestrator.stop();
    vi.useRealTimers();
    vi.restoreAllMocks();
    document.body.replaceChildren();
  });

  function startAfterOrchestrator(): CloudLayer {
    orchestrator.start(scene);
    const layer = new CloudLayer();
    layer.start(scene);
    return layer;
  }

  it('builds twelve pictures in three bands with their attributes, listeners before the source', () => {
    const layer = new CloudLayer();
    const bands = [...layer.root.children].map((band) => [band.className, band.getAttribute('data-sky-layer'), band.children.length]);
    expect(bands).toEqual([
      ['frerin-cloud-sky-layer frerin-cloud-sky-layer--high', 'high', 6],
      ['frerin-cloud-sky-layer frerin-cloud-sky-layer--mid', 'mid', 3],
      ['frerin-cloud-sky-layer frerin-cloud-sky-layer--low', 'low', 3],
    ]);
    const stratus = layer.clouds.stratus[1]!;
    expect([stratus.className, stratus.alt, stratus.decoding, stratus.draggable, stratus.hasAttribute('loading'), stratus.getAttribute('data-cloud-index'), stratus.getAttribute('data-cloud-sky-layer')]).toEqual([
      'frerin-cloud frerin-cloud--stratus',
      '',
      'async',
      false,
      false,
      '1',
      'low',
    ]);
    expect(stratus.style.getPropertyValue('--stratus-layer-opacity')).toBe('0.82');
    expect(new Set(layer.clouds.cirrus.map((image) => image.getAttribute('src'))).size).toBe(1);
    expect(new Set(layer.clouds.stratocumulus.map((image) => image.getAttribute('src'))).size).toBe(3);
    expect([attr(layer, 'data-cloud-state'), attr(layer, 'data-cloud-cover'), attr(layer, 'data-cloud-architecture'), attr(layer, 'data-cloud-motion')]).toEqual([
      'loading',
      '0.00',
      'layered-sky',
      'static',
    ]);
    expect(layer.root.style.getPropertyValue('--cloud-drift-duration-low')).toBe('142.5s');
    expect(layer.root.hidden).toBe(true);
  });

  it('counts only the cirrus pictures: clear or cirrus after six loads, error after a failure', () => {
    const layer = startAfterOrchestrator();
    send({ cloudCover: 0.5 });
    for (const image of layer.clouds.stratocumulus) image.dispatchEvent(new Event('load'));
    layer.clouds.cirrus.slice(0, 5).forEach((image) => image.dispatchEvent(new Event('load')));
    expect([attr(layer, 'data-cloud-state'), attr(layer, 'data-cloud-asset')]).toEqual(['loading', null]);
    layer.clouds.cirrus[5]!.dispatchEvent(new Event('load'));
    expect([attr(layer, 'data-cloud-state'), attr(layer, 'data-cloud-asset')]).toEqual(['cirrus', 'cirrus-01']);
    send({ cloudCover: 0 });
    expect(attr(layer, 'data-cloud-state')).toBe('clear');
    layer.clouds.cirrus[0]!.dispatchEvent(new Event('error'));
    expect(attr(layer, 'data-cloud-state')).toBe('error');
  });

  it('reads this event\'s cover from the scene, the wind from the record, and fades in from hidden', () => {
    const layer = startAfterOrchestrator();
    expect([layer.root.hidden, attr(layer, 'data-cloud-plan'), attr(layer, 'data-cloud-transition')]).toEqual([true, 'inactive', 'instant']);
    // What the style engine sees at the forced flush: the layer shown, at opacity 0.
    const atFlush: unknown[] = [];
    const computedStyle = window.getComputedStyle.bind(window);
    vi.spyOn(window, 'getComputedStyle').mockImplementation((element, pseudo) => {
      if (element === layer.root) atFlush.push(layer.root.hidden, layer.root.style.opacity, attr(layer, 'data-cloud-transition-phase'));
      return computedStyle(element, pseudo);
    });
    send({ cloudCover: 0.955, windSpeedMetersPerSecond: 10, windDirectionDegrees: 270 });
    expect([layer.root.hidden, layer.root.style.opacity, attr(layer, 'data-cloud-transition'), attr(layer, 'data-cloud-transition-phase'), attr(layer, 'data-cloud-source')]).toEqual([
      false,
      '',
      'fade-in',
      'running',
      'scene',
    ]);
    expect(visible(layer)).toEqual([6, 3, 3]);
    expect([attr(layer, 'data-cloud-cover'), layer.root.style.getPropertyValue('--cloud-cover'), attr(layer, 'data-cloud-wind-speed'), attr(layer, 'data-cloud-wind-direction'), attr(layer, 'data-cloud-motion')]).toEqual([
      '0.95',
      '0.950',
      '10.00',
      '270.0',
      'drift',
    ]);
    // A detail-less event (a preview change) keeps the cover and the wind.
    send();
    expect([attr(layer, 'data-cloud-cover'), attr(layer, 'data-cloud-wind-speed'), attr(layer, 'data-cloud-transition'), attr(layer, 'data-cloud-transition-phase')]).toEqual([
      '0.95',
      '10.00',
      'instant',
      'idle',
    ]);
    expect(atFlush).toEqual([false, '0', 'start']);
  });

  it('takes the record\'s cover without a published plan, and non-finite wind as 0', () => {
    const layer = new CloudLayer();
    layer.start(scene);
    send({ cloudCover: 0.7, windSpeedMetersPerSecond: Number.NaN, windDirectionDegrees: 'east' });
    expect([attr(layer, 'data-cloud-source'), attr(layer, 'data-cloud-masses'), attr(layer, 'data-cloud-wind-speed'), attr(layer, 'data-cloud-wind-direction'), layer.root.hidden]).toEqual([
      'weather',
      '5',
      '0.00',
      '0.0',
      false,
    ]);
  });

  it('boosts the drift in simulation', () => {
    const layer = startAfterOrchestrator();
    scene.setAttribute('data-developer-mode', 'simulation');
    send({ cloudCover: 0.5, windSpeedMetersPerSecond: 10, windDirectionDegrees: 270 });
    expect([attr(layer, 'data-cloud-motion-profile'), layer.root.style.getPropertyValue('--cloud-drift-x')]).toEqual(['simulation-boost', '44.40px']);
  });

  it('fades out over 500 ms and hides, unless the next publication comes first', () => {
    vi.useFakeTimers();
    const layer = startAfterOrchestrator();
    send({ cloudCover: 0.8 });
    send({ cloudCover: 0 });
    expect([layer.root.hidden, layer.root.style.opacity, attr(layer, 'data-cloud-transition'), attr(layer, 'data-cloud-transition-phase')]).toEqual([false, '0', 'fade-out', 'running']);
    vi.advanceTimersByTime(cloudFadeOutMs - 1);
    expect(layer.root.hidden).toBe(false);
    vi.advanceTimersByTime(1);
    expect([layer.root.hidden, layer.root.style.opacity, attr(layer, 'data-cloud-transition-phase')]).toEqual([true, '', 'idle']);

    send({ cloudCover: 0.8 });
    send({ cloudCover: 0 });
    vi.advanceTimersByTime(200);
    send({ cloudCover: 0.8 });
    vi.advanceTimersByTime(1000);
    expect([layer.root.hidden, layer.root.style.opacity]).toEqual([false, '']);
  });

  it('changes the plan instantly under the legacy profile', () => {
    const layer = startAfterOrchestrator();
    scene.setAttribute('data-graphics-profile', 'legacy');
    send({ cloudCover: 0.8 });
    expect([layer.root.hidden, attr(layer, 'data-cloud-transition'), attr(layer, 'data-cloud-transition-phase')]).toEqual([false, 'instant', 'idle']);
    send({ cloudCover: 0 });
    expect([layer.root.hidden, layer.root.style.opacity]).toEqual([true, '']);
  });

  it('starts only with a master scene, and stops cleanly', () => {
    const layer = new CloudLayer();
    layer.stop();
    scene.querySelector('.master-scene')!.remove();
    layer.start(scene);
    expect(layer.root.isConnected).toBe(false);
    const master = document.createElement('div');
    master.className = 'master-scene';
    scene.append(master);
    layer.start(scene);
    expect([layer.root.parentElement, attr(layer, 'data-cloud-runtime')]).toEqual([master, 'ready']);
    layer.stop();
    send({ cloudCover: 0.9 });
    expect([layer.root.isConnected, attr(layer, 'data-cloud-runtime'), attr(layer, 'data-cloud-masses')]).toEqual([false, 'stopped', '0']);
  });
});
