// A pipeline layer that records every call, for the scene's unit tests.
import type { FrameContext, SceneLayer } from '../scene/render-pipeline';
import type { PerformanceLevel, SceneState } from '../scene/scene-state';

export interface SpyFrameCall {
  readonly method: 'update' | 'render';
  readonly id: string;
  readonly frame: FrameContext;
  readonly state: SceneState;
}

export type SpyCall =
  | { readonly method: 'initialize' | 'dispose'; readonly id: string }
  | SpyFrameCall
  | { readonly method: 'resize'; readonly id: string; readonly width: number; readonly height: number }
  | { readonly method: 'setPerformanceLevel'; readonly id: string; readonly level: PerformanceLevel }
  | { readonly method: 'setVisible'; readonly id: string; readonly visible: boolean };

export class SpyLayer implements SceneLayer {
  enabled: (state: SceneState) => boolean = () => true;

  constructor(
    readonly id: string,
    readonly calls: SpyCall[] = [],
  ) {}

  count(method: SpyCall['method']): number {
    return this.calls.filter((call) => call.id === this.id && call.method === method).length;
  }

  initialize(_container: HTMLElement): void {
    this.calls.push({ method: 'initialize', id: this.id });
  }

  isEnabled(state: SceneState): boolean {
    return this.enabled(state);
  }

  update(frame: FrameContext, state: SceneState): void {
    this.calls.push({ method: 'update', id: this.id, frame, state });
  }

  render(state: SceneState, frame: FrameContext): void {
    this.calls.push({ method: 'render', id: this.id, frame, state });
  }

  resize(width: number, height: number): void {
    this.calls.push({ method: 'resize', id: this.id, width, height });
  }

  setPerformanceLevel(level: PerformanceLevel): void {
    this.calls.push({ method: 'setPerformanceLevel', id: this.id, level });
  }

  setVisible(visible: boolean): void {
    this.calls.push({ method: 'setVisible', id: this.id, visible });
  }

  dispose(): void {
    this.calls.push({ method: 'dispose', id: this.id });
  }
}
