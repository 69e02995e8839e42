// What the benches that run in headless Chromium share: the launcher that runs a
// bench file under the browser suite's setup, the page's modules bundled into one
// script, the watch on the page's long tasks and event-loop turns, the main
// thread's tasks read from a browser trace, and the figures printed with goal
// lines that fail the bench when not met.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

/** @typedef {{ start: number, end: number, cpu: number }} MainThreadTask (`cpu`: thread time) */
/** @typedef {{ met: boolean, line: string }} GoalLine */

/**
 * Runs a bench's vitest config (the test page rebuilt unless told) and exits with its status.
 * @param {string} config
 * @param {string} [reporter]
 */
export function runChromiumBench(config, reporter = 'default') {
  const result = spawnSync('npx', ['vitest', 'run', '--config', config, '--reporter', reporter], {
    cwd: repo,
    stdio: 'inherit',
    env: { ...process.env, FRERIN_REBUILD_TEST_DIST: process.env.FRERIN_REBUILD_TEST_DIST ?? '1' },
  });
  process.exit(result.status ?? 1);
}

/**
 * `entry` (module text importing the page's sources, paths from build/test-bundles)
 * as one classic script for `page.evaluate`, with the tester build's settings.
 * @param {string} name
 * @param {string} entry
 * @returns {Promise<string>}
 */
export async function bundleForPage(name, entry) {
  const [{ build }, { resolveBuildSettings }] = await Promise.all([import('vite'), import('../../../build-settings.config.ts')]);
  const dir = resolve(repo, 'build/test-bundles');
  mkdirSync(dir, { recursive: true });
  const entryPath = resolve(dir, `${name}-entry.ts`);
  writeFileSync(entryPath, entry);
  const output = await build({
    configFile: false,
    logLevel: 'warn',
    define: { __FRERIN_BUILD_SETTINGS__: JSON.stringify(resolveBuildSettings({ ...process.env, FRERIN_BUILD_PROFILE: 'tester' })) },
    build: { write: false, minify: false, lib: { entry: entryPath, formats: ['iife'], name: name.replace(/-(\w)/g, (_, c) => c.toUpperCase()), fileName: name } },
  });
  const first = Array.isArray(output) ? output[0] : output;
  const chunk = first?.output.find((item) => item.type === 'chunk');
  if (!chunk || chunk.type !== 'chunk') throw new Error(`no bundle for ${name}`);
  return chunk.code;
}

/**
 * Run in the page: `globalThis.__frerinTaskWatch` with `start()` and `stop()`. Between
 * them it keeps the browser's long tasks (over 50 ms) and, unless `turns` is false, the
 * longest stretch between two turns of the event loop (a message passed back and forth,
 * which keeps the page busy itself); `stage()` names where the work is, for the stretches over 30 ms.
 */
function installTaskWatch() {
  const globals = globalThis;
  let state = null;
  let turns = true;
  globals.__frerinTaskWatch = {
    start(stage = '', watchTurns = true) {
      turns = watchTurns;
      const watch = { longTasks: [], longest: 0, gaps: [], last: performance.now(), watching: true, stage, started: performance.now() };
      watch.observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) watch.longTasks.push(entry.duration);
      });
      watch.observer.observe({ type: 'longtask' });
      watch.channel = new MessageChannel();
      watch.channel.port1.onmessage = () => {
        const now = performance.now();
        const gap = now - watch.last;
        watch.longest = Math.max(watch.longest, gap);
        if (gap > 30) watch.gaps.push({ ms: gap, stage: watch.stage });
        watch.last = now;
        if (watch.watching) watch.channel.port2.postMessage(null);
      };
      if (turns) watch.channel.port2.postMessage(null);
      state = watch;
    },
    stage(name) {
      if (state) state.stage = name;
    },
    async stop() {
      const watch = state;
      state = null;
      const ms = performance.now() - watch.started;
      watch.watching = false;
      watch.longest = Math.max(watch.longest, performance.now() - watch.last);
      watch.channel.port1.close();
      // Long-task entries arrive after their task.
      await new Promise((done) => setTimeout(done, 100));
      watch.observer.disconnect();
      return { ms, longTasks: watch.longTasks, longestTask: watch.longTasks.length ? Math.max(...watch.longTasks) : 0, longestGap: turns ? watch.longest : null, gaps: watch.gaps };
    },
  };
}

/** @type {string} */
export const taskWatchScript = `(${installTaskWatch.toString()})();`;

/**
 * Trace categories for `mainThreadTasks`: the tasks, user-timing marks and the network.
 * @type {string[]}
 */
export const taskTraceCategories = ['toplevel', 'devtools.timeline', 'blink.user_timing'];

