import { defineConfig } from 'vitest/config';
import { resolveBuildSettings } from './build-settings.config.ts';

export default defineConfig({
  define: {
    __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_BUILD_PROFILE: 'tester' })),
  },
  test: {
    include: ['web/src/**/*.test.ts'],
    environment: 'node',
    reporters: ['default'],
  },
});
