// What tools/test-all.mjs runs each suite with and how it reads the results: every suite
// runs in a process group of its own, and each gives passed, failed and skipped counts.
// A suite counts as failed when it cannot run, runs out of time, ran no test at all (every
// test skipped, or none found), or when its build is missing.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { relative } from 'node:path';

// Only a hang reaches it: the browser suite took 18–23 min on a loaded two-core machine.
export const suiteLimitMs = Number(process.env.FRERIN_SUITE_LIMIT_MINUTES ?? 30) * 60_000;
const running = new Set();

function killGroup(pid, signal) {
  try {
    process.kill(-pid, signal);
  } catch {
    // The group is gone already.
  }
}

/** An interrupted run takes the running suites' groups with it. */
export function endGroupsOnSignal() {
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, () => {
      for (const child of running) killGroup(child.pid, 'SIGKILL');
      process.exit(130);
    });
  }
}

/**
 * Runs one suite's command. `options.buffered`: the suite runs beside others, so its output
 * is kept in the result (`output`) for the caller to print in one block.
 */
export function run(name, command, args, options = {}) {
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
      done({ status: timedOut ? 1 : (status ?? 1), stdout, seconds: (Date.now() - started) / 1000, timedOut, output: held.join('') });
    };
    child.on('error', (error) => {
      say(`${name}: could not start ${command}: ${error.message}\n`);
      finish(1);
    });
    child.on('close', (status) => finish(status));
  });
}

/**
 * One suite's result. A suite that ran no test (all skipped, none found) is a failure of
 * its own: a green line over nothing would hide a missing set-up.
 */
export function record(name, { passed = 0, failed = 0, skipped = 0, seconds = 0, timedOut = false, failures = [], skips = [], output } = {}) {
  const result = { name, passed, failed, skipped, seconds, timedOut, failures: [...failures], skips, output };
  if (!timedOut && passed === 0 && failed === 0) {
    result.failed = 1;
    result.failures.push(skipped > 0 ? `no test ran: all ${skipped} skipped` : 'no test ran');
  }
  return result;
}

/** A suite that could not run at all: one failure, with the reason. */
function broken(name, reason, run = {}) {
  return record(name, { failed: 1, seconds: run.seconds ?? 0, timedOut: run.timedOut ?? false, failures: [reason], output: run.output });
}

/** The first line of a failure, short enough for the summary. */
function firstLine(text) {
  const line = String(text ?? 'no message').split('\n').find((one) => one.trim() !== '') ?? 'no message';
  return line.length > 300 ? `${line.slice(0, 300)}…` : line;
}

/** A Vitest run, read from its JSON report in `reports`. */
export async function vitestSuite(name, config, { env = {}, reports = 'build/reports', buffered = false, args = [] } = {}) {
  mkdirSync(reports, { recursive: true });
  const output = `${reports}/${name.replace(/\W+/g, '-')}.json`;
  rmSync(output, { force: true });
  const ran = await run(name, 'npx', ['vitest', 'run', '--config', config, '--reporter=default', '--reporter=json', `--outputFile.json=${output}`, ...args], { env, buffered });
  if (ran.timedOut) return broken(name, 'ran out of time', ran);
  if (!existsSync(output)) return broken(name, `no report (exit ${ran.status})`, ran);
  const json = JSON.parse(readFileSync(output, 'utf8'));
  // A file that fails to load, or whose hook fails (its tests then show as skipped), has
  // no failed test but a failed file: each such file is one failure of its own.
  const brokenFiles = json.testResults.filter((file) => file.status === 'failed' && !file.assertionResults.some((test) => test.status === 'failed'));
  const failed = json.numFailedTests + brokenFiles.length;
  const lines = [];
  const skips = [];
  for (const file of json.testResults) {
    const where = relative(process.cwd(), file.name);
    for (const test of file.assertionResults.filter((one) => ['skipped', 'pending', 'todo'].includes(one.status))) skips.push(`${where} > ${test.fullName}`);
    for (const test of file.assertionResults.filter((one) => one.status === 'failed')) lines.push(`${where} > ${test.fullName}: ${firstLine(test.failureMessages?.[0])}`);
    if (brokenFiles.includes(file)) lines.push(`${where}: ${firstLine(file.message)}`);
  }
  if (ran.status !== 0 && failed === 0) lines.push(`exit ${ran.status} with no failed test`);
  return record(name, {
    passed: json.numPassedTests,
    failed: ran.status !== 0 && failed === 0 ? 1 : failed,
    skipped: json.numPendingTests + json.numTodoTests,
    seconds: ran.seconds,
    failures: lines,
    skips,
    output: ran.output,
  });
}

