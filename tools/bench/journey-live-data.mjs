#!/usr/bin/env node
// The live journey's data phase with 1 and with 40 matched road sections, each
// road-status answer held back 200 ms by the fixture, in headless Chromium and in the
// desktop window: the time of a submission whose route attribution is already cached,
// the ratio of the two (near 1 when the sections are asked for at once) and the number
// of road-status requests. Runs the browser and desktop suites' setups through vitest.
//
//   node tools/bench/journey-live-data.mjs [--chromium-only]
//   (the window run needs the native test build: build/native/tests/app/desktop-test.json)
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const config = 'tools/bench/journey-live/vitest.config.ts';

function run(target) {
  const result = spawnSync('npx', ['vitest', 'run', '--config', config, '--reporter', 'dot'], {
    cwd: repo,
    stdio: 'inherit',
    env: { ...process.env, FRERIN_BENCH_TARGET: target, FRERIN_REBUILD_TEST_DIST: '1' },
  });
  return result.status ?? 1;
}

let status = run('chromium');
const desktopConfig = resolve(repo, process.env.FRERIN_DESKTOP_TEST_CONFIG ?? 'build/native/tests/app/desktop-test.json');
if (process.argv.includes('--chromium-only')) {
  // as asked
} else if (existsSync(desktopConfig)) {
  status = run('window') || status;
} else {
  console.log(`journey-live-data: no desktop test build (${desktopConfig}); the window run is skipped`);
}
process.exit(status);
