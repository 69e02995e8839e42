// What every overlay layer of the master scene asks of the page: where the
// master scene is, and whether motion is held (legacy graphics or reduced motion).
import { prefersReducedMotion } from './artwork-manager';
import { Disposables } from '../foundation/disposables';
import { graphicsProfileAttribute } from '../foundation/scene-attributes';

/** An overlay's root: hidden from assistive technology, holding one empty div per part class. */
export function overlayElement(doc: Document, className: string, partClassNames: readonly string[] = []): HTMLDivElement {
  const element = doc.createElement('div');
  element.className = className;
  element.setAttribute('aria-hidden', 'true');
  for (const partClassName of partClassNames) {
    const part = doc.createElement('div');
    part.className = partClassName;
    element.append(part);
  }
  return element;
}

export function findMasterScene(scene: HTMLElement): HTMLElement | null {
  return scene.querySelector<HTMLElement>(':scope > .master-scene');
}

/**
 * Where a started overlay sits: the scene it reads, the master scene that holds its
 * element, and the lifetime of what it listens to while it is there.
 */
export class OverlayMount {
  scene: HTMLElement | null = null;
  master: HTMLElement | null = null;
  readonly lifetime = new Disposables();

  constructor(private readonly element: HTMLElement) {}

  /** Puts the element in the scene's master scene and gives that; null when already placed or the scene has none. */
  attach(scene: HTMLElement): HTMLElement | null {
    if (this.scene) return null;
    const master = findMasterScene(scene);
    if (!master) return null;
    this.scene = scene;
    this.master = master;
    master.append(this.element);
    return master;
  }

  /** Ends what the overlay listens to and takes its element out. */
  detach(): void {
    this.lifetime.dispose();
    this.element.remove();
    this.scene = null;
    this.master = null;
  }
}

export function isLegacyProfile(scene: HTMLElement): boolean {
  return graphicsProfileAttribute.read(scene) === 'legacy';
}

export function reducedMotion(scene: HTMLElement): boolean {
  return prefersReducedMotion(scene.ownerDocument.defaultView);
}

/** True when a layer must show its still form. */
export function motionHeld(scene: HTMLElement): boolean {
  return isLegacyProfile(scene) || reducedMotion(scene);
}

/** The custom-property text of a number written as given ("0.98", "1"). */
export function presetNumber(value: number): string {
  return String(value);
}
