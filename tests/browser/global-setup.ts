// Starts the fixture services, builds the page against them when needed and serves
// it. Test files run in parallel, so each worker gets a stack of its own (fixture
// services, tester page, production page, one Chromium every file of the worker
// connects to): scripted answers never cross files, and no file pays a browser start.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium } from 'playwright-core';
import type { TestProject } from 'vitest/node';
import { startFixtureServer } from '../../tools/fixture-services/server.mjs';
import { startPageServer } from '../../tools/page-server/serve.mjs';
import { browserStackCount } from './stacks';

/** The first stack's fixture port; the others take free ports. */
export const fixturePort = Number(process.env.FRERIN_FIXTURE_PORT ?? '47810');
export const testDist = resolve(process.env.FRERIN_TEST_DIST ?? 'build/dist-test');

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

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const closers: Array<() => Promise<void>> = [];
  const stacks: BrowserStack[] = [];
  for (let index = 0; index < browserStackCount(); index += 1) {
    const fixture = await startFixtureServer({ port: index === 0 ? fixturePort : 0 });
    closers.push(() => fixture.close());
    // The first stack keeps the plain paths (the build-output test reads them); the page
    // bakes its fixture origin, so a stack on a free port always builds afresh.
    const dist = index === 0 ? testDist : `${testDist}-s${index}`;
    const dists = { tester: dist, production: `${dist}-production` };
    for (const [profile, path] of Object.entries(dists)) {
      if (index > 0 || !existsSync(resolve(path, 'index.html')) || process.env.FRERIN_REBUILD_TEST_DIST === '1') build(path, profile, fixture.origin);
    }
    const page = await startPageServer({ port: 0, dist: dists.tester, serviceBase: fixture.origin, env: {} });
    const productionPage = await startPageServer({ port: 0, dist: dists.production, serviceBase: fixture.origin, env: {} });
    closers.push(() => page.close(), () => productionPage.close());
    const browser = await chromium.launchServer({
      executablePath: process.env.FRERIN_CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync', '--disable-quic'],
    });
    closers.push(() => browser.close());
    stacks.push({ fixtureOrigin: fixture.origin, pageOrigin: page.origin, productionPageOrigin: productionPage.origin, browserEndpoint: browser.wsEndpoint() });
  }
  project.provide('browserStacks', stacks);
  return async () => {
    for (const close of closers.reverse()) await close();
  };
}
