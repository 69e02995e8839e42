// Turns the camera's position into offsets by depth on the master scene: the
// artwork (the sky) moves with the camera, the atmosphere much less.
import { writeAttribute } from '../foundation/attribute-observer';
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
    writeAttribute(master, 'data-parallax-state', null);
    writeAttribute(master, 'data-parallax-legacy-override', null);
    for (const layer of parallaxLayers) writeAttribute(master, `data-parallax-depth-${layer.id}`, null);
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
    writeAttribute(master, 'data-parallax-state', legacy || !state.enabled ? 'static' : 'active');
    writeAttribute(master, 'data-parallax-legacy-override', legacy ? 'active' : 'inactive');
    for (const layer of parallaxLayers) {
      writeAttribute(master, `data-parallax-depth-${layer.id}`, formatAttributeNumber(parallaxDepth(layer.id, legacy), 2));
    }
  }
}
