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

export { seededRandom } from '../../fixture-services/road-network/generator.mjs';

/**
 * The fixture road network answered from memory with no latency: every page body is
 * built once, on first use, so a warm-up pass takes the fixture's own cost out.
 */
export function memoryRoadNetworkTransport(index) {
  const bodies = new Map();
  const transport = {
    pages: 0,
    async getJson(parameters) {
      transport.pages += 1;
      const key = parameters.toString();
      let body = bodies.get(key);
      if (body === undefined) {
        const [minLongitude, minLatitude, maxLongitude, maxLatitude] = parameters.get('geometry').split(',').map(Number);
        body = JSON.stringify(index.query({ minLongitude, minLatitude, maxLongitude, maxLatitude }, Number(parameters.get('resultOffset')), Number(parameters.get('resultRecordCount'))));
        bodies.set(key, body);
      }
      return { status: 200, body };
    },
  };
  return transport;
}

/** Wraps a road segment source to add up, in `elapsedMs`, the time spent inside it. */
export function timedSegmentSource(source) {
  const timed = {
    elapsedMs: 0,
    async getRoadSegments(bounds, signal) {
      const started = performance.now();
      const result = await source.getRoadSegments(bounds, signal);
      timed.elapsedMs += performance.now() - started;
      return result;
    },
  };
  return timed;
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
