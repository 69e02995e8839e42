#!/usr/bin/env node
// Runs the libFuzzer targets of the sanitizer build (build/native-sanitize, see native/fuzz).
//   node tools/fuzz.mjs [--seconds N] [--jobs N] [--replay] [target ...]
// Each target first replays its seed corpus (native/fuzz/corpus/<target>), then fuzzes for
// N seconds (FUZZ_SECONDS, default 60) on a working corpus under build/fuzz/<target> that
// starts from the seeds. A crash's input is kept in build/fuzz/crashes/; add it to the seed
// corpus once the fault is mended. Ends with "N passed, N failed" (a replay and a run per target).
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join, resolve } from 'node:path';

const options = { seconds: Number(process.env.FUZZ_SECONDS ?? 60), jobs: Number(process.env.FUZZ_JOBS ?? Math.min(2, availableParallelism())), replayOnly: false, only: [] };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 1) {
  if (argv[i] === '--seconds') options.seconds = Number(argv[(i += 1)]);
  else if (argv[i] === '--jobs') options.jobs = Number(argv[(i += 1)]);
  else if (argv[i] === '--replay') options.replayOnly = true;
  else options.only.push(argv[i]);
}
if (!Number.isFinite(options.seconds) || options.seconds < 1) throw new Error('--seconds needs a whole number of seconds, at least 1');
if (!Number.isInteger(options.jobs) || options.jobs < 1) throw new Error('--jobs needs a whole number, at least 1');

const manifest = 'build/native-sanitize/fuzz-targets.json';
if (!existsSync(manifest)) {
  console.log(`No fuzz build at ${manifest}: configure build/native-sanitize with FRERIN_FUZZ=ON (make build).`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}
const targets = JSON.parse(readFileSync(manifest, 'utf8')).filter((target) => options.only.length === 0 || options.only.includes(target.name));
const work = resolve('build/fuzz');
const crashes = join(work, 'crashes');
mkdirSync(crashes, { recursive: true });

function runTarget(program, args) {
  return new Promise((done) => {
    // The caller's sanitizer options stay (a preloaded library needs verify_asan_link_order=0); leak checks are added.
    const joined = (given, own) => [given, own].filter(Boolean).join(':');
    const env = { ...process.env, ASAN_OPTIONS: joined(process.env.ASAN_OPTIONS, 'detect_leaks=1'), UBSAN_OPTIONS: joined(process.env.UBSAN_OPTIONS, 'print_stacktrace=1') };
    const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'], env });
    let log = '';
    child.stderr.on('data', (chunk) => {
      log = (log + chunk.toString()).slice(-200_000);
    });
    child.on('close', (code) => done({ code: code ?? 1, log }));
  });
}

async function fuzz(target) {
  const lines = [];
  let passed = 0;
  let failed = 0;
  const prefix = join(crashes, `${target.name}-`);
  // Replay: every seed once, as it is.
  const replay = await runTarget(target.program, [...target.options, '-runs=0', `-artifact_prefix=${prefix}`, target.corpus]);
  if (replay.code === 0) passed += 1;
  else {
    failed += 1;
    lines.push(`${target.name}: replaying the seed corpus failed\n${replay.log.slice(-4000)}`);
  }
  if (!options.replayOnly) {
    const corpus = join(work, target.name);
    mkdirSync(corpus, { recursive: true });
    const started = Date.now();
    const run = await runTarget(target.program, [...target.options, `-max_total_time=${options.seconds}`, '-print_final_stats=1', `-artifact_prefix=${prefix}`, corpus, target.corpus]);
    const executions = /stat::number_of_executed_units:\s*(\d+)/.exec(run.log)?.[1] ?? '?';
    const coverage = [...run.log.matchAll(/\bcov: (\d+)/g)].pop()?.[1] ?? '?';
    const seconds = ((Date.now() - started) / 1000).toFixed(0);
    if (run.code === 0) {
      passed += 1;
      lines.push(`${target.name}: ${executions} executions in ${seconds} s, coverage ${coverage}, no findings`);
    } else {
      failed += 1;
      const artifact = /Test unit written to (\S+)/.exec(run.log)?.[1] ?? '(no input written)';
      lines.push(`${target.name}: FINDING after ${executions} executions, input ${artifact}\n${run.log.slice(-4000)}`);
    }
  }
  return { lines, passed, failed };
}

const queue = [...targets];
const results = [];
await Promise.all(
  Array.from({ length: Math.min(options.jobs, queue.length) }, async () => {
    for (let target = queue.shift(); target; target = queue.shift()) {
      const result = await fuzz(target);
      for (const line of result.lines) console.log(line);
      results.push(result);
    }
  }),
);
const passed = results.reduce((sum, result) => sum + result.passed, 0);
const failed = results.reduce((sum, result) => sum + result.failed, 0) + (targets.length === 0 ? 1 : 0);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
