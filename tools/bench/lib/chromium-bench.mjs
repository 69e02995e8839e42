// What the benches that run in headless Chromium share: the launcher that runs a
// bench file under the browser suite's setup, the page's modules bundled into one
// script, the main thread's tasks read from a browser trace; with the watch on the
// page's long tasks and event-loop turns and the figures printed with goal lines
// that fail the bench when not met, which the window's benches share too.
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export { goal, report } from './bench-report.mjs';
export { taskWatchScript } from './page-task-watch.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

/** @typedef {{ start: number, end: number, cpu: number }} MainThreadTask (`cpu`: thread time) */
/** @typedef {import('./bench-report.mjs').GoalLine} GoalLine */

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
