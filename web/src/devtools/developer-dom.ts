// Element lookup and frame scheduling shared by the developer tools.
import type { FrameRequester } from '../foundation/disposables';

export function requireDeveloperElement<T extends Element = HTMLElement>(selector: string, root: ParentNode = document): T {
  const element = root.querySelector<T>(selector);
  if (!element) throw new Error(`Required developer element not found: ${selector}`);
  return element;
}

/** Animation frames that can be cancelled, and the clock they run on; tests hand in their own. */
export interface FrameScheduler extends FrameRequester {
  now(): number;
}

export const browserFrameScheduler: FrameScheduler = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
  now: () => performance.now(),
};
