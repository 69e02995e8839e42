// Working arrays for one synchronous measurement. A window's measurement makes
// a few dozen short-lived typed arrays; each new one is an array buffer of its
// own that the collector must sweep, which cost more than the arithmetic. Views
// into one reused buffer cost a small object each and nothing to sweep.

/** Where a computation's arrays come from, `count` long; callers write every element they read. */
export type FloatArrays = (count: number) => Float64Array;

export const freshFloats: FloatArrays = (count) => new Float64Array(count);

/**
 * Hands out views into one buffer until `reset`, which takes them all back; a view
 * handed out before must not be read after it. A view holds what was last written
 * there (filling them cost more than all the rest). When the buffer runs out a
 * new one takes over, and the views already handed out keep the old one.
 */
export class FloatArena {
  private buffer: Float64Array;
  private used = 0;
  readonly take: FloatArrays = (count) => {
    if (this.used + count > this.buffer.length) {
      // A fresh buffer of the first one's size: doubling would leave up to half of all of them unused.
      this.buffer = new Float64Array(Math.max(count, this.size));
      this.used = 0;
    }
    const view = new Float64Array(this.buffer.buffer, this.used * Float64Array.BYTES_PER_ELEMENT, count);
    this.used += count;
    return view;
  };

  constructor(private readonly size = 1 << 16) {
    this.buffer = new Float64Array(size);
  }

  reset(): void {
    this.used = 0;
  }
}

/** Views that stay as they were written until `release`; none may be read after it. */
export interface FloatLease {
  readonly take: FloatArrays;
  release(): void;
}

export interface FloatLeases {
  lease(): FloatLease;
}

/** Every lease makes arrays of its own and gives nothing back. */
export const freshLeases: FloatLeases = { lease: () => ({ take: freshFloats, release: () => undefined }) };

interface PoolBuffer {
  floats: Float64Array;
  used: number;
  /** Leases with a view in this buffer not yet released. */
  holders: number;
}

/**
 * Leases packed one after another into shared buffers. A buffer is handed out again once
 * every lease with a view in it is released, so a computation that lets go of what lies
 * behind it works in the same few buffers from start to end. A fresh buffer each time one
 * filled (twenty on a 1 300 km route, with the rest of the match's data young around them)
 * made a long route cost more per kilometre than a short one.
 */
export class FloatPool implements FloatLeases {
  private current: PoolBuffer;
  private readonly free: PoolBuffer[] = [];
  /** Buffers made, and free ones handed out again (for the tests). */
  buffersMade = 0;
  buffersReused = 0;

  constructor(private readonly size = 1 << 16) {
    this.current = this.make(size);
  }

  lease(): FloatLease {
    const held: PoolBuffer[] = [];
    let released = false;
    return {
      take: (count) => {
        const buffer = this.room(count);
        if (!held.includes(buffer)) {
          held.push(buffer);
          buffer.holders += 1;
        }
        const view = new Float64Array(buffer.floats.buffer, buffer.used * Float64Array.BYTES_PER_ELEMENT, count);
        buffer.used += count;
        return view;
      },
      release: () => {
        if (released) return;
        released = true;
        for (const buffer of held) {
          buffer.holders -= 1;
          if (buffer.holders > 0) continue;
          buffer.used = 0;
          if (buffer !== this.current) this.free.push(buffer);
        }
      },
    };
  }

  private room(count: number): PoolBuffer {
    const full = this.current;
    if (full.used + count <= full.floats.length) return full;
    // The one freed last first: its pages are likeliest still in the cache.
    let index = this.free.length - 1;
    while (index >= 0 && (this.free[index] as PoolBuffer).floats.length < count) index -= 1;
    if (index >= 0) {
      this.current = this.free.splice(index, 1)[0] as PoolBuffer;
      this.buffersReused += 1;
    } else this.current = this.make(Math.max(count, this.size));
    // One still held goes back when its last lease is released; an empty one (the take did not fit it) at once.
    if (full.holders === 0) this.free.push(full);
    return this.current;
  }

  private make(size: number): PoolBuffer {
    this.buffersMade += 1;
    return { floats: new Float64Array(size), used: 0, holders: 0 };
  }
}
