#!/usr/bin/env node
// Idle CPU of the desktop window under Xvfb, in one run: the program showing its
// still ("legacy") scene, the same program with the desktop's animations off (the
// page then runs under reduced motion), and a bare GTK + WebKitGTK window showing a
// static page. Each form runs with a fresh profile, boots, settles, then the
// program and every process it started (web and network processes) are read from
// /proc over the idle window, the host process on its own; and what the page did
// over that window (requests, document changes, frames asked for, animations).
//
//   node tools/bench/window-idle.mjs [--seconds 20] [--settle 5000] [--no-compositing]
//   (exits 1 when a goal is not met: the still form at most 2× reduced motion, the
//   host process under 0.5 % of a core while the still form idles)
//
// The program is the desktop-test build (the real page against the local fixture
// services, on a port they chose and named with --service-origin; started by
// WebKitWebDriver with --automation), so nothing leaves the machine. Without Xvfb, the driver or that build the bench says so and passes.
import { spawn } from 'node:child_process';
import { mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startFixtureServer } from '../fixture-services/server.mjs';
import { desktopTestProgram, repo, sleep, startLimitMs, startWindowSession, startXvfb, stopGroup, windowProfile } from './lib/desktop-window.mjs';
import { cpuMsByPid, cpuMsPerSecond, processName, processTree } from './lib/process-cpu.mjs';

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 && process.argv[index + 1] ? Number(process.argv[index + 1]) : fallback;
}

const seconds = option('seconds', 20);
const settleMs = option('settle', 5000);
/** The web view without accelerated compositing (as the desktop tests run it). */
const withoutCompositing = process.argv.includes('--no-compositing');
const baselineProgram = resolve(repo, 'build/native/tests/host/frerin_host_bench_baseline');

/** A fresh profile; with `animationsOff` GTK's animations are off, which the web view reports as reduced motion. */
const profile = (root, name, display, animationsOff) => windowProfile(root, name, display, { animationsOff, withoutCompositing });

/** CPU of `root`'s process tree (and of the process named `hostName` alone) over the idle window. */
async function idleCpu(root, hostName) {
  const pids = [...processTree(root)];
  const names = pids.map(processName);
  const host = pids.filter((_, index) => names[index] === hostName);
  const before = cpuMsByPid(pids);
  const started = Date.now();
  await sleep(seconds * 1000);
  const after = cpuMsByPid(pids);
  const elapsed = (Date.now() - started) / 1000;
  const only = (map) => new Map([...map].filter(([pid]) => host.includes(pid)));
  return {
    totalPercent: cpuMsPerSecond(before, after, elapsed) / 10,
    hostPercent: cpuMsPerSecond(only(before), only(after), elapsed) / 10,
    processes: names.join(', '),
  };
}

// What the page itself does over the idle window, so a figure over its goal says where
// to look: requests it made (fetches and relay commands), changes to its document,
// frames its scripts asked for, and the animations still running at the end.
const watchPageScript = `const watch = { requests: 0, commands: 0, mutations: 0, frames: 0 };
  window.__frerinIdleWatch = watch;
  new PerformanceObserver((list) => { watch.requests += list.getEntries().length; }).observe({ type: 'resource' });
  new MutationObserver((records) => { watch.mutations += records.length; }).observe(document, { attributes: true, childList: true, subtree: true, characterData: true });
  const frame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => { watch.frames += 1; return frame(callback); };
  const bridge = window[${JSON.stringify(shellBridgeObject())}];
  if (bridge && typeof bridge.invoke === 'function') {
    const invoke = bridge.invoke.bind(bridge);
    try { bridge.invoke = (name, args) => { watch.commands += 1; return invoke(name, args); }; } catch { watch.commands = null; }
  }
  return true;`;
const readWatchScript = `const watch = window.__frerinIdleWatch;
  return watch ? { ...watch, animations: document.getAnimations().filter((animation) => animation.playState === 'running').length } : null;`;

function shellBridgeObject() {
  return JSON.parse(readFileSync(resolve(repo, 'web/src/foundation/shell-contract.json'), 'utf8')).bridgeObject;
}

/** The program under WebKitWebDriver: boots, waits for `ready`, settles, then idles. */
async function measureProgram(program, serviceOrigin, env, root, name) {
  const session = await startWindowSession({ program, serviceOrigin, env, root, name });
  try {
    const run = (script) => session.execute(script);
    const state = () => run(`const scene = document.querySelector('#scene');
      return { boot: scene?.getAttribute('data-boot-state') ?? null, graphics: scene?.getAttribute('data-graphics-profile') ?? null,
        reduced: matchMedia('(prefers-reduced-motion: reduce)').matches };`);
    let seen = null;
    for (const deadline = Date.now() + startLimitMs; ; ) {
      seen = await state().catch(() => null);
      // Booted, and past the frame-rate judgement (reduced motion skips it).
      if (seen?.boot === 'ready' && (seen.reduced || seen.graphics === 'legacy')) break;
      if (Date.now() > deadline) break;
      await sleep(250);
    }
    await sleep(settleMs);
    await run(watchPageScript).catch(() => null);
    const figures = await idleCpu(session.driverPid, 'frerin-desktop');
    const page = await run(readWatchScript).catch(() => null);
    const after = await state().catch(() => null);
    return { ...figures, page, graphics: after?.graphics ?? seen?.graphics ?? null, reduced: after?.reduced ?? null, boot: after?.boot ?? null };
  } finally {
    await session.close();
  }
}

