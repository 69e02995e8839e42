// What a desktop test needs: a W3C WebDriver session on the program (started by
// WebKitWebDriver with "--automation"), the fixture services it talks to, and
// screenshots kept as artefacts.
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, inject } from 'vitest';
import { createFixtureClient } from '../support/fixture-client';

export const artifactsDir = resolve('build/artifacts/desktop');

/** Far above a boot or a state wait in the window on a loaded two-core machine: only a hang reaches it. */
export const stateLimitMs = 90_000;

export function desktop() {
  return inject('desktop');
}

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

async function command<T>(method: string, path: string, body?: unknown): Promise<T> {
  const answer = await fetch(`${desktop().driverOrigin}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  const parsed = (text ? JSON.parse(text) : {}) as { value?: unknown };
  const value = parsed.value as { error?: string; message?: string } | undefined;
  if (!answer.ok || (value && typeof value === 'object' && typeof value.error === 'string')) {
    throw new WebDriverError(value?.error ?? `HTTP ${answer.status}`, value?.message ?? text);
  }
  return parsed.value as T;
}

export interface Element {
  click(): Promise<void>;
  type(text: string): Promise<void>;
  text(): Promise<string>;
}

export class DesktopSession {
  private constructor(readonly id: string) {}

  /**
   * Starts the program under the driver (with `args` after its own flags), its services on
   * this run's fixture services; its window already shows the embedded page. `at`: the
   * program's wall clock starts at that instant (see `clockedProgram`).
   */
  static async start(args: string[] = [], at?: string | number | Date): Promise<DesktopSession> {
    const binary = at === undefined ? desktop().program : clockedProgram(new Date(at));
    const own = ['--automation', `--service-origin=${desktop().fixtureOrigin}`];
    const created = await command<{ sessionId: string }>('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: [...own, ...args] } } },
    }).catch((error: unknown) => {
      throw withDriverLog(error);
    });
    const session = new DesktopSession(created.sessionId);
    await session.call('POST', '/timeouts', { script: stateLimitMs });
    return session;
  }

  private call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return command<T>(method, `/session/${this.id}${path}`, body);
  }

  /** Runs `body` (a function body) in the page with `args` as `arguments`. */
  execute<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.call<T>('POST', '/execute/sync', { script: body, args });
  }

  /** Like `execute`, with the callback to answer through as the last argument. */
  executeAsync<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.call<T>('POST', '/execute/async', { script: body, args });
  }

  /** Waits until the page expression `condition` (a function body) returns true. */
  async waitFor(condition: string, timeoutMs = stateLimitMs): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        if (await this.execute<boolean>(condition)) return;
      } catch (error) {
        // While a document is being replaced the driver may fail to read a script's result;
        // that is the page not there yet, not the condition failing.
        if (!(error instanceof WebDriverError && error.error === 'unknown error') || Date.now() > deadline) throw error;
      }
      if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for: ${condition}`);
      await new Promise((wait) => setTimeout(wait, 25));
    }
  }

  /** Waits until the window has painted `count` more frames (what a scrolled view needs before its shot). */
  async paintedFrames(count = 2): Promise<void> {
    await this.executeAsync(
      `const done = arguments[arguments.length - 1];
       let left = arguments[0];
       const next = () => (left-- > 0 ? requestAnimationFrame(next) : done(true));
       next();`,
      count,
    );
  }

  /** Loads an address in the window and waits for it like a first load. */
  /** Sets the window's outer size. */
  async setWindowSize(width: number, height: number): Promise<void> {
    await this.call('POST', '/window/rect', { width, height });
  }

  async navigate(url: string): Promise<void> {
    await this.call('POST', '/url', { url });
  }

  async find(selector: string): Promise<Element> {
    const found = await this.call<Record<string, string>>('POST', '/element', { using: 'css selector', value: selector });
    const id = found[elementKey];
    return {
      click: async () => {
        await this.call('POST', `/element/${id}/click`, {});
      },
      type: async (text) => {
        await this.call('POST', `/element/${id}/value`, { text });
      },
      text: () => this.call<string>('GET', `/element/${id}/text`),
    };
  }

  /** The viewport, or with `selector` that one element (the driver's viewport shot ignores scrolling). */
  async screenshot(name: string, selector?: string): Promise<string> {
    let endpoint = '/screenshot';
    if (selector !== undefined) {
      const found = await this.call<Record<string, string>>('POST', '/element', { using: 'css selector', value: selector });
      endpoint = `/element/${found[elementKey]}/screenshot`;
    }
    const png = await this.call<string>('GET', endpoint);
    mkdirSync(artifactsDir, { recursive: true });
    const path = resolve(artifactsDir, `${name}.png`);
    writeFileSync(path, Buffer.from(png, 'base64'));
    return path;
  }

  /** Ends the session; the driver closes the window and the program ends with it. */
  async close(): Promise<void> {
    try {
      await this.call('DELETE', '');
    } catch (error) {
      // The window is gone before the driver answers.
      if (!(error instanceof WebDriverError && error.error === 'no such window')) throw error;
    }
  }
}