/**
 * The renderer's main-thread tasks ({start, end} in ms on the trace's clock) and the page's
 * user-timing marks by name, from a trace taken with `taskTraceCategories`; `inside(task)`
 * lists the named events under a task with their times, for where a task's time went.
 * @param {Buffer} traceBuffer
 * @returns {{
 *   tasks: MainThreadTask[],
 *   marks: Map<string, number>,
 *   requests: Array<{ at: number, url: string }>,
 *   busyMs(from: number, to: number): { wall: number, cpu: number },
 *   longestTask(from: number, to: number): MainThreadTask,
 *   inside(task: MainThreadTask): Array<[string, number]>,
 * }}
 */
export function mainThreadTasks(traceBuffer) {
  const { traceEvents } = JSON.parse(traceBuffer.toString('utf8'));
  const threadNames = new Map();
  for (const event of traceEvents) if (event.ph === 'M' && event.name === 'thread_name') threadNames.set(`${event.pid}:${event.tid}`, event.args.name);
  const marks = new Map();
  for (const event of traceEvents) if (event.cat?.includes('blink.user_timing') && (event.ph === 'R' || event.ph === 'I' || event.ph === 'n')) marks.set(event.name, event.ts / 1000);
  // The page's main thread is the renderer thread the marks were made on.
  const markEvent = traceEvents.find((event) => event.cat?.includes('blink.user_timing'));
  const main = markEvent ? `${markEvent.pid}:${markEvent.tid}` : [...threadNames].find(([, name]) => name === 'CrRendererMain')?.[0];
  const onMain = traceEvents.filter((event) => `${event.pid}:${event.tid}` === main && event.ph === 'X' && typeof event.dur === 'number');
  // `cpu`: the task's thread time, which a loaded machine's other processes do not stretch.
  const tasks = onMain
    .filter((event) => event.name === 'RunTask' || event.name === 'ThreadControllerImpl::RunTask')
    .map((event) => ({ start: event.ts / 1000, end: (event.ts + event.dur) / 1000, cpu: (event.tdur ?? event.dur) / 1000 }));
  const requests = traceEvents
    .filter((event) => event.name === 'ResourceSendRequest' && event.args?.data?.url)
    .map((event) => ({ at: event.ts / 1000, url: event.args.data.url }));
  const named = onMain.filter((event) => event.name !== 'RunTask' && event.name !== 'ThreadControllerImpl::RunTask');
  return {
    tasks,
    marks,
    requests,
    /** Main-thread milliseconds inside tasks between `from` and `to`: wall and thread time. */
    busyMs(from, to) {
      let wall = 0;
      let cpu = 0;
      for (const task of tasks) {
        const inside = Math.max(0, Math.min(task.end, to) - Math.max(task.start, from));
        wall += inside;
        if (task.end > task.start) cpu += (task.cpu * inside) / (task.end - task.start);
      }
      return { wall, cpu };
    },
    /** The longest task between `from` and `to`, by thread time. */
    longestTask(from, to) {
      let longest = { start: from, end: from, cpu: 0 };
      for (const task of tasks) if (task.start >= from && task.end <= to && task.cpu > longest.cpu) longest = task;
      return longest;
    },
    /** Milliseconds by event name directly inside `task` and the events under it, largest first. */
    inside(task) {
      const totals = new Map();
      for (const event of named) {
        const start = event.ts / 1000;
        if (start < task.start || start >= task.end) continue;
        totals.set(event.name, (totals.get(event.name) ?? 0) + event.dur / 1000);
      }
      return [...totals].sort((a, b) => b[1] - a[1]);
    },
  };
}

/**
 * One printed goal line.
 * @param {boolean} met
 * @param {string} text
 * @returns {GoalLine}
 */
export function goal(met, text) {
  return { met, line: `  ${met ? 'met    ' : 'NOT MET'}  ${text}` };
}

/**
 * Prints the title, rows and goal lines, writes them to build/artifacts/bench/`name`.txt,
 * and throws when a goal is not met (so the bench fails), unless `failOnGoal` is false.
 * @param {string} name
 * @param {string} title
 * @param {string[]} rows
 * @param {GoalLine[]} [goals]
 * @param {{ failOnGoal?: boolean }} [options]
 */
export function report(name, title, rows, goals = [], { failOnGoal = true } = {}) {
  const text = [title, ...rows, ...goals.map((line) => line.line)].join('\n');
  console.log(text);
  const dir = resolve(repo, 'build/artifacts/bench');
  mkdirSync(dir, { recursive: true });
  writeFileSync(resolve(dir, `${name}.txt`), `${text}\n`);
  if (failOnGoal && goals.some((line) => !line.met)) throw new Error(`${name}: goal not met`);
}
