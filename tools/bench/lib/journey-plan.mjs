// What the whole-plan benches share, in headless Chromium and in the desktop window: the
// scripted 400 km journey (the routing answer, the seeded road network's pages, the same
// match in node), the script that marks the resolver's stages in the page, the plan run
// in the page from "plan" to the verdict, and the goal lines.
import { answerQuery } from '../../fixture-services/payloads/road-network.mjs';
import { encodePolyline6 } from '../../fixture-services/payloads/valhalla.mjs';
import { createNetworkIndex, generateRoadNetwork } from '../../fixture-services/road-network/generator.mjs';
import { goal } from './bench-report.mjs';

export const SEED = 1;
export const KM = 400;
export const LONGEST_TASK_GOAL_MS = 50;
export const MATCHING_GOAL_MS_PER_KM = 0.5;
export const MATCHED_TAG = '[Journey WP7 Normalization]';

/**
 * The first plan (nothing matched in this page yet), another destination (the same line, a
 * new route id: matched again on a warm page) and that one again (its match cached):
 * [name, typed, place id], the last with nothing typed.
 * @type {ReadonlyArray<readonly [string, string | null, string | null]>}
 */
export const PLANS = [
  ['first plan, Reykjavík → Akureyri', 'Akur', 'akureyri'],
  ['second plan, Reykjavík → Egilsstaðir (matched again)', 'Egils', 'egilsstadir'],
  ['the same again (its match cached)', null, null],
];

/**
 * @typedef {{ status: number, headers: Record<string, string>, body: string }} RoadNetworkPage
 * @typedef {{
 *   routing: string,
 *   answer(query: string): RoadNetworkPage & { parameters: URLSearchParams },
 *   km: number,
 *   points: number,
 *   nodeMsPerKm: number,
 *   nodeMatched: string | null,
 * }} ScriptedJourney
 */

/**
 * The scripted routing answer and the road network's pages, with the same match run in node
 * by the page's modules (`modules`: loaded by the caller, by import or by a module transform).
 * @param {{ readValhallaRoute: Function, createJourneyRoute: Function, LiveRoadSectionAttributionResolver: any, ArcGisRoadSegmentSource: any }} modules
 * @returns {Promise<ScriptedJourney>}
 */
export async function scriptedJourney({ readValhallaRoute, createJourneyRoute, LiveRoadSectionAttributionResolver, ArcGisRoadSegmentSource }) {
  const network = generateRoadNetwork({ seed: SEED, lengthKm: KM });
  const index = createNetworkIndex(network);
  const points = network.route.points;
  const km = Number((network.route.routeDistanceMeters / 1000).toFixed(3));
  const routing = JSON.stringify({
    trip: { summary: { length: km, time: km * 45 }, legs: [{ shape: encodePolyline6(points.map((point) => [point.latitude, point.longitude])) }] },
  });
  // The route as the page reads the answer.
  const place = { id: 'a', name: 'A', latitude: 0, longitude: 0 };
  const answer = readValhallaRoute(JSON.parse(routing));
  if (answer.status !== 'success') throw new Error('the scripted routing answer does not read');
  const route = createJourneyRoute('bench-node', place, place, answer.result);
  /** @type {Map<string, RoadNetworkPage>} */
  const pages = new Map();
  const page = (query) => {
    let built = pages.get(query);
    if (built === undefined) {
      built = answerQuery(new URLSearchParams(query), index);
      pages.set(query, built);
    }
    return built;
  };
  const transport = { getJson: async (parameters) => ({ status: 200, body: page(parameters.toString()).body }) };
  const matched = [];
  const info = console.info;
  console.info = (tag, value) => {
    if (tag === MATCHED_TAG) matched.push(JSON.stringify(value));
  };
  // Processor time, as the page's figure is its main thread's.
  const times = [];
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
  return {
    routing,
    answer: (query) => ({ parameters: new URLSearchParams(query), ...page(query) }),
    km: route.totalDistanceMeters / 1000,
    points: points.length,
    nodeMsPerKm: times[1] / (route.totalDistanceMeters / 1000),
    nodeMatched: matched[0] ?? null,
  };
}

/**
 * The resolver's last log entry with its numbers to 12 significant digits: another engine
 * may differ in a last bit of a sine or a square root.
 * @param {string | null} logged
 * @returns {string}
 */
export function comparable(logged) {
  return JSON.stringify(JSON.parse(logged ?? 'null'), (_key, value) => (typeof value === 'number' ? Number(value.toPrecision(12)) : value));
}

// In the page (in Chromium before its own scripts, in the window once it has booted): the
// stage entries of the resolver leave a user-timing mark and a stage name for the task
// watch; the last entry's value is kept, and read as text once the plan is over. None of
// the matcher's entries reach the console: with a driver attached, the browser would copy
// their large values for it, and the kept value would be written out as text inside the
// matcher's task, costs no user's page pays (the node run drops every entry too).
export const marksScript = `(() => {
  const info = console.info.bind(console);
  const stages = { '[Journey CandidateScoring]': 'sequence resolver', '[Journey SequenceResolver]': 'normalisation', '${MATCHED_TAG}': 'after the match' };
  globalThis.__frerinMatched = [];
  console.info = (tag, ...rest) => {
    const stage = stages[String(tag)];
    if (stage) {
      performance.mark('frerin-bench:' + stage);
      globalThis.__frerinTaskWatch?.stage(stage);
      if (tag === '${MATCHED_TAG}') globalThis.__frerinMatched.push(rest[0]);
      return;
    }
    if (String(tag).startsWith('[Journey ')) return;
    return info(tag, ...rest);
  };
})();`;