/**
 * A launcher that starts the program with its wall clock (and its web processes', which
 * inherit the preload) shifted to begin at `at` and run on from there: the window's
 * equivalent of the browser suite's fixed time. Only the wall clock moves; the monotonic
 * clock every timer and time-out runs on stays the machine's.
 */
function clockedProgram(at: Date): string {
  const { fakeTimeLibrary, program } = desktop();
  if (!fakeTimeLibrary) throw new Error('A fixed instant needs libfaketime (tools/debian-packages.txt; make deps installs it)');
  // An offset from now, so the launcher's zone cannot shift the instant. libfaketime's offsets count from
  // the real clock: when this run's own clock is moved by one (a check at another hour), the program's adds it.
  const ownOffsetSeconds = Number(process.env.FAKETIME ?? '') || 0;
  const offsetSeconds = Math.round((at.getTime() - Date.now()) / 1000) + ownOffsetSeconds;
  const launcher = join(mkdtempSync(join(tmpdir(), 'frerin-clocked-')), 'frerin-desktop');
  writeFileSync(
    launcher,
    `#!/bin/sh\nLD_PRELOAD='${fakeTimeLibrary}' FAKETIME='${offsetSeconds >= 0 ? '+' : ''}${offsetSeconds}' FAKETIME_DONT_FAKE_MONOTONIC=1 exec '${program}' "$@"\n`,
  );
  chmodSync(launcher, 0o755);
  return launcher;
}

/**
 * Opens the program (the page with `query`, text without "?", when given) and waits until
 * the page's boot has finished. `relayTimeoutMs` ends every relay command at that time;
 * `at` starts the program's clock at that instant (and the fixture services' clock with it).
 */
export async function openDesktopApp(query = '', options: { relayTimeoutMs?: number; at?: string | number | Date } = {}): Promise<DesktopSession> {
  // The services answer for the window's time, running on from `at` as its clock does, until the next reset.
  if (options.at !== undefined) await fixture.clock(options.at, { running: true });
  const session = await DesktopSession.start(options.relayTimeoutMs === undefined ? [] : [`--relay-timeout-ms=${options.relayTimeoutMs}`], options.at);
  try {
    if (query !== '') {
      const href = await session.execute<string>('return location.href;');
      const url = new URL(href);
      url.search = `?${query}`;
      await session.navigate(url.href);
    }
    await session.waitFor(`return document.querySelector('#scene')?.getAttribute('data-boot-state') === 'ready';`);
  } catch (error) {
    await session.close().catch(() => undefined);
    throw withDriverLog(error);
  }
  return session;
}

/**
 * One program for a file's tests: the first test that asks opens it (after the file's
 * fixture reset, as every other desktop test opens its program), and it closes after the file.
 */
export function shareProgram(): () => Promise<DesktopSession> {
  let app: DesktopSession | null = null;
  afterAll(async () => {
    await app?.close();
    app = null;
  });
  return async () => (app ??= await openDesktopApp());
}

/** The error with the driver log's last lines: why a program did not start or boot is there. */
function withDriverLog(error: unknown): Error {
  const log = desktop().driverLog;
  const tail = log && existsSync(log) ? readFileSync(log, 'utf8').split('\n').slice(-25).join('\n') : '';
  const failure = error instanceof Error ? error : new Error(String(error));
  if (tail.trim() !== '') failure.message += `\n--- driver log, last lines ---\n${tail}`;
  return failure;
}

export type { FixtureScript, RecordedRequest } from '../support/fixture-client';

export const fixture = createFixtureClient(() => desktop().fixtureOrigin);

// A file starts on fixture services without scripts, whether or not its own hooks reset
// them: what the previous file scripted last must not reach its first boot.
beforeAll(async () => {
  if (desktop().skip === '') await fixture.reset();
});
