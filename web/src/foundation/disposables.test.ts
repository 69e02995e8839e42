import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Disposables, MutableDisposable, TimerSlot } from './disposables';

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
