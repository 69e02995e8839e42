import { describe, expect, it } from 'vitest';
import { runInSlices, runToEnd, yieldToEventLoop } from './event-loop-slices';

function* counted(log: string[], count: number): Generator<void, string> {
  for (let step = 0; step < count; step += 1) {
    log.push(`step ${step}`);
    yield;
  }
  return 'done';
}

/** Lets every queued microtask run, but no task. */
async function drainMicrotasks(): Promise<void> {
  for (let round = 0; round < 20; round += 1) await Promise.resolve();
}

describe('event-loop slices', () => {
  it('runs every step at once to the end and answers the return value', () => {
    const log: string[] = [];
    expect(runToEnd(counted(log, 3))).toBe('done');
    expect(log).toEqual(['step 0', 'step 1', 'step 2']);
  });

  it('gives the event loop a turn once a slice is spent, not between microtasks', async () => {
    const log: string[] = [];
    const run = runInSlices(counted(log, 3), 0);
    await drainMicrotasks();
    expect(log).toEqual(['step 0']);
    await expect(run).resolves.toBe('done');
    expect(log).toEqual(['step 0', 'step 1', 'step 2']);
  });

  it('runs steps on without a turn while the slice lasts', async () => {
    const log: string[] = [];
    const run = runInSlices(counted(log, 3), Number.POSITIVE_INFINITY);
    expect(log).toEqual(['step 0', 'step 1', 'step 2']);
    await expect(run).resolves.toBe('done');
  });

  it('lets a queued task run before it resumes', async () => {
    let ran = false;
    const port = new MessageChannel();
    port.port1.onmessage = () => {
      ran = true;
      port.port1.close();
    };
    port.port2.postMessage(null);
    await yieldToEventLoop();
    expect(ran).toBe(true);
  });

  it('resumes several waiting at once one a turn, in the order they asked', async () => {
    // Messages held until the test delivers them, one at a time.
    const held: Array<() => void> = [];
    class HeldChannel {
      readonly port1 = { onmessage: null as (() => void) | null, close: () => undefined };
      readonly port2 = { postMessage: () => held.push(() => this.port1.onmessage?.()) };
    }
    const real = globalThis.MessageChannel;
    globalThis.MessageChannel = HeldChannel as unknown as typeof MessageChannel;
    try {
      const resumed: string[] = [];
      const waits = ['a', 'b', 'c'].map((name) => yieldToEventLoop().then(() => resumed.push(name)));
      expect(held).toHaveLength(1);
      for (const expected of [['a'], ['a', 'b'], ['a', 'b', 'c']]) {
        held.shift()?.();
        await drainMicrotasks();
        expect(resumed).toEqual(expected);
      }
      expect(held).toHaveLength(0);
      await Promise.all(waits);
    } finally {
      globalThis.MessageChannel = real;
    }
  });
});
