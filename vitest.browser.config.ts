import { defineConfig } from 'vitest/config';
import { resolveBuildSettings } from './build-settings.config.ts';
import { browserPart, browserStackCount, timingFiles } from './tests/browser/stacks.ts';

// Browser tests drive Debian's Chromium against the built page and the local fixture
// services. Files run in parallel, each worker on its own stack (see global-setup.ts);
// the full run keeps the files that judge frame rates and elapsed times for a part of
// their own, where no other Chromium competes with them for the processor.
const part = browserPart();

export default defineConfig({
  // Page modules that tests also run in node read their build settings from here.
  define: {
    __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_BUILD_PROFILE: 'tester' })),
  },
  test: {
    include: part === 'solo' ? timingFiles : ['tests/browser/**/*.test.ts'],
    exclude: part === 'parallel' ? timingFiles : [],
    environment: 'node',
    globalSetup: ['tests/browser/global-setup.ts'],
    maxWorkers: browserStackCount(),
    // Limits only a hang reaches: a loaded two-core machine stays far below them.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    expect: { poll: { timeout: 60_000 } },
    // A failure shows the whole value (every console error, every row), not "[ …(7) ]".
    chaiConfig: { truncateThreshold: 0 },
    reporters: ['default'],
  },
});
