import { describe, expect, it } from 'vitest';
import { FloatArena } from './float-arena';

describe('FloatArena', () => {
  it('hands out zero-filled views that do not overlap, again zero after a reset', () => {
    const arena = new FloatArena(8);
    const first = arena.take(3);
    const second = arena.take(4);
    first.fill(1);
    second.fill(2);
    expect([...first, ...second]).toEqual([1, 1, 1, 2, 2, 2, 2]);
    arena.reset();
    expect([...arena.take(7)]).toEqual([0, 0, 0, 0, 0, 0, 0]);
  });

  it('keeps the views already handed out when it outgrows its buffer', () => {
    const arena = new FloatArena(4);
    const early = arena.take(3);
    early.set([1, 2, 3]);
    const large = arena.take(10);
    large.fill(9);
    expect([...early]).toEqual([1, 2, 3]);
    expect(large.length).toBe(10);
    expect([...arena.take(2)]).toEqual([0, 0]);
  });
});
