// The whole live match of a seeded 400 km fixture route inside a Chromium page:
// the network generated in the page and answered from memory, each page of the
// road-network layer on a later turn of the event loop, as a real response.
// Reports the page's long tasks (the browser's own record of tasks over 50 ms)
// and the longest stretch between two turns of the event loop, with the stage
// each stretch over 30 ms ended in, and the match's main-thread thread time
// (with ROUTE_MATCHING_TRACE set, the one trace of all runs is written instead).
import { writeFileSync } from 'node:fs';
import { it } from 'vitest';
import { openApp } from '../../../tests/browser/harness';
import { bundleForPage, goal, mainThreadTasks, report, taskTraceCategories, taskWatchScript } from '../lib/chromium-bench.mjs';

const entry = `import { createNetworkIndex, generateRoadNetwork } from '../../tools/fixture-services/road-network/generator.mjs';
import { ArcGisRoadSegmentSource } from '../../web/src/route-matching/network-source/road-network-source';
import { LiveRoadSectionAttributionResolver } from '../../web/src/route-matching/attribution/attribution-resolver';
import { generateJourneyNetwork, sampleRoute } from '../../tools/bench/lib/journey-network.mjs';
(globalThis as Record<string, unknown>).__routeMatchingBench = {
  prepare(seed: number, km: number) {
    // Past 400 km, the journey network's road (the ring road's length), dense at 5 m noise.
    const journey = km > 400 ? generateJourneyNetwork({ seed, lengthKm: km }) : null;
    const network = journey
      ? { features: journey.features, route: sampleRoute(journey, { from: 0, to: km * 1000, density: 'dense', noise: 5, seed: seed * 13 }) }
      : generateRoadNetwork({ seed, lengthKm: km });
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
    // Marks where the match is, for the stage of a long block: pages until the last is back.
    const marks = globalThis as unknown as { __frerinTaskWatch: { stage(name: string): void } };
    const pages = new ArcGisRoadSegmentSource(transport);
    let pending = 0;
    const geometrySource = {
      async getRoadSegments(bounds: Parameters<ArcGisRoadSegmentSource['getRoadSegments']>[0], signal?: AbortSignal) {
        pending += 1;
        try {
          return await pages.getRoadSegments(bounds, signal);
        } finally {
          pending -= 1;
          if (pending === 0) marks.__frerinTaskWatch.stage('merge and measurement');
        }
      },
    };
    return () => new LiveRoadSectionAttributionResolver({ geometrySource }).resolve(route);
  },
};
`;

it('reports the long tasks of a 400 km match', async () => {
  const app = await openApp({ waitForBoot: 'none' });
  try {
    // A blank page, so the app's own boot and scene frames do not run between the match's slices.
    await app.page.goto('about:blank');
    await app.page.evaluate(await bundleForPage('route-matching-bench', entry));
    await app.page.evaluate(taskWatchScript);
    const rows: string[] = [];
    let longestTaskAt400 = 0;
    let longestTaskAt1300 = 0;
    // ROUTE_MATCHING_TRACE=file.json writes the browser's trace of the runs (with its samples), to find what a long task held.
    const tracing = process.env.ROUTE_MATCHING_TRACE ? app.page.context().browser() : null;
    if (tracing) await tracing.startTracing(app.page, { categories: ['devtools.timeline', 'v8', 'disabled-by-default-v8.gc', 'toplevel', 'disabled-by-default-v8.cpu_profiler'] });
    for (const [seed, km] of [[1, 50], [1, 400], [2, 400], [3, 400], [1, 1300]] as const) {
      // The match's main-thread time by thread time, which a loaded machine's other processes hardly stretch.
      const perRun = tracing ? null : app.page.context().browser()!;
      if (perRun) await perRun.startTracing(app.page, { categories: taskTraceCategories });
      const figures = await app.page.evaluate(
        async ([seed, km]) => {
          const bench = (globalThis as unknown as { __routeMatchingBench: { prepare(seed: number, km: number): () => Promise<{ status: string }> } }).__routeMatchingBench;
          const run = bench.prepare(seed, km);
          await run(); // fills the page bodies; the engine warms up
          // The stage a long block ended in: the road-network pages until the last one has
          // come back, then the stages after each of the resolver's log entries.
          const watch = (
            globalThis as unknown as {
              __frerinTaskWatch: {
                start(stage: string): void;
                stage(name: string): void;
                stop(): Promise<{ ms: number; longestGap: number; longTasks: number[]; gaps: Array<{ ms: number; stage: string }> }>;
              };
            }
          ).__frerinTaskWatch;
          const tags: Record<string, string> = {
            '[Journey CandidateScoring]': 'sequence resolver',
            '[Journey SequenceResolver]': 'normalisation',
            '[Journey WP7 Normalization]': 'attributions',
          };
          const info = console.info;
          console.info = (tag: unknown) => {
            const stage = tags[String(tag)];
            if (stage) watch.stage(stage);
          };
          watch.start('corridor pages');
          performance.mark('frerin-bench:match');
          const result = await run();
          performance.mark('frerin-bench:matched');
          const { ms, longestGap: longest, longTasks, gaps } = await watch.stop();
          console.info = info;
          return { status: result.status, ms, longest, longTasks, gaps };
        },
        [seed, km] as const,
      );
      let busy = '';
      if (perRun) {
        const trace = mainThreadTasks(await perRun.stopTracing());
        const spent = trace.busyMs(trace.marks.get('frerin-bench:match')!, trace.marks.get('frerin-bench:matched')!);
        busy = ` (main thread ${spent.cpu.toFixed(0)} ms thread time, ${(spent.cpu / km).toFixed(2)} ms per route-km)`;
      }
      const longestTask = figures.longTasks.length ? Math.max(...figures.longTasks) : 0;
      if (km === 400) longestTaskAt400 = Math.max(longestTaskAt400, longestTask);
      if (km === 1300) longestTaskAt1300 = longestTask;
      rows.push(
        `  seed ${seed} ${String(km).padStart(3)} km: ${figures.status}, ${figures.ms.toFixed(0)} ms whole${busy}, long tasks ${figures.longTasks.length} (longest ${longestTask.toFixed(0)} ms), ` +
          `longest gap between turns ${figures.longest.toFixed(0)} ms` +
          (figures.gaps.length ? `; gaps over 30 ms: ${figures.gaps.map((gap) => `${gap.ms.toFixed(0)} ms in ${gap.stage}`).join(', ')}` : ''),
      );
    }
    if (tracing) writeFileSync(process.env.ROUTE_MATCHING_TRACE as string, await tracing.stopTracing());
    // Its goal lines do not fail this bench: the whole plan in the page (journey-plan-chromium) judges the match there.
    report(
      'route-matching-chromium',
      "Route matching in headless Chromium (long tasks are the browser's record of tasks over 50 ms; a gap between turns can also span several shorter tasks in a row)",
      rows,
      [
        goal(longestTaskAt400 <= 50, `longest synchronous block at 400 km ≤ 50 ms in Chromium: ${longestTaskAt400 === 0 ? 'no long task' : `${longestTaskAt400.toFixed(0)} ms`}`),
        goal(longestTaskAt1300 === 0, `no long task at 1 300 km in Chromium: ${longestTaskAt1300 === 0 ? 'none' : `${longestTaskAt1300.toFixed(0)} ms`}`),
      ],
      { failOnGoal: false },
    );
  } finally {
    await app.close();
  }
});
