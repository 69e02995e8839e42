// The journey plan's benches in headless Chromium under the browser suite's setup.
import { defineConfig } from 'vitest/config';
import browser from '../../../vitest.browser.config.ts';

export default defineConfig({
  ...browser,
  root: new URL('../../..', import.meta.url).pathname,
  test: { ...browser.test, include: ['tools/bench/journey-plan-chromium/*.bench-run.ts'], testTimeout: 600_000 },
});
