#!/usr/bin/env node
// Runs every suite and ends with one line "N passed, N failed, N skipped" summing them all.
// A suite that cannot run at all, runs out of time, ran no test or whose build is missing
// counts as failed (see test-runner.mjs). The three static checks run side by side, and
// the fuzz targets and the native suites beside the desktop suite; every other suite runs alone.
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { relative } from 'node:path';
import { ctestSuite, endGroupsOnSignal, plainCountSuite, record, run, summarize, vitestSuite } from './test-runner.mjs';

endGroupsOnSignal();
const results = [];

/** Adds the results of suites that ran side by side, in order, each after its held output and failures. */
function report(...side) {
  for (const result of side) {
    process.stdout.write(result.output ?? '');
    if (result.output !== undefined) for (const line of result.failures) console.log(line);
    results.push(result);
  }
}

// 1. Types, lint and layers: each runs on one core, so they run beside each other (on two
// cores the three took 30 s instead of 43).
async function typecheckSuite() {
  const ran = await run('typecheck', 'npx', ['tsc', '--noEmit', '-p', 'tsconfig.json'], { buffered: true });
  return record('typecheck', { passed: ran.status === 0 ? 1 : 0, failed: ran.status === 0 ? 0 : 1, seconds: ran.seconds, timedOut: ran.timedOut, output: ran.output });
}

// Lint: type-aware rules over the page, tests and tools; one failure per file with a problem.
async function lintSuite() {
  const output = 'build/reports/eslint.json';
  rmSync(output, { force: true });
  const ran = await run('lint', 'npx', ['eslint', '.', '--format', 'json', '--output-file', output], { buffered: true });
  if (ran.timedOut || !existsSync(output)) return record('lint', { failed: 1, seconds: ran.seconds, timedOut: ran.timedOut, failures: ['no report'], output: ran.output });
  const files = JSON.parse(readFileSync(output, 'utf8'));
  const faulty = files.filter((file) => file.errorCount + file.warningCount > 0);
  const lines = faulty.flatMap((file) => file.messages.map((message) => `${relative(process.cwd(), file.filePath)}:${message.line}:${message.column} ${message.ruleId ?? ''} ${message.message}`));
  return record('lint', { passed: files.length - faulty.length, failed: ran.status !== 0 && faulty.length === 0 ? 1 : faulty.length, seconds: ran.seconds, failures: lines, output: ran.output });
}

// Layers: which subsystem may import which, and no import circles; one failure per broken rule.
async function layersSuite() {
  const output = 'build/reports/layers.json';
  rmSync(output, { force: true });
  const ran = await run('layers', 'npx', ['depcruise', 'web/src', '--config', '.dependency-cruiser.cjs', '--output-type', 'json', '--output-to', output], { buffered: true });
  if (ran.timedOut || !existsSync(output)) return record('layers', { failed: 1, seconds: ran.seconds, timedOut: ran.timedOut, failures: ['no report'], output: ran.output });
  const { summary } = JSON.parse(readFileSync(output, 'utf8'));
  const lines = summary.violations.map((violation) => {
    const path = violation.cycle ? [violation.from, ...violation.cycle.map((step) => step.name ?? step)].join(' → ') : `${violation.from} → ${violation.to}`;
    return `${violation.rule.name}: ${path}`;
  });
  const faulty = new Set(summary.violations.map((violation) => violation.from)).size;
  return record('layers', { passed: summary.totalCruised - faulty, failed: ran.status !== 0 && faulty === 0 ? 1 : summary.violations.length, seconds: ran.seconds, failures: lines, output: ran.output });
}

mkdirSync('build/reports', { recursive: true });
const lint = lintSuite();
const [typecheck, layers] = await Promise.all([typecheckSuite(), layersSuite()]);

// 2. The runner's own rules (a skipped suite, one that ran nothing, a missing build each fail
// the run), on the core the lint leaves once the types and layers are checked.
const runner = await vitestSuite('runner', 'tests/runner/vitest.config.ts', { buffered: true });
report(typecheck, await lint, layers, runner);

// 3. Page units, in UTC and in a zone far from Iceland (times must not depend on the device's zone).
results.push(await vitestSuite('unit (UTC)', 'vitest.config.ts', { env: { TZ: 'UTC' } }));
results.push(await vitestSuite('unit (America/New_York)', 'vitest.config.ts', { env: { TZ: 'America/New_York' } }));

// 4. Pictures
results.push(await plainCountSuite('scene art', 'node', ['tools/scene-art/check.mjs']));

// 5. Page in Chromium
// Most files two at a time, each on its own services; then the frame-rate and timing
// files alone.
results.push(await vitestSuite('browser', 'vitest.browser.config.ts', { env: { FRERIN_REBUILD_TEST_DIST: '1', FRERIN_BROWSER_PART: 'parallel' } }));
results.push(await vitestSuite('browser (timing, alone)', 'vitest.browser.config.ts', { env: { FRERIN_BROWSER_PART: 'solo' } }));

// 6. The desktop suite drives one window at a time and keeps about one core busy; beside it
// run the fuzz targets of the sanitizer build (each corpus replayed, each target run for
// 10 s), then the native suites: the plain build (every suite, window tests included) and
// the relay and host unit suites again under AddressSanitizer and UndefinedBehaviorSanitizer.
// The desktop suite waits on its window most of the time, so the rest costs it little. A
// missing build fails its suite.
const fuzzJobs = String(Math.max(1, Math.min(2, availableParallelism() - 1)));
async function fuzzAndNative() {
  const fuzz = await plainCountSuite('fuzz (replay + 10 s)', 'node', ['tools/fuzz.mjs', '--seconds', '10', '--jobs', fuzzJobs], { buffered: true });
  const native = await ctestSuite('native (ctest)', 'build/native', { buffered: true });
  const sanitized = await ctestSuite('native (sanitizers)', 'build/native-sanitize', { buffered: true });
  return [native, sanitized, fuzz];
}
const [desktop, side] = await Promise.all([vitestSuite('desktop', 'vitest.desktop.config.ts'), fuzzAndNative()]);
results.push(desktop);
report(...side);

const { lines, status } = summarize(results);
console.log(lines.join('\n'));
process.exit(status);
