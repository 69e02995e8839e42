import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Disposables, FrameSlot, MutableDisposable, TimerSlot, type FrameRequester } from './disposables';

describe('MutableDisposable', () => {
  it('runs the teardown it replaces, the held one on clear, and none it released', () => {
    const ran: string[] = [];
    const holder = new MutableDisposable();
    holder.set(() => ran.push('a'));
    holder.set(() => ran.push('b'));
    expect([ran, holder.isSet]).toEqual([['a'], true]);
    holder.clear();
    holder.clear();
    holder.set(() => ran.push('c'));
    holder.release();
    holder.clear();
    expect([ran, holder.isSet]).toEqual([['a', 'b'], false]);
  });
});

describe('TimerSlot', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('keeps one timer: a new one replaces the pending one, a fired one is no longer pending', () => {
    const fired: string[] = [];
    const slot = new TimerSlot();
    slot.set(() => fired.push('first'), 100);
    slot.set(() => fired.push('second'), 100);
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(100);
    expect([fired, slot.pending, vi.getTimerCount()]).toEqual([['second'], false, 0]);
  });

  it('a callback may set the next timer, and the owner list clears it', () => {
    const lifetime = new Disposables();
    const slot = new TimerSlot();
    let runs = 0;
    const tick = () => {
      runs += 1;
      slot.set(tick, 50);
    };
    lifetime.add(() => slot.clear());
    slot.set(tick, 50);
    vi.advanceTimersByTime(120);
    expect([runs, slot.pending]).toEqual([2, true]);
    lifetime.dispose();
    vi.advanceTimersByTime(500);
    expect([runs, slot.pending, vi.getTimerCount()]).toEqual([2, false, 0]);
  });
});

/** Frames that run only when the test says; it counts what was asked and cancelled. */
class HandFrames implements FrameRequester {
  readonly queue = new Map<number, (time: number) => void>();
  asked = 0;
  cancelled = 0;
  private next = 1;
  request(callback: (time: number) => void): number {
    this.asked += 1;
    this.queue.set(this.next, callback);
    return this.next++;
  }
  cancel(handle: number): void {
    if (this.queue.delete(handle)) this.cancelled += 1;
  }
  runFrame(time: number): void {
    const callbacks = [...this.queue.values()];
    this.queue.clear();
    for (const callback of callbacks) callback(time);
  }
}

describe('FrameSlot', () => {
  type Scene = (slot: FrameSlot, frames: HandFrames, ran: string[], lifetime: Disposables) => void;
  const record = (ran: string[], name: string) => (time: number) => ran.push(`${name}@${time}`);
  const cases: { name: string; steps: Scene; ran: string[]; pending: boolean; asked: number; cancelled: number }[] = [
    {
      name: 'a request while one is pending replaces its callback and asks no second frame',
      steps: (slot, frames, ran) => {
        slot.request(record(ran, 'first'));
        slot.request(record(ran, 'second'));
        frames.runFrame(16);
      },
      ran: ['second@16'],
      pending: false,
      asked: 1,
      cancelled: 0,
    },
    {
      name: 'cancel drops the pending frame and its callback; cancelling an idle slot asks nothing',
      steps: (slot, frames, ran) => {
        slot.cancel();
        slot.request(record(ran, 'dropped'));
        slot.cancel();
        frames.runFrame(16);
      },
      ran: [],
      pending: false,
      asked: 1,
      cancelled: 1,
    },
    {
      name: 'the slot is pending from the request until its frame runs',
      steps: (slot, frames, ran) => {
        slot.request((time) => ran.push(`pending ${slot.pending}@${time}`));
        ran.push(`asked ${slot.pending}`);
        frames.runFrame(16);
      },
      ran: ['asked true', 'pending false@16'],
      pending: false,
      asked: 1,
      cancelled: 0,
    },
    {
      name: 'a callback may ask the next frame, and the owner list cancels it',
      steps: (slot, frames, ran, lifetime) => {
        lifetime.add(() => slot.cancel());
        const loop = (time: number) => {
          ran.push(`loop@${time}`);
          slot.request(loop);
        };
        slot.request(loop);
        frames.runFrame(16);
        frames.runFrame(33);
        lifetime.dispose();
        frames.runFrame(50);
      },
      ran: ['loop@16', 'loop@33'],
      pending: false,
      asked: 3,
      cancelled: 1,
    },
    {
      name: 'a request after a cancel asks a fresh frame',
      steps: (slot, frames, ran) => {
        slot.request(record(ran, 'old'));
        slot.cancel();
        slot.request(record(ran, 'new'));
        frames.runFrame(16);
      },
      ran: ['new@16'],
      pending: false,
      asked: 2,
      cancelled: 1,
    },
  ];

  it.each(cases)('$name', ({ steps, ran, pending, asked, cancelled }) => {
    const frames = new HandFrames();
    const slot = new FrameSlot(frames);
    const seen: string[] = [];
    steps(slot, frames, seen, new Disposables());
    expect({ ran: seen, pending: slot.pending, asked: frames.asked, cancelled: frames.cancelled, queued: frames.queue.size }).toEqual({
      ran,
      pending,
      asked,
      cancelled,
      queued: 0,
    });
  });
});
