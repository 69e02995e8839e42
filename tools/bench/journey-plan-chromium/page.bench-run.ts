// A whole 400 km live journey planned in the real page (tester build, headless
// Chromium): the fixture services answer the routing with a scripted 400 km route
// and the road network with that route's seeded network, so the plan runs its own
// routing answer, route preparation, checkpoints, route matching and every kind to
// the verdict. Per plan: the longest task from "plan" to the verdict (the browser's
// long tasks and a trace of the main thread), beside the longest stretch between two
// turns of the event loop (the window bench's measure), and the route matching's cost
// per route-km, against the same match in node in the same run: the thread time of the
// matcher's own tasks (found by a CPU profile taken throughout), beside all the main
// thread ran from its first road-network request to its last log entry, which holds the
// other kinds' work between its slices too.
import { mkdirSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { fixture, fixtureOrigin, openApp } from '../../../tests/browser/harness';
import { ROAD_NETWORK_PATH } from '../../fixture-services/payloads/road-network.mjs';
import { ROUTE_PATH } from '../../fixture-services/payloads/valhalla.mjs';
import { bundleForPage, mainThreadTasks, report, taskTraceCategories, taskWatchScript } from '../lib/chromium-bench.mjs';
import { matcherTasks, sourceMapFor, type CpuProfile } from '../lib/profile-attribution.mjs';
import { comparable, longestStretch, MATCHED_TAG, marksScript, planGoals, planInPage, PLANS, scriptedJourney, stretchText, type ScriptedJourney } from '../lib/journey-plan.mjs';
import { createJourneyRoute } from '../../../web/src/journey/journey-start';
import { readValhallaRoute } from '../../../web/src/journey/live/valhalla-routing-provider';
import { LiveRoadSectionAttributionResolver } from '../../../web/src/route-matching/attribution/attribution-resolver';
import { ArcGisRoadSegmentSource } from '../../../web/src/route-matching/network-source/road-network-source';

// The route matching alone on a blank page of the same browser: the queries the page's
// engine makes (its envelopes may differ from node's in a last digit) and its answer, the
// reference the whole plan's match must equal bit for bit.
const referenceEntry = `import { readValhallaRoute } from '../../web/src/journey/live/valhalla-routing-provider';
import { createJourneyRoute } from '../../web/src/journey/journey-start';
import { LiveRoadSectionAttributionResolver } from '../../web/src/route-matching/attribution/attribution-resolver';
import { ArcGisRoadSegmentSource } from '../../web/src/route-matching/network-source/road-network-source';
(globalThis as Record<string, unknown>).__planReference = async (routing: string) => {
  const answer = readValhallaRoute(JSON.parse(routing));
  if (answer.status !== 'success') throw new Error('the scripted routing answer does not read');
  const place = { id: 'a', name: 'A', latitude: 0, longitude: 0 };
  const route = createJourneyRoute('bench-reference', place, place, answer.result);
  const queries: string[] = [];
  const ask = (globalThis as unknown as { __answerQuery(query: string): Promise<{ status: number; body: string }> }).__answerQuery;
  const transport = { getJson: (parameters: URLSearchParams) => (queries.push(parameters.toString()), ask(parameters.toString())) };
  const matched: string[] = [];
  const info = console.info;
  console.info = (tag: unknown, value: unknown) => {
    if (tag === '${MATCHED_TAG}') matched.push(JSON.stringify(value));
  };
  try {
    await new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(transport) }).resolve(route);
  } finally {
    console.info = info;
  }
  return { queries, matched: matched[0] ?? null };
};
`;

async function pageReference(journey: ScriptedJourney) {
  const blank = await openApp({ waitForBoot: 'none' });
  try {
    await blank.page.goto('about:blank');
    await blank.page.exposeFunction('__answerQuery', (query: string) => {
      const { status, body } = journey.answer(query);
      return { status, body };
    });
    await blank.page.evaluate(await bundleForPage('journey-plan-page-reference', referenceEntry));
    return await blank.page.evaluate((routing) => (globalThis as unknown as { __planReference(routing: string): Promise<{ queries: string[]; matched: string | null }> }).__planReference(routing), journey.routing);
  } finally {
    await blank.close();
  }
}

async function choose(page: Page, slot: string, text: string, placeId: string): Promise<void> {
  await page.click(`#journey-${slot}-input`);
  await page.fill(`#journey-${slot}-input`, text);
  await page.click(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`);
}

it('plans a whole 400 km live journey in the page', async () => {
  const journey = await scriptedJourney({ readValhallaRoute, createJourneyRoute, LiveRoadSectionAttributionResolver, ArcGisRoadSegmentSource });
  const reference = await pageReference(journey);
  await fixture.reset();
  await fixture.script({ method: 'POST', path: ROUTE_PATH, status: 200, headers: { 'content-type': 'application/json' }, body: journey.routing, times: 100 });
  for (const query of new Set(reference.queries)) {
    const page = journey.answer(query);
    await fixture.script({
      path: ROAD_NETWORK_PATH,
      params: { geometry: page.parameters.get('geometry') ?? '', resultOffset: page.parameters.get('resultOffset') ?? '0' },
      status: page.status,
      headers: page.headers,
      body: page.body,
      times: 100,
    });
  }
  const app = await openApp({ initScripts: [marksScript, taskWatchScript] });
  try {
    const browser = app.page.context().browser()!;
    // The page's script with a source map, to find the matcher's own tasks in each plan's profile.
    const scriptUrl = await app.page.evaluate(() => document.querySelector<HTMLScriptElement>('script[type="module"][src]')?.src ?? '');
    const map = scriptUrl ? sourceMapFor(await (await fetch(scriptUrl)).text(), fixtureOrigin()) : null;
    const rows: string[] = [];
    const judged: Array<{ name: string; state: string; longestMs: number }> = [];
    await choose(app.page, 'origin', 'Reykj', 'reykjavik');
    let firstPerKm = Number.NaN;
    let sameAnswers = true;
    for (const [name, typed, placeId] of PLANS) {
      if (typed && placeId) await choose(app.page, 'destination', typed, placeId);
      // Every plan runs under the sampling profiler (its cost is in every figure); JOURNEY_PLAN_PROFILE=folder
      // also writes each plan's CPU profile there, with the spans of its longest task and its match.
      const profiler = await app.page.context().newCDPSession(app.page);
      await profiler.send('Profiler.enable');
      await profiler.send('Profiler.setSamplingInterval', { interval: 250 });
      await profiler.send('Profiler.start');
      await browser.startTracing(app.page, { categories: taskTraceCategories });
      // The turns are watched by a timer, as in the window, where no long-task record exists.
      const plan = await app.page.evaluate(planInPage, 'timer' as const);
      const trace = mainThreadTasks(await browser.stopTracing());
      const from = trace.marks.get('frerin-bench:plan')!;
      const taskSpan = trace.longestTask(from, trace.marks.get('frerin-bench:verdict')!);
      const matchedAt = trace.marks.get('frerin-bench:after the match');
      const firstPage = trace.requests.find((request) => request.at >= from && request.url.includes('/MapServer/6/query'));
      const { profile } = (await profiler.send('Profiler.stop')) as { profile: CpuProfile };
      await profiler.detach();
      if (process.env.JOURNEY_PLAN_PROFILE) {
        mkdirSync(process.env.JOURNEY_PLAN_PROFILE, { recursive: true });
        const file = resolve(process.env.JOURNEY_PLAN_PROFILE, `plan-${PLANS.findIndex((row) => row[0] === name) + 1}`);
        writeFileSync(`${file}.cpuprofile`, JSON.stringify(profile));
        writeFileSync(`${file}.longest-task.json`, JSON.stringify(taskSpan));
        // The match's span on the same clock, from its first road-network request to its last log entry.
        writeFileSync(`${file}.matching.json`, JSON.stringify({ start: firstPage?.at ?? null, end: matchedAt ?? null }));
      }
      const longest = taskSpan;
      // Judged by thread time: on a loaded machine other processes stretch a task's wall time.
      const longestMs = longest.cpu;
      const inside = trace
        .inside(longest)
        .slice(0, 4)
        .map(([event, ms]) => `${event} ${ms.toFixed(0)}`)
        .join(', ');
      // The page's clock on the trace's: both hold the "plan" mark.
      const onTrace = from - plan.marks.plan;
      const stretch = longestStretch(plan.watch, (start, end) => trace.busyMs(start + onTrace, end + onTrace).cpu);
      let matching = '';
      if (plan.matched !== null && matchedAt !== undefined && firstPage) {
        const busy = trace.busyMs(firstPage.at, matchedAt);
        // From "plan": the matcher's preparation before its first request is its cost too.
        const own = map ? matcherTasks({ profile, tasks: trace.tasks, map, scriptUrl, from, to: matchedAt }) : null;
        // Tasks too short to sample may be the matcher's turns: they count to it. Without the
        // source map the matcher's tasks are not known, and all the span holds is judged.
        const perKm = (own ? own.matcherMs + own.unsampledMs : busy.cpu) / journey.km;
        if (typed === 'Akur') firstPerKm = perKm;
        if (plan.matched !== reference.matched || comparable(plan.matched) !== comparable(journey.nodeMatched)) {
          sameAnswers = false;
          mkdirSync('build/artifacts/bench', { recursive: true });
          writeFileSync(
            'build/artifacts/bench/journey-plan-page-matched.json',
            `{"plan": ${plan.matched},\n"blank page": ${reference.matched ?? 'null'},\n"node": ${journey.nodeMatched ?? 'null'}}\n`,
          );
        }
        const ownText = own
          ? `the matcher's own ${own.matcherTasks} tasks ${own.matcherMs.toFixed(0)} ms thread time from "plan" to its last entry, with the tasks too short to sample ${own.unsampledMs.toFixed(0)} ms (the other kinds' and the browser's work meanwhile ${own.otherMs.toFixed(0)} ms)`
          : "the matcher's own tasks not known (the page's script was not built again the same with a source map): judged by all its span held";
        matching =
          `; matching ${(matchedAt - firstPage.at).toFixed(0)} ms wall from its first request to its last entry, all the main thread ran meanwhile ${busy.wall.toFixed(0)} ms wall, ${busy.cpu.toFixed(0)} ms thread time (${(busy.cpu / journey.km).toFixed(2)} ms per route-km); ` +
          `${ownText}: ${perKm.toFixed(2)} ms per route-km (${(perKm / journey.nodeMsPerKm).toFixed(1)}× node)`;
      }
      if (plan.matched === null && typed) matching = '; the match had not ended when the verdict was shown (the kinds ran out of time)';
      else if (plan.matched !== null && !matching) matching = `; matching not timed (mark ${matchedAt === undefined ? 'missing' : 'found'}, first road-network request ${firstPage ? 'found' : 'missing'})`;
      rows.push(
        `  ${name}: ${plan.state}, ${plan.watch.ms.toFixed(0)} ms; longest task ${longestMs.toFixed(0)} ms thread time, ${(longest.end - longest.start).toFixed(0)} ms wall (${inside || 'no event inside'}), ` +
          `long tasks ${plan.watch.longTasks.length} (longest ${plan.watch.longestTask.toFixed(0)} ms); ${stretchText(stretch)}` +
          matching,
      );
      judged.push({ name, state: plan.state, longestMs });
    }
    const goals = planGoals(judged, firstPerKm, 'longest task, thread time', {
      same: sameAnswers,
      text: "the plan's route matching gives the resolver's answer on a blank page bit for bit, and node's to 12 digits",
    });
    report(
      'journey-plan-page-chromium',
      `A whole ${journey.km.toFixed(0)} km live plan in the real page, headless Chromium (${journey.points} route points, ${new Set(reference.queries).size} road-network pages; node matches the same in ${journey.nodeMsPerKm.toFixed(2)} ms of processor time per route-km; load average ${(loadavg()[0] ?? 0).toFixed(1)}); long tasks judged by the main thread's thread time, the match by its own tasks' thread time, under a CPU profile sampled every 0.25 ms`,
      rows,
      goals,
    );
  } finally {
    await app.close();
  }
});
