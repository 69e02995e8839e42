// Test support: the real page shell's body, so unit tests run against the markup users get.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

let cachedBody: string | null = null;

function pageShellBody(): string {
  if (cachedBody === null) {
    const html = readFileSync(resolve(process.cwd(), 'web/index.html'), 'utf8');
    const start = html.indexOf('<body>');
    const end = html.lastIndexOf('</body>');
    cachedBody = html.slice(start + '<body>'.length, end);
  }
  return cachedBody;
}

/** Replaces the document's body with the page shell's (test markup only, never outside text). */
export function loadPageShell(doc: Document = document): void {
  // eslint-disable-next-line no-unsanitized/property -- the repository's own page shell, never outside text
  doc.body.innerHTML = pageShellBody();
}

/** Animation frames driven by hand. */
export class ManualFrames {
  private next = 1;
  private readonly pending = new Map<number, (time: number) => void>();
  time = 0;

  request = (callback: (time: number) => void): number => {
    const handle = this.next++;
    this.pending.set(handle, callback);
    return handle;
  };

  cancel = (handle: number): void => {
    this.pending.delete(handle);
  };

  now = (): number => this.time;

  get waiting(): number {
    return this.pending.size;
  }

  /** Advances the clock and runs the frames that were waiting. */
  step(ms: number): void {
    this.time += ms;
    const callbacks = [...this.pending.values()];
    this.pending.clear();
    for (const callback of callbacks) callback(this.time);
  }
}

export { memoryStorage } from './storage';
