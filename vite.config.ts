import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { resolveBuildSettings } from './build-settings.config.ts';
import { contentSecurityPolicy, policyMetaElement } from './tools/content-security-policy.mjs';

const outDir = process.env.FRERIN_DIST_DIR ? resolve(process.env.FRERIN_DIST_DIR) : resolve(import.meta.dirname, 'dist');

const buildSettings = resolveBuildSettings();

export default defineConfig({
  root: resolve(import.meta.dirname, 'web'),
  base: '/',
  publicDir: false,
  define: {
    __FRERIN_BUILD_SETTINGS__: JSON.stringify(buildSettings),
  },
  plugins: [
    {
      // The desktop window's policy, from the addresses this build bakes in; a browser
      // page's server narrows it with a header of its own (tools/page-server).
      name: 'frerin-content-security-policy',
      apply: 'build',
      transformIndexHtml: {
        order: 'post',
        handler: (html) => html.replace(/<head>/, `<head>\n    ${policyMetaElement(contentSecurityPolicy(buildSettings.services, 'desktop', { runTimeServiceOrigin: buildSettings.runTimeServiceOrigin }))}`),
      },
    },
  ],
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
