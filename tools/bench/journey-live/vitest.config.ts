// The benchmark's runs under the browser or the desktop suite's setup (FRERIN_BENCH_TARGET).
import { defineConfig } from 'vitest/config';
import browser from '../../../vitest.browser.config.ts';
import desktop from '../../../vitest.desktop.config.ts';

const window = process.env.FRERIN_BENCH_TARGET === 'window';
const base = window ? desktop : browser;

export default defineConfig({
  ...base,
  root: new URL('../../..', import.meta.url).pathname,
  test: { ...base.test, include: [`tools/bench/journey-live/${window ? 'window' : 'chromium'}.bench-run.ts`], testTimeout: 300_000 },
});
