// Counts a controller's requests and aborts the one before, so only the answer to
// the newest request is applied and nothing lands after `stop`.
export interface TrackedRequest {
  readonly signal: AbortSignal;
  /** True while this request is still the newest and the tracker was not cancelled. */
  isCurrent(): boolean;
}

export class RequestTracker {
  private generation = 0;
  private controller: AbortController | null = null;

  begin(): TrackedRequest {
    this.controller?.abort();
    const controller = new AbortController();
    this.controller = controller;
    const generation = ++this.generation;
    return {
      signal: controller.signal,
      isCurrent: () => generation === this.generation && !controller.signal.aborted,
    };
  }

  /** Aborts the request in flight and makes every earlier answer stale. */
  cancel(): void {
    this.generation += 1;
    this.controller?.abort();
    this.controller = null;
  }
}

export function isAbortError(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}
