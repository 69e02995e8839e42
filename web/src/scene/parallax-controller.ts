// Turns the camera's position into offsets by depth on the master scene: the
// artwork (the sky) moves with the camera, the atmosphere much less.
import { activityFormat, defineAttribute, fixedNumberFormat, oneOf, type AttributeKey } from '../foundation/attribute-key';
import { formatAttributeNumber } from '../foundation/number-format';
import type { CameraController, CameraState } from './camera-controller';
import { findMasterScene, isLegacyProfile } from './overlay-support';
import { forgetStyles, writeStyle } from './style-writer';

export type ParallaxLayerId = 'sky' | 'mountains' | 'atmosphere' | 'foreground' | 'ui';

export interface ParallaxLayer {
  readonly id: ParallaxLayerId;
  readonly label: string;
  readonly depth: number;
  readonly enabledInLegacy: boolean;
}

export const parallaxLayers: readonly ParallaxLayer[] = Object.freeze([
  Object.freeze({ id: 'sky', label: 'Sky', depth: 1, enabledInLegacy: false }),
  Object.freeze({ id: 'mountains', label: 'Mountains', depth: 0.35, enabledInLegacy: false }),
  Object.freeze({ id: 'atmosphere', label: 'Atmosphere', depth: 0.15, enabledInLegacy: false }),
  Object.freeze({ id: 'foreground', label: 'Foreground', depth: 0.08, enabledInLegacy: false }),
  Object.freeze({ id: 'ui', label: 'UI', depth: 0, enabledInLegacy: true }),
] as const);

/** On the master scene: whether the offsets move, and each layer's depth factor. */
export const parallaxAttributes = {
  state: defineAttribute('data-parallax-state', oneOf(['static', 'active'])),
  legacyOverride: defineAttribute('data-parallax-legacy-override', activityFormat),
  depth: {
    sky: defineAttribute('data-parallax-depth-sky', fixedNumberFormat(2)),
    mountains: defineAttribute('data-parallax-depth-mountains', fixedNumberFormat(2)),
    atmosphere: defineAttribute('data-parallax-depth-atmosphere', fixedNumberFormat(2)),
    foreground: defineAttribute('data-parallax-depth-foreground', fixedNumberFormat(2)),
    ui: defineAttribute('data-parallax-depth-ui', fixedNumberFormat(2)),
  } satisfies Record<ParallaxLayerId, AttributeKey<number>>,
} as const;

export function parallaxDepth(id: string, legacy: boolean): number {
  const layer = parallaxLayers.find((candidate) => candidate.id === id);
  if (!layer) return 0;
  return legacy && !layer.enabledInLegacy ? 0 : layer.depth;
}

const offsetProperties = ['--parallax-artwork-x', '--parallax-artwork-y', '--parallax-atmosphere-x', '--parallax-atmosphere-y'] as const;

function percent(value: number): string {
  return `${formatAttributeNumber(value, 3)}%`;
}

export class ParallaxController {
  private unsubscribe: (() => void) | null = null;
  private master: HTMLElement | null = null;

  constructor(
    private readonly scene: HTMLElement,
    private readonly camera: CameraController,
  ) {}

  start(): void {
    if (this.unsubscribe) return;
    this.unsubscribe = this.camera.subscribe((state) => this.apply(state));
  }

  stop(): void {
    if (!this.unsubscribe) return;
    this.unsubscribe();
    this.unsubscribe = null;
    const master = this.master ?? findMasterScene(this.scene);
    this.master = null;
    if (!master) return;
    for (const property of offsetProperties) master.style.removeProperty(property);
    forgetStyles(master);
    parallaxAttributes.state.write(master, null);
    parallaxAttributes.legacyOverride.write(master, null);
    for (const layer of parallaxLayers) parallaxAttributes.depth[layer.id].write(master, null);
  }

  private apply(state: CameraState): void {
    const master = findMasterScene(this.scene);
    if (!master) return;
    this.master = master;
    const legacy = isLegacyProfile(this.scene);
    const sky = parallaxDepth('sky', legacy);
    const atmosphere = parallaxDepth('atmosphere', legacy);
    // Only changed texts reach the style: every write restyles the whole scene.
    writeStyle(master, '--parallax-artwork-x', percent(state.position.x * sky));
    writeStyle(master, '--parallax-artwork-y', percent(state.position.y * sky));
    writeStyle(master, '--parallax-atmosphere-x', percent(state.position.x * atmosphere));
    writeStyle(master, '--parallax-atmosphere-y', percent(state.position.y * atmosphere));
    parallaxAttributes.state.write(master, legacy || !state.enabled ? 'static' : 'active');
    parallaxAttributes.legacyOverride.write(master, legacy ? 'active' : 'inactive');
    for (const layer of parallaxLayers) {
      parallaxAttributes.depth[layer.id].write(master, parallaxDepth(layer.id, legacy));
    }
  }
}