/** The bare window with a static page of the same size and colour as a still scene. */
async function measureBare(env, root) {
  const page = join(root, 'bare.html');
  writeFileSync(page, '<!doctype html><html><body style="margin:0;background:#0b1626;color:#eee;font:16px sans-serif"><h1>Frerin</h1></body></html>');
  const log = openSync(join(root, 'bare.log'), 'a');
  const child = spawn(baselineProgram, [`file://${page}`], { stdio: ['ignore', log, log], env, detached: true });
  try {
    await sleep(settleMs * 2);
    return { ...(await idleCpu(child.pid, 'frerin_host_benc')), graphics: '-', reduced: null, boot: '-' };
  } finally {
    await stopGroup(child);
  }
}

const { program, why } = desktopTestProgram([baselineProgram]);
if (!program) {
  console.log(`window idle bench: skipped, ${why}`);
  process.exit(0);
}

const root = mkdtempSync(join(tmpdir(), 'frerin-window-idle-'));
let xvfb = null;
let fixtures = null;
let failed = false;
try {
  console.log(`window idle bench: ${seconds} s idle after boot and ${settleMs} ms settling, under Xvfb, compositing ${withoutCompositing ? 'off' : 'on'} (load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores)`);
  const started = await startXvfb(join(root, 'xvfb.log'));
  xvfb = started.child;
  fixtures = await startFixtureServer();
  const still = await measureProgram(program, fixtures.origin, profile(root, 'still', started.display, false), root, 'still');
  const reduced = await measureProgram(program, fixtures.origin, profile(root, 'reduced', started.display, true), root, 'reduced');
  const bare = await measureBare(profile(root, 'bare', started.display, false), root);
  const line = (label, figures) =>
    `  ${label.padEnd(30)} ${figures.totalPercent.toFixed(2).padStart(6)} % of a core (host ${figures.hostPercent.toFixed(2)} %; graphics ${figures.graphics ?? '-'}, boot ${figures.boot ?? '-'})`;
  console.log(line('still form (animated setting):', still));
  console.log(line('reduced motion:', reduced));
  console.log(line('bare window, static page:', bare));
  console.log(`  processes read: ${still.processes}; bare window: ${bare.processes}`);
  const pageLine = (label, figures) => {
    const page = figures.page;
    const commands = page?.commands === null ? 'relay commands not watched' : `${page?.commands} relay commands`;
    return page
      ? `  page over the window, ${label}: ${page.requests} requests, ${commands}, ${page.mutations} document changes, ${page.frames} frames asked for, ${page.animations} animations running`
      : `  page over the window, ${label}: not read`;
  };
  console.log(pageLine('still form', still));
  console.log(pageLine('reduced motion', reduced));
  const ratio = (value, baseline) => (baseline > 0 ? (value / baseline).toFixed(2) : 'refused (baseline measured 0)');
  console.log(`  ratio still / reduced motion: ${ratio(still.totalPercent, reduced.totalPercent)}, still / bare window: ${ratio(still.totalPercent, bare.totalPercent)}`);
  // A baseline at the clock's resolution (10 ms over the window) counts as that much, not as 0.
  const floor = 1 / seconds;
  const stillMet = still.graphics === 'legacy' && still.totalPercent <= 2 * Math.max(reduced.totalPercent, floor);
  console.log(`  goal still form idle: ${ratio(still.totalPercent, Math.max(reduced.totalPercent, floor))} × reduced motion (at most 2) ${stillMet ? 'met' : 'NOT MET'}`);
  const hostMet = still.hostPercent < 0.5;
  console.log(`  goal host process idle: ${still.hostPercent.toFixed(2)} % of a core (under 0.5) ${hostMet ? 'met' : 'NOT MET'}`);
  if (!stillMet || !hostMet) failed = true;
} catch (error) {
  console.error('window idle bench failed:', error);
  failed = true;
} finally {
  await stopGroup(xvfb);
  await fixtures?.close();
  rmSync(root, { recursive: true, force: true });
}
if (failed) {
  console.error('window idle bench: FAILED (a goal was not met, or the bench could not run)');
  process.exitCode = 1;
}
