// A light haze and sun glow over the artwork that drift and breathe, and the sky's
// overcast share from the cloud cover, which greys the sky and dims the glow.
import '../../styles/scene-atmosphere.css';
import { activityFormat, defineAttribute, oneOf } from '../foundation/attribute-key';
import { observeAttributes } from '../foundation/attribute-observer';
import { formatAttributeNumber } from '../foundation/number-format';
import { graphicsProfileAttribute } from '../foundation/scene-attributes';
import { clamp01 } from './clamp';
import { isLegacyProfile, motionHeld, OverlayMount, overlayElement } from './overlay-support';
import { readNumber } from './precipitation-inputs';
import { forgetStyle, writeStyle } from './style-writer';
import { qualityProfileChangeEvent } from './quality-profiles';
import { scenePublication } from './scene-weather-plan';

/** Cover at or below which the sky stays clear blue with its full sun glow. */
const overcastFromCover = 0.5;
/** Cover from which the sky is fully grey and the sun glow gone. */
const fullOvercastCover = 0.9;

/** The sky's overcast share 0..1 of a cloud cover 0..1: linear from 50 % to 90 %. */
export function overcastShare(cover: number): number {
  return Number.isFinite(cover) ? clamp01((cover - overcastFromCover) / (fullOvercastCover - overcastFromCover)) : 0;
}

/** What the haze layer says about itself; the developer tools read it. */
export const atmosphereAttributes = {
  state: defineAttribute('data-atmosphere-state', oneOf(['idle', 'active', 'static'])),
  legacyOverride: defineAttribute('data-atmosphere-legacy-override', activityFormat),
  motion: defineAttribute('data-atmosphere-motion', oneOf(['drift', 'static'])),
  sky: defineAttribute('data-atmosphere-sky', oneOf(['overcast', 'clear'])),
} as const;

export class AtmosphereLayer {
  readonly element: HTMLDivElement;
  private readonly mount: OverlayMount;

  constructor(doc: Document = document) {
    this.element = overlayElement(doc, 'atmosphere-layer', ['atmosphere-layer-haze', 'atmosphere-layer-glow']);
    atmosphereAttributes.state.write(this.element, 'idle');
    this.mount = new OverlayMount(this.element);
  }

  start(scene: HTMLElement): void {
    if (!this.mount.attach(scene)) return;
    this.mount.lifetime.observe(observeAttributes(scene, [graphicsProfileAttribute, scenePublication.cloudCover], () => this.update()));
    this.mount.lifetime.listen(scene.ownerDocument.defaultView ?? window, qualityProfileChangeEvent, () => this.update());
    this.update();
  }

  stop(): void {
    const master = this.mount.master;
    this.mount.detach();
    atmosphereAttributes.state.write(this.element, 'idle');
    if (master) {
      master.style.removeProperty('--sky-overcast');
      forgetStyle(master, '--sky-overcast');
    }
  }

  private update(): void {
    const { scene, master } = this.mount;
    if (!scene) return;
    const active = !motionHeld(scene);
    atmosphereAttributes.state.write(this.element, active ? 'active' : 'static');
    atmosphereAttributes.legacyOverride.write(this.element, isLegacyProfile(scene) ? 'active' : 'inactive');
    atmosphereAttributes.motion.write(this.element, active ? 'drift' : 'static');
    const overcast = overcastShare(readNumber(scene, scenePublication.cloudCover.name) ?? 0);
    // "overcast" from half the grey on: the page text over it then needs the darker glass.
    atmosphereAttributes.sky.write(this.element, overcast >= 0.5 ? 'overcast' : 'clear');
    // On the master scene: the veil, the glow and the clouds read it. It changes only with the weather.
    if (master) writeStyle(master, '--sky-overcast', formatAttributeNumber(overcast, 3));
  }
}
