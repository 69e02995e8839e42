import { defineConfig } from 'vitest/config';
import { resolveBuildSettings } from './build-settings.config.ts';

// Browser tests drive Debian's Chromium against the built page and the local
// fixture services; the files share one fixture server, so they run one by one.
export default defineConfig({
  // Page modules that tests also run in node read their build settings from here.
  define: {
    __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_BUILD_PROFILE: 'tester' })),
  },
  test: {
    include: ['tests/browser/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/browser/global-setup.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    reporters: ['default'],
  },
});