/**
 * @typedef {{ ms: number, longTasks: number[], longTasksRecorded: boolean, longestTask: number, longestGap: number | null, longestGapAt: number | null, gaps: Array<{ ms: number, at: number, stage: string }> }} TaskWatchFigures
 * @typedef {{ state: string, watch: TaskWatchFigures, pageMarks: Array<{ name: string, at: number }>, matched: string | null, marks: { plan: number, verdict: number, matchedAt: number | null }, timeOrigin: number }} PlanInPage
 */

/**
 * Run in the page (with `marksScript` and the task watch installed): "plan" clicked, until
 * the panel leaves "loading"; the event loop's turns watched by `ticker` meanwhile. The
 * marks are on the page's `performance.now()` clock.
 * @param {'timer' | 'none'} ticker
 * @returns {Promise<PlanInPage>}
 */
export async function planInPage(ticker) {
  const globals = globalThis;
  globals.__frerinMatched.length = 0;
  const panel = document.querySelector('#journey-panel');
  // The page settles first: what the choice of places started is not the plan's.
  await new Promise((done) => setTimeout(done, 300));
  // An engine whose mark returns nothing is read at the same instant.
  const mark = (name) => performance.mark(name)?.startTime ?? performance.now();
  const plan = mark('frerin-bench:plan');
  globals.__frerinTaskWatch.start('up to the scoring', ticker);
  const state = await new Promise((done) => {
    const observer = new MutationObserver(() => {
      const now = panel.getAttribute('data-journey-state') ?? '';
      if (now === 'loading') return;
      observer.disconnect();
      done(now);
    });
    observer.observe(panel, { attributes: true, attributeFilter: ['data-journey-state'] });
    document.querySelector('[data-journey-submit]').click();
  });
  const verdict = mark('frerin-bench:verdict');
  const watch = await globals.__frerinTaskWatch.stop();
  const matchedMarks = performance.getEntriesByName('frerin-bench:after the match').filter((entry) => entry.startTime >= plan);
  // Marks the page's own code makes (none unless added to find where a block's time goes).
  const pageMarks = performance
    .getEntriesByType('mark')
    .filter((entry) => entry.startTime >= plan && !entry.name.startsWith('frerin-bench:'))
    .map((entry) => ({ name: entry.name, at: entry.startTime }));
  return {
    state,
    watch,
    pageMarks,
    matched: JSON.stringify(globals.__frerinMatched[0]) ?? null,
    marks: { plan, verdict, matchedAt: matchedMarks.length ? matchedMarks[matchedMarks.length - 1].startTime : null },
    timeOrigin: performance.timeOrigin,
  };
}

/**
 * The longest stretch between two turns of the event loop during a plan, by the thread time
 * spent in it (`threadMs(from, to)`, on the page's clock; of the stretches over 30 ms wall
 * and the longest), and by wall time.
 * @param {TaskWatchFigures} watch
 * @param {(from: number, to: number) => number} threadMs
 * @returns {{ wall: number, thread: number }}
 */
export function longestStretch(watch, threadMs) {
  const stretches = watch.longestGap === null || watch.longestGapAt === null ? watch.gaps : [...watch.gaps, { ms: watch.longestGap, at: watch.longestGapAt }];
  let thread = 0;
  for (const gap of stretches) thread = Math.max(thread, threadMs(gap.at - gap.ms, gap.at));
  return { wall: watch.longestGap ?? 0, thread };
}

/**
 * The page's own marks in a stretch from `from` to `to` (each name with its count), after
 * the last one made before it: what ran in a block, where the page's code was marked.
 * @param {Array<{ name: string, at: number }>} pageMarks
 * @param {number} from
 * @param {number} to
 * @returns {string}
 */
export function marksInside(pageMarks, from, to) {
  const before = pageMarks.filter((mark) => mark.at < from).at(-1);
  const counts = new Map();
  for (const mark of pageMarks) if (mark.at >= from && mark.at <= to) counts.set(mark.name, (counts.get(mark.name) ?? 0) + 1);
  if (!before && counts.size === 0) return '';
  const inside = [...counts].map(([name, count]) => (count > 1 ? `${name} ×${count}` : name)).join(', ');
  return `; marks: after ${before?.name ?? '—'}, inside ${inside || 'none'}`;
}

/** The row's words for a stretch between turns, the same in each engine. */
export function stretchText(stretch) {
  return `longest stretch between turns (timer ticker) ${stretch.wall.toFixed(0)} ms wall, ${stretch.thread.toFixed(0)} ms thread time`;
}

/**
 * The goal lines of the whole plan: each plan's longest task (`longestMs`, judged as the
 * caller says in `measure`), the first plan's match per route-km, and the answers' check.
 * @param {Array<{ name: string, state: string, longestMs: number }>} plans
 * @param {number} firstPerKm
 * @param {string} measure
 * @param {{ same: boolean, text: string }} answers
 */
export function planGoals(plans, firstPerKm, measure, answers) {
  return [
    ...plans.map(({ name, state, longestMs }) =>
      goal(state === 'success' && longestMs <= LONGEST_TASK_GOAL_MS, `${name}: no task over ${LONGEST_TASK_GOAL_MS} ms from "plan" to the verdict (${longestMs.toFixed(0)} ms ${measure})`),
    ),
    goal(
      firstPerKm <= MATCHING_GOAL_MS_PER_KM,
      `route matching in the page on the first plan ≤ ${MATCHING_GOAL_MS_PER_KM} ms per route-km (${Number.isNaN(firstPerKm) ? 'its match did not end before the verdict' : firstPerKm.toFixed(2)})`,
    ),
    goal(answers.same, answers.text),
  ];
}
