#!/usr/bin/env node
// A 400 km live plan's route steps in headless Chromium (the routing answer read, the
// route measured, checkpoints chosen and built), sliced as the planner runs them against
// the same steps at once; fails when a task of the sliced form is over 50 ms.
//
//   node tools/bench/journey-plan-chromium.mjs
import { runChromiumBench } from './lib/chromium-bench.mjs';

runChromiumBench('tools/bench/journey-plan-chromium/vitest.config.ts', 'default');
