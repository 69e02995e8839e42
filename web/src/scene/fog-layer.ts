// Valley fog of the render pipeline: up to three masked, blurred bands laid into
// the valleys, drawn on demand from the scene state.
import '../../styles/scene-pipeline.css';
import { booleanFormat, defineAttribute, fixedNumberFormat, shortestNumberFormat, textFormat } from '../foundation/attribute-key';
import { formatAttributeNumber } from '../foundation/number-format';
import { FogBandEngine, type FogBand, type FogComposition } from './fog-bands';
import type { FrameContext, SceneLayer } from './render-pipeline';
import type { PerformanceLevel, SceneState } from './scene-state';
import { forgetStyles, writeStyle, writeStyles } from './style-writer';

const fogEngineVersion = 'morning-fog-lifecycle-v3.4.6';
export const fogBandTransition =
  'opacity 1100ms ease-in-out, background 1400ms ease-in-out, filter 1200ms ease-in-out, mask-image 1400ms ease-in-out';
const minimumVisibleDensity = 0.001;

const n = formatAttributeNumber;

/** What each valley band says about itself. */
export const fogBandAttributes = {
  band: defineAttribute('data-fog-band', textFormat),
  terrainDepth: defineAttribute('data-fog-terrain-depth', textFormat),
  opacity: defineAttribute('data-fog-band-opacity', fixedNumberFormat(3)),
  drift: defineAttribute('data-fog-band-drift', fixedNumberFormat(3)),
  lift: defineAttribute('data-fog-band-lift', fixedNumberFormat(3)),
  scale: defineAttribute('data-fog-band-scale', fixedNumberFormat(4)),
  valleyCenter: defineAttribute('data-fog-valley-center', fixedNumberFormat(1)),
  valleyWidth: defineAttribute('data-fog-valley-width', fixedNumberFormat(1)),
  ridgeSuppression: defineAttribute('data-fog-ridge-suppression', fixedNumberFormat(3)),
} as const;

/** The valley fog's renderer (density, band count) and the layer's root (the engine and its lifecycle). */
export const fogRenderAttributes = {
  density: defineAttribute('data-fog-density', fixedNumberFormat(3)),
  layerCount: defineAttribute('data-fog-layer-count', shortestNumberFormat),
  terrainAware: defineAttribute('data-fog-terrain-aware', booleanFormat),
  engine: defineAttribute('data-fog-engine', textFormat),
  visibilityReduction: defineAttribute('data-fog-visibility-reduction', fixedNumberFormat(3)),
  bandCount: defineAttribute('data-fog-band-count', shortestNumberFormat),
  lifecyclePhase: defineAttribute('data-fog-lifecycle-phase', textFormat),
  lifecycleFactor: defineAttribute('data-fog-lifecycle-factor', fixedNumberFormat(3)),
} as const;

function bandBackground(band: FogBand, color: string): string {
  const centre = band.valleyCenterPercent;
  return [
    `radial-gradient(ellipse 62% 76% at ${n(centre, 1)}% 68%, ${color} 0%, transparent 76%)`,
    `radial-gradient(ellipse 48% 64% at ${n(centre - 18, 1)}% 74%, ${color} 0%, transparent 78%)`,
    `radial-gradient(ellipse 52% 68% at ${n(centre + 20, 1)}% 72%, ${color} 0%, transparent 80%)`,
    `linear-gradient(to top, ${color} 0%, transparent 92%)`,
  ].join(', ');
}

export function bandMask(band: FogBand): string {
  const width = band.valleyWidthPercent;
  const ridgeAlpha = Math.max(0.08, 1 - band.ridgeSuppression);
  const valley =
    `radial-gradient(ellipse ${n(width, 1)}% 96% at ${n(band.valleyCenterPercent, 1)}% 78%, ` +
    `rgba(0, 0, 0, 1) 0%, rgba(0, 0, 0, 1) ${n(Math.max(28, 0.54 * width), 2)}%, ` +
    `rgba(0, 0, 0, ${n(ridgeAlpha, 3)}) ${n(Math.min(94, width), 2)}%, transparent 100%)`;
  // The mask cuts the blurred band at its box, so every mask layer fades out before
  // the box's edges: the band never ends in a line.
  const upward = 'linear-gradient(to top, transparent 0%, rgba(0, 0, 0, 0.72) 12%, rgba(0, 0, 0, 1) 24%, rgba(0, 0, 0, 0.82) 52%, transparent 100%)';
  const sideways = 'linear-gradient(to right, transparent 0%, rgba(0, 0, 0, 1) 16%, rgba(0, 0, 0, 1) 84%, transparent 100%)';
  return `${valley}, ${upward}, ${sideways}`;
}

export class FogRenderer {
  readonly element: HTMLDivElement;
  private readonly bands = new Map<string, HTMLDivElement>();
  private transitionsEnabled = true;

  constructor(container: HTMLElement) {
    const element = container.ownerDocument.createElement('div');
    element.className = 'fog-renderer';
    element.setAttribute('aria-hidden', 'true');
    writeStyles(element, { position: 'absolute', inset: '0', 'pointer-events': 'none', overflow: 'hidden' });
    container.append(element);
    this.element = element;
  }

