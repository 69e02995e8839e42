#!/usr/bin/env node
// The live match of 400 km fixture routes in headless Chromium: the page's long
// tasks, its longest block between two turns of the event loop and each match's
// main-thread thread time, through the browser suite's setup.
//
//   node tools/bench/route-matching-chromium.mjs
import { runChromiumBench } from './lib/chromium-bench.mjs';

runChromiumBench('tools/bench/route-matching-chromium/vitest.config.ts', 'dot');
