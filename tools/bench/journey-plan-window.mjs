#!/usr/bin/env node
// A whole 400 km live journey planned in the desktop window (the desktop-test build under
// Xvfb, driven by WebKitWebDriver), as the Chromium bench plans it in the page: the
// fixture services answer the routing with the scripted 400 km route and the road
// network, through the relay, with that route's seeded network. Per plan: the longest
// stretch between two turns of the event loop from "plan" to the verdict (a zero timeout
// set again from each turn; the engine keeps no long-task record), by the web process's
// main-thread time spent in it and by wall time, and the route matching's cost per
// route-km (that thread's time from the first road-network page reaching the fixtures to
// the resolver's last log entry: the match's own slices and whatever else the thread ran
// between them, as this engine gives no profile to tell them apart; the Chromium bench
// judges the matcher's own tasks), against the same match in node in the same run. The
// thread's time is the kernel's count, sampled every millisecond and read at the page's
// marks on this process's clock.
//
//   node tools/bench/journey-plan-window.mjs
//   (exits 1 when a goal is not met: no stretch over 50 ms of thread time, the first
//   plan's match at most 0.5 ms per route-km, the match equal to node's to 12 digits)
//
// Without Xvfb, the driver or the desktop-test build the bench says so and passes.
import { mkdtempSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROAD_NETWORK_PATH } from '../fixture-services/payloads/road-network.mjs';
import { ROUTE_PATH } from '../fixture-services/payloads/valhalla.mjs';
import { startFixtureServer } from '../fixture-services/server.mjs';
import { report } from './lib/bench-report.mjs';
import { desktopTestProgram, startWindowSession, startXvfb, stopGroup, windowProfile } from './lib/desktop-window.mjs';
import { comparable, longestStretch, marksInside, marksScript, planGoals, planInPage, PLANS, scriptedJourney, stretchText } from './lib/journey-plan.mjs';
import { withSourceModules } from './lib/load-source.mjs';
import { taskWatchScript } from './lib/page-task-watch.mjs';
import { mainThreadSampler, processName, processTree } from './lib/process-cpu.mjs';

const { program, why } = desktopTestProgram();
if (!program) {
  console.log(`journey plan window bench: skipped, ${why}`);
  process.exit(0);
}

const nodeNow = () => performance.timeOrigin + performance.now();

/** The page's epoch clock less this process's, read over the quickest of a few round trips. */
async function pageClockOffset(session) {
  let best = { within: Infinity, offset: 0 };
  for (let round = 0; round < 20; round += 1) {
    const before = nodeNow();
    const page = await session.execute('return performance.timeOrigin + performance.now();');
    const after = nodeNow();
    if ((after - before) / 2 < best.within) best = { within: (after - before) / 2, offset: page - (before + after) / 2 };
  }
  return best;
}

/** Types into a place field (emptied first) and clicks the suggestion. */
async function choose(session, slot, typed, placeId) {
  const input = await session.find(`#journey-${slot}-input`);
  await input.clear();
  await input.type(typed);
  const suggestion = `[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`;
  await session.waitFor(`return !document.querySelector('[data-journey-suggestions="${slot}"]').hidden && document.querySelector('${suggestion}') !== null;`);
  await (await session.find(suggestion)).click();
}

const webProcesses = (root) => [...processTree(root)].filter((pid) => processName(pid).startsWith('WebKitWebProc'));

const journey = await withSourceModules(
  [
    '/web/src/journey/live/valhalla-routing-provider.ts',
    '/web/src/journey/journey-start.ts',
    '/web/src/route-matching/attribution/attribution-resolver.ts',
    '/web/src/route-matching/network-source/road-network-source.ts',
  ],
  ({ readValhallaRoute }, { createJourneyRoute }, { LiveRoadSectionAttributionResolver }, { ArcGisRoadSegmentSource }) =>
    scriptedJourney({ readValhallaRoute, createJourneyRoute, LiveRoadSectionAttributionResolver, ArcGisRoadSegmentSource }),
);

