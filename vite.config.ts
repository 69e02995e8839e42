import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { resolveBuildSettings } from './build-settings.config.ts';

const outDir = process.env.FRERIN_DIST_DIR ? resolve(process.env.FRERIN_DIST_DIR) : resolve(import.meta.dirname, 'dist');

export default defineConfig({
  root: resolve(import.meta.dirname, 'web'),
  base: '/',
  publicDir: false,
  define: {
    __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings()),
  },
  build: {
    outDir,
    emptyOutDir: true,
    assetsDir: 'assets',
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    target: 'es2022',
    sourcemap: false,
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: (info) => (info.names?.[0]?.endsWith('.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]'),
      },
    },
  },
});
