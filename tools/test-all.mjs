#!/usr/bin/env node
// Runs every suite and ends with one line "N passed, N failed" summing them all.
// A suite that cannot run at all, or that its time limit ends, counts as one failure.
// Each suite runs in a process group of its own; when it ends (finished or out of time)
// the whole group goes with it, so no fixture server, browser or page server it left
// behind can hold a port or a processor the next suite needs. The three static checks run
// side by side, and the fuzz targets beside the desktop suite; every other suite runs alone.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { relative } from 'node:path';

const reports = 'build/reports';
mkdirSync(reports, { recursive: true });
const results = [];
// Only a hang reaches it: the browser suite took 18–23 min on a loaded two-core machine.
const suiteLimitMs = Number(process.env.FRERIN_SUITE_LIMIT_MINUTES ?? 30) * 60_000;
const running = new Set();

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // The group is gone already.
  }
}

// An interrupted run takes the running suite's group with it.
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(signal, () => {
    for (const child of running) killGroup(child.pid, 'SIGKILL');
    process.exit(130);
  });
}

// `options.buffered`: the suite runs beside others, so its output is held for `report` to
// print in one block.
const heldOutput = new Map();
function run(name, command, args, options = {}) {
  const started = Date.now();
  const limitMs = options.timeoutMs ?? suiteLimitMs;
  const held = [];
  const say = (text) => (options.buffered ? held.push(text) : process.stdout.write(text));
  say(`\n=== ${name} ===\n`);
  return new Promise((done) => {
    const piped = options.capture || options.buffered;
    const child = spawn(command, args, { detached: true, stdio: ['ignore', piped ? 'pipe' : 'inherit', options.buffered ? 'pipe' : 'inherit'], env: { ...process.env, ...options.env } });
    running.add(child);
    let stdout = '';
    child.stdout?.on('data', (chunk) => {
      say(chunk.toString());
      stdout += chunk.toString();
    });
    child.stderr?.on('data', (chunk) => say(chunk.toString()));
    let timedOut = false;
    let forceKill = null;
    const limit = setTimeout(() => {
      timedOut = true;
      say(`\n${name}: ended at its ${limitMs / 60_000} min limit\n`);
      killGroup(child.pid, 'SIGTERM');
      forceKill = setTimeout(() => killGroup(child.pid, 'SIGKILL'), 5000);
    }, limitMs);
    let finished = false;
    const finish = (status) => {
      if (finished) return;
      finished = true;
      clearTimeout(limit);
      clearTimeout(forceKill);
      // Whatever the suite left running (a server, a browser) goes with it.
      killGroup(child.pid, 'SIGKILL');
      running.delete(child);
      if (options.buffered) heldOutput.set(name, held.join(''));
      done({ status: timedOut ? 1 : (status ?? 1), stdout, seconds: (Date.now() - started) / 1000, timedOut });
    };
    child.on('error', (error) => {
      say(`${name}: could not start ${command}: ${error.message}\n`);
      finish(1);
    });
    child.on('close', (status) => finish(status));
  });
}

function record(name, passed, failed, seconds, timedOut = false, failures = []) {
  return { name, passed, failed, seconds, timedOut, failures };
}

/** Adds the results of suites that ran side by side, in order, each after its held output and failures. */
function report(...side) {
  for (const result of side) {
    process.stdout.write(heldOutput.get(result.name) ?? '');
    if (heldOutput.has(result.name)) for (const line of result.failures) console.log(line);
    results.push(result);
  }
}

