// Staged start: the core at once, then — once the scene has shown what graphics it
// can afford — one deferred component per animation frame, then "ready".
import { defineAttribute, textFormat } from './attribute-key';
import { browserFrameSource, nextAnimationFrame, type FrameSource } from './animation-frame';
import { defaultLocation, findLocationById } from './location-catalogue';
import {
  developerModeAttribute,
  graphicsProfileAttribute,
  measuredMotionFpsAttribute,
  providerModeAttribute,
  requestedLatitudeAttribute,
  requestedLocationIdAttribute,
  requestedLocationNameAttribute,
  requestedLongitudeAttribute,
  testerBuildAttribute,
} from './scene-attributes';

/** On #scene: how far the staged start-up has come. */
export const bootAttributes = {
  state: defineAttribute('data-boot-state', textFormat),
} as const;
const bootKeys = bootAttributes;

export type BootState = 'booting' | 'detecting-graphics' | 'starting-ui' | 'ready';

export const graphicsWaitLimitMs = 3200;

export class BootSequence {
  private stopped = false;

  constructor(
    private readonly scene: HTMLElement,
    private readonly startCore: () => void,
    private readonly startDeferred: ReadonlyArray<() => void>,
    private readonly frames: FrameSource = browserFrameSource,
  ) {}

  async start(): Promise<void> {
    this.stopped = false;
    this.enter('booting');
    if (testerBuildAttribute.read(this.scene) === true) this.presetTesterLocation();
    this.startCore();

    this.enter('detecting-graphics');
    await this.waitForGraphicsDecision();
    if (this.stopped) return;

    this.enter('starting-ui');
    for (const action of this.startDeferred) {
      await nextAnimationFrame(this.frames);
      if (this.stopped) return;
      action();
    }
    await nextAnimationFrame(this.frames);
    if (!this.stopped) this.enter('ready');
  }

  stop(): void {
    this.stopped = true;
  }

  private enter(state: BootState): void {
    bootKeys.state.write(this.scene, state);
    this.scene.setAttribute('aria-busy', state === 'ready' ? 'false' : 'true');
  }

  private presetTesterLocation(): void {
    // A tester build opens on live data for Reykjavík, as the catalogue places it.
    const place = findLocationById('reykjavik') ?? defaultLocation;
    const scene = this.scene;
    developerModeAttribute.write(scene, 'live');
    providerModeAttribute.write(scene, 'live');
    requestedLocationIdAttribute.write(scene, place.locationId);
    requestedLocationNameAttribute.write(scene, place.name);
    requestedLatitudeAttribute.write(scene, place.latitude);
    requestedLongitudeAttribute.write(scene, place.longitude);
  }

  private graphicsDecided(): boolean {
    if (graphicsProfileAttribute.read(this.scene) === 'legacy') return true;
    const master = this.scene.querySelector('.master-scene');
    const fps = master ? measuredMotionFpsAttribute.text(master) : null;
    return fps !== null && fps !== '';
  }

  private async waitForGraphicsDecision(): Promise<void> {
    const began = this.frames.now();
    while (!this.stopped && !this.graphicsDecided() && this.frames.now() - began < graphicsWaitLimitMs) {
      await nextAnimationFrame(this.frames);
    }
  }
}
