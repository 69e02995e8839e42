// Builds the master scene element, fits the artwork to the window's shape, moves
// it gently with the pointer and a slow drift, and turns all motion off for good
// when the motion runs too slowly or the user prefers reduced motion.
import '../../styles/scene-master.css';
import { booleanFormat, defineAttribute, oneOf, textFormat } from '../foundation/attribute-key';
import { graphicsProfileAttribute, measuredMotionFpsAttribute } from '../foundation/scene-attributes';
import { Disposables, FrameSlot, type FrameRequester } from '../foundation/disposables';
import { formatAttributeNumber } from '../foundation/number-format';
import { artworkDrift, artworkShift, pointerOffset, type PointerOffset } from './artwork-motion';
import type { ArtworkScene, ArtworkSceneRegistry, ViewportProfile } from './artwork-scene-registry';
import { FrameRateProbe } from './frame-rate-probe';
import { viewportProfileFor } from './viewport-profile';

/** The master scene's own marks: the scene it draws, each layer's part, and whether the artwork is in. */
export const masterSceneAttributes = {
  scene: defineAttribute('data-master-scene', textFormat),
  layer: defineAttribute('data-master-scene-layer', oneOf(['artwork', 'effects'])),
  ready: defineAttribute('data-master-scene-ready', booleanFormat),
} as const;
const masterKeys = masterSceneAttributes;

export type MotionProfile = 'ambient' | 'static';

/** On the master scene: its motion, its viewport's profile and the artwork shown. */
export const motionProfileAttribute = defineAttribute('data-motion-profile', oneOf<MotionProfile>(['ambient', 'static']));
export const viewportProfileAttribute = defineAttribute('data-viewport-profile', oneOf<ViewportProfile>(['compact', 'standard', 'wide', 'ultrawide']));
export const artworkSceneAttribute = defineAttribute('data-artwork-scene', textFormat);

const reducedMotionQuery = '(prefers-reduced-motion: reduce)';

export function prefersReducedMotion(view: Window | null | undefined): boolean {
  return typeof view?.matchMedia === 'function' && view.matchMedia(reducedMotionQuery).matches;
}

/** Frames of the window the element is in at the time: it moves into its host's document. */
function elementFrames(element: Element): FrameRequester {
  return {
    request: (callback) => element.ownerDocument.defaultView!.requestAnimationFrame(callback),
    cancel: (handle) => element.ownerDocument.defaultView?.cancelAnimationFrame(handle),
  };
}

export class ArtworkManager {
  readonly scene: ArtworkScene;
  readonly element: HTMLDivElement;
  readonly artwork: HTMLImageElement;
  readonly effects: HTMLDivElement;

  private host: HTMLElement | null = null;
  private readonly disposables = new Disposables();
  private readonly probe = new FrameRateProbe();
  private motionProfile: MotionProfile = 'ambient';
  private pointer: PointerOffset = { x: 0, y: 0 };
  private drift: PointerOffset = { x: 0, y: 0 };
  private startTime = 0;
  private readonly frame: FrameSlot;
  private shiftText = { x: '', y: '' };

  constructor(registry: ArtworkSceneRegistry, doc: Document = document) {
    this.scene = registry.getDefault();

    const element = doc.createElement('div');
    element.className = 'master-scene';
    element.setAttribute('aria-hidden', 'true');
    masterKeys.scene.write(element, this.scene.id);
    artworkSceneAttribute.write(element, this.scene.id);

    const artwork = doc.createElement('img');
    artwork.className = 'master-scene-artwork';
    masterKeys.layer.write(artwork, 'artwork');
    artwork.alt = '';
    artwork.draggable = false;
    artwork.decoding = 'async';
    artwork.setAttribute('fetchpriority', 'high');
    artwork.src = this.scene.artworkSource;

    const effects = doc.createElement('div');
    effects.className = 'master-scene-effects';
    masterKeys.layer.write(effects, 'effects');

    element.append(artwork, effects);
    this.element = element;
    this.artwork = artwork;
    this.effects = effects;
    this.frame = new FrameSlot(elementFrames(element));
  }

  get currentMotionProfile(): MotionProfile {
    return this.motionProfile;
  }

  /** Pointer place across the scene, -1..1 with 0 at the centre. */
  get pointerX(): number {
    return this.pointer.x;
  }

  get pointerY(): number {
    return this.pointer.y;
  }

