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
