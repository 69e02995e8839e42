// A promise for the next animation frame, and the seams tests replace.
export interface FrameSource {
  requestFrame(callback: (time: number) => void): void;
  now(): number;
}

export const browserFrameSource: FrameSource = {
  requestFrame: (callback) => {
    requestAnimationFrame(callback);
  },
  now: () => performance.now(),
};

export function nextAnimationFrame(source: FrameSource = browserFrameSource): Promise<number> {
  return new Promise((resolve) => source.requestFrame(resolve));
}
