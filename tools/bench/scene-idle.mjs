#!/usr/bin/env node
// Idle cost of the scene in headless Chromium: style recalculations and layouts
// per second over 5 s with the scene running, against the same page without it,
// and the pipeline's render count while idle (it must stay 0).
//
//   node tools/bench/scene-idle.mjs [--seconds 5] [--settle 3500] [--no-app]
//   (prints the figures; exits 1 when the pipeline rendered while idle)
//
// Two measurements: a bench page with only the master scene and the scene runtime
// (against the bare page shell), and, unless --no-app, the whole built page against
// the local fixture services. Everything stays on 127.0.0.1.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startPageServer } from '../page-server/serve.mjs';
import { startFixtureServer } from '../fixture-services/server.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 && process.argv[index + 1] ? Number(process.argv[index + 1]) : fallback;
}

const seconds = option('seconds', 5);
const settleMs = option('settle', 3500);
const withApp = !process.argv.includes('--no-app');

/** The page shell with the master scene and the scene runtime; "?scene=absent" leaves both out. */
function benchEntry(fromSource) {
  return `import '${fromSource('web/styles/base.css')}';
import { MasterScene } from '${fromSource('web/src/scene/master-scene.ts')}';
import { SceneRuntime } from '${fromSource('web/src/scene/scene-runtime.ts')}';

const sceneWanted = new URLSearchParams(location.search).get('scene') !== 'absent';
document.addEventListener('DOMContentLoaded', () => {
  const root = document.getElementById('scene');
  if (root && sceneWanted) {
    new MasterScene().start();
    new SceneRuntime(root).start();
  }
  document.documentElement.setAttribute('data-bench-ready', 'true');
});
`;
}

async function buildBenchPage() {
  const source = resolve(repo, 'build/bench/scene-idle-src');
  const out = resolve(repo, 'build/bench/scene-idle');
  mkdirSync(source, { recursive: true });
  // The bench page's entry lives with the build, so `make bench` (which runs
  // every script here) never runs it under node.
  const fromSource = (path) => relative(source, resolve(repo, path)).split('\\').join('/');
  writeFileSync(resolve(source, 'entry.mjs'), benchEntry(fromSource));
  const entry = './entry.mjs';
  const shell = readFileSync(resolve(repo, 'web/index.html'), 'utf8').replace(
    /<script type="module"[^>]*><\/script>/,
    `<script type="module" src="${entry}"></script>`,
  );
  writeFileSync(resolve(source, 'index.html'), shell);
  await build({
    configFile: false,
    root: source,
    base: '/',
    publicDir: false,
    logLevel: 'warn',
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0, cssCodeSplit: false, target: 'es2022' },
  });
  return out;
}

function buildApp(serviceBase) {
  const out = resolve(repo, 'build/bench/app');
  execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
    cwd: repo,
    stdio: 'inherit',
    env: { ...process.env, FRERIN_SERVICE_BASE: serviceBase, FRERIN_DIST_DIR: out, FRERIN_BUILD_PROFILE: 'tester' },
  });
  return out;
}

async function measure(browser, url, readySelector, { settle = settleMs, window = seconds } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: 'no-preference' });
  // Nothing leaves the machine: every request to another host is refused.
  await context.route(
    (address) => !['127.0.0.1', 'localhost'].includes(address.hostname),
    (route) => route.abort(),
  );
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector(readySelector, { timeout: 30_000 });
  await page.waitForTimeout(settle);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const readCounts = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    const value = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
    const renders = await page.evaluate(() => document.getElementById('scene')?.getAttribute('data-pipeline-render-count') ?? null);
    return { recalc: value('RecalcStyleCount'), layout: value('LayoutCount'), renders };
  };
  const before = await readCounts();
  const started = Date.now();
  await page.waitForTimeout(window * 1000);
  const after = await readCounts();
  const elapsed = (Date.now() - started) / 1000;
  const motion = await page.evaluate(() => {
    const master = document.querySelector('#scene > .master-scene');
    return {
      graphics: document.getElementById('scene')?.getAttribute('data-graphics-profile') ?? null,
      fps: master?.getAttribute('data-measured-motion-fps') ?? null,
    };
  });
  await context.close();
  return {
    recalcPerSecond: (after.recalc - before.recalc) / elapsed,
    layoutPerSecond: (after.layout - before.layout) / elapsed,
    rendersBefore: before.renders,
    idleRenders: before.renders === null || after.renders === null ? null : Number(after.renders) - Number(before.renders),
    ...motion,
  };
}

