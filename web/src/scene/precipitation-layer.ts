// The wiring the rain and snow layers share: attach to the master scene, observe
// their inputs on #scene, re-evaluate on the scene event and a quality change,
// and one crossfade on their own opacity property.
import { activityFormat, defineAttribute, fixedNumberFormat, oneOf, textFormat } from '../foundation/attribute-key';
import { observeAttributeNames } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { Crossfade, type CrossfadePhase } from './crossfade';
import type { IntensityClass, PrecipitationSource, PrecipitationTransition } from './precipitation-inputs';
import { qualityProfileChangeEvent } from './quality-profiles';
import { writeStyle } from './style-writer';

const layerState = oneOf(['idle', 'off', 'transitioning', 'visible']);
const crossfadePhase = oneOf<CrossfadePhase>(['idle', 'start', 'running']);

/** What a precipitation layer's root says about it; the developer tools and the tests read it. */
function precipitationAttributeFamily<const P extends 'rain' | 'snow'>(prefix: P) {
  return {
    state: defineAttribute(`data-${prefix}-state`, layerState),
    transitionPhase: defineAttribute(`data-${prefix}-transition-phase`, crossfadePhase),
    intensity: defineAttribute(`data-${prefix}-intensity`, oneOf<IntensityClass>(['off', 'light', 'moderate', 'heavy'])),
    source: defineAttribute(`data-${prefix}-source`, oneOf<PrecipitationSource>(['preview', 'simulation', 'live'])),
    plan: defineAttribute(`data-${prefix}-plan`, activityFormat),
    transition: defineAttribute(`data-${prefix}-transition`, oneOf<PrecipitationTransition>(['instant', 'crossfade-in', 'crossfade-out'])),
    motion: defineAttribute(`data-${prefix}-motion`, oneOf(['drift', 'static'])),
    legacyOverride: defineAttribute(`data-${prefix}-legacy-override`, activityFormat),
    preview: defineAttribute(`data-${prefix}-preview`, activityFormat),
    rate: defineAttribute(`data-${prefix}-rate`, fixedNumberFormat(2)),
    rawRate: defineAttribute(`data-${prefix}-raw-rate`, fixedNumberFormat(2)),
    share: defineAttribute(`data-${prefix}-share`, fixedNumberFormat(2)),
    sceneMode: defineAttribute(`data-${prefix}-scene-mode`, textFormat),
    temperature: defineAttribute(`data-${prefix}-temperature`, textFormat),
    wind: defineAttribute(`data-${prefix}-wind`, textFormat),
  } as const;
}

export const precipitationLayerAttributes = {
  rain: precipitationAttributeFamily('rain'),
  snow: precipitationAttributeFamily('snow'),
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
