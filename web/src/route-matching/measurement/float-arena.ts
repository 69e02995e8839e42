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