const ratio = (value, baseline) => (baseline > 0 ? (value / baseline).toFixed(2) : value > 0 ? 'inf (baseline 0)' : '1.00');
const rate = (value) => value.toFixed(1);

function report(name, scene, baseline) {
  console.log(`${name}:`);
  console.log(`  scene running: ${rate(scene.recalcPerSecond)} style recalcs/s, ${rate(scene.layoutPerSecond)} layouts/s (graphics ${scene.graphics}, motion ${scene.fps ?? '-'} fps)`);
  console.log(`  scene absent:  ${rate(baseline.recalcPerSecond)} style recalcs/s, ${rate(baseline.layoutPerSecond)} layouts/s`);
  console.log(`  ratio:         recalcs ${ratio(scene.recalcPerSecond, baseline.recalcPerSecond)}, layouts ${ratio(scene.layoutPerSecond, baseline.layoutPerSecond)}`);
  console.log(`  pipeline renders while idle: ${scene.idleRenders ?? 'no pipeline on the page'} (renders before: ${scene.rendersBefore ?? '-'})`);
}

const browser = await chromium.launch({
  executablePath: process.env.FRERIN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
});
let failed = false;
const closers = [];
try {
  console.log(`scene idle bench: ${seconds} s idle after ${settleMs} ms settling, 1280×800`);
  const benchDist = await buildBenchPage();
  const benchServer = await startPageServer({ port: 0, dist: benchDist, env: {}, serviceBase: 'http://127.0.0.1:9' });
  closers.push(() => benchServer.close());
  const ready = 'html[data-bench-ready="true"]';
  const scene = await measure(browser, `${benchServer.origin}/`, ready);
  const bare = await measure(browser, `${benchServer.origin}/?scene=absent`, ready);
  report('master scene and scene runtime', scene, bare);
  if (scene.idleRenders !== 0) failed = true;
  // The artwork's ambient motion runs until the frame-rate judgement at 2.5 s; a
  // machine that draws slowly (software compositing) is legacy by the time the
  // idle window above begins, so the motion's own cost is measured here.
  const probeWindow = { settle: 0, window: 2 };
  const moving = await measure(browser, `${benchServer.origin}/`, ready, probeWindow);
  const bareStart = await measure(browser, `${benchServer.origin}/?scene=absent`, ready, probeWindow);
  report('the same during the motion probe (first 2 s)', moving, bareStart);
  if (moving.idleRenders !== 0) failed = true;

  if (withApp) {
    const fixtures = await startFixtureServer({ port: 0 });
    closers.push(() => fixtures.close());
    const appDist = buildApp(fixtures.origin);
    const appServer = await startPageServer({ port: 0, dist: appDist, env: {}, serviceBase: fixtures.origin });
    closers.push(() => appServer.close());
    const app = await measure(browser, `${appServer.origin}/`, '#scene[data-boot-state="ready"]');
    report('whole page against the bare page shell', app, bare);
    if (app.idleRenders !== null && app.idleRenders !== 0) failed = true;
  }
} catch (error) {
  console.error('scene idle bench failed:', error);
  failed = true;
} finally {
  await browser.close();
  for (const close of closers.reverse()) await close();
}
if (failed) {
  console.error('scene idle bench: FAILED (the pipeline rendered while idle, or the bench could not run)');
  process.exitCode = 1;
}