const root = mkdtempSync(join(tmpdir(), 'frerin-journey-plan-window-'));
let xvfb = null;
let fixtures = null;
let session = null;
let failed = false;
/** When the plan's routing request and its first road-network page reached the fixtures, on this process's clock. */
const arrivals = { routing: /** @type {number | null} */ (null), roadPage: /** @type {number | null} */ (null) };
try {
  const load = loadavg()[0].toFixed(1);
  const started = await startXvfb(join(root, 'xvfb.log'));
  xvfb = started.child;
  fixtures = await startFixtureServer();
  // The road network answered for whatever envelope the window asks: its engine may write
  // an envelope's last digit otherwise than node's. Every other request is the fixtures'.
  const [fixtureHandler] = fixtures.server.listeners('request');
  fixtures.server.removeAllListeners('request');
  fixtures.server.on('request', (request, response) => {
    const url = new URL(request.url ?? '/', fixtures.origin);
    if (url.pathname === ROUTE_PATH) arrivals.routing ??= nodeNow();
    if (url.pathname !== ROAD_NETWORK_PATH) return fixtureHandler(request, response);
    arrivals.roadPage ??= nodeNow();
    const page = journey.answer(url.search.slice(1));
    response.writeHead(page.status, page.headers);
    response.end(page.body);
  });
  const scripted = await fetch(`${fixtures.origin}/__fixture/script`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ method: 'POST', path: ROUTE_PATH, status: 200, headers: { 'content-type': 'application/json' }, body: journey.routing, times: 100 }),
  });
  if (!scripted.ok) throw new Error(`the routing answer was not scripted (${scripted.status})`);

  session = await startWindowSession({ program, serviceOrigin: fixtures.origin, env: windowProfile(root, 'plan', started.display), root, name: 'plan' });
  await session.waitFor(`return document.querySelector('#scene')?.getAttribute('data-boot-state') === 'ready';`);
  // Past the scene's frame-rate judgement (reduced motion skips it), so its frames are not the plan's.
  await session
    .waitFor(`return document.querySelector('#scene').getAttribute('data-graphics-profile') === 'legacy' || matchMedia('(prefers-reduced-motion: reduce)').matches;`, 30_000)
    .catch(() => undefined);
  await session.execute(`${marksScript}\n${taskWatchScript}`);
  const clock = await pageClockOffset(session);
  const pids = webProcesses(session.driverPid);
  if (pids.length === 0) throw new Error('no web process found under the driver');

  const rows = [];
  const judged = [];
  let firstPerKm = Number.NaN;
  let sameAnswers = true;
  await choose(session, 'origin', 'Reykj', 'reykjavik');
  for (const [name, typed, placeId] of PLANS) {
    if (typed && placeId) await choose(session, 'destination', typed, placeId);
    Object.assign(arrivals, { routing: null, roadPage: null });
    const sampler = mainThreadSampler(pids);
    const plan = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       (${planInPage.toString()})(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
      'timer',
    );
    sampler.stop();
    if (plan.error) throw new Error(`the plan did not run in the page: ${plan.error}`);
    const onNode = (pageMs) => plan.timeOrigin + pageMs - clock.offset;
    const pid = sampler.busiest(onNode(plan.marks.plan), onNode(plan.marks.verdict));
    const threadMs = (from, to) => sampler.threadMs(pid, onNode(from), onNode(to));
    const stretch = longestStretch(plan.watch, threadMs);
    // Where each stretch over 50 ms lay, from "plan", and what it held in the main thread's time.
    const since = (pageMs) => `+${(pageMs - plan.marks.plan).toFixed(0)}`;
    const blocks = plan.watch.gaps
      .filter((gap) => gap.ms > 50)
      .map((gap) => `${since(gap.at - gap.ms)} ms ${gap.ms.toFixed(0)}/${threadMs(gap.at - gap.ms, gap.at).toFixed(0)} (${gap.stage}${marksInside(plan.pageMarks, gap.at - gap.ms, gap.at)})`)
      .join(', ');
    let matching = '';
    const { matchedAt } = plan.marks;
    // Set by the server while the plan ran.
    const onPage = (/** @type {number | null} */ at) => (at === null ? null : at + clock.offset - plan.timeOrigin);
    const matchFrom = onPage(arrivals.roadPage);
    const routingAt = onPage(arrivals.routing);
    if (plan.matched !== null && matchedAt !== null && matchFrom !== null) {
      const busy = threadMs(matchFrom, matchedAt);
      const perKm = busy / journey.km;
      if (typed === 'Akur') firstPerKm = perKm;
      if (comparable(plan.matched) !== comparable(journey.nodeMatched)) sameAnswers = false;
      matching = `; matching ${(matchedAt - matchFrom).toFixed(0)} ms (${since(matchFrom)} to ${since(matchedAt)}), all the main thread ran meanwhile (the match and what ran between its slices) ${busy.toFixed(0)} ms thread time: ${perKm.toFixed(2)} ms per route-km (${(perKm / journey.nodeMsPerKm).toFixed(1)}× node)`;
    }
    if (plan.matched === null && typed) matching = '; the match had not ended when the verdict was shown (the kinds ran out of time)';
    else if (plan.matched !== null && !matching) matching = `; matching not timed (mark ${matchedAt === null ? 'missing' : 'found'}, first road-network page ${matchFrom === null ? 'missing' : 'found'})`;
    rows.push(
      `  ${name}: ${plan.state}, ${plan.watch.ms.toFixed(0)} ms (main thread ${threadMs(plan.marks.plan, plan.marks.verdict).toFixed(0)} ms thread time; routing asked at ${routingAt === null ? '—' : since(routingAt)} ms); ` +
        `${stretchText(stretch)}${blocks ? ` (over 50 ms wall, at ms wall/thread: ${blocks})` : ''}${matching}`,
    );
    judged.push({ name, state: plan.state, longestMs: stretch.thread });
  }
  rows.push(`  web process main thread sampled every 1 ms; the page's clock read within ±${clock.within.toFixed(1)} ms`);
  const goals = planGoals(judged, firstPerKm, 'longest stretch between turns, thread time', { same: sameAnswers, text: "the plan's route matching gives node's answer to 12 digits" });
  try {
    report(
      'journey-plan-window',
      `A whole ${journey.km.toFixed(0)} km live plan in the desktop window under Xvfb (${journey.points} route points; node matches the same in ${journey.nodeMsPerKm.toFixed(2)} ms of processor time per route-km; load average ${load} on ${cpus().length} cores); longest stretch and the match judged by the web process's main-thread time`,
      rows,
      goals,
    );
  } catch {
    failed = true;
  }
} catch (error) {
  console.error('journey plan window bench failed:', error);
  failed = true;
} finally {
  await session?.close();
  await stopGroup(xvfb);
  await fixtures?.close();
  rmSync(root, { recursive: true, force: true });
}
if (failed) {
  console.error('journey plan window bench: FAILED (a goal was not met, or the bench could not run)');
  process.exitCode = 1;
}
