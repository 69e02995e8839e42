#!/usr/bin/env node
// Runs every suite and ends with one line "N passed, N failed" summing them all.
// A suite that cannot run at all counts as one failure.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';

const reports = 'build/reports';
mkdirSync(reports, { recursive: true });
const results = [];

function run(name, command, args, options = {}) {
  console.log(`\n=== ${name} ===`);
  const started = Date.now();
  const child = spawnSync(command, args, { stdio: options.capture ? ['ignore', 'pipe', 'inherit'] : 'inherit', env: { ...process.env, ...options.env }, encoding: 'utf8', timeout: options.timeoutMs ?? 20 * 60_000 });
  if (options.capture && child.stdout) process.stdout.write(child.stdout);
  return { status: child.status ?? 1, stdout: child.stdout ?? '', seconds: (Date.now() - started) / 1000 };
}

function record(name, passed, failed, seconds) {
  results.push({ name, passed, failed, seconds });
}

function vitestSuite(name, config, env = {}) {
  const output = `${reports}/${name.replace(/\W+/g, '-')}.json`;
  rmSync(output, { force: true });
  const { status, seconds } = run(name, 'npx', ['vitest', 'run', '--config', config, '--reporter=default', '--reporter=json', `--outputFile.json=${output}`], { env });
  if (!existsSync(output)) return record(name, 0, 1, seconds);
  const report = JSON.parse(readFileSync(output, 'utf8'));
  // A file that fails to load has no failed test but a failed suite.
  const brokenFiles = report.testResults.filter((file) => file.status === 'failed' && file.assertionResults.length === 0).length;
  const failed = report.numFailedTests + brokenFiles;
  record(name, report.numPassedTests, status !== 0 && failed === 0 ? 1 : failed, seconds);
}

function plainCountSuite(name, command, args, options) {
  const { status, stdout, seconds } = run(name, command, args, { ...options, capture: true });
  const match = [...stdout.matchAll(/^(\d+) passed, (\d+) failed/gm)].pop();
  if (!match) return record(name, 0, 1, seconds);
  const failed = Number(match[2]);
  record(name, Number(match[1]), status !== 0 && failed === 0 ? 1 : failed, seconds);
}

// 1. Types
{
  const { status, seconds } = run('typecheck', 'npx', ['tsc', '--noEmit', '-p', 'tsconfig.json']);
  record('typecheck', status === 0 ? 1 : 0, status === 0 ? 0 : 1, seconds);
}

// Lint: type-aware rules over the page, tests and tools; one failure per file with a problem.
{
  const output = `${reports}/eslint.json`;
  rmSync(output, { force: true });
  const { status, seconds } = run('lint', 'npx', ['eslint', '.', '--format', 'json', '--output-file', output]);
  if (!existsSync(output)) record('lint', 0, 1, seconds);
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
  const { status, seconds } = run('layers', 'npx', ['depcruise', 'web/src', '--config', '.dependency-cruiser.cjs', '--output-type', 'json', '--output-to', output]);
  if (!existsSync(output)) record('layers', 0, 1, seconds);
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
vitestSuite('unit (UTC)', 'vitest.config.ts', { TZ: 'UTC' });
vitestSuite('unit (America/New_York)', 'vitest.config.ts', { TZ: 'America/New_York' });

// 3. Pictures
if (existsSync('tools/scene-art/check.mjs')) plainCountSuite('scene art', 'node', ['tools/scene-art/check.mjs']);

// 4. Page in Chromium
// Most files two at a time, each on its own services; then the frame-rate and timing
// files alone.
vitestSuite('browser', 'vitest.browser.config.ts', { FRERIN_REBUILD_TEST_DIST: '1', FRERIN_BROWSER_PART: 'parallel' });
vitestSuite('browser (timing, alone)', 'vitest.browser.config.ts', { FRERIN_BROWSER_PART: 'solo' });
vitestSuite('desktop', 'vitest.desktop.config.ts');

// 5. Native: the plain build (every suite, window tests included), then the relay and host
// unit suites again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz
// targets of the sanitizer build (each corpus replayed, each target run for 10 s).
function ctestSuite(name, dir) {
  if (!existsSync(`${dir}/CTestTestfile.cmake`)) return record(name, 0, 1, 0);
  const junit = `${reports}/${name.replace(/\W+/g, '-')}.xml`;
  rmSync(junit, { force: true });
  const { status, seconds } = run(name, 'ctest', ['--test-dir', dir, '--output-on-failure', '-j', '4', '--output-junit', `${process.cwd()}/${junit}`, '--timeout', '300']);
  if (!existsSync(junit)) return record(name, 0, 1, seconds);
  const xml = readFileSync(junit, 'utf8');
  const attribute = (key) => Number(new RegExp(`<testsuite[^>]*\\b${key}="(\\d+)"`).exec(xml)?.[1] ?? 0);
  const total = attribute('tests');
  const failed = attribute('failures') + attribute('errors');
  const skipped = attribute('skipped') + attribute('disabled');
  record(name, total - failed - skipped, status !== 0 && failed === 0 ? 1 : failed, seconds);
}
if (existsSync('build/native/CTestTestfile.cmake')) {
  ctestSuite('native (ctest)', 'build/native');
  ctestSuite('native (sanitizers)', 'build/native-sanitize');
  plainCountSuite('fuzz (replay + 10 s)', 'node', ['tools/fuzz.mjs', '--seconds', '10']);
}

console.log('\n=== summary ===');
for (const result of results) console.log(`${result.name.padEnd(26)} ${String(result.passed).padStart(5)} passed ${String(result.failed).padStart(4)} failed  ${result.seconds.toFixed(1)} s`);
const passed = results.reduce((sum, result) => sum + result.passed, 0);
const failed = results.reduce((sum, result) => sum + result.failed, 0);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
