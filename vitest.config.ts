import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';
import { resolveBuildSettings } from './build-settings.config.ts';

export default defineConfig({
  define: {
    __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_BUILD_PROFILE: 'tester' })),
  },
  test: {
    include: ['web/src/**/*.test.ts'],
    environment: 'node',
    // One worker per core: Vitest's default leaves one core to its own process, which
    // idles while the files run, and on two cores that halves the suite's speed.
    maxWorkers: availableParallelism(),
    // Worker threads start faster than child processes, and the files of one worker share
    // its modules and environment instead of loading them afresh: a pass took 41 s on two
    // cores in isolated processes, 27 s so. A file therefore leaves no module state, DOM or
    // global behind (the suite passes with its files shuffled, on one worker or several).
    pool: 'threads',
    isolate: false,
    // Seeded road-network comparisons take seconds; a loaded two-core machine must not time them out.
    testTimeout: 30_000,
    reporters: ['default'],
  },
});
