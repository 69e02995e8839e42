// Whose main-thread tasks a Chromium page ran: each task of a trace is given to the
// matcher when a CPU profile sample inside it stands in the matcher's own modules, read
// through a source map of the very script the page ran. A whole task counts, with the
// shared helpers, the collector and the compiler it ran: what the matcher's own work set
// going is its cost, and what ran between its slices (other kinds, the browser) is not.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

/** The modules whose code is the route matching's own. */
export const MATCHER_SOURCES = 'web/src/route-matching/';

const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

/**
 * A source map's answer to "which source holds this generated position": per generated
 * line, its segments' start columns and source indices, in column order.
 * @typedef {{ sourceAt(line: number, column: number): string | null }} SourceLookup
 * @param {{ sources: string[], mappings: string }} map
 * @returns {SourceLookup}
 */
export function sourceLookup(map) {
  /** @type {Array<Array<[number, number]>>} */
  const lines = [];
  let source = 0;
  for (const text of map.mappings.split(';')) {
    /** @type {Array<[number, number]>} */
    const segments = [];
    let column = 0;
    for (const segment of text.split(',')) {
      if (segment === '') continue;
      const fields = [];
      let value = 0;
      let shift = 0;
      for (const char of segment) {
        const digit = BASE64.indexOf(char);
        value += (digit & 31) << shift;
        if (digit & 32) {
          shift += 5;
          continue;
        }
        fields.push(value & 1 ? -(value >>> 1) : value >>> 1);
        value = 0;
        shift = 0;
      }
      column += fields[0] ?? 0;
      // A segment of one field maps its column to no source.
      if (fields.length >= 4) source += fields[1] ?? 0;
      segments.push([column, fields.length >= 4 ? source : -1]);
    }
    lines.push(segments);
  }
  return {
    sourceAt(line, column) {
      const segments = lines[line] ?? [];
      let low = 0;
      let high = segments.length - 1;
      let found = -1;
      while (low <= high) {
        const middle = (low + high) >> 1;
        if ((segments[middle] ?? [0])[0] <= column) {
          found = middle;
          low = middle + 1;
        } else high = middle - 1;
      }
      return found < 0 ? null : (map.sources[(segments[found] ?? [0, -1])[1]] ?? null);
    },
  };
}

/**
 * The page's script built again with a source map, for a script the page served
 * (`served`: its text) from the tester build against `serviceBase`; null when the build
 * does not give the same code (then nothing can be read through it).
 * @param {string} served
 * @param {string} serviceBase
 * @returns {SourceLookup | null}
 */
export function sourceMapFor(served, serviceBase) {
  const dir = mkdtempSync(join(tmpdir(), 'frerin-bench-map-'));
  try {
    execFileSync('npx', ['vite', 'build', '--logLevel', 'error', '--sourcemap'], {
      cwd: repo,
      stdio: ['ignore', 'ignore', 'inherit'],
      env: { ...process.env, FRERIN_SERVICE_BASE: serviceBase, FRERIN_DIST_DIR: dir, FRERIN_BUILD_PROFILE: 'tester' },
    });
    const assets = join(dir, 'assets');
    for (const name of readdirSync(assets).filter((file) => file.endsWith('.js'))) {
      const code = readFileSync(join(assets, name), 'utf8').replace(/\n\/\/# sourceMappingURL=\S+\s*$/, '');
      if (code === served) return sourceLookup(JSON.parse(readFileSync(join(assets, `${name}.map`), 'utf8')));
    }
    return null;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * @typedef {{ id: number, callFrame: { functionName: string, url: string, lineNumber: number, columnNumber: number }, children?: number[] }} ProfileNode
 * @typedef {{ nodes: ProfileNode[], startTime: number, samples: number[], timeDeltas: number[] }} CpuProfile
 * @typedef {import('./chromium-bench.mjs').MainThreadTask} MainThreadTask
 */

/**
 * The matcher's own tasks between `from` and `to` (ms on the trace's clock, which the
 * profile shares) and their thread time; `scriptUrl` is the script `map` was made for.
 * Tasks with no sample in them (shorter than the sampling interval) are counted apart.
 * @param {{ profile: CpuProfile, tasks: MainThreadTask[], map: SourceLookup, scriptUrl: string, from: number, to: number }} input
 * @returns {{ matcherMs: number, matcherTasks: number, otherMs: number, unsampledMs: number }}
 */
export function matcherTasks({ profile, tasks, map, scriptUrl, from, to }) {
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const parentOf = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parentOf.set(child, node.id);
  /** @type {Map<number, boolean>} */
  const ownNode = new Map();
  const isOwn = (/** @type {number} */ id) => {
    const known = ownNode.get(id);
    if (known !== undefined) return known;
    const { callFrame } = /** @type {ProfileNode} */ (byId.get(id));
    let own = false;
    if (callFrame.url === scriptUrl) own = (map.sourceAt(callFrame.lineNumber, callFrame.columnNumber) ?? '').includes(MATCHER_SOURCES);
    const parent = parentOf.get(id);
    if (!own && parent !== undefined) own = isOwn(parent);
    ownNode.set(id, own);
    return own;
  };
  const inSpan = tasks.filter((task) => task.end > from && task.start < to).sort((a, b) => a.start - b.start);
  const own = new Set();
  const sampled = new Set();
  let at = profile.startTime;
  let task = 0;
  for (let index = 0; index < profile.samples.length; index += 1) {
    at += profile.timeDeltas[index] ?? 0;
    const ms = at / 1000;
    while (task < inSpan.length && inSpan[task].end < ms) task += 1;
    if (task === inSpan.length) break;
    if (ms < inSpan[task].start) continue;
    sampled.add(task);
    if (isOwn(profile.samples[index])) own.add(task);
  }
  let matcherMs = 0;
  let otherMs = 0;
  let unsampledMs = 0;
  inSpan.forEach((entry, index) => {
    const inside = Math.max(0, Math.min(entry.end, to) - Math.max(entry.start, from));
    const cpu = entry.end > entry.start ? (entry.cpu * inside) / (entry.end - entry.start) : 0;
    if (own.has(index)) matcherMs += cpu;
    else if (sampled.has(index)) otherMs += cpu;
    else unsampledMs += cpu;
  });
  return { matcherMs, matcherTasks: own.size, otherMs, unsampledMs };
}
