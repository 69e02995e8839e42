import { defineConfig } from 'vitest/config';

// The runner's own rules, checked on real (tiny) Vitest runs and a missing build.
export default defineConfig({
  test: {
    include: ['tests/runner/*.test.ts'],
    environment: 'node',
    // Limits only a hang reaches: each case starts Vitest afresh, a few seconds on a loaded two-core machine.
    testTimeout: 180_000,
    reporters: ['default'],
  },
});
