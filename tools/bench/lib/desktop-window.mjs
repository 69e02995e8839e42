// What the benches that drive the desktop window share: the desktop-test build of the
// program (the real page against the local fixture services, on a port they chose and
// named with --service-origin), a display from Xvfb, a fresh profile per run, and a
// WebDriver session on the program started by WebKitWebDriver with --automation.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startXvfb as startDisplay, stopGroup } from '../../x-display.mjs';

export { stopGroup };

export const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

/** Far above a boot in the window on a loaded two-core machine: only a hang reaches it. */
export const startLimitMs = 120_000;

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const onPath = (program) => spawnSync('sh', ['-c', 'command -v "$1"', 'sh', program], { stdio: 'ignore' }).status === 0;

/**
 * The desktop-test program, or why a window bench cannot run here (Xvfb or the driver not
 * installed, a build missing): `extra` names further programs the bench needs built.
 * @param {string[]} [extra]
 * @returns {{ program: string, why: '' } | { program: null, why: string }}
 */
export function desktopTestProgram(extra = []) {
  const missing = ['Xvfb', 'WebKitWebDriver'].filter((program) => !onPath(program));
  if (missing.length > 0) return { program: null, why: `${missing.join(' and ')} not installed` };
  const configPath = resolve(repo, process.env.FRERIN_DESKTOP_TEST_CONFIG ?? 'build/native/tests/app/desktop-test.json');
  const config = existsSync(configPath) ? JSON.parse(readFileSync(configPath, 'utf8')) : null;
  if (!config || !existsSync(config.program) || !extra.every((path) => existsSync(path))) {
    return { program: null, why: `the desktop-test build${extra.length > 0 ? ' or the bench baseline' : ''} is missing (make native)` };
  }
  return { program: config.program, why: '' };
}

/** A display for a bench, within the benches' start limit. */
export const startXvfb = (log) => startDisplay(log, startLimitMs);

/**
 * A fresh profile under `root`; with `animationsOff` GTK's animations are off, which the
 * web view reports as reduced motion; with `withoutCompositing` the web view runs without
 * accelerated compositing (as the desktop tests run it).
 */
export function windowProfile(root, name, display, { animationsOff = false, withoutCompositing = false } = {}) {
  const home = join(root, name);
  for (const dir of ['home', 'data', 'config', 'cache', 'runtime']) mkdirSync(join(home, dir), { recursive: true });
  chmodSync(join(home, 'runtime'), 0o700);
  if (animationsOff) {
    mkdirSync(join(home, 'config', 'gtk-3.0'));
    writeFileSync(join(home, 'config', 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
  }
  return {
    PATH: '/usr/bin:/bin',
    HOME: join(home, 'home'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
    LANG: 'C.UTF-8',
    NO_AT_BRIDGE: '1',
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-bus')}`,
    DISPLAY: display,
    GDK_BACKEND: 'x11',
    ...(withoutCompositing ? { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } : {}),
  };
}

async function driverCommand(origin, method, path, body) {
  const answer = await fetch(`${origin}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await answer.json();
  if (!answer.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
  return json.value;
}

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

/**
 * `program` started by WebKitWebDriver (its own process group, its log under `root`) in a
 * WebDriver session, its services on `serviceOrigin`. `execute` runs a function body in
 * the page; `executeAsync` the same with the callback to answer through as the last
 * argument; `find` an element, `waitFor` a state; `close` ends the session and the
 * driver with the program.
 */
export async function startWindowSession({ program, serviceOrigin, env, root, name }) {
  const port = Number(process.env.FRERIN_DESKTOP_DRIVER_PORT ?? '0') || 4444 + (process.pid % 1000);
  const log = openSync(join(root, `${name}-driver.log`), 'a');
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', log, log], env, detached: true });
  const origin = `http://127.0.0.1:${port}`;
  try {
    for (const deadline = Date.now() + startLimitMs; ; ) {
      const up = await fetch(`${origin}/status`).then((answer) => answer.ok, () => false);
      if (up) break;
      if (Date.now() > deadline || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start (${name})`);
      await sleep(50);
    }
    const { sessionId } = await driverCommand(origin, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation', `--service-origin=${serviceOrigin}`] } } },
    });
    const call = (method, path, body) => driverCommand(origin, method, `/session/${sessionId}${path}`, body);
    await call('POST', '/timeouts', { script: startLimitMs });
    return {
      driverPid: driver.pid,
      execute: (script, ...args) => call('POST', '/execute/sync', { script, args }),
      executeAsync: (script, ...args) => call('POST', '/execute/async', { script, args }),
      /** The element `selector` finds, with the driver's own click and typing. */
      async find(selector) {
        const id = (await call('POST', '/element', { using: 'css selector', value: selector }))[elementKey];
        return {
          click: () => call('POST', `/element/${id}/click`, {}),
          clear: () => call('POST', `/element/${id}/clear`, {}),
          type: (text) => call('POST', `/element/${id}/value`, { text }),
        };
      },
      /** Waits until the function body `condition` returns true in the page. */
      async waitFor(condition, timeoutMs = startLimitMs) {
        for (const deadline = Date.now() + timeoutMs; ; ) {
          // While a document is being replaced the driver may fail to read a result: not there yet.
          if (await call('POST', '/execute/sync', { script: condition, args: [] }).catch(() => false)) return;
          if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for: ${condition}`);
          await sleep(25);
        }
      },
      async close() {
        await call('DELETE', '').catch(() => undefined);
        await stopGroup(driver);
      },
    };
  } catch (error) {
    await stopGroup(driver);
    throw error;
  }
}
