// Loads the page's TypeScript modules into a benchmark running under node,
// through Vite's module transform (no bundle, no browser).
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'vite';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

function moduleServer(define = {}) {
  return createServer({
    configFile: false,
    root: repoRoot,
    logLevel: 'error',
    appType: 'custom',
    define,
    server: { middlewareMode: true, hmr: false, ws: false },
    optimizeDeps: { noDiscovery: true, include: [] },
  });
}

/** The page's build settings as a build defines them (service addresses at their defaults). */
async function buildSettingsDefine() {
  const server = await moduleServer();
  try {
    const { resolveBuildSettings } = await server.ssrLoadModule('/build-settings.config.ts');
    return { __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_BUILD_PROFILE: 'tester' })) };
  } finally {
    await server.close();
  }
}

export async function withSourceModules(paths, run) {
  const server = await moduleServer(await buildSettingsDefine());
  try {
    const modules = [];
    for (const path of paths) modules.push(await server.ssrLoadModule(path));
    return await run(...modules);
  } finally {
    await server.close();
  }
}

/** Mulberry32: a small seeded generator, so every run measures the same data. */
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Median wall time in milliseconds of `repeat` runs of `work` (after one warm-up run). */
export function medianMs(work, repeat = 5) {
  work();
  const times = [];
  for (let index = 0; index < repeat; index += 1) {
    const started = performance.now();
    work();
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

export async function medianMsAsync(work, repeat = 5) {
  await work();
  const times = [];
  for (let index = 0; index < repeat; index += 1) {
    const started = performance.now();
    await work();
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}
