// Client of the fixture services' control paths, shared by the browser and desktop suites.
export interface FixtureScript {
  method?: string;
  path: string;
  query?: string;
  /** Single query parameters: a text must equal the value, true asks presence, false absence. */
  params?: Record<string, string | boolean>;
  status?: number;
  headers?: Record<string, string>;
  body?: string;
  bodyBase64?: string;
  delayMs?: number;
  dribbleMs?: number;
  fail?: 'reset' | 'hang';
  times?: number;
}

export interface RecordedRequest {
  method: string;
  path: string;
  query: string;
  headers: Record<string, string>;
  httpVersion: string;
  body?: string;
  at: string;
}

export interface FixtureClient {
  reset(): Promise<void>;
  script(script: FixtureScript): Promise<void>;
  requests(): Promise<RecordedRequest[]>;
  /** Delays every canned answer by `ms` until the next reset. */
  delay(ms: number): Promise<void>;
  /**
   * Builds the canned answers for `now` (held there, or with `running` going on from it
   * with real time) instead of the machine's clock; null goes back to it, as a reset does.
   */
  clock(now: string | number | Date | null, options?: { running?: boolean }): Promise<void>;
  /**
   * Waits until the services have seen at least `count` requests that `matches` (the
   * state a test means by "the page asked"), and returns them; the limit is one only a hang reaches.
   */
  waitForRequests(matches: (request: RecordedRequest) => boolean, count?: number, limitMs?: number): Promise<RecordedRequest[]>;
}

/** `origin` is read at every call, so suites can hand over a lazily provided address. */
export function createFixtureClient(origin: () => string): FixtureClient {
  return {
    async reset() {
      await fetch(`${origin()}/__fixture/reset`, { method: 'POST' });
    },
    async script(script) {
      const answer = await fetch(`${origin()}/__fixture/script`, { method: 'POST', body: JSON.stringify(script) });
      if (!answer.ok) throw new Error(`fixture script refused: ${await answer.text()}`);
    },
    async delay(ms) {
      const answer = await fetch(`${origin()}/__fixture/delay`, { method: 'POST', body: JSON.stringify({ ms }) });
      if (!answer.ok) throw new Error(`fixture delay refused: ${await answer.text()}`);
    },
    async clock(now, options = {}) {
      const at = now instanceof Date ? now.getTime() : now;
      const answer = await fetch(`${origin()}/__fixture/clock`, { method: 'POST', body: JSON.stringify({ now: at, running: options.running === true }) });
      if (!answer.ok) throw new Error(`fixture clock refused: ${await answer.text()}`);
    },
    async requests() {
      return (await fetch(`${origin()}/__fixture/requests`)).json() as Promise<RecordedRequest[]>;
    },
    async waitForRequests(matches, count = 1, limitMs = 60_000) {
      const deadline = Date.now() + limitMs;
      for (;;) {
        const seen = ((await (await fetch(`${origin()}/__fixture/requests`)).json()) as RecordedRequest[]).filter(matches);
        if (seen.length >= count) return seen;
        if (Date.now() > deadline) throw new Error(`the fixture services saw ${seen.length} of ${count} awaited requests within ${limitMs} ms`);
        await new Promise((next) => setTimeout(next, 25));
      }
    },
  };
}
