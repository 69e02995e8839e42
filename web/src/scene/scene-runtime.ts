// Holds the scene state for the hero card and draws it through the pipeline on
// demand: on start, on every state change, on a size change of #scene and on a
// quality choice. There is no animation loop here.
import { defineAttribute, oneOf } from '../foundation/attribute-key';
import { Disposables } from '../foundation/disposables';
import { DefaultScenePipeline } from './default-scene-pipeline';
import { getQualityProfile, qualityProfileChangeEvent, type QualityProfileChangeDetail } from './quality-profiles';
import { SceneRenderer, type FrameContext, type SceneLayer } from './render-pipeline';
import { SceneStateController, type PerformanceLevel, type SceneState } from './scene-state';

export type SceneStateListener = (state: SceneState) => void;

/** On #scene: the performance level the chosen quality profile asks of the pipeline. */
export const performanceLevelAttribute = defineAttribute('data-quality-performance-level', oneOf<PerformanceLevel>(['high', 'balanced', 'low']));

export class SceneRuntime {
  private readonly scene: HTMLElement;
  private readonly controller = new SceneStateController();
  private readonly renderer: SceneRenderer;
  private readonly listeners = new Set<SceneStateListener>();
  private readonly disposables = new Disposables();
  private frameCounter = 0;
  private started = false;

  constructor(scene: HTMLElement, layers: readonly SceneLayer[] = new DefaultScenePipeline().createLayers()) {
    this.scene = scene;
    this.renderer = new SceneRenderer(scene, layers);
  }

  /** Number of renders since construction. */
  get renderCount(): number {
    return this.frameCounter;
  }

  get isStarted(): boolean {
    return this.started;
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    this.renderer.initialize();
    this.renderer.setPerformanceLevel(this.controller.getState().performanceLevel);
    this.disposables.listen(window, qualityProfileChangeEvent, (event) => this.onQualityChange(event));
    this.observeSize();
    this.render();
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.disposables.dispose();
    this.renderer.dispose();
    this.listeners.clear();
  }

  getState(): SceneState {
    return this.controller.getState();
  }

  /** Replaces the state with fn's result and renders (a render needs a started runtime). */
  update(fn: (state: SceneState) => SceneState): void {
    this.controller.update(fn);
    this.render();
  }

  setPerformanceLevel(level: PerformanceLevel): void {
    this.controller.update((state) => ({ ...state, performanceLevel: level }));
    this.renderer.setPerformanceLevel(level);
    this.render();
  }

  reset(): void {
    this.controller.reset();
    this.renderer.setPerformanceLevel(this.controller.getState().performanceLevel);
    this.render();
  }

  subscribe(listener: SceneStateListener): () => void {
    // A wrapper keeps two subscriptions of one function apart.
    const entry: SceneStateListener = (state) => listener(state);
    this.listeners.add(entry);
    return () => {
      this.listeners.delete(entry);
    };
  }

  private render(): void {
    if (!this.started) return;
    this.frameCounter += 1;
    const frame: FrameContext = {
      timestampMilliseconds: performance.now(),
      deltaTimeSeconds: 0,
      elapsedTimeSeconds: 0,
      frameNumber: this.frameCounter,
    };
    const state = this.controller.getState();
    this.renderer.update(frame, state);
    this.renderer.render(frame, state);
    for (const listener of [...this.listeners]) listener(state);
  }

  private onQualityChange(event: Event): void {
    const detail = (event as CustomEvent<Partial<QualityProfileChangeDetail> | null>).detail;
    const profile = getQualityProfile(detail?.profileId);
    if (!profile) return;
    performanceLevelAttribute.write(this.scene, profile.performanceLevel);
    this.setPerformanceLevel(profile.performanceLevel);
  }

  private observeSize(): void {
    if (typeof ResizeObserver === 'undefined') return;
    // The first notification after observe() reports the size the renderer already has.
    let expected: { width: number; height: number } | null = {
      width: this.scene.clientWidth,
      height: this.scene.clientHeight,
    };
    const observer = new ResizeObserver((entries) => {
      const entry = entries[0];
      if (!entry) return;
      const { width, height } = entry.contentRect;
      const initial = expected;
      expected = null;
      if (initial && Math.round(width) === initial.width && Math.round(height) === initial.height) return;
      this.renderer.resize(width, height);
      this.render();
    });
    observer.observe(this.scene);
    this.disposables.observe(observer);
  }
}
