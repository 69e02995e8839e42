// The wiring the rain and snow layers share: attach to the master scene, observe
// their inputs on #scene, re-evaluate on the scene event and a quality change,
// and one crossfade on their own opacity property.
import { defineAttribute, oneOf } from '../foundation/attribute-key';
import { observeAttributeNames } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { Crossfade, type CrossfadePhase } from './crossfade';
import { qualityProfileChangeEvent } from './quality-profiles';
import { writeStyle } from './style-writer';

const layerState = oneOf(['idle', 'off', 'transitioning', 'visible']);
const crossfadePhase = oneOf<CrossfadePhase>(['idle', 'start', 'running']);

/** The state and crossfade phase each precipitation layer's root carries. */
export const precipitationLayerAttributes = {
  rain: {
    state: defineAttribute('data-rain-state', layerState),
    transitionPhase: defineAttribute('data-rain-transition-phase', crossfadePhase),
  },
  snow: {
    state: defineAttribute('data-snow-state', layerState),
    transitionPhase: defineAttribute('data-snow-transition-phase', crossfadePhase),
  },
} as const;

export abstract class PrecipitationLayer {
  protected scene: HTMLElement | null = null;
  protected readonly crossfade: Crossfade;
  private attached = false;
  private readonly disposables = new Disposables();
  private readonly keys: (typeof precipitationLayerAttributes)[keyof typeof precipitationLayerAttributes];

  protected constructor(
    readonly root: HTMLDivElement,
    /** "rain" or "snow": the prefix of its attributes and custom properties. */
    prefix: keyof typeof precipitationLayerAttributes,
    private readonly observed: readonly string[],
    crossfadeMs: number,
  ) {
    root.setAttribute('aria-hidden', 'true');
    this.keys = precipitationLayerAttributes[prefix];
    const keys = this.keys;
    this.crossfade = new Crossfade(crossfadeMs, {
      setPhase: (phase) => keys.transitionPhase.write(root, phase),
      setOpacity: (opacity) => writeStyle(root, `--${prefix}-crossfade-opacity`, opacity),
      // Style only, no layout: enough for the opacity transition to start from 0.
      flush: () => void getComputedStyle(root).opacity,
    });
  }

  start(scene: HTMLElement): void {
    if (this.attached) return;
    this.scene = scene;
    const master = scene.querySelector(':scope > .master-scene');
    if (!master) return;
    this.attached = true;
    master.append(this.root);
    const d = this.disposables;
    d.observe(observeAttributeNames(scene, this.observed, () => this.update()));
    d.listen(scene, sceneWeatherChangeEvent, () => this.update());
    d.listen(window, qualityProfileChangeEvent, () => this.update());
    this.update();
  }

  stop(): void {
    this.disposables.dispose();
    this.crossfade.cancel();
    this.root.remove();
    this.keys.state.write(this.root, 'idle');
    this.attached = false;
    this.scene = null;
  }

  update(): void {
    if (this.scene && this.attached) this.render(this.scene);
  }

  protected abstract render(scene: HTMLElement): void;
}
