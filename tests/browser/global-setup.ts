// Starts the fixture services, builds the page against them when needed and serves
// it. Test files run in parallel, so each worker gets a stack of its own (fixture
// services, tester page, production page, one Chromium every file of the worker
// connects to): scripted answers never cross files, and no file pays a browser start.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import type { TestProject } from 'vitest/node';
import { startFixtureServer } from '../../tools/fixture-services/server.mjs';
import { startPageServer } from '../../tools/page-server/serve.mjs';
import { browserStackCount } from './stacks';

export const testDist = resolve(process.env.FRERIN_TEST_DIST ?? 'build/dist-test');
/** The fixture origin the first stack's page was last built against. */
const builtOriginFile = `${testDist}.fixture-origin`;

/**
 * The first stack's fixture services: on FRERIN_FIXTURE_PORT when set; else on the port
 * its built page points at while that port is free (a later part of the run keeps the
 * build), else on any free port (the page is then built afresh). Every other stack takes
 * a free port.
 */
async function startFirstFixture(): Promise<{ origin: string; close(): Promise<void> }> {
  if (process.env.FRERIN_FIXTURE_PORT) return startFixtureServer({ port: Number(process.env.FRERIN_FIXTURE_PORT) });
  const built = existsSync(builtOriginFile) ? Number(new URL(readFileSync(builtOriginFile, 'utf8').trim()).port) : 0;
  if (built > 0) {
    try {
      return await startFixtureServer({ port: built });
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== 'EADDRINUSE') throw error;
    }
  }
  return startFixtureServer({ port: 0 });
}

export interface BrowserStack {
  fixtureOrigin: string;
  pageOrigin: string;
  productionPageOrigin: string;
  /** The stack's Chromium, for `chromium.connect`. */
  browserEndpoint: string;
}

declare module 'vitest' {
  export interface ProvidedContext {
    browserStacks: BrowserStack[];
  }
}

function build(dist: string, profile: string, serviceBase: string): void {
  execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
    stdio: 'inherit',
    env: { ...process.env, FRERIN_SERVICE_BASE: serviceBase, FRERIN_DIST_DIR: dist, FRERIN_BUILD_PROFILE: profile },
  });
}

// Debian's headless build of Chromium: the same engine and drawing as the browser, without
// the browser's window and its user interface, which cost the suite a fifth of its
// processor time on two cores.
const chromiumOptions = {
  executablePath: process.env.FRERIN_CHROMIUM ?? '/usr/bin/chromium-headless-shell',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync', '--disable-quic'],
};

// In the full browser (FRERIN_CHROMIUM=/usr/bin/chromium) every new context opens a window
// whose address-bar popup Chromium preloads as two web pages of its own: two renderers a context, seconds of processor on a loaded two-core
// machine, for a popup a headless page never shows.
const unusedFeatures = ['WebUIOmniboxPopup', 'WebUIOmniboxAimPopup'];

/**
 * The --disable-features switch that adds ours to the features Playwright turns off.
 * Chromium reads only the last such switch, so it must hold Playwright's too (they keep
 * the browser from calling outside services); a short-lived Chromium shows them.
 */
async function disabledFeaturesSwitch(): Promise<string> {
  const probe = await chromium.launchServer(chromiumOptions);
  try {
    const pid = probe.process().pid;
    const switches = pid === undefined ? [] : readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    const own = switches.filter((value) => value.startsWith('--disable-features=')).flatMap((value) => value.slice('--disable-features='.length).split(','));
    if (own.length === 0) throw new Error('Chromium started without Playwright\'s --disable-features: its switches were not read');
    return `--disable-features=${[...new Set([...own, ...unusedFeatures])].join(',')}`;
  } finally {
    await probe.close();
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const closers: Array<() => Promise<void>> = [];
  const features = await disabledFeaturesSwitch();
  const stacks: BrowserStack[] = [];
  for (let index = 0; index < browserStackCount(); index += 1) {
    const fixture = index === 0 ? await startFirstFixture() : await startFixtureServer({ port: 0 });
    closers.push(() => fixture.close());
    // The first stack keeps the plain paths (the build-output test reads them); the page
    // bakes its fixture origin, so a page built for another origin is built afresh.
    const dist = index === 0 ? testDist : `${testDist}-s${index}`;
    const dists = { tester: dist, production: `${dist}-production` };
    const current = index === 0 && existsSync(builtOriginFile) && readFileSync(builtOriginFile, 'utf8').trim() === fixture.origin;
    for (const [profile, path] of Object.entries(dists)) {
      if (!current || !existsSync(resolve(path, 'index.html')) || process.env.FRERIN_REBUILD_TEST_DIST === '1') build(path, profile, fixture.origin);
    }
    if (index === 0) writeFileSync(builtOriginFile, `${fixture.origin}\n`);
    const page = await startPageServer({ port: 0, dist: dists.tester, serviceBase: fixture.origin, env: {} });
    const productionPage = await startPageServer({ port: 0, dist: dists.production, serviceBase: fixture.origin, env: {} });
    closers.push(() => page.close(), () => productionPage.close());
    const browser = await chromium.launchServer({ ...chromiumOptions, args: [...chromiumOptions.args, features] });
    closers.push(() => browser.close());
    stacks.push({ fixtureOrigin: fixture.origin, pageOrigin: page.origin, productionPageOrigin: productionPage.origin, browserEndpoint: browser.wsEndpoint() });
  }
  project.provide('browserStacks', stacks);
  return async () => {
    for (const close of closers.reverse()) await close();
  };
}
