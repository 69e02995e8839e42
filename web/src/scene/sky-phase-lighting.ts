// Lighting by the sun at the chosen place: a coloured wash over the scene and the
// artwork's brightness, contrast and saturation for dawn, day, sunset or night.
import '../../styles/scene-lighting.css';
import { activityFormat, defineAttribute, fixedNumberFormat, oneOf } from '../foundation/attribute-key';
import { observeAttributes } from '../foundation/attribute-observer';
import { defaultLocation } from '../foundation/location-catalogue';
import { graphicsProfileAttribute, requestedLatitudeAttribute, requestedLongitudeAttribute } from '../foundation/scene-attributes';
import { qualityProfileChangeEvent } from './quality-profiles';
import { readNumber } from './precipitation-inputs';
import { sceneTimeAt, skyPhaseFor } from './sky-phases';
import { writeStyle } from './style-writer';
import { isLegacyProfile, motionHeld, OverlayMount, overlayElement, presetNumber } from './overlay-support';

export type LightingPhase = 'dawn' | 'day' | 'sunset' | 'night';
export type LightingSource = 'auto' | 'preview';

export interface LightingPreset {
  readonly brightness: number;
  readonly contrast: number;
  readonly saturation: number;
  readonly tint: string;
}

export const lightingPhasePresets: Readonly<Record<LightingPhase, LightingPreset>> = Object.freeze({
  dawn: Object.freeze({ brightness: 0.98, contrast: 1.01, saturation: 0.98, tint: 'rgb(255 174 112 / 0.12)' }),
  day: Object.freeze({ brightness: 1, contrast: 1, saturation: 1, tint: 'rgb(255 246 220 / 0.025)' }),
  sunset: Object.freeze({ brightness: 0.94, contrast: 1.04, saturation: 1.06, tint: 'rgb(255 126 82 / 0.16)' }),
  night: Object.freeze({ brightness: 0.36, contrast: 1.18, saturation: 0.56, tint: 'rgb(8 22 58 / 0.56)' }),
});

export const lightingRefreshIntervalMs = 60_000;

const lightingPhases: readonly LightingPhase[] = ['dawn', 'day', 'sunset', 'night'];

/** On #scene: a phase the simulator holds instead of the sun's. */
export const lightingPhaseOverrideAttribute = defineAttribute('data-lighting-phase-override', oneOf(lightingPhases));
/** On the layer: the phase it shows. */
export const lightingPhaseAttribute = defineAttribute('data-lighting-phase', oneOf(lightingPhases));

/** The layer's state; phase and source also stand on the master scene. */
export const lightingAttributes = {
  state: defineAttribute('data-lighting-state', oneOf(['idle', 'active'])),
  phase: lightingPhaseAttribute,
  source: defineAttribute('data-lighting-source', oneOf<LightingSource>(['auto', 'preview'])),
  transition: defineAttribute('data-lighting-transition', oneOf(['static', 'smooth'])),
  legacyOverride: defineAttribute('data-lighting-legacy-override', activityFormat),
  brightness: defineAttribute('data-lighting-brightness', fixedNumberFormat(2)),
  contrast: defineAttribute('data-lighting-contrast', fixedNumberFormat(2)),
  saturation: defineAttribute('data-lighting-saturation', fixedNumberFormat(2)),
} as const;

/** The phase of the sun at the place and instant, the hero card's sky phase by the same rule (no twilight of its own). */
export function lightingPhaseAt(latitude: number, longitude: number, date: Date): LightingPhase {
  const phase = skyPhaseFor(sceneTimeAt(latitude, longitude, date));
  return phase === 'twilight' ? 'night' : phase;
}

/** The requested place on #scene, Reykjavík until one is published. */
function requestedPlace(scene: Element): { latitude: number; longitude: number } {
  const latitude = readNumber(scene, requestedLatitudeAttribute.name);
  const longitude = readNumber(scene, requestedLongitudeAttribute.name);
  return latitude === null || longitude === null ? defaultLocation : { latitude, longitude };
}

export function readLightingPhaseOverride(scene: Element): LightingPhase | null {
  return lightingPhaseOverrideAttribute.read(scene) ?? null;
}

const numericProperties = [
  ['--lighting-brightness', 'brightness'],
  ['--lighting-contrast', 'contrast'],
  ['--lighting-saturation', 'saturation'],
] as const;

export class SkyPhaseLightingLayer {
  readonly element: HTMLDivElement;
  private readonly mount: OverlayMount;

  constructor(
    doc: Document = document,
    private readonly now: () => Date = () => new Date(),
  ) {
    this.element = overlayElement(doc, 'lighting-layer');
    lightingAttributes.state.write(this.element, 'idle');
    this.mount = new OverlayMount(this.element);
  }

  start(scene: HTMLElement): void {
    if (!this.mount.attach(scene)) return;
    const view = scene.ownerDocument.defaultView ?? window;
    this.mount.lifetime.observe(observeAttributes(scene, [lightingPhaseOverrideAttribute, graphicsProfileAttribute, requestedLatitudeAttribute, requestedLongitudeAttribute], () => this.update()));
    this.mount.lifetime.interval(() => this.update(), lightingRefreshIntervalMs);
    this.mount.lifetime.listen(view, qualityProfileChangeEvent, () => this.update());
    this.update();
  }

  stop(): void {
    this.mount.detach();
    lightingAttributes.state.write(this.element, 'idle');
  }

  update(): void {
    const { scene, master } = this.mount;
    if (!scene || !master) return;
    const override = readLightingPhaseOverride(scene);
    const place = requestedPlace(scene);
    const phase = override ?? lightingPhaseAt(place.latitude, place.longitude, this.now());
    const source: LightingSource = override ? 'preview' : 'auto';
    const preset = lightingPhasePresets[phase];
    const element = this.element;

    const keys = lightingAttributes;
    keys.state.write(element, 'active');
    keys.phase.write(element, phase);
    keys.source.write(element, source);
    keys.transition.write(element, motionHeld(scene) ? 'static' : 'smooth');
    keys.legacyOverride.write(element, isLegacyProfile(scene) ? 'active' : 'inactive');
    for (const [property, key] of numericProperties) {
      keys[key].write(element, preset[key]);
      writeStyle(element, property, presetNumber(preset[key]));
      writeStyle(master, property, presetNumber(preset[key]));
    }
    writeStyle(element, '--lighting-tint', preset.tint);
    keys.phase.write(master, phase);
    keys.source.write(master, source);
  }
}
