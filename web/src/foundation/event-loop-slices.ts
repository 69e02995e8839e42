// Long computations run in slices, so the page keeps answering input and
// painting while they work: a step function is driven until a slice's time is
// spent, then the event loop gets a turn before the next slice.

/** Who waits for a turn, first come first resumed; a message is on its way while any waits. */
const waiting: Array<() => void> = [];

function sendTurn(): void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    const next = waiting.shift();
    if (waiting.length > 0) sendTurn();
    next?.();
  };
  channel.port2.postMessage(null);
}

/**
 * Resolves on a later turn of the event loop (a message, not a clamped timer). Several
 * waiting at once are resumed one a turn, in the order they asked: an engine that runs
 * every message already queued in one go would otherwise run their slices back to back,
 * one long block with no timer, input or paint between them.
 */
export function yieldToEventLoop(): Promise<void> {
  if (typeof MessageChannel === 'undefined') return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    waiting.push(resolve);
    if (waiting.length === 1) sendTurn();
  });
}

/** A slice's time: long enough to keep the overhead small, short enough for a frame. */
const DEFAULT_SLICE_MS = 8;

/** Runs `steps` to the end synchronously and answers what it returns. */
export function runToEnd<T>(steps: Iterator<unknown, T>): T {
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

/**
 * Runs `steps` to the end, giving the event loop a turn whenever `sliceMs` of
 * work has gone by since the last one, and answers what it returns. The steps
 * run in the same order as with `runToEnd`, so the answer is the same.
 */
export async function runInSlices<T>(steps: Iterator<unknown, T>, sliceMs = DEFAULT_SLICE_MS): Promise<T> {
  let sliceStart = performance.now();
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
    if (performance.now() - sliceStart >= sliceMs) {
      await yieldToEventLoop();
      sliceStart = performance.now();
    }
  }
}
