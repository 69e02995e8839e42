#!/usr/bin/env node
// Runs every suite and ends with one line "N passed, N failed" summing them all.
// A suite that cannot run at all, or that its time limit ends, counts as one failure.
// Each suite runs in a process group of its own; when it ends (finished or out of time)
// the whole group goes with it, so no fixture server, browser or page server it left
// behind can hold a port or a processor the next suite needs.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { relative } from 'node:path';

const reports = 'build/reports';
mkdirSync(reports, { recursive: true });
const results = [];
// Only a hang reaches it: the browser suite took 18–23 min on a loaded two-core machine.
const suiteLimitMs = Number(process.env.FRERIN_SUITE_LIMIT_MINUTES ?? 30) * 60_000;
let running = null;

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
    if (running) killGroup(running.pid, 'SIGKILL');
    process.exit(130);
  });
}

function run(name, command, args, options = {}) {
  console.log(`\n=== ${name} ===`);
  const started = Date.now();
  const limitMs = options.timeoutMs ?? suiteLimitMs;
  return new Promise((done) => {
    const child = spawn(command, args, { detached: true, stdio: ['ignore', options.capture ? 'pipe' : 'inherit', 'inherit'], env: { ...process.env, ...options.env } });
    running = child;
    let stdout = '';
    child.stdout?.on('data', (chunk) => {
      process.stdout.write(chunk);
      stdout += chunk.toString();
    });
    let timedOut = false;
    let forceKill = null;
    const limit = setTimeout(() => {
      timedOut = true;
      console.log(`\n${name}: ended at its ${limitMs / 60_000} min limit`);
      killGroup(child.pid, 'SIGTERM');
      forceKill = setTimeout(() => killGroup(child.pid, 'SIGKILL'), 5000);
    }, limitMs);
    const finish = (status) => {
      clearTimeout(limit);
      clearTimeout(forceKill);
      // Whatever the suite left running (a server, a browser) goes with it.
      killGroup(child.pid, 'SIGKILL');
      running = null;
      done({ status: timedOut ? 1 : (status ?? 1), stdout, seconds: (Date.now() - started) / 1000, timedOut });
    };
    child.on('error', (error) => {
      console.log(`${name}: could not start ${command}: ${error.message}`);
      finish(1);
    });
    child.on('close', (status) => finish(status));
  });
}

function record(name, passed, failed, seconds, timedOut = false, failures = []) {
  results.push({ name, passed, failed, seconds, timedOut, failures });
}

async function vitestSuite(name, config, env = {}) {
  const output = `${reports}/${name.replace(/\W+/g, '-')}.json`;
  rmSync(output, { force: true });
  const { status, seconds, timedOut } = await run(name, 'npx', ['vitest', 'run', '--config', config, '--reporter=default', '--reporter=json', `--outputFile.json=${output}`], { env });
  if (timedOut || !existsSync(output)) return record(name, 0, 1, seconds, timedOut);
  const report = JSON.parse(readFileSync(output, 'utf8'));
  // A file that fails to load, or whose hook fails (its tests then show as skipped), has
  // no failed test but a failed file: each such file is one failure of its own.
  const brokenFiles = report.testResults.filter((file) => file.status === 'failed' && !file.assertionResults.some((test) => test.status === 'failed'));
  const failed = report.numFailedTests + brokenFiles.length;
  const lines = [];
  for (const file of report.testResults) {
    const where = relative(process.cwd(), file.name);
    for (const test of file.assertionResults.filter((one) => one.status === 'failed')) lines.push(`${where} > ${test.fullName}: ${firstLine(test.failureMessages?.[0])}`);
    if (brokenFiles.includes(file)) lines.push(`${where}: ${firstLine(file.message)}`);
  }
  record(name, report.numPassedTests, status !== 0 && failed === 0 ? 1 : failed, seconds, false, lines);
}

/** The first line of a failure, short enough for the summary. */
function firstLine(text) {
  const line = String(text ?? 'no message').split('\n').find((one) => one.trim() !== '') ?? 'no message';
  return line.length > 300 ? `${line.slice(0, 300)}…` : line;
}