  render(composition: FogComposition): void {
    const wanted = new Set(composition.bands.map((band) => band.id));
    for (const [id, element] of this.bands) {
      if (!wanted.has(id)) {
        element.remove();
        this.bands.delete(id);
      }
    }
    const color = composition.fog.color;
    for (const band of composition.bands) {
      const element = this.bandElement(band.id);
      writeStyles(element, {
        left: `${n(band.leftPercent, 2)}%`,
        bottom: `${n(band.bottomPercent, 2)}%`,
        width: `${n(band.widthPercent, 2)}%`,
        height: `${n(band.heightPercent, 2)}%`,
        opacity: n(band.opacity, 3),
        filter: `blur(${n(band.blurPixels, 1)}px)`,
        transform: `translate3d(${n(band.driftPercent, 3)}%, ${n(band.liftPercent, 3)}%, 0) scaleX(${n(band.scaleX, 4)})`,
        background: bandBackground(band, color),
        'mask-image': bandMask(band),
        '-webkit-mask-image': bandMask(band),
      });
      const bandKeys = fogBandAttributes;
      bandKeys.band.write(element, band.id);
      bandKeys.terrainDepth.write(element, band.terrainDepth);
      bandKeys.opacity.write(element, band.opacity);
      bandKeys.drift.write(element, band.driftPercent);
      bandKeys.lift.write(element, band.liftPercent);
      bandKeys.scale.write(element, band.scaleX);
      bandKeys.valleyCenter.write(element, band.valleyCenterPercent);
      bandKeys.valleyWidth.write(element, band.valleyWidthPercent);
      bandKeys.ridgeSuppression.write(element, band.ridgeSuppression);
    }
    writeStyle(this.element, 'opacity', n(composition.opacity, 3));
    fogRenderAttributes.density.write(this.element, composition.fog.density);
    fogRenderAttributes.layerCount.write(this.element, composition.bands.length);
    fogRenderAttributes.terrainAware.write(this.element, true);
  }

  setTransitionsEnabled(enabled: boolean): void {
    this.transitionsEnabled = enabled;
    for (const element of this.bands.values()) writeStyle(element, 'transition', this.bandTransition());
  }

  dispose(): void {
    this.bands.clear();
    this.element.remove();
  }

  private bandTransition(): string {
    return this.transitionsEnabled ? fogBandTransition : 'none';
  }

  private bandElement(id: string): HTMLDivElement {
    const existing = this.bands.get(id);
    if (existing) return existing;
    const element = this.element.ownerDocument.createElement('div');
    element.className = `fog-band fog-band-${id}`;
    writeStyles(element, {
      position: 'absolute',
      'pointer-events': 'none',
      'border-radius': '50%',
      'will-change': 'transform, opacity',
      'transform-origin': 'center',
      'mask-composite': 'intersect',
      '-webkit-mask-composite': 'source-in',
      transition: this.bandTransition(),
    });
    this.bands.set(id, element);
    // Bands are always the first n templates, so a new one belongs at the end.
    this.element.append(element);
    return element;
  }
}

export class FogLayer implements SceneLayer {
  readonly id = 'fog';
  private root: HTMLDivElement | null = null;
  private renderer: FogRenderer | null = null;
  private readonly engine = new FogBandEngine();

  initialize(container: HTMLElement): void {
    if (this.root) return;
    const root = container.ownerDocument.createElement('div');
    root.className = 'scene-layer fog-layer';
    root.setAttribute('aria-hidden', 'true');
    writeStyles(root, {
      // The window's box, as the artwork: #scene grows with the cards, the valleys do not.
      position: 'fixed',
      inset: '0',
      overflow: 'hidden',
      'pointer-events': 'none',
      'z-index': '40',
      // The renderer inside carries the fog's opacity; the root itself stays opaque
      // whatever a rule for another element of the same class name says.
      opacity: '1',
    });
    container.append(root);
    this.root = root;
    this.renderer = new FogRenderer(root);
    this.renderer.setTransitionsEnabled(this.engine.performanceLevel !== 'low');
  }

  isEnabled(state: SceneState): boolean {
    return state.atmosphere.fog.density > minimumVisibleDensity;
  }

  update(frame: FrameContext, state: SceneState): void {
    this.engine.update(frame, state);
  }

  render(state: SceneState, _frame: FrameContext): void {
    if (!this.root) throw new Error('FogLayer must be initialized before rendering.');
    if (!this.renderer) throw new Error('FogRenderer must be initialized before rendering.');
    const composition = this.engine.compose(state);
    const root = this.root;
    const keys = fogRenderAttributes;
    keys.engine.write(root, fogEngineVersion);
    keys.visibilityReduction.write(root, composition.fog.visibilityReduction);
    keys.bandCount.write(root, composition.bands.length);
    keys.terrainAware.write(root, true);
    keys.lifecyclePhase.write(root, composition.lifecyclePhase);
    keys.lifecycleFactor.write(root, composition.lifecycleFactor);
    this.renderer.render(composition);
  }

  resize(_width: number, _height: number): void {}

  setPerformanceLevel(level: PerformanceLevel): void {
    this.engine.setPerformanceLevel(level);
    this.renderer?.setTransitionsEnabled(level !== 'low');
  }

  setVisible(visible: boolean): void {
    if (this.root) writeStyle(this.root, 'display', visible ? 'block' : 'none');
  }

  dispose(): void {
    this.renderer?.dispose();
    this.renderer = null;
    if (this.root) {
      forgetStyles(this.root);
      this.root.remove();
    }
    this.root = null;
    this.engine.reset();
  }

  /** The layer's root, for readers of its telemetry. */
  get element(): HTMLElement | null {
    return this.root;
  }
}
