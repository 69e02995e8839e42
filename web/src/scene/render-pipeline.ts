// The small on-demand render pipeline: layers ordered by stage, bound to one
// container, drawn only when the scene state, the size or the quality changes.
import type { PerformanceLevel, SceneState } from './scene-state';

export type RenderStage =
  | 'sky'
  | 'celestial'
  | 'aurora'
  | 'sky-volume'
  | 'clouds'
  | 'fog'
  | 'terrain'
  | 'weather'
  | 'lighting';

export const renderStageOrder: readonly RenderStage[] = Object.freeze([
  'sky',
  'celestial',
  'aurora',
  'sky-volume',
  'clouds',
  'fog',
  'terrain',
  'weather',
  'lighting',
]);

export interface FrameContext {
  readonly timestampMilliseconds: number;
  readonly deltaTimeSeconds: number;
  readonly elapsedTimeSeconds: number;
  readonly frameNumber: number;
}

export interface SceneLayer {
  readonly id: string;
  /** Builds the layer's element inside the container; a second call does nothing. */
  initialize(container: HTMLElement): void;
  isEnabled(state: SceneState): boolean;
  update(frame: FrameContext, state: SceneState): void;
  render(state: SceneState, frame: FrameContext): void;
  resize(width: number, height: number): void;
  setPerformanceLevel(level: PerformanceLevel): void;
  /** Removes the element and forgets internal motion. */
  dispose(): void;
  /** Shows or hides the layer's element; the pipeline hides a layer while it is disabled. */
  setVisible?(visible: boolean): void;
}

interface Registration {
  readonly stage: string;
  readonly layer: SceneLayer;
  readonly order: number;
  readonly sequence: number;
}

export class AtmosphereLayerManager {
  private readonly registrations: Registration[] = [];

  /** `stage` is a RenderStage name; a name outside the order sorts first. */
  register(stage: string, layer: SceneLayer, order = 0): this {
    if (this.registrations.some((entry) => entry.layer.id === layer.id)) {
      throw new Error(`Atmosphere layer already registered: ${layer.id}`);
    }
    this.registrations.push({ stage, layer, order, sequence: this.registrations.length });
    return this;
  }

  createPipeline(): SceneLayer[] {
    const stageIndex = (stage: string) => (renderStageOrder as readonly string[]).indexOf(stage);
    return [...this.registrations]
      .sort((a, b) => stageIndex(a.stage) - stageIndex(b.stage) || a.order - b.order || a.sequence - b.sequence)
      .map((entry) => entry.layer);
  }

  describePipeline(): string[] {
    return this.createPipeline().map((layer) => layer.id);
  }
}

export class RenderPipeline {
  private readonly layers: readonly SceneLayer[];
  private initialized = false;
  /** Last visibility given to each layer, so a layer re-enabled is shown and drawn afresh. */
  private readonly visible = new Map<SceneLayer, boolean>();

  constructor(layers: readonly SceneLayer[]) {
    this.layers = [...layers];
  }

  get isInitialized(): boolean {
    return this.initialized;
  }

  initialize(container: HTMLElement): void {
    if (this.initialized) return;
    for (const layer of this.layers) layer.initialize(container);
    this.visible.clear();
    this.initialized = true;
  }

  update(frame: FrameContext, state: SceneState): void {
    this.requireInitialized();
    for (const layer of this.enabledLayers(state)) layer.update(frame, state);
  }

  render(frame: FrameContext, state: SceneState): void {
    this.requireInitialized();
    for (const layer of this.enabledLayers(state)) layer.render(state, frame);
  }

  resize(width: number, height: number): void {
    const safeWidth = Math.max(0, Number.isFinite(width) ? width : 0);
    const safeHeight = Math.max(0, Number.isFinite(height) ? height : 0);
    for (const layer of this.layers) layer.resize(safeWidth, safeHeight);
  }

  setPerformanceLevel(level: PerformanceLevel): void {
    for (const layer of this.layers) layer.setPerformanceLevel(level);
  }

  dispose(): void {
    if (!this.initialized) return;
    for (let index = this.layers.length - 1; index >= 0; index -= 1) this.layers[index]!.dispose();
    this.visible.clear();
    this.initialized = false;
  }

  /** The enabled layers in list order; a layer whose enablement changed is shown or hidden first. */
  private enabledLayers(state: SceneState): SceneLayer[] {
    const enabled: SceneLayer[] = [];
    for (const layer of this.layers) {
      const isEnabled = layer.isEnabled(state);
      if (this.visible.get(layer) !== isEnabled) {
        layer.setVisible?.(isEnabled);
        this.visible.set(layer, isEnabled);
      }
      if (isEnabled) enabled.push(layer);
    }
    return enabled;
  }

  private requireInitialized(): void {
    if (!this.initialized) throw new Error('RenderPipeline must be initialized before use.');
  }
}

export class SceneRenderer {
  private readonly container: HTMLElement;
  private readonly pipeline: RenderPipeline;
  private initialized = false;

  constructor(container: HTMLElement, layers: readonly SceneLayer[]) {
    this.container = container;
    this.pipeline = new RenderPipeline(layers);
  }

  initialize(): void {
    if (this.initialized) return;
    this.pipeline.initialize(this.container);
    this.initialized = true;
    this.pipeline.resize(this.container.clientWidth, this.container.clientHeight);
  }

  update(frame: FrameContext, state: SceneState): void {
    this.requireInitialized();
    this.pipeline.update(frame, state);
  }

  render(frame: FrameContext, state: SceneState): void {
    this.requireInitialized();
    this.pipeline.render(frame, state);
  }

  resize(width: number, height: number): void {
    this.pipeline.resize(width, height);
  }

  setPerformanceLevel(level: PerformanceLevel): void {
    this.pipeline.setPerformanceLevel(level);
  }

  dispose(): void {
    if (!this.initialized) return;
    this.pipeline.dispose();
    this.initialized = false;
  }

  private requireInitialized(): void {
    if (!this.initialized) throw new Error('SceneRenderer must be initialized before use.');
  }
}
