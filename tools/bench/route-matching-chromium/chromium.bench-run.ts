// The whole live match of a seeded 400 km fixture route inside a Chromium page:
// the network generated in the page and answered from memory, each page of the
// road-network layer on a later turn of the event loop, as a real response.
// Reports the page's long tasks (the browser's own record of tasks over 50 ms)
// and the longest stretch between two turns of the event loop.
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { build, type Rolldown } from 'vite';
import { it } from 'vitest';
import { resolveBuildSettings } from '../../../build-settings.config';
import { openApp } from '../../../tests/browser/harness';

const entry = `import { createNetworkIndex, generateRoadNetwork } from '../../tools/fixture-services/road-network/generator.mjs';
import { ArcGisRoadSegmentSource } from '../../web/src/route-matching/road-network-source';
import { LiveRoadSectionAttributionResolver } from '../../web/src/route-matching/attribution-resolver';
(globalThis as Record<string, unknown>).__routeMatchingBench = {
  prepare(seed: number, km: number) {
    const network = generateRoadNetwork({ seed, lengthKm: km });
    const index = createNetworkIndex(network);
    const bodies = new Map<string, string>();
    const transport = {
      getJson: (parameters: URLSearchParams) =>
        new Promise<void>((done) => setTimeout(done, 0)).then(() => {
          const key = parameters.toString();
          let body = bodies.get(key);
          if (body === undefined) {
            const [minLongitude, minLatitude, maxLongitude, maxLatitude] = (parameters.get('geometry') ?? '').split(',').map(Number);
            body = JSON.stringify(index.query({ minLongitude, minLatitude, maxLongitude, maxLatitude }, Number(parameters.get('resultOffset')), Number(parameters.get('resultRecordCount'))));
            bodies.set(key, body);
          }
          return { status: 200, body };
        }),
    };
    const route = { id: 'bench-' + seed + '-' + km, geometry: { points: network.route.points }, totalDistanceMeters: network.route.routeDistanceMeters };
    return () => new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(transport) }).resolve(route);
  },
};
`;

async function bundle(): Promise<string> {
  const dir = resolve('build/test-bundles');
  mkdirSync(dir, { recursive: true });
  const entryPath = resolve(dir, 'route-matching-bench-entry.ts');
  writeFileSync(entryPath, entry);
  const output = (await build({
    configFile: false,
    logLevel: 'warn',
    define: { __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_BUILD_PROFILE: 'tester' })) },
    build: { write: false, minify: false, lib: { entry: entryPath, formats: ['iife'], name: 'routeMatchingBench', fileName: 'route-matching-bench' } },
  })) as Rolldown.RolldownOutput[] | Rolldown.RolldownOutput;
  const first = Array.isArray(output) ? output[0] : output;
  const chunk = first?.output.find((item) => item.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error('no bundle');
  return chunk.code;
}

it('reports the long tasks of a 400 km match', async () => {
  const app = await openApp({ waitForBoot: 'none' });
  try {
    await app.page.evaluate(await bundle());
    const rows: string[] = [];
    for (const [seed, km] of [[1, 50], [1, 400], [2, 400], [3, 400]] as const) {
      const figures = await app.page.evaluate(
        async ([seed, km]) => {
          const bench = (globalThis as unknown as { __routeMatchingBench: { prepare(seed: number, km: number): () => Promise<{ status: string }> } }).__routeMatchingBench;
          const run = bench.prepare(seed, km);
          await run(); // fills the page bodies; the engine warms up
          const longTasks: number[] = [];
          const observer = new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) longTasks.push(entry.duration);
          });
          observer.observe({ type: 'longtask' });
          let longest = 0;
          let last = performance.now();
          let watching = true;
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            const now = performance.now();
            longest = Math.max(longest, now - last);
            last = now;
            if (watching) channel.port2.postMessage(null);
          };
          channel.port2.postMessage(null);
          const started = performance.now();
          const result = await run();
          const ms = performance.now() - started;
          watching = false;
          longest = Math.max(longest, performance.now() - last);
          channel.port1.close();
          // Long-task entries arrive after their task.
          await new Promise((done) => setTimeout(done, 100));
          observer.disconnect();
          return { status: result.status, ms, longest, longTasks };
        },
        [seed, km] as const,
      );
      rows.push(
        `  seed ${seed} ${String(km).padStart(3)} km: ${figures.status}, ${figures.ms.toFixed(0)} ms whole, longest block ${figures.longest.toFixed(0)} ms, ` +
          `long tasks ${figures.longTasks.length} (longest ${figures.longTasks.length ? Math.max(...figures.longTasks).toFixed(0) : 0} ms)`,
      );
    }
    console.log(['Route matching in headless Chromium (long tasks are tasks over 50 ms)', ...rows].join('\n'));
  } finally {
    await app.close();
  }
});
