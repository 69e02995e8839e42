import { defineConfig } from 'vitest/config';

// Desktop tests drive the real program (its test build, see native/tests/app) under
// Xvfb through WebKitWebDriver; one driver session at a time, so files run one by one.
export default defineConfig({
  test: {
    include: ['tests/desktop/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/desktop/global-setup.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    reporters: ['default'],
  },
});
