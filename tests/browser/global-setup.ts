// Starts the fixture services on their fixed port, builds the page against them
// when needed and serves it; every browser test file shares this one stack.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import type { TestProject } from 'vitest/node';
import { startFixtureServer } from '../../tools/fixture-services/server.mjs';
import { startPageServer } from '../../tools/page-server/serve.mjs';

export const fixturePort = Number(process.env.FRERIN_FIXTURE_PORT ?? '47810');
export const testDist = resolve(process.env.FRERIN_TEST_DIST ?? 'build/dist-test');
/** The same page as a production build, for tests that must not depend on the tester build's ways. */
export const productionTestDist = `${testDist}-production`;

declare module 'vitest' {
  export interface ProvidedContext {
    fixtureOrigin: string;
    pageOrigin: string;
    productionPageOrigin: string;
  }
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const fixture = await startFixtureServer({ port: fixturePort });
  for (const [dist, profile] of [
    [testDist, 'tester'],
    [productionTestDist, 'production'],
  ] as const) {
    if (!existsSync(resolve(dist, 'index.html')) || process.env.FRERIN_REBUILD_TEST_DIST === '1') {
      execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
        stdio: 'inherit',
        env: { ...process.env, FRERIN_SERVICE_BASE: fixture.origin, FRERIN_DIST_DIR: dist, FRERIN_BUILD_PROFILE: profile },
      });
    }
  }
  const page = await startPageServer({ port: 0, dist: testDist, serviceBase: fixture.origin, env: {} });
  const productionPage = await startPageServer({ port: 0, dist: productionTestDist, serviceBase: fixture.origin, env: {} });
  project.provide('fixtureOrigin', fixture.origin);
  project.provide('pageOrigin', page.origin);
  project.provide('productionPageOrigin', productionPage.origin);
  return async () => {
    await productionPage.close();
    await page.close();
    await fixture.close();
  };
}
