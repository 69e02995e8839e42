#!/usr/bin/env node
// A 400 km live plan's route steps in headless Chromium (the routing answer read, the
// route measured, checkpoints chosen and built), sliced as the planner runs them against
// the same steps at once; fails when a task of the sliced form is over 50 ms.
//
//   node tools/bench/journey-plan-chromium.mjs
import { spawnSync } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const result = spawnSync('npx', ['vitest', 'run', '--config', 'tools/bench/journey-plan-chromium/vitest.config.ts', '--reporter', 'default'], {
  cwd: repo,
  stdio: 'inherit',
  env: { ...process.env, FRERIN_REBUILD_TEST_DIST: process.env.FRERIN_REBUILD_TEST_DIST ?? '1' },
});
process.exit(result.status ?? 1);
