// A 400 km live plan's route steps inside a Chromium page, from the routing answer to
// the checkpoints: the Valhalla answer read, the route measured, the live checkpoint
// candidates chosen, the checkpoints built and the correlation's route context made.
// The planner's own order (sliced) against the same steps done at once, in one run:
// the page's long tasks (the browser's record of tasks over 50 ms) and the longest
// stretch between two turns of the event loop.
import { it } from 'vitest';
import { openApp } from '../../../tests/browser/harness';
import { bundleForPage, goal, report, taskWatchScript } from '../lib/chromium-bench.mjs';

const entry = `import { generateRoadNetwork } from '../../tools/fixture-services/road-network/generator.mjs';
import { encodePolyline6 } from '../../tools/fixture-services/payloads/valhalla.mjs';
import { ValhallaRoutingProvider, readValhallaRoute } from '../../web/src/journey/live/valhalla-routing-provider';
import { selectLiveCheckpointCandidates, selectLiveCheckpointCandidatesInSlices } from '../../web/src/journey/live/live-checkpoint-catalogue';
import { yieldToEventLoop } from '../../web/src/foundation/event-loop-slices';
import { buildJourneyCheckpoints } from '../../web/src/journey/checkpoint-builder';
import { createRouteContext } from '../../web/src/journey/condition-correlation';
import { createJourneyRoute } from '../../web/src/journey/journey-start';
import { prepareRouteGeometryInSlices } from '../../web/src/journey/route-geometry';
(globalThis as Record<string, unknown>).__journeyPlanBench = {
  prepare(seed: number, km: number) {
    const points = generateRoadNetwork({ seed, lengthKm: km }).route.points;
    const first = points[0];
    const last = points[points.length - 1];
    const origin = { id: 'a', name: 'A', latitude: first.latitude, longitude: first.longitude };
    const destination = { id: 'b', name: 'B', latitude: last.latitude, longitude: last.longitude };
    const body = JSON.stringify({
      trip: { summary: { length: km, time: km * 50 }, legs: [{ shape: encodePolyline6(points.map((p: { latitude: number; longitude: number }) => [p.latitude, p.longitude])) }] },
    });
    const finish = (route: ReturnType<typeof createJourneyRoute>) => {
      const candidates = selectLiveCheckpointCandidates(route);
      const built = buildJourneyCheckpoints(route, candidates);
      createRouteContext(route);
      return built.status;
    };
    return {
      points: points.length,
      // As the planner runs it: the answer read and the route measured on slices.
      async sliced() {
        const provider = new ValhallaRoutingProvider(async () => new Response(body, { status: 200 }), 'http://127.0.0.1:9');
        const answer = await provider.route(origin, destination);
        if (answer.status !== 'success') return answer.status;
        await yieldToEventLoop();
        const route = createJourneyRoute('bench-' + seed, origin, destination, answer.result);
        await yieldToEventLoop();
        await prepareRouteGeometryInSlices(route.geometry, route.totalDistanceMeters);
        const candidates = await selectLiveCheckpointCandidatesInSlices(route);
        await yieldToEventLoop();
        const built = buildJourneyCheckpoints(route, candidates);
        await yieldToEventLoop();
        createRouteContext(route);
        return built.status;
      },
      // The same steps at once, each measuring the route itself.
      async atOnce() {
        await new Promise((done) => setTimeout(done, 0));
        const answer = readValhallaRoute(JSON.parse(body));
        if (answer.status !== 'success') return answer.status;
        return finish(createJourneyRoute('bench-' + seed, origin, destination, answer.result));
      },
    };
  },
};
`;

it('reports the long tasks of a 400 km plan\'s route steps', async () => {
  const app = await openApp({ waitForBoot: 'none' });
  try {
    // A blank page, so nothing but these steps runs between their slices.
    await app.page.goto('about:blank');
    await app.page.evaluate(await bundleForPage('journey-plan-bench', entry));
    await app.page.evaluate(taskWatchScript);
    const rows: string[] = [];
    let longestSliced = 0;
    let longestAtOnce = 0;
    let ok = true;
    for (const seed of [1, 2, 3]) {
      for (const form of ['atOnce', 'sliced'] as const) {
        // The route and its answer are made in a task of their own, outside the figures.
        await app.page.evaluate(
          async ([seed, form]) => {
            const globals = globalThis as unknown as Record<string, unknown> & {
              __journeyPlanBench: { prepare(seed: number, km: number): Record<'atOnce' | 'sliced', () => Promise<string>> };
            };
            await globals.__journeyPlanBench.prepare(seed, 400)[form](); // the engine warms up
            globals.__journeyPlanRun = globals.__journeyPlanBench.prepare(seed, 400);
          },
          [seed, form] as const,
        );
        await app.page.evaluate(() => new Promise((done) => setTimeout(done, 200)));
        const figures = await app.page.evaluate(
          async ([form]) => {
            const globals = globalThis as unknown as {
              __journeyPlanRun: Record<'atOnce' | 'sliced', () => Promise<string>> & { points: number };
              __frerinTaskWatch: { start(): void; stop(): Promise<{ ms: number; longestGap: number; longTasks: number[] }> };
            };
            const run = globals.__journeyPlanRun;
            globals.__frerinTaskWatch.start();
            const status = await run[form]();
            const watch = await globals.__frerinTaskWatch.stop();
            return { status: `${status}, ${run.points} points`, ms: watch.ms, longest: watch.longestGap, longTasks: watch.longTasks };
          },
          [form] as const,
        );
        const { status, ms, longest, longTasks } = figures;
        const longestTask = longTasks.length ? Math.max(...longTasks) : 0;
        if (!status.startsWith('complete')) ok = false;
        if (form === 'sliced') longestSliced = Math.max(longestSliced, longestTask);
        else longestAtOnce = Math.max(longestAtOnce, longestTask);
        rows.push(
          `  seed ${seed} ${form === 'sliced' ? 'sliced ' : 'at once'}: ${status}, ${ms.toFixed(0)} ms whole, long tasks ${longTasks.length} (longest ${longestTask.toFixed(0)} ms), longest gap between turns ${longest.toFixed(0)} ms`,
        );
      }
    }
    report(
      'journey-plan-chromium',
      "A 400 km plan's route steps in headless Chromium, from the routing answer to the checkpoints (the whole plan in the page is benched beside it)",
      [...rows, `  longest task: sliced ${longestSliced.toFixed(0)} ms, at once ${longestAtOnce.toFixed(0)} ms`],
      [goal(ok && longestSliced <= 50, `longest task of the route steps at 400 km ≤ 50 ms in Chromium${ok ? '' : ' (a run did not complete)'}`)],
    );
  } finally {
    await app.close();
  }
});