  /** Drift in percent. */
  get driftX(): number {
    return this.drift.x;
  }

  get driftY(): number {
    return this.drift.y;
  }

  initialize(host: HTMLElement): void {
    if (this.element.isConnected) return;
    this.host = host;
    host.prepend(this.element);
    masterKeys.ready.write(host, true);
    graphicsProfileAttribute.write(host, 'standard');
    measuredMotionFpsAttribute.write(this.element, null);
    this.pointer = { x: 0, y: 0 };
    this.drift = { x: 0, y: 0 };
    this.writeShift(0, 0);

    this.updateViewportProfile();
    this.observeViewport();

    this.disposables.listen(host, 'pointermove', (event) => this.onPointerMove(event), { passive: true });
    this.disposables.listen(host, 'pointerleave', () => this.onPointerLeave(), { passive: true });
    this.disposables.add(() => this.frame.cancel());

    const view = host.ownerDocument.defaultView;
    if (prefersReducedMotion(view)) {
      this.turnMotionOff();
      return;
    }
    this.startTime = performance.now();
    this.probe.start(this.startTime);
    this.setMotionProfile('ambient');
    this.requestFrame();
  }

  dispose(): void {
    this.disposables.dispose();
    const host = this.host;
    if (host) {
      masterKeys.ready.write(host, null);
      graphicsProfileAttribute.write(host, null);
    }
    this.element.remove();
    this.host = null;
  }

  /** Stops all motion for the rest of the page's life. */
  turnMotionOff(): void {
    this.setMotionProfile('static');
    this.writeShift(0, 0);
    if (this.host && this.element.isConnected) graphicsProfileAttribute.write(this.host, 'legacy');
    this.frame.cancel();
  }

  private setMotionProfile(profile: MotionProfile): void {
    this.motionProfile = profile;
    motionProfileAttribute.write(this.element, profile);
  }

  private readonly onFrame = (timestamp: number): void => {
    if (this.motionProfile === 'static' || !this.host) return;
    const judgement = this.probe.frame(timestamp);
    if (judgement.rate !== null) {
      measuredMotionFpsAttribute.write(this.element, judgement.rate);
      if (judgement.tooSlow) {
        this.turnMotionOff();
        return;
      }
    }
    this.drift = artworkDrift(judgement.elapsedMs / 1000);
    const shift = artworkShift(this.pointer, this.drift);
    this.writeShift(shift.x, shift.y);
    this.requestFrame();
  };

  private writeShift(x: number, y: number): void {
    // Only changed texts are written: the drift moves by a thousandth of a
    // percent every few frames, and an unchanged frame costs no style work.
    const xText = x === 0 ? '0%' : `${formatAttributeNumber(x, 3)}%`;
    const yText = y === 0 ? '0%' : `${formatAttributeNumber(y, 3)}%`;
    if (xText !== this.shiftText.x) this.element.style.setProperty('--scene-shift-x', xText);
    if (yText !== this.shiftText.y) this.element.style.setProperty('--scene-shift-y', yText);
    this.shiftText = { x: xText, y: yText };
  }

  private requestFrame(): void {
    // A document without a window (one built aside) asks no frame.
    if (this.element.ownerDocument.defaultView) this.frame.request(this.onFrame);
  }

  private onPointerMove(event: PointerEvent): void {
    if (this.motionProfile === 'static') return;
    const rect = this.element.getBoundingClientRect();
    const offset = pointerOffset(event.clientX, event.clientY, rect);
    if (offset) this.pointer = offset;
  }

  private onPointerLeave(): void {
    this.pointer = { x: 0, y: 0 };
  }

  /**
   * The profile follows the box the master scene fills — the window — and not
   * #scene's, which grows with the cards and would turn a wide window compact.
   */
  private updateViewportProfile(): void {
    const rect = this.element.getBoundingClientRect();
    const profile: ViewportProfile = viewportProfileFor(rect.width, rect.height, this.scene.defaultViewport);
    viewportProfileAttribute.write(this.element, profile);
  }

  private observeViewport(): void {
    const view = this.element.ownerDocument.defaultView;
    if (typeof ResizeObserver !== 'undefined') {
      const observer = new ResizeObserver(() => this.updateViewportProfile());
      observer.observe(this.element);
      this.disposables.observe(observer);
    } else if (view) {
      this.disposables.listen(view, 'resize', () => this.updateViewportProfile());
    }
  }
}
