#!/usr/bin/env node
// A 400 km live plan in headless Chromium: its route steps alone on a blank page (the
// routing answer read, the route measured, checkpoints chosen and built), sliced as the
// planner runs them against the same steps at once; and the whole plan in the real page,
// the fixture services answering a scripted 400 km route, from "plan" to the verdict with
// route matching. Fails when a task is over 50 ms or the first plan's match costs over
// 0.5 ms per route-km.
//
//   node tools/bench/journey-plan-chromium.mjs
import { runChromiumBench } from './lib/chromium-bench.mjs';

runChromiumBench('tools/bench/journey-plan-chromium/vitest.config.ts', 'default');
