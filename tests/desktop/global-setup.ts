// Starts what every desktop test file shares: an X server of its own (Xvfb), the
// fixture services on a port they choose (each session's program is started with
// their origin), and WebKitWebDriver, which starts the program anew for each session.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import type { TestProject } from 'vitest/node';
import { startFixtureServer } from '../../tools/fixture-services/server.mjs';
import { startXvfb, stopGroup } from '../../tools/x-display.mjs';

export interface DesktopContext {
  /** Why the suite cannot run on this machine; empty when it can. */
  skip: string;
  program: string;
  driverOrigin: string;
  fixtureOrigin: string;
  /** Where the stand-in system browser writes each address the program hands it, one a line. */
  openedLinksFile: string;
  /** What WebKitWebDriver and the programs it starts write: a failed start is explained there. */
  driverLog: string;
  /** libfaketime's preload library, for a program started at a fixed instant; empty when not installed. */
  fakeTimeLibrary: string;
}

declare module 'vitest' {
  export interface ProvidedContext {
    desktop: DesktopContext;
  }
}

const configPath = resolve(process.env.FRERIN_DESKTOP_TEST_CONFIG ?? 'build/native/tests/app/desktop-test.json');
/** FRERIN_DESKTOP_DRIVER_PORT, or (0) a free port found at start. */
const driverPortSetting = Number(process.env.FRERIN_DESKTOP_DRIVER_PORT ?? '0');
/** How long Xvfb and the driver may take to start: far above a loaded two-core machine, so only a hang reaches it. */
const startLimitMs = 60_000;

function findFakeTimeLibrary(): string {
  for (const dir of ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib']) {
    const library = join(dir, 'faketime', 'libfaketime.so.1');
    if (existsSync(library)) return library;
  }
  return '';
}

/** libfaketime's settings for the driver and its programs when this run's clock is moved by it; none otherwise. */
function movedClock(library: string): Record<string, string> {
  const offset = process.env.FAKETIME;
  if (!offset || !library || !(process.env.LD_PRELOAD ?? '').includes('libfaketime')) return {};
  return { LD_PRELOAD: library, FAKETIME: offset, FAKETIME_DONT_FAKE_MONOTONIC: '1' };
}

/** A loopback port nothing listens on (the moment it is asked). */
function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as AddressInfo;
      server.close(() => done(port));
    });
  });
}

function onPath(program: string): boolean {
  return spawnSync('sh', ['-c', 'command -v "$1"', 'sh', program], { stdio: 'ignore' }).status === 0;
}

async function waitForDriver(origin: string, child: ChildProcess, log: string): Promise<void> {
  const deadline = Date.now() + startLimitMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) break;
    try {
      const answer = await fetch(`${origin}/status`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((next) => setTimeout(next, 50));
  }
  throw new Error(`WebKitWebDriver did not answer on ${origin}: ${readFileSync(log, 'utf8')}`);
}

/**
 * The system's default browser for http and https, as the program's session sees it
 * (its XDG folders are under `root`): a handler that only notes each address.
 */
function installStandInBrowser(root: string): string {
  const log = join(root, 'opened-links.log');
  writeFileSync(log, '');
  const recorder = join(root, 'record-link');
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(recorder, 0o755);
  mkdirSync(join(root, 'data', 'applications'), { recursive: true });
  writeFileSync(
    join(root, 'data', 'applications', 'frerin-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${recorder} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(root, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=frerin-test-browser.desktop\nx-scheme-handler/https=frerin-test-browser.desktop\n',
  );
  return log;
}

export default async function setup(project: TestProject): Promise<(() => Promise<void>) | void> {
  const missing = ['Xvfb', 'WebKitWebDriver'].filter((program) => !onPath(program));
  if (missing.length > 0) {
    const skip = `${missing.join(' and ')} not installed`;
    // The runner fails a suite that ran no test; this says why.
    console.warn(`desktop suite: every test skipped, ${skip} (make deps installs them)`);
    project.provide('desktop', { skip, program: '', driverOrigin: '', fixtureOrigin: '', openedLinksFile: '', driverLog: '', fakeTimeLibrary: '' });
    return;
  }
  if (!existsSync(configPath)) throw new Error(`${configPath} is missing: build the native project first (make native)`);
  const config = JSON.parse(readFileSync(configPath, 'utf8')) as { program: string };
  if (!existsSync(config.program)) throw new Error(`the program's desktop-test build is missing (${config.program}): run make native`);

  // A home of its own: the web view's data and caches land here, not in the user's.
  const root = mkdtempSync(join(tmpdir(), 'frerin-desktop-'));
  for (const dir of ['home', 'data', 'config', 'cache', 'runtime']) mkdirSync(join(root, dir));
  chmodSync(join(root, 'runtime'), 0o700);
  const openedLinksFile = installStandInBrowser(root);
  // The web view reports reduced motion when GTK's animations are off: the page boots
  // without the 2.5 s frame-rate probe and shows the still scene, which the window under
  // Xvfb (no GPU, no compositing) falls back to after the probe anyway.
  mkdirSync(join(root, 'config', 'gtk-3.0'));
  writeFileSync(join(root, 'config', 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');

  let xvfb: ChildProcess | null = null;
  let driver: ChildProcess | null = null;
  let fixture: { origin: string; close(): Promise<void> } | null = null;
  const teardown = async () => {
    await stopGroup(driver);
    await stopGroup(xvfb);
    await fixture?.close();
    rmSync(root, { recursive: true, force: true });
  };
  try {
    const started = await startXvfb(join(root, 'xvfb.log'), startLimitMs);
    xvfb = started.child;
    const services = (await startFixtureServer()) as { origin: string; close(): Promise<void> };
    fixture = services;
    const fakeTimeLibrary = findFakeTimeLibrary();
    const env = {
      PATH: '/usr/bin:/bin',
      HOME: join(root, 'home'),
      XDG_DATA_HOME: join(root, 'data'),
      XDG_CONFIG_HOME: join(root, 'config'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_RUNTIME_DIR: join(root, 'runtime'),
      LANG: 'C.UTF-8',
      NO_AT_BRIDGE: '1',
      // No session bus: nothing may outlive the suite.
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(root, 'no-bus')}`,
      DISPLAY: started.display,
      GDK_BACKEND: 'x11',
      // Xvfb has no GPU, so accelerated compositing runs on Mesa's software rasterizer,
      // which now and then segfaults in the web process's compositor thread (seen in
      // swrast_dri.so); WebDriver then ends the session. The window draws without it.
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      // A run whose own clock libfaketime moved (a check at another hour of the day) moves
      // the window's alike: its page would otherwise judge the services' answers by another hour.
      ...movedClock(fakeTimeLibrary),
    };
    const driverLog = join(root, 'driver.log');
    const logFd = openSync(driverLog, 'a');
    // WebKitWebDriver takes no port 0: it gets a port free a moment ago, and another if
    // something took that one before it could listen.
    let driverOrigin = '';
    for (let attempt = 1; ; attempt += 1) {
      const port = driverPortSetting || (await freePort());
      driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', logFd, logFd], env, detached: true });
      driverOrigin = `http://127.0.0.1:${port}`;
      try {
        await waitForDriver(driverOrigin, driver, driverLog);
        break;
      } catch (error) {
        await stopGroup(driver);
        if (driverPortSetting || attempt === 3) throw error;
      }
    }
    project.provide('desktop', { skip: '', program: config.program, driverOrigin, fixtureOrigin: services.origin, openedLinksFile, driverLog, fakeTimeLibrary });
  } catch (error) {
    await teardown();
    throw error;
  }
  return teardown;
}
