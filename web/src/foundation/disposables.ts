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
