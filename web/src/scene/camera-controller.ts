// A virtual camera that drifts slowly over the scene on a 48-second cycle; the
// parallax controller turns its position into offsets by depth.
import { defineAttribute, fixedNumberFormat, oneOf, shortestNumberFormat } from '../foundation/attribute-key';
import { observeAttributes } from '../foundation/attribute-observer';
import { Disposables, FrameSlot, type FrameRequester } from '../foundation/disposables';
import { isLegacyProfile, reducedMotion } from './overlay-support';
import { graphicsProfileAttribute } from '../foundation/scene-attributes';

export interface CameraPoint {
  x: number;
  y: number;
}

export interface CameraState {
  position: CameraPoint;
  target: CameraPoint;
  zoom: number;
  rotationDegrees: number;
  enabled: boolean;
}

export const cameraDriftCycleMs = 48_000;
const cameraAmplitudeX = 0.34;
const cameraAmplitudeY = 0.16;
const cameraZoomAmplitude = 0.0025;

/** The camera's telemetry on #scene. */
export const cameraAttributes = {
  state: defineAttribute('data-camera-state', oneOf(['active', 'stopped'])),
  motion: defineAttribute('data-camera-motion', oneOf(['drift', 'static'])),
  positionX: defineAttribute('data-camera-position-x', fixedNumberFormat(3)),
  positionY: defineAttribute('data-camera-position-y', fixedNumberFormat(3)),
  zoom: defineAttribute('data-camera-zoom', fixedNumberFormat(5)),
  phase: defineAttribute('data-camera-phase', fixedNumberFormat(3)),
  cycleSeconds: defineAttribute('data-camera-cycle-seconds', shortestNumberFormat),
  amplitudeX: defineAttribute('data-camera-amplitude-x', fixedNumberFormat(2)),
  amplitudeY: defineAttribute('data-camera-amplitude-y', fixedNumberFormat(2)),
  legacyOverride: defineAttribute('data-camera-legacy-override', oneOf(['active', 'off'])),
} as const;

export const defaultCameraState: Readonly<CameraState> = Object.freeze({
  position: Object.freeze({ x: 0, y: 0 }),
  target: Object.freeze({ x: 0, y: 0 }),
  zoom: 1,
  rotationDegrees: 0,
  enabled: false,
});

function copyCameraState(state: Readonly<CameraState>): CameraState {
  return {
    position: { x: state.position.x, y: state.position.y },
    target: { x: state.target.x, y: state.target.y },
    zoom: state.zoom,
    rotationDegrees: state.rotationDegrees,
    enabled: state.enabled,
  };
}

/** The cycle's phase 0..1 at a frame time. */
export function cameraPhaseAt(timestamp: number, startTime: number): number {
  const elapsed = timestamp - startTime;
  return (((elapsed % cameraDriftCycleMs) + cameraDriftCycleMs) % cameraDriftCycleMs) / cameraDriftCycleMs;
}

/**
 * The drift at a phase. The vertical term does not close its period within the
 * cycle, so it jumps back at each cycle end; position x and zoom are continuous.
 */
export function cameraDriftState(phase: number): CameraState {
  const angle = 2 * Math.PI * phase;
  return {
    position: { x: Math.sin(angle) * cameraAmplitudeX, y: Math.cos(0.72 * angle) * cameraAmplitudeY },
    target: { x: 0, y: 0 },
    zoom: 1 + ((Math.sin(angle / 2) + 1) / 2) * cameraZoomAmplitude,
    rotationDegrees: 0,
    enabled: true,
  };
}

export interface CameraFrames extends FrameRequester {
  now(): number;
}

function windowFrames(view: Window): CameraFrames {
  return {
    request: (callback) => view.requestAnimationFrame(callback),
    cancel: (handle) => view.cancelAnimationFrame(handle),
    now: () => view.performance.now(),
  };
}

export type CameraListener = (state: CameraState) => void;

export class CameraController {
  private state: CameraState = copyCameraState(defaultCameraState);
  private readonly listeners = new Set<CameraListener>();
  private readonly frames: CameraFrames;
  private started = false;
  private startTime = 0;
  private readonly frame: FrameSlot;
  private readonly disposables = new Disposables();

  constructor(
    private readonly scene: HTMLElement,
    frames?: CameraFrames,
  ) {
    this.frames = frames ?? windowFrames(scene.ownerDocument.defaultView ?? window);
    this.frame = new FrameSlot(this.frames);
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    this.startTime = this.frames.now();
    this.publish(0, false);
    this.notify();
    this.disposables.add(() => this.frame.cancel());
    // Under reduced motion the camera stays at rest for good.
    if (reducedMotion(this.scene)) return;
    // The still form asks for no frames at all (an idle window should cost nothing);
    // a change of graphics profile starts or stops the loop.
    this.disposables.observe(observeAttributes(this.scene, [graphicsProfileAttribute], () => this.followProfile()));
    this.followProfile();
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.disposables.dispose();
    this.state = copyCameraState(defaultCameraState);
    this.publish(0, false);
  }

  getState(): CameraState {
    return copyCameraState(this.state);
  }

  setState(state: Readonly<CameraState>): void {
    this.state = copyCameraState(state);
    if (this.started) this.notify();
  }

  reset(): void {
    this.setState(defaultCameraState);
  }

  subscribe(listener: CameraListener): () => void {
    this.listeners.add(listener);
    listener(this.getState());
    return () => {
      this.listeners.delete(listener);
    };
  }

  private readonly onFrame = (timestamp: number): void => {
    if (!this.started) return;
    // Reduced motion switched on while running ends the loop and its writes for good.
    if (reducedMotion(this.scene)) {
      if (this.state.enabled) this.reset();
      this.publish(0, false);
      return;
    }
    if (isLegacyProfile(this.scene)) {
      this.holdAtRest();
      return;
    }
    const phase = cameraPhaseAt(timestamp, this.startTime);
    this.state = cameraDriftState(phase);
    this.notify();
    this.publish(phase, false);
    this.frame.request(this.onFrame);
  };

  private followProfile(): void {
    if (!this.started || reducedMotion(this.scene)) return;
    if (isLegacyProfile(this.scene)) {
      this.holdAtRest();
    } else {
      if (cameraAttributes.legacyOverride.read(this.scene) === 'active') this.publish(0, false);
      this.frame.request(this.onFrame);
    }
  }

  private holdAtRest(): void {
    this.frame.cancel();
    if (this.state.enabled) this.reset();
    this.publish(0, true);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener(this.getState());
  }

  /** Telemetry on #scene; unchanged values are not written again. */
  private publish(phase: number, legacyOverride: boolean): void {
    const scene = this.scene;
    const state = this.state;
    const keys = cameraAttributes;
    keys.state.write(scene, this.started ? 'active' : 'stopped');
    keys.motion.write(scene, state.enabled ? 'drift' : 'static');
    keys.positionX.write(scene, state.position.x);
    keys.positionY.write(scene, state.position.y);
    keys.zoom.write(scene, state.zoom);
    keys.phase.write(scene, phase);
    keys.cycleSeconds.write(scene, cameraDriftCycleMs / 1000);
    keys.amplitudeX.write(scene, cameraAmplitudeX);
    keys.amplitudeY.write(scene, cameraAmplitudeY);
    keys.legacyOverride.write(scene, legacyOverride ? 'active' : 'off');
  }
}