async function vitestSuite(name, config, env = {}) {
  const output = `${reports}/${name.replace(/\W+/g, '-')}.json`;
  rmSync(output, { force: true });
  const { status, seconds, timedOut } = await run(name, 'npx', ['vitest', 'run', '--config', config, '--reporter=default', '--reporter=json', `--outputFile.json=${output}`], { env });
  if (timedOut || !existsSync(output)) return record(name, 0, 1, seconds, timedOut);
  const json = JSON.parse(readFileSync(output, 'utf8'));
  // A file that fails to load, or whose hook fails (its tests then show as skipped), has
  // no failed test but a failed file: each such file is one failure of its own.
  const brokenFiles = json.testResults.filter((file) => file.status === 'failed' && !file.assertionResults.some((test) => test.status === 'failed'));
  const failed = json.numFailedTests + brokenFiles.length;
  const lines = [];
  for (const file of json.testResults) {
    const where = relative(process.cwd(), file.name);
    for (const test of file.assertionResults.filter((one) => one.status === 'failed')) lines.push(`${where} > ${test.fullName}: ${firstLine(test.failureMessages?.[0])}`);
    if (brokenFiles.includes(file)) lines.push(`${where}: ${firstLine(file.message)}`);
  }
  return record(name, json.numPassedTests, status !== 0 && failed === 0 ? 1 : failed, seconds, false, lines);
}

/** The first line of a failure, short enough for the summary. */
function firstLine(text) {
  const line = String(text ?? 'no message').split('\n').find((one) => one.trim() !== '') ?? 'no message';
  return line.length > 300 ? `${line.slice(0, 300)}…` : line;
}

async function plainCountSuite(name, command, args, options = {}) {
  const { status, stdout, seconds, timedOut } = await run(name, command, args, { ...options, capture: true });
  const match = [...stdout.matchAll(/^(\d+) passed, (\d+) failed/gm)].pop();
  if (timedOut || !match) return record(name, 0, 1, seconds, timedOut);
  const failed = Number(match[2]);
  return record(name, Number(match[1]), status !== 0 && failed === 0 ? 1 : failed, seconds);
}

// 1. Types, lint and layers: each runs on one core, so they run beside each other (on two
// cores the three took 30 s instead of 43).
async function typecheckSuite() {
  const { status, seconds, timedOut } = await run('typecheck', 'npx', ['tsc', '--noEmit', '-p', 'tsconfig.json'], { buffered: true });
  return record('typecheck', status === 0 ? 1 : 0, status === 0 ? 0 : 1, seconds, timedOut);
}

// Lint: type-aware rules over the page, tests and tools; one failure per file with a problem.
async function lintSuite() {
  const output = `${reports}/eslint.json`;
  rmSync(output, { force: true });
  const { status, seconds, timedOut } = await run('lint', 'npx', ['eslint', '.', '--format', 'json', '--output-file', output], { buffered: true });
  if (timedOut || !existsSync(output)) return record('lint', 0, 1, seconds, timedOut);
  const files = JSON.parse(readFileSync(output, 'utf8'));
  const faulty = files.filter((file) => file.errorCount + file.warningCount > 0);
  const lines = faulty.flatMap((file) => file.messages.map((message) => `${relative(process.cwd(), file.filePath)}:${message.line}:${message.column} ${message.ruleId ?? ''} ${message.message}`));
  return record('lint', files.length - faulty.length, status !== 0 && faulty.length === 0 ? 1 : faulty.length, seconds, false, lines);
}

// Layers: which subsystem may import which, and no import circles; one failure per broken rule.
async function layersSuite() {
  const output = `${reports}/layers.json`;
  rmSync(output, { force: true });
  const { status, seconds, timedOut } = await run('layers', 'npx', ['depcruise', 'web/src', '--config', '.dependency-cruiser.cjs', '--output-type', 'json', '--output-to', output], { buffered: true });
  if (timedOut || !existsSync(output)) return record('layers', 0, 1, seconds, timedOut);
  const { summary } = JSON.parse(readFileSync(output, 'utf8'));
  const lines = summary.violations.map((violation) => {
    const path = violation.cycle ? [violation.from, ...violation.cycle.map((step) => step.name ?? step)].join(' → ') : `${violation.from} → ${violation.to}`;
    return `${violation.rule.name}: ${path}`;
  });
  const faulty = new Set(summary.violations.map((violation) => violation.from)).size;
  return record('layers', summary.totalCruised - faulty, status !== 0 && faulty === 0 ? 1 : summary.violations.length, seconds, false, lines);
}

report(...(await Promise.all([typecheckSuite(), lintSuite(), layersSuite()])));

