// Frame-rate sampling for the developer panel: a smoothed frame time and a frame
// rate published about twice a second. Pure; the panel feeds it frame times.
const diagnosticsSampleMs = 500;

export interface FrameSample {
  /** Frames per second over the last sample window, whole number. */
  readonly fps: number;
  /** Smoothed frame time in milliseconds. */
  readonly frameTimeMs: number;
}

export class FrameSampler {
  private lastFrameTime: number;
  private sampleStart: number;
  private frames = 0;
  private average = 0;

  constructor(now: number) {
    this.lastFrameTime = now;
    this.sampleStart = now;
  }

  /** Counts one frame; gives a sample when the window is full. */
  frame(time: number): FrameSample | null {
    const delta = Math.max(0, time - this.lastFrameTime);
    this.lastFrameTime = time;
    this.frames += 1;
    this.average = this.average === 0 ? delta : this.average * 0.88 + delta * 0.12;
    const elapsed = time - this.sampleStart;
    if (elapsed < diagnosticsSampleMs) return null;
    const fps = Math.round((this.frames * 1000) / elapsed);
    this.sampleStart = time;
    this.frames = 0;
    return { fps, frameTimeMs: this.average };
  }
}
