import { describe, expect, it } from 'vitest';
import { FloatArena } from './float-arena';

describe('FloatArena', () => {
  it('hands out views that do not overlap, and the same room again after a reset', () => {
    const arena = new FloatArena(8);
    const first = arena.take(3);
    const second = arena.take(4);
    first.fill(1);
    second.fill(2);
    expect([...first, ...second]).toEqual([1, 1, 1, 2, 2, 2, 2]);
    arena.reset();
    const again = arena.take(7);
    expect(again.length).toBe(7);
    expect(again.buffer).toBe(first.buffer);
  });

  it('keeps the views already handed out when it outgrows its buffer', () => {
    const arena = new FloatArena(4);
    const early = arena.take(3);
    early.set([1, 2, 3]);
    const large = arena.take(10);
    large.fill(9);
    expect([...early]).toEqual([1, 2, 3]);
    expect(large.length).toBe(10);
    expect(large.buffer).not.toBe(early.buffer);
  });
});