/** A program that ends with the line "N passed, N failed". */
export async function plainCountSuite(name, command, args, options = {}) {
  const ran = await run(name, command, args, { ...options, capture: true });
  const match = [...ran.stdout.matchAll(/^(\d+) passed, (\d+) failed/gm)].pop();
  if (ran.timedOut) return broken(name, 'ran out of time', ran);
  if (!match) return broken(name, `no "N passed, N failed" line (exit ${ran.status})`, ran);
  const failed = Number(match[2]);
  return record(name, { passed: Number(match[1]), failed: ran.status !== 0 && failed === 0 ? 1 : failed, seconds: ran.seconds, output: ran.output });
}

/** A CTest run over the build in `dir`, read from its JUnit report. */
export async function ctestSuite(name, dir, { reports = 'build/reports', buffered = false } = {}) {
  if (!existsSync(`${dir}/CTestTestfile.cmake`)) return broken(name, `no build in ${dir} (make build)`);
  mkdirSync(reports, { recursive: true });
  const junit = `${reports}/${name.replace(/\W+/g, '-')}.xml`;
  rmSync(junit, { force: true });
  const ran = await run(name, 'ctest', ['--test-dir', dir, '--output-on-failure', '-j', String(Math.min(4, availableParallelism())), '--output-junit', `${process.cwd()}/${junit}`, '--timeout', '300'], { buffered });
  if (ran.timedOut) return broken(name, 'ran out of time', ran);
  if (!existsSync(junit)) return broken(name, `no report (exit ${ran.status})`, ran);
  const xml = readFileSync(junit, 'utf8');
  const attribute = (key) => Number(new RegExp(`<testsuite[^>]*\\b${key}="(\\d+)"`).exec(xml)?.[1] ?? 0);
  const total = attribute('tests');
  const failed = attribute('failures') + attribute('errors');
  const skipped = attribute('skipped') + attribute('disabled');
  const names = [...xml.matchAll(/<testcase name="([^"]*)"[^>]*status="fail"/g)].map((match) => match[1]);
  const skippedNames = [...xml.matchAll(/<testcase name="([^"]*)"[^>]*status="(?:skipped|notrun|disabled)"/g)].map((match) => match[1]);
  return record(name, {
    passed: total - failed - skipped,
    failed: ran.status !== 0 && failed === 0 ? 1 : failed,
    skipped,
    seconds: ran.seconds,
    failures: names,
    skips: skippedNames,
    output: ran.output,
  });
}

/**
 * The summary's lines, ending with "N passed, N failed, N skipped", and the run's exit
 * status: non-zero when any suite failed.
 */
export function summarize(results) {
  const lines = ['', '=== summary ==='];
  for (const result of results) {
    const note = result.timedOut ? `  ran out of time (${suiteLimitMs / 60_000} min limit)` : '';
    lines.push(`${result.name.padEnd(26)} ${String(result.passed).padStart(5)} passed ${String(result.failed).padStart(4)} failed ${String(result.skipped).padStart(4)} skipped  ${result.seconds.toFixed(1)} s${note}`);
  }
  // What failed, again at the end: a long log is often read from its tail only.
  const failures = results.flatMap((result) => result.failures.map((line) => `${result.name}: ${line}`));
  if (failures.length > 0) lines.push('Failed:', ...failures.map((line) => `  ${line}`));
  // Skips fail nothing, but each is named: a skip the machine does not decide is a fault to mend.
  const skips = results.flatMap((result) => result.skips.map((line) => `${result.name}: ${line}`));
  if (skips.length > 0) lines.push('Skipped:', ...skips.map((line) => `  ${line}`));
  const outOfTime = results.filter((result) => result.timedOut).map((result) => result.name);
  if (outOfTime.length > 0) lines.push(`Out of time: ${outOfTime.join(', ')}`);
  const sum = (key) => results.reduce((total, result) => total + result[key], 0);
  const failed = sum('failed');
  lines.push(`${sum('passed')} passed, ${failed} failed, ${sum('skipped')} skipped`);
  return { lines, status: failed === 0 ? 0 : 1 };
}
