// A whole 400 km live journey planned in the real page (tester build, headless
// Chromium): the fixture services answer the routing with a scripted 400 km route
// and the road network with that route's seeded network, so the plan runs its own
// routing answer, route preparation, checkpoints, route matching and every kind to
// the verdict. Per plan: the longest task from "plan" to the verdict (the browser's
// long tasks and a trace of the main thread) and the route matching's cost per
// route-km (the main thread's busy time from its first road-network request to its
// last log entry), against the same match in node in the same run.
import { mkdirSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { it } from 'vitest';
import { fixture, openApp } from '../../../tests/browser/harness';
import { answerQuery, ROAD_NETWORK_PATH } from '../../fixture-services/payloads/road-network.mjs';
import { encodePolyline6, ROUTE_PATH } from '../../fixture-services/payloads/valhalla.mjs';
import { createNetworkIndex, generateRoadNetwork } from '../../fixture-services/road-network/generator.mjs';
import { bundleForPage, goal, mainThreadTasks, report, taskTraceCategories, taskWatchScript, type GoalLine } from '../lib/chromium-bench.mjs';
import { createJourneyRoute } from '../../../web/src/journey/journey-start';
import { readValhallaRoute } from '../../../web/src/journey/live/valhalla-routing-provider';
import { LiveRoadSectionAttributionResolver } from '../../../web/src/route-matching/attribution/attribution-resolver';
import { ArcGisRoadSegmentSource, type RoadNetworkTransport } from '../../../web/src/route-matching/network-source/road-network-source';

const SEED = 1;
const KM = 400;
const LONGEST_TASK_GOAL_MS = 50;
const MATCHING_GOAL_MS_PER_KM = 0.5;
const MATCHED_TAG = '[Journey WP7 Normalization]';

/** The scripted routing answer and the road network's pages, with the same match run in node. */
async function scriptedJourney() {
  const network = generateRoadNetwork({ seed: SEED, lengthKm: KM });
  const index = createNetworkIndex(network);
  const points = network.route.points as Array<{ latitude: number; longitude: number }>;
  const km = Number(((network.route.routeDistanceMeters as number) / 1000).toFixed(3));
  const routing = JSON.stringify({
    trip: { summary: { length: km, time: km * 45 }, legs: [{ shape: encodePolyline6(points.map((point) => [point.latitude, point.longitude])) }] },
  });
  // The route as the page reads the answer.
  const place = { id: 'a', name: 'A', latitude: 0, longitude: 0 };
  const answer = readValhallaRoute(JSON.parse(routing));
  if (answer.status !== 'success') throw new Error('the scripted routing answer does not read');
  const route = createJourneyRoute('bench-node', place, place, answer.result);
  const pages = new Map<string, string>();
  const transport: RoadNetworkTransport = {
    async getJson(parameters) {
      const key = parameters.toString();
      let body = pages.get(key);
      if (body === undefined) {
        body = (answerQuery(parameters, index) as { body: string }).body;
        pages.set(key, body);
      }
      return { status: 200, body };
    },
  };
  const matched: string[] = [];
  const info = console.info;
  console.info = (tag: unknown, value: unknown) => {
    if (tag === MATCHED_TAG) matched.push(JSON.stringify(value));
  };
  // Processor time, as the page's figure is its main thread's.
  const times: number[] = [];
  try {
    for (let run = 0; run < 4; run += 1) {
      const started = process.cpuUsage();
      await new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(transport) }).resolve(route);
      const used = process.cpuUsage(started);
      if (run > 0) times.push((used.user + used.system) / 1000); // the first run builds the pages
    }
  } finally {
    console.info = info;
  }
  times.sort((a, b) => a - b);
  const answerPage = (query: string) => {
    const parameters = new URLSearchParams(query);
    const built = answerQuery(parameters, index) as { status: number; headers: Record<string, string>; body: string };
    return { parameters, ...built };
  };
  return { routing, answer: answerPage, km: route.totalDistanceMeters / 1000, points: points.length, nodeMsPerKm: times[1]! / (route.totalDistanceMeters / 1000), nodeMatched: matched[0] ?? null };
}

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

