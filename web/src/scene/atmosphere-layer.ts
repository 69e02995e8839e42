// A constant light haze and sun glow over the artwork that drift and breathe in
// every weather; only its animated and still forms change.
import '../../styles/scene-atmosphere.css';
import { observeAttributes, writeAttribute } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
import { findMasterScene, isLegacyProfile, motionHeld } from './overlay-support';
import { qualityProfileChangeEvent } from './quality-profiles';

export class AtmosphereLayer {
  readonly element: HTMLDivElement;
  private scene: HTMLElement | null = null;
  private readonly disposables = new Disposables();

  constructor(doc: Document = document) {
    const element = doc.createElement('div');
    element.className = 'atmosphere-layer';
    element.setAttribute('aria-hidden', 'true');
    element.setAttribute('data-atmosphere-state', 'idle');
    const haze = doc.createElement('div');
    haze.className = 'atmosphere-layer-haze';
    const glow = doc.createElement('div');
    glow.className = 'atmosphere-layer-glow';
    element.append(haze, glow);
    this.element = element;
  }

  start(scene: HTMLElement): void {
    if (this.scene) return;
    const master = findMasterScene(scene);
    if (!master) return;
    this.scene = scene;
    master.append(this.element);
    this.disposables.observe(observeAttributes(scene, ['data-graphics-profile'], () => this.update()));
    this.disposables.listen(scene.ownerDocument.defaultView ?? window, qualityProfileChangeEvent, () => this.update());
    this.update();
  }

  stop(): void {
    this.disposables.dispose();
    this.element.remove();
    writeAttribute(this.element, 'data-atmosphere-state', 'idle');
    this.scene = null;
  }

  private update(): void {
    const scene = this.scene;
    if (!scene) return;
    const active = !motionHeld(scene);
    writeAttribute(this.element, 'data-atmosphere-state', active ? 'active' : 'static');
    writeAttribute(this.element, 'data-atmosphere-legacy-override', isLegacyProfile(scene) ? 'active' : 'inactive');
    writeAttribute(this.element, 'data-atmosphere-motion', active ? 'drift' : 'static');
  }
}