async function plainCountSuite(name, command, args, options) {
  const { status, stdout, seconds, timedOut } = await run(name, command, args, { ...options, capture: true });
  const match = [...stdout.matchAll(/^(\d+) passed, (\d+) failed/gm)].pop();
  if (timedOut || !match) return record(name, 0, 1, seconds, timedOut);
  const failed = Number(match[2]);
  record(name, Number(match[1]), status !== 0 && failed === 0 ? 1 : failed, seconds);
}

// 1. Types
{
  const { status, seconds, timedOut } = await run('typecheck', 'npx', ['tsc', '--noEmit', '-p', 'tsconfig.json']);
  record('typecheck', status === 0 ? 1 : 0, status === 0 ? 0 : 1, seconds, timedOut);
}

// Lint: type-aware rules over the page, tests and tools; one failure per file with a problem.
{
  const output = `${reports}/eslint.json`;
  rmSync(output, { force: true });
  const { status, seconds, timedOut } = await run('lint', 'npx', ['eslint', '.', '--format', 'json', '--output-file', output]);
  if (timedOut || !existsSync(output)) record('lint', 0, 1, seconds, timedOut);
  else {
    const files = JSON.parse(readFileSync(output, 'utf8'));
    const faulty = files.filter((file) => file.errorCount + file.warningCount > 0);
    for (const file of faulty) for (const message of file.messages) console.log(`${file.filePath}:${message.line}:${message.column} ${message.ruleId ?? ''} ${message.message}`);
    record('lint', files.length - faulty.length, status !== 0 && faulty.length === 0 ? 1 : faulty.length, seconds);
  }
}

// Layers: which subsystem may import which, and no import circles; one failure per broken rule.
{
  const output = `${reports}/layers.json`;
  rmSync(output, { force: true });
  const { status, seconds, timedOut } = await run('layers', 'npx', ['depcruise', 'web/src', '--config', '.dependency-cruiser.cjs', '--output-type', 'json', '--output-to', output]);
  if (timedOut || !existsSync(output)) record('layers', 0, 1, seconds, timedOut);
  else {
    const { summary } = JSON.parse(readFileSync(output, 'utf8'));
    for (const violation of summary.violations) {
      const path = violation.cycle ? [violation.from, ...violation.cycle.map((step) => step.name ?? step)].join(' → ') : `${violation.from} → ${violation.to}`;
      console.log(`${violation.rule.name}: ${path}`);
    }
    const faulty = new Set(summary.violations.map((violation) => violation.from)).size;
    record('layers', summary.totalCruised - faulty, status !== 0 && faulty === 0 ? 1 : summary.violations.length, seconds);
  }
}

// 2. Page units, in UTC and in a zone far from Iceland (times must not depend on the device's zone).
await vitestSuite('unit (UTC)', 'vitest.config.ts', { TZ: 'UTC' });
await vitestSuite('unit (America/New_York)', 'vitest.config.ts', { TZ: 'America/New_York' });

// 3. Pictures
if (existsSync('tools/scene-art/check.mjs')) await plainCountSuite('scene art', 'node', ['tools/scene-art/check.mjs']);

// 4. Page in Chromium
// Most files two at a time, each on its own services; then the frame-rate and timing
// files alone.
await vitestSuite('browser', 'vitest.browser.config.ts', { FRERIN_REBUILD_TEST_DIST: '1', FRERIN_BROWSER_PART: 'parallel' });
await vitestSuite('browser (timing, alone)', 'vitest.browser.config.ts', { FRERIN_BROWSER_PART: 'solo' });
await vitestSuite('desktop', 'vitest.desktop.config.ts');

// 5. Native: the plain build (every suite, window tests included), then the relay and host
// unit suites again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz
// targets of the sanitizer build (each corpus replayed, each target run for 10 s).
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
  record(name, total - failed - skipped, status !== 0 && failed === 0 ? 1 : failed, seconds, false, names);
}
if (existsSync('build/native/CTestTestfile.cmake')) {
  await ctestSuite('native (ctest)', 'build/native');
  await ctestSuite('native (sanitizers)', 'build/native-sanitize');
  await plainCountSuite('fuzz (replay + 10 s)', 'node', ['tools/fuzz.mjs', '--seconds', '10']);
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