async function pageReference(journey: Awaited<ReturnType<typeof scriptedJourney>>) {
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

/**
 * The resolver's last log entry with its numbers to 12 significant digits: the page's engine
 * and node's may differ in a last bit of a sine or a square root.
 */
function comparable(logged: string | null): string {
  return JSON.stringify(JSON.parse(logged ?? 'null'), (_key, value: unknown) => (typeof value === 'number' ? Number(value.toPrecision(12)) : value));
}

async function choose(page: Page, slot: string, text: string, placeId: string): Promise<void> {
  await page.click(`#journey-${slot}-input`);
  await page.fill(`#journey-${slot}-input`, text);
  await page.click(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`);
}

// In the page before its own scripts: each resolver log entry leaves a user-timing mark
// (the trace's clock) and a stage name for the task watch; the last one's value is kept.
// These entries do not reach the console: with the driver attached, the browser would
// copy their large values for it, a cost no user's page pays (the node run drops them too).
const marksScript = `(() => {
  const info = console.info.bind(console);
  const stages = { '[Journey CandidateScoring]': 'sequence resolver', '[Journey SequenceResolver]': 'normalisation', '${MATCHED_TAG}': 'after the match' };
  globalThis.__frerinMatched = [];
  console.info = (tag, ...rest) => {
    const stage = stages[String(tag)];
    if (stage) {
      performance.mark('frerin-bench:' + stage);
      globalThis.__frerinTaskWatch?.stage(stage);
      if (tag === '${MATCHED_TAG}') globalThis.__frerinMatched.push(JSON.stringify(rest[0]));
      return;
    }
    return info(tag, ...rest);
  };
})();`;

/** Run in the page: "plan" clicked, until the panel leaves "loading". */
async function planInPage(): Promise<{ state: string; watch: { ms: number; longestTask: number; longestGap: number; longTasks: number[]; gaps: Array<{ ms: number; stage: string }> }; matched: string | null }> {
  const globals = globalThis as unknown as {
    __frerinTaskWatch: { start(stage: string, turns: boolean): void; stage(name: string): void; stop(): Promise<never> };
    __frerinMatched: string[];
  };
  globals.__frerinMatched.length = 0;
  const panel = document.querySelector('#journey-panel')!;
  // The page settles first: what the choice of places started is not the plan's.
  await new Promise((done) => setTimeout(done, 300));
  performance.mark('frerin-bench:plan');
  // No turns watched: their messages would keep the page busy and count in the matching's time.
  globals.__frerinTaskWatch.start('', false);
  const state = await new Promise<string>((done) => {
    const observer = new MutationObserver(() => {
      const now = panel.getAttribute('data-journey-state') ?? '';
      if (now === 'loading') return;
      observer.disconnect();
      done(now);
    });
    observer.observe(panel, { attributes: true, attributeFilter: ['data-journey-state'] });
    document.querySelector<HTMLButtonElement>('[data-journey-submit]')!.click();
  });
  performance.mark('frerin-bench:verdict');
  const watch = await globals.__frerinTaskWatch.stop();
  return { state, watch, matched: globals.__frerinMatched[0] ?? null };
}

it('plans a whole 400 km live journey in the page', async () => {
  const journey = await scriptedJourney();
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
    const rows: string[] = [];
    const goals: GoalLine[] = [];
    // The first plan (nothing matched in this page yet), another destination (the same
    // line, a new route id: matched again on a warm page) and that one again (its match cached).
    const plans = [
      ['first plan, Reykjavík → Akureyri', 'Akur', 'akureyri'],
      ['second plan, Reykjavík → Egilsstaðir (matched again)', 'Egils', 'egilsstadir'],
      ['the same again (its match cached)', null, null],
    ] as const;
    await choose(app.page, 'origin', 'Reykj', 'reykjavik');
    let firstPerKm = Number.NaN;
    let sameAnswers = true;
    for (const [name, typed, placeId] of plans) {
      if (typed && placeId) await choose(app.page, 'destination', typed, placeId);
      // JOURNEY_PLAN_PROFILE=folder writes each plan's CPU profile there, to find where a task's time went.
      const profiler = process.env.JOURNEY_PLAN_PROFILE ? await app.page.context().newCDPSession(app.page) : null;
      if (profiler) {
        await profiler.send('Profiler.enable');
        await profiler.send('Profiler.setSamplingInterval', { interval: 200 });
        await profiler.send('Profiler.start');
      }
      await browser.startTracing(app.page, { categories: taskTraceCategories });
      const plan = await app.page.evaluate(planInPage);
      const trace = mainThreadTasks(await browser.stopTracing());
      const taskSpan = trace.longestTask(trace.marks.get('frerin-bench:plan')!, trace.marks.get('frerin-bench:verdict')!);
      if (profiler) {
        const { profile } = await profiler.send('Profiler.stop');
        mkdirSync(process.env.JOURNEY_PLAN_PROFILE!, { recursive: true });
        const file = resolve(process.env.JOURNEY_PLAN_PROFILE!, `plan-${plans.findIndex((row) => row[0] === name) + 1}`);
        writeFileSync(`${file}.cpuprofile`, JSON.stringify(profile));
        writeFileSync(`${file}.longest-task.json`, JSON.stringify(taskSpan));
        await profiler.detach();
      }
      const from = trace.marks.get('frerin-bench:plan')!;
      const longest = taskSpan;
      // Judged by thread time: on a loaded machine other processes stretch a task's wall time.
      const longestMs = longest.cpu;
      const inside = trace
        .inside(longest)
        .slice(0, 4)
        .map(([event, ms]) => `${event} ${ms.toFixed(0)}`)
        .join(', ');
      let matching = '';
      const matchedAt = trace.marks.get('frerin-bench:after the match');
      const firstPage = trace.requests.find((request) => request.at >= from && request.url.includes('/MapServer/6/query'));
      if (plan.matched !== null && matchedAt !== undefined && firstPage) {
        const busy = trace.busyMs(firstPage.at, matchedAt);
        const perKm = busy.cpu / journey.km;
        if (typed === 'Akur') firstPerKm = perKm;
        if (plan.matched !== reference.matched || comparable(plan.matched) !== comparable(journey.nodeMatched)) {
          sameAnswers = false;
          mkdirSync('build/artifacts/bench', { recursive: true });
          writeFileSync(
            'build/artifacts/bench/journey-plan-page-matched.json',
            `{"plan": ${plan.matched},\n"blank page": ${reference.matched ?? 'null'},\n"node": ${journey.nodeMatched ?? 'null'}}\n`,
          );
        }
        matching = `; matching ${(matchedAt - firstPage.at).toFixed(0)} ms, main thread busy ${busy.wall.toFixed(0)} ms (thread time ${busy.cpu.toFixed(0)} ms): ${perKm.toFixed(2)} ms per route-km (${(perKm / journey.nodeMsPerKm).toFixed(1)}× node)`;
      }
      if (plan.matched === null && typed) matching = '; the match had not ended when the verdict was shown (the kinds ran out of time)';
      else if (plan.matched !== null && !matching) matching = `; matching not timed (mark ${matchedAt === undefined ? 'missing' : 'found'}, first road-network request ${firstPage ? 'found' : 'missing'})`;
      rows.push(
        `  ${name}: ${plan.state}, ${plan.watch.ms.toFixed(0)} ms; longest task ${longestMs.toFixed(0)} ms thread time, ${(longest.end - longest.start).toFixed(0)} ms wall (${inside || 'no event inside'}), ` +
          `long tasks ${plan.watch.longTasks.length}` +
          matching,
      );
      goals.push(goal(plan.state === 'success' && longestMs <= LONGEST_TASK_GOAL_MS, `${name}: no task over ${LONGEST_TASK_GOAL_MS} ms from "plan" to the verdict (${longestMs.toFixed(0)} ms)`));
    }
    goals.push(
      goal(
        firstPerKm <= MATCHING_GOAL_MS_PER_KM,
        `route matching in the page on the first plan ≤ ${MATCHING_GOAL_MS_PER_KM} ms per route-km (${Number.isNaN(firstPerKm) ? 'its match did not end before the verdict' : firstPerKm.toFixed(2)})`,
      ),
      goal(sameAnswers, "the plan's route matching gives the resolver's answer on a blank page bit for bit, and node's to 12 digits"),
    );
    report(
      'journey-plan-page-chromium',
      `A whole ${journey.km.toFixed(0)} km live plan in the real page, headless Chromium (${journey.points} route points, ${new Set(reference.queries).size} road-network pages; node matches the same in ${journey.nodeMsPerKm.toFixed(2)} ms of processor time per route-km); long tasks and the match judged by the main thread's thread time`,
      rows,
      goals,
    );
  } finally {
    await app.close();
  }
});
