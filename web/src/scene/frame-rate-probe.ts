// Judges the frame rate of the artwork's motion: frames are counted for 2.5 s,
// then the running average since the start is judged on every frame.
export const motionProbeWindowMs = 2500;
export const minimumMotionFps = 24;

export interface FrameRateJudgement {
  /** Milliseconds since the probe started. */
  readonly elapsedMs: number;
  /** Average frames per second since the start, once the probe window has passed. */
  readonly rate: number | null;
  /** True when the judged rate is below the minimum. */
  readonly tooSlow: boolean;
}

export class FrameRateProbe {
  private startTime = 0;
  private frames = 0;

  constructor(
    private readonly windowMs = motionProbeWindowMs,
    private readonly minimumFps = minimumMotionFps,
  ) {}

  start(now: number): void {
    this.startTime = now;
    this.frames = 0;
  }

  frame(timestamp: number): FrameRateJudgement {
    this.frames += 1;
    const elapsedMs = Math.max(0, timestamp - this.startTime);
    if (elapsedMs < this.windowMs) return { elapsedMs, rate: null, tooSlow: false };
    const rate = (this.frames * 1000) / elapsedMs;
    return { elapsedMs, rate, tooSlow: rate < this.minimumFps };
  }
}
