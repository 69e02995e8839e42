import { describe, expect, it } from 'vitest';
import { FloatArena, FloatPool } from './float-arena';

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

describe('FloatPool', () => {
  it('hands a buffer out again only once every lease with a view in it is released, and never overwrites a held view', () => {
    const pool = new FloatPool(8);
    const first = pool.lease();
    const second = pool.lease();
    const a = first.take(4);
    const b = second.take(4);
    a.fill(1);
    b.fill(2);
    first.release();
    // The first buffer still holds the second lease's view: the next take needs a new buffer.
    const third = pool.lease();
    const c = third.take(6);
    c.fill(3);
    expect(c.buffer).not.toBe(b.buffer);
    expect([...b]).toEqual([2, 2, 2, 2]);
    second.release();
    const again = third.take(8);
    again.fill(4);
    expect(again.buffer).toBe(a.buffer);
    expect([...c]).toEqual([3, 3, 3, 3, 3, 3]);
    expect([pool.buffersMade, pool.buffersReused]).toEqual([2, 1]);
  });

  it('gives a take too large for its buffers one of its own, handed out again to takes that fit, and counts a lease released twice once', () => {
    const pool = new FloatPool(4);
    const large = pool.lease();
    const wide = large.take(10);
    const small = pool.lease();
    expect(small.take(4).buffer).not.toBe(wide.buffer);
    large.release();
    const kept = small.take(1);
    kept[0] = 5;
    expect(kept.buffer).toBe(wide.buffer);
    large.release();
    pool.lease().take(9).fill(6);
    expect(kept[0]).toBe(5);
    expect([pool.buffersMade, pool.buffersReused]).toEqual([2, 2]);
  });
});
