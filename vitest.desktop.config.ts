import { defineConfig } from 'vitest/config';
import { resolveBuildSettings } from './build-settings.config.ts';

// Desktop tests drive the real program (its test build, see native/tests/app) under
// Xvfb through WebKitWebDriver; one driver session at a time, so files run one by one.
export default defineConfig({
  // Page modules that tests also run in node read their build settings from here.
  define: {
    __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_BUILD_PROFILE: 'tester' })),
  },
  test: {
    include: ['tests/desktop/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/desktop/global-setup.ts'],
    fileParallelism: false,
    // Limits only a hang reaches: a loaded two-core machine stays far below them.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    expect: { poll: { timeout: 60_000 } },
    // A failure shows the whole value (every console error, every row), not "[ …(7) ]".
    chaiConfig: { truncateThreshold: 0 },
    reporters: ['default'],
  },
});
