// One list of teardown actions per started component: `start` adds to it, `stop`
// runs and empties it, so stopping twice (or before starting) is harmless.
export type Disposer = () => void;

export class Disposables {
  private items: Disposer[] = [];

  get size(): number {
    return this.items.length;
  }

  add(dispose: Disposer): void {
    this.items.push(dispose);
  }

  listen<K extends keyof WindowEventMap>(target: Window, type: K, listener: (event: WindowEventMap[K]) => void, options?: AddEventListenerOptions): void;
  listen<K extends keyof DocumentEventMap>(target: Document, type: K, listener: (event: DocumentEventMap[K]) => void, options?: AddEventListenerOptions): void;
  listen<K extends keyof HTMLElementEventMap>(target: HTMLElement, type: K, listener: (event: HTMLElementEventMap[K]) => void, options?: AddEventListenerOptions): void;
  listen(target: EventTarget, type: string, listener: (event: Event) => void, options?: AddEventListenerOptions): void;
  listen(target: EventTarget, type: string, listener: (event: never) => void, options?: AddEventListenerOptions): void {
    const handler = listener as unknown as EventListener;
    target.addEventListener(type, handler, options);
    this.add(() => target.removeEventListener(type, handler, options));
  }

  timeout(callback: () => void, ms: number): void {
    const id = setTimeout(callback, ms);
    this.add(() => clearTimeout(id));
  }

  interval(callback: () => void, ms: number): void {
    const id = setInterval(callback, ms);
    this.add(() => clearInterval(id));
  }

  observe(observer: { disconnect(): void }): void {
    this.add(() => observer.disconnect());
  }

  /** Runs every teardown once, newest first. */
  dispose(): void {
    const items = this.items;
    this.items = [];
    for (let index = items.length - 1; index >= 0; index -= 1) {
      try {
        items[index]!();
      } catch (error) {
        console.error('[Frerin] teardown failed', error);
      }
    }
  }
}

/**
 * One replaceable teardown, such as the pending timer: setting another runs the one
 * before, `clear` runs the one held. A component registers `clear` in its list.
 */
export class MutableDisposable {
  private current: Disposer | null = null;

  get isSet(): boolean {
    return this.current !== null;
  }

  set(dispose: Disposer): void {
    const previous = this.current;
    this.current = dispose;
    previous?.();
  }

  clear(): void {
    const previous = this.current;
    this.current = null;
    previous?.();
  }

  /** Forgets the teardown without running it: the thing it undoes has finished. */
  release(): void {
    this.current = null;
  }
}

/** The one pending timer of a component: a new one replaces it. */
export class TimerSlot {
  private readonly holder = new MutableDisposable();

  get pending(): boolean {
    return this.holder.isSet;
  }

  set(callback: () => void, ms: number): void {
    const id = setTimeout(() => {
      this.holder.release();
      callback();
    }, ms);
    this.holder.set(() => clearTimeout(id));
  }

  clear(): void {
    this.holder.clear();
  }
}

/** Asks for animation frames and cancels them; tests hand in their own. */
export interface FrameRequester {
  request(callback: (time: number) => void): number;
  cancel(handle: number): void;
}

/**
 * The one pending animation frame of a component. A request while one is pending
 * replaces its callback and keeps the frame already asked, so a loop asks at most
 * one frame at a time and allocates nothing per frame.
 */
export class FrameSlot {
  private handle: number | null = null;
  private callback: ((time: number) => void) | null = null;

  constructor(private readonly frames: FrameRequester) {}

  get pending(): boolean {
    return this.handle !== null;
  }

  request(callback: (time: number) => void): void {
    this.callback = callback;
    if (this.handle === null) this.handle = this.frames.request(this.run);
  }

  cancel(): void {
    const handle = this.handle;
    this.handle = null;
    this.callback = null;
    if (handle !== null) this.frames.cancel(handle);
  }

  private readonly run = (time: number): void => {
    const callback = this.callback;
    this.handle = null;
    this.callback = null;
    callback?.(time);
  };
}
