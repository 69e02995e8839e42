import { defineConfig } from 'vitest/config';

// Browser tests drive Debian's Chromium against the built page and the local
// fixture services; the files share one fixture server, so they run one by one.
export default defineConfig({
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