// 2. Page units, in UTC and in a zone far from Iceland (times must not depend on the device's zone).
results.push(await vitestSuite('unit (UTC)', 'vitest.config.ts', { TZ: 'UTC' }));
results.push(await vitestSuite('unit (America/New_York)', 'vitest.config.ts', { TZ: 'America/New_York' }));

// 3. Pictures
if (existsSync('tools/scene-art/check.mjs')) results.push(await plainCountSuite('scene art', 'node', ['tools/scene-art/check.mjs']));

// 4. Page in Chromium
// Most files two at a time, each on its own services; then the frame-rate and timing
// files alone.
results.push(await vitestSuite('browser', 'vitest.browser.config.ts', { FRERIN_REBUILD_TEST_DIST: '1', FRERIN_BROWSER_PART: 'parallel' }));
results.push(await vitestSuite('browser (timing, alone)', 'vitest.browser.config.ts', { FRERIN_BROWSER_PART: 'solo' }));
// The desktop suite drives one window at a time and keeps about one core busy; the fuzz
// targets (which run for a fixed time each) take the rest beside it.
const native = existsSync('build/native/CTestTestfile.cmake');
const fuzzJobs = String(Math.max(1, Math.min(2, availableParallelism() - 1)));
const [desktop, fuzz] = await Promise.all([
  vitestSuite('desktop', 'vitest.desktop.config.ts'),
  native ? plainCountSuite('fuzz (replay + 10 s)', 'node', ['tools/fuzz.mjs', '--seconds', '10', '--jobs', fuzzJobs], { buffered: true }) : null,
]);
results.push(desktop);

// 5. Native: the plain build (every suite, window tests included), then the relay and host
// unit suites again under AddressSanitizer and UndefinedBehaviorSanitizer; the fuzz targets
// of the sanitizer build (each corpus replayed, each target run for 10 s) ran beside the
// desktop suite.
async function ctestSuite(name, dir) {
  if (!existsSync(`${dir}/CTestTestfile.cmake`)) return record(name, 0, 1, 0);
  const junit = `${reports}/${name.replace(/\W+/g, '-')}.xml`;
  rmSync(junit, { force: true });
  const { status, seconds, timedOut } = await run(name, 'ctest', ['--test-dir', dir, '--output-on-failure', '-j', String(Math.min(4, availableParallelism())), '--output-junit', `${process.cwd()}/${junit}`, '--timeout', '300']);
  if (timedOut || !existsSync(junit)) return record(name, 0, 1, seconds, timedOut);
  const xml = readFileSync(junit, 'utf8');
  const attribute = (key) => Number(new RegExp(`<testsuite[^>]*\\b${key}="(\\d+)"`).exec(xml)?.[1] ?? 0);
  const total = attribute('tests');
  const failed = attribute('failures') + attribute('errors');
  const skipped = attribute('skipped') + attribute('disabled');
  const names = [...xml.matchAll(/<testcase name="([^"]*)"[^>]*status="fail"/g)].map((match) => match[1]);
  return record(name, total - failed - skipped, status !== 0 && failed === 0 ? 1 : failed, seconds, false, names);
}
if (native) {
  results.push(await ctestSuite('native (ctest)', 'build/native'));
  results.push(await ctestSuite('native (sanitizers)', 'build/native-sanitize'));
  report(fuzz);
}

console.log('\n=== summary ===');
for (const result of results) {
  const note = result.timedOut ? `  ran out of time (${suiteLimitMs / 60_000} min limit)` : '';
  console.log(`${result.name.padEnd(26)} ${String(result.passed).padStart(5)} passed ${String(result.failed).padStart(4)} failed  ${result.seconds.toFixed(1)} s${note}`);
}
// What failed, again at the end: a long log is often read from its tail only.
const failures = results.flatMap((result) => result.failures.map((line) => `${result.name}: ${line}`));
if (failures.length > 0) console.log(`Failed:\n${failures.map((line) => `  ${line}`).join('\n')}`);
const outOfTime = results.filter((result) => result.timedOut).map((result) => result.name);
if (outOfTime.length > 0) console.log(`Out of time: ${outOfTime.join(', ')}`);
const passed = results.reduce((sum, result) => sum + result.passed, 0);
const failed = results.reduce((sum, result) => sum + result.failed, 0);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
