#!/usr/bin/env node
// The live match of 400 km fixture routes in headless Chromium: the page's long
// tasks and its longest block between two turns of the event loop, through the
// browser suite's setup.
//
//   node tools/bench/route-matching-chromium.mjs
import { spawnSync } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const result = spawnSync('npx', ['vitest', 'run', '--config', 'tools/bench/route-matching-chromium/vitest.config.ts', '--reporter', 'dot'], {
  cwd: repo,
  stdio: 'inherit',
  env: { ...process.env, FRERIN_REBUILD_TEST_DIST: process.env.FRERIN_REBUILD_TEST_DIST ?? '1' },
});
process.exit(result.status ?? 1);
