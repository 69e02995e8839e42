// What every overlay layer of the master scene asks of the page: where the
// master scene is, and whether motion is held (legacy graphics or reduced motion).
import { prefersReducedMotion } from './artwork-manager';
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
