#!/usr/bin/env node
// Idle cost of the scene in headless Chromium: style recalculations and layouts
// per second over 5 s with the scene running, against the same page without it,
// and the pipeline's render count while idle (it must stay 0). Then the sky and
// air layers: style-recalculation time per second and frame time with the camera
// and parallax running against stopped under heavy snow (their per-frame custom
// properties on .master-scene restyle every flake), and the aurora at night and
// dense fog against the dry scene, each as a ratio with its windows' graphics profile.
// In the whole-page run, the weather layers: frame intervals (mean and 95th percentile) and style recalculation
// time and count per second under heavy rain and heavy snow, each against the
// same page in dry weather (and heavy snow against its own overcast sky without
// precipitation, the snow layer's share); the browser's CPU time a frame besides; and the idle page with the developer panel open
// against the page without developer tools. And the idle page's main-thread busy time
// per second: the still ("legacy") form reached by a low frame rate, the page under
// reduced motion and the bare page shell (goal: the still form at most 2× reduced motion).
//
//   node tools/bench/scene-idle.mjs [--seconds 5] [--frames 60] [--settle 3500] [--quiet 1500] [--no-app] [--weather-only] [--idle-only]
//   (prints the figures; exits 1 when the pipeline rendered while idle, or a goal is
//   not met: heavy snow, heavy rain and the aurora at night each at most 1.3× the dry
//   scene's frame mean and 2× its style recalculation time)
//
// Every window starts after a quiet period without a resize of #scene (each resize
// renders once), every window runs with the animated forms pinned, and a ratio whose
// baseline measured 0 is refused rather than read as a pass.
//
// Two measurements: a bench page with only the master scene and the scene runtime
// (against the bare page shell), and, unless --no-app, the whole built page against
// the local fixture services. Everything stays on 127.0.0.1.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { cpus, loadavg } from 'node:os';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { startPageServer } from '../page-server/serve.mjs';
import { startFixtureServer } from '../fixture-services/server.mjs';
import { cpuMsByPid, cpuMsPerSecond, processTree } from './lib/process-cpu.mjs';
import { countPipelineDraws, pipelineDraws } from './lib/pipeline-draws.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '../..');

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 && process.argv[index + 1] ? Number(process.argv[index + 1]) : fallback;
}

const seconds = option('seconds', 5);
const settleMs = option('settle', 3500);
const withApp = !process.argv.includes('--no-app');
// Only the weather layers' goal (skips the bench page's idle, probe and sky pairs).
const weatherOnly = process.argv.includes('--weather-only');
// Only the idle busy time of the still form, reduced motion and the bare page.
const idleOnly = process.argv.includes('--idle-only');
/** Frames a weather window gathers at least, when its time allows. */
const minFrames = option('frames', 60);
/** How long #scene must go without a resize before a window starts: deferred cards grow the page after "ready". */
const quietMs = option('quiet', 1500);

const snowLayerSource = 'web/src/scene/snow-layer.ts';
/** The real snow layer when this tree has one; else a stand-in field of as many animated flakes. */
const realSnow = existsSync(resolve(repo, snowLayerSource)) && /export class SnowLayer\b/.test(readFileSync(resolve(repo, snowLayerSource), 'utf8'));

/**
 * The page shell with the master scene and the scene runtime; "?scene=absent" leaves
 * both out. "?sky=1" adds the lighting, haze, aurora and fog-bank layers and, unless
 * "camera=off", the camera and parallax; "night=1" (else day), "snow=heavy",
 * "aurora=<score>" and "fog=<level>" set what they show.
 */
function benchEntry(fromSource) {
  const snowImport = realSnow ? `import { SnowLayer } from '${fromSource(snowLayerSource)}';` : '';
  const snowStart = realSnow
    ? `new SnowLayer().start(root);`
    : `const field = document.createElement('div');
      field.className = 'bench-snow';
      for (let n = 0; n < 760; n += 1) {
        const flake = document.createElement('span');
        flake.style.cssText = 'left:' + ((n * 37) % 100) + '%;top:' + ((n * 53) % 100) + '%;animation-duration:' + (6 + (n % 7)) + 's;animation-delay:' + (-(n % 13)) + 's';
        field.append(flake);
      }
      // Like the snow layer: under legacy graphics 56 still flakes.
      const rules = document.createElement('style');
      rules.textContent = '.bench-snow{position:absolute;inset:0;z-index:7;pointer-events:none}'
        + '.bench-snow>span{position:absolute;width:3px;height:3px;border-radius:50%;background:#f4fafff0;animation:bench-snow-fall 8s linear infinite}'
        + '#scene[data-graphics-profile=legacy] .bench-snow>span{animation:none}'
        + '#scene[data-graphics-profile=legacy] .bench-snow>span:nth-child(n+57){display:none}'
        + '@keyframes bench-snow-fall{from{transform:translate3d(0,-12vh,0)}to{transform:translate3d(20px,122vh,0)}}';
      document.head.append(rules);
      root.querySelector('.master-scene').append(field);`;
  return `import '${fromSource('web/styles/base.css')}';
import { MasterScene } from '${fromSource('web/src/scene/master-scene.ts')}';
import { SceneRuntime } from '${fromSource('web/src/scene/scene-runtime.ts')}';
import { SkyPhaseLightingLayer } from '${fromSource('web/src/scene/sky-phase-lighting.ts')}';
import { AtmosphereLayer } from '${fromSource('web/src/scene/atmosphere-layer.ts')}';
import { AuroraVisualLayer } from '${fromSource('web/src/scene/aurora-visual-layer.ts')}';
import { FogBankLayer } from '${fromSource('web/src/scene/fog-bank-layer.ts')}';
import { CameraController } from '${fromSource('web/src/scene/camera-controller.ts')}';
import { ParallaxController } from '${fromSource('web/src/scene/parallax-controller.ts')}';
${snowImport}

const query = new URLSearchParams(location.search);
const sceneWanted = query.get('scene') !== 'absent';
document.addEventListener('DOMContentLoaded', () => {
  const root = document.getElementById('scene');
  if (root && sceneWanted) {
    new MasterScene().start();
    new SceneRuntime(root).start();
    if (query.get('sky') === '1') {
      root.setAttribute('data-lighting-phase-override', query.get('night') === '1' ? 'night' : 'day');
      if (query.has('aurora')) root.setAttribute('data-aurora-score', query.get('aurora'));
      if (query.has('fog')) root.setAttribute('data-fog-preview', query.get('fog'));
      new SkyPhaseLightingLayer().start(root);
      new AtmosphereLayer().start(root);
      new AuroraVisualLayer().start(root);
      new FogBankLayer().start(root);
      if (query.get('snow') === 'heavy') {
        root.setAttribute('data-snow-preview', 'heavy');
        ${snowStart}
      }
      if (query.get('camera') !== 'off') {
        const camera = new CameraController(root);
        camera.start();
        new ParallaxController(root, camera).start();
      }
    }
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

async function measure(browser, url, readySelector, { settle = settleMs, window = seconds, pinned = false } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: 'no-preference' });
  if (pinned) await context.addInitScript(pinAnimatedForms);
  await context.addInitScript(countPipelineDraws);
  // Nothing leaves the machine: every request to another host is refused.
  await context.route(
    (address) => !['127.0.0.1', 'localhost'].includes(address.hostname),
    (route) => route.abort(),
  );
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector(readySelector, { timeout: 120_000 });
  await page.waitForTimeout(settle);
  if (settle > 0) await waitForQuiet(page);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const readCounts = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    const value = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
    const renders = await pipelineDraws(page);
    return { recalc: value('RecalcStyleCount'), recalcSeconds: value('RecalcStyleDuration'), layout: value('LayoutCount'), renders };
  };
  // Frame times from the page's own animation frames over the window.
  await page.evaluate(() => {
    const frames = [];
    window.__benchFrames = frames;
    const tick = (time) => {
      frames.push(time);
      if (!window.__benchFramesDone) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const graphicsAtStart = await page.evaluate(() => document.getElementById('scene')?.getAttribute('data-graphics-profile') ?? null);
  const before = await readCounts();
  const started = Date.now();
  await page.waitForTimeout(window * 1000);
  const after = await readCounts();
  const elapsed = (Date.now() - started) / 1000;
  const frameTimes = await page.evaluate(() => {
    window.__benchFramesDone = true;
    const frames = window.__benchFrames;
    const deltas = frames.slice(1).map((time, index) => time - frames[index]).sort((a, b) => a - b);
    const mean = deltas.length ? deltas.reduce((sum, delta) => sum + delta, 0) / deltas.length : 0;
    return { meanMs: mean, p95Ms: deltas.length ? deltas[Math.min(deltas.length - 1, Math.floor(deltas.length * 0.95))] : 0 };
  });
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
    recalcMsPerSecond: ((after.recalcSeconds - before.recalcSeconds) * 1000) / elapsed,
    frameMeanMs: frameTimes.meanMs,
    frameP95Ms: frameTimes.p95Ms,
    layoutPerSecond: (after.layout - before.layout) / elapsed,
    rendersBefore: before.renders,
    idleRenders: before.renders === null || after.renders === null ? null : Number(after.renders) - Number(before.renders),
    ...motion,
    // A window in which the judgement fell names both profiles.
    graphics: graphicsAtStart === motion.graphics ? motion.graphics : `${graphicsAtStart}→${motion.graphics}`,
  };
}

// Frames stamped as if they came 60 times a second: the master scene's rate probe
// then keeps the animated forms on a slow machine, so the layers' motion is what
// is measured (the window names the graphics profile it ran under).
const pinAnimatedForms = `
  (() => {
    const native = window.requestAnimationFrame.bind(window);
    let stamp = performance.now();
    let lastFrame = null;
    // Every callback of one real frame shares its stamp, however many components ask.
    window.requestAnimationFrame = (callback) => native((frame) => {
      if (frame !== lastFrame) {
        lastFrame = frame;
        stamp += 1000 / 60;
      }
      callback(stamp);
    });
  })();
`;

/** Resolves once #scene has gone `quiet` ms without a size change (or after 30 s of resizing). */
async function waitForQuiet(page, quiet = quietMs) {
  await page.evaluate(
    (ms) =>
      new Promise((resolve) => {
        const scene = document.getElementById('scene');
        if (!scene) return resolve();
        let timer = setTimeout(done, ms);
        const giveUp = setTimeout(done, 30_000);
        const observer = new ResizeObserver(() => {
          clearTimeout(timer);
          timer = setTimeout(done, ms);
        });
        function done() {
          clearTimeout(timer);
          clearTimeout(giveUp);
          observer.disconnect();
          resolve();
        }
        observer.observe(scene);
      }),
    quiet,
  );
}

const weatherCases = {
  dry: [['precipitation', '0'], ['cloud-cover', '60'], ['temperature', '5']],
  'heavy rain': [['temperature', '5'], ['cloud-cover', '95'], ['wind-speed', '9'], ['precipitation', '6']],
  'heavy snow': [['temperature', '-4'], ['cloud-cover', '95'], ['wind-speed', '9'], ['precipitation', '6']],
  // Heavy snow's sky and wind without the snow: what the snow layer alone adds.
  'overcast dry': [['temperature', '-4'], ['cloud-cover', '95'], ['wind-speed', '9'], ['precipitation', '0']],
};

/** The phase button until the simulation's lighting reaches the phase (the sky follows the real sun at first). */
async function stepToPhase(page, phase) {
  for (let step = 0; step < 5 && (await page.getAttribute('#scene', 'data-lighting-phase-override')) !== phase; step += 1) await page.click('#toggle-time');
}

/** Simulated weather by day, whatever the machine's clock says. */
async function simulateWeather(page, weather) {
  await page.click('#toggle-developer-panel');
  await page.check('input[name="developer-data-mode"][value="simulation"]');
  for (const [id, value] of weatherCases[weather]) await page.fill(`#developer-${id}`, value);
  await page.click('#toggle-developer-panel');
  await stepToPhase(page, 'day');
}

/** Frame times and style recalculation of a page after `prepare`, its animated forms pinned. */
async function measureFrames(browser, url, prepare, { settle = 1500, window = seconds } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: 'no-preference' });
  await context.route(
    (address) => !['127.0.0.1', 'localhost'].includes(address.hostname),
    (route) => route.abort(),
  );
  await context.addInitScript(pinAnimatedForms);
  const page = await context.newPage();
  // A loaded machine may draw a frame in seconds: the clicks wait for it.
  page.setDefaultTimeout(120_000);
  await page.goto(url);
  await page.waitForSelector('#scene[data-boot-state="ready"]', { timeout: 120_000 });
  await prepare(page);
  await page.waitForTimeout(settle);
  await waitForQuiet(page);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const metrics = async () => {
    const { metrics: list } = await session.send('Performance.getMetrics');
    const value = (name) => list.find((metric) => metric.name === name)?.value ?? 0;
    return { count: value('RecalcStyleCount'), duration: value('RecalcStyleDuration') };
  };
  // Chromium's own processes (renderer, compositor, raster), not this script.
  const browserPids = [...processTree(process.pid)].filter((pid) => pid !== process.pid);
  const cpuBefore = cpuMsByPid(browserPids);
  const before = await metrics();
  const started = Date.now();
  // Real frame times: performance.now() in each frame, not the pinned stamps.
  // A loaded machine draws few frames: the window runs on until it holds enough to
  // compare (at most four times as long).
  const intervals = await page.evaluate(
    ({ ms, fewest }) =>
      new Promise((resolve) => {
        const times = [];
        const begun = performance.now();
        const frame = () => {
          const now = performance.now();
          times.push(now);
          const enough = now - begun >= ms && (times.length > fewest || now - begun >= 4 * ms);
          if (!enough) requestAnimationFrame(frame);
          else resolve(times.slice(1).map((time, index) => time - times[index]));
        };
        requestAnimationFrame(frame);
      }),
    { ms: window * 1000, fewest: minFrames },
  );
  const after = await metrics();
  const elapsed = (Date.now() - started) / 1000;
  const cpu = cpuMsPerSecond(cpuBefore, cpuMsByPid(browserPids), elapsed);
  const layers = await compositedLayers(page, session);
  const state = await page.evaluate(() => ({
    graphics: document.getElementById('scene')?.getAttribute('data-graphics-profile') ?? null,
    rain: document.querySelector('.rain-layer')?.getAttribute('data-rain-intensity') ?? null,
    snow: document.querySelector('.snow-layer')?.getAttribute('data-snow-flake-count') ?? null,
    aurora: document.querySelector('.aurora-visual-layer')?.getAttribute('data-aurora-visual-state') ?? null,
  }));
  await context.close();
  const sorted = [...intervals].sort((a, b) => a - b);
  const mean = intervals.reduce((sum, value) => sum + value, 0) / Math.max(1, intervals.length);
  const p95 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.95))] ?? 0;
  return {
    frames: intervals.length,
    meanFrameMs: mean,
    p95FrameMs: p95,
    recalcPerSecond: (after.count - before.count) / elapsed,
    recalcMsPerSecond: ((after.duration - before.duration) * 1000) / elapsed,
    cpuMsPerSecond: cpu,
    cpuMsPerFrame: (cpu * elapsed) / Math.max(1, intervals.length),
    ...layers,
    ...state,
  };
}

/**
 * What the compositor draws each frame, which no load changes: the layers that draw
 * content and their area, and the layers painted again over a few frames. Read after
 * the timed window, so the layer events do not cost its frames.
 */
async function compositedLayers(page, session, frames = 10) {
  let paints = 0;
  let tree = [];
  session.on('LayerTree.layerPainted', () => (paints += 1));
  session.on('LayerTree.layerTreeDidChange', (event) => (tree = event.layers ?? tree));
  await session.send('LayerTree.enable');
  await page.evaluate(
    (count) => new Promise((done) => {
      let left = count;
      const frame = () => (--left > 0 ? requestAnimationFrame(frame) : done());
      requestAnimationFrame(frame);
    }),
    frames,
  );
  await session.send('LayerTree.disable');
  const drawing = tree.filter((layer) => layer.drawsContent);
  return {
    layers: drawing.length,
    layerMegapixels: drawing.reduce((sum, layer) => sum + layer.width * layer.height, 0) / 1e6,
    paintsPerFrame: paints / frames,
  };
}

// Frames at 20 per second on real timers: the master scene's rate probe turns the page
// to its still form, as on a machine that draws slowly.
const slowFrames = `
  (() => {
    const timers = new Map();
    let next = 1;
    window.requestAnimationFrame = (callback) => {
      const id = next++;
      timers.set(id, setTimeout(() => { timers.delete(id); callback(performance.now()); }, 50));
      return id;
    };
    window.cancelAnimationFrame = (id) => { clearTimeout(timers.get(id)); timers.delete(id); };
  })();
`;

/** The main thread's busy time per second of an idle page, after it settled. */
async function measureIdle(browser, url, readySelector, { reducedMotion = 'no-preference', initScript = null } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion });
  await context.route(
    (address) => !['127.0.0.1', 'localhost'].includes(address.hostname),
    (route) => route.abort(),
  );
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector(readySelector, { timeout: 120_000 });
  await page.waitForTimeout(settleMs);
  await waitForQuiet(page);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const busy = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    return metrics.find((metric) => metric.name === 'TaskDuration')?.value ?? 0;
  };
  const before = await busy();
  const started = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const after = await busy();
  const elapsed = (Date.now() - started) / 1000;
  const graphics = await page.evaluate(() => document.getElementById('scene')?.getAttribute('data-graphics-profile') ?? null);
  await context.close();
  return { busyMsPerSecond: ((after - before) * 1000) / elapsed, graphics };
}

function reportWeather(name, measured, baseline) {
  console.log(`${name} (graphics ${measured.graphics}; rain ${measured.rain}, snow flakes ${measured.snow}, aurora ${measured.aurora}):`);
  console.log(
    `  frames: mean ${measured.meanFrameMs.toFixed(1)} ms, p95 ${measured.p95FrameMs.toFixed(1)} ms over ${measured.frames} frames; style recalcs ${rate(measured.recalcPerSecond)}/s taking ${measured.recalcMsPerSecond.toFixed(1)} ms/s; browser CPU ${measured.cpuMsPerSecond.toFixed(0)} ms/s, ${measured.cpuMsPerFrame.toFixed(1)} ms a frame`,
  );
  console.log(`  composited: ${measured.layers} layers drawing content, ${measured.layerMegapixels.toFixed(2)} megapixels; ${measured.paintsPerFrame.toFixed(2)} layer paints a frame`);
  if (baseline !== measured) {
    console.log(
      `  ratio: frame mean ${ratio(measured.meanFrameMs, baseline.meanFrameMs)}, p95 ${ratio(measured.p95FrameMs, baseline.p95FrameMs)}, recalcs ${ratio(measured.recalcPerSecond, baseline.recalcPerSecond)}, recalc time ${ratio(measured.recalcMsPerSecond, baseline.recalcMsPerSecond)}, browser CPU a frame ${ratio(measured.cpuMsPerFrame, baseline.cpuMsPerFrame)}, layer area ${ratio(measured.layerMegapixels, baseline.layerMegapixels)}`,
    );
  }
}

/** A ratio is read only against a baseline that measured something. */
const ratio = (value, baseline) => (baseline > 0 ? (value / baseline).toFixed(2) : 'refused (baseline measured 0)');
const rate = (value) => value.toFixed(1);

function report(name, scene, baseline) {
  console.log(`${name}:`);
  console.log(`  scene running: ${rate(scene.recalcPerSecond)} style recalcs/s, ${rate(scene.layoutPerSecond)} layouts/s (graphics ${scene.graphics}, motion ${scene.fps ?? '-'} fps)`);
  console.log(`  scene absent:  ${rate(baseline.recalcPerSecond)} style recalcs/s, ${rate(baseline.layoutPerSecond)} layouts/s`);
  console.log(`  ratio:         recalcs ${ratio(scene.recalcPerSecond, baseline.recalcPerSecond)}, layouts ${ratio(scene.layoutPerSecond, baseline.layoutPerSecond)}`);
  console.log(`  pipeline renders while idle: ${scene.idleRenders ?? 'no pipeline on the page'} (renders before: ${scene.rendersBefore ?? '-'})`);
}

function reportPair(name, subject, subjectLabel, baseline, baselineLabel) {
  const line = (label, figures) =>
    `  ${label.padEnd(26)} ${figures.recalcMsPerSecond.toFixed(2)} ms style recalc/s (${rate(figures.recalcPerSecond)} recalcs/s), frame ${figures.frameMeanMs.toFixed(1)} ms mean, ${figures.frameP95Ms.toFixed(1)} ms p95 (graphics ${figures.graphics})`;
  console.log(`${name}:`);
  console.log(line(subjectLabel, subject));
  console.log(line(baselineLabel, baseline));
  console.log(`  ratio:                     recalc time ${ratio(subject.recalcMsPerSecond, baseline.recalcMsPerSecond)}, frame time ${ratio(subject.frameMeanMs, baseline.frameMeanMs)}`);
}

const browser = await chromium.launch({
  executablePath: process.env.FRERIN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
});
let failed = false;
const closers = [];
try {
  console.log(`scene idle bench: ${seconds} s idle after ${settleMs} ms settling and ${quietMs} ms without a resize, 1280×800 (load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores)`);
  let bare = null;
  if (!weatherOnly && !idleOnly) {
  const benchDist = await buildBenchPage();
  const benchServer = await startPageServer({ port: 0, dist: benchDist, env: {}, serviceBase: 'http://127.0.0.1:9' });
  closers.push(() => benchServer.close());
  const ready = 'html[data-bench-ready="true"]';
  const scene = await measure(browser, `${benchServer.origin}/`, ready);
  bare = { ...(await measure(browser, `${benchServer.origin}/?scene=absent`, ready)), url: `${benchServer.origin}/?scene=absent` };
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

  // The sky and air layers, twice: in the first 2 s, before the frame-rate
  // judgement (the scene is "standard" and the camera drifts), and after settling,
  // when a slow machine's scene has turned "legacy" and holds the camera at rest.
  // Each line names its window's graphics profile.
  const sky = (query) => `${benchServer.origin}/?sky=1&${query}`;
  const snowKind = realSnow ? 'heavy snow' : 'heavy snow (stand-in: 760 animated flakes; no snow layer in this tree)';
  for (const { windowName, windowOptions } of [
    { windowName: 'first 2 s', windowOptions: probeWindow },
    { windowName: `after ${settleMs} ms`, windowOptions: {} },
  ]) {
    // Pinned to the animated forms, so the pairs compare the motion and not a legacy fallback.
    const run = (query) => measure(browser, sky(query), ready, { ...windowOptions, pinned: true });
    const cameraOn = await run('snow=heavy');
    const cameraOff = await run('snow=heavy&camera=off');
    reportPair(`camera and parallax under ${snowKind}, ${windowName}`, cameraOn, 'camera and parallax on:', cameraOff, 'camera and parallax off:');
    // Every window of these pairs keeps the night lighting, so only the ribbons and banks differ.
    const dry = await run('night=1');
    const auroraNight = await run('night=1&aurora=60');
    reportPair(`aurora ribbons at night (score 60), ${windowName}`, auroraNight, 'aurora at night:', dry, 'dry scene (night):');
    const denseFog = await run('night=1&fog=dense');
    reportPair(`dense fog banks, ${windowName}`, denseFog, 'dense fog:', dry, 'dry scene (night):');
  }

  }

  if (withApp) {
    const fixtures = await startFixtureServer({ port: 0 });
    closers.push(() => fixtures.close());
    const appDist = buildApp(fixtures.origin);
    const appServer = await startPageServer({ port: 0, dist: appDist, env: {}, serviceBase: fixtures.origin });
    closers.push(() => appServer.close());
    if (!weatherOnly) {
      console.log('idle page, main-thread busy time (CDP TaskDuration):');
      const ready = '#scene[data-boot-state="ready"]';
      const still = await measureIdle(browser, `${appServer.origin}/`, ready, { initScript: slowFrames });
      const reduced = await measureIdle(browser, `${appServer.origin}/`, ready, { reducedMotion: 'reduce' });
      const line = (label, figures) => `  ${label.padEnd(28)} ${figures.busyMsPerSecond.toFixed(2)} ms/s (graphics ${figures.graphics ?? '-'})`;
      console.log(line('still form (20 fps start):', still));
      console.log(line('reduced motion:', reduced));
      if (bare) {
        const shell = await measureIdle(browser, bare.url, 'html[data-bench-ready="true"]');
        console.log(line('bare page shell:', shell));
        console.log(`  ratio still / bare shell: ${ratio(still.busyMsPerSecond, shell.busyMsPerSecond)}`);
      }
      const met = still.graphics === 'legacy' && reduced.busyMsPerSecond > 0 && still.busyMsPerSecond / reduced.busyMsPerSecond <= 2;
      console.log(`  goal still form idle: ${ratio(still.busyMsPerSecond, reduced.busyMsPerSecond)} × reduced motion (at most 2) ${met ? 'met' : 'NOT MET'}`);
      if (!met) failed = true;
    }
    if (!weatherOnly && !idleOnly) {
      const app = await measure(browser, `${appServer.origin}/`, '#scene[data-boot-state="ready"]');
      if (bare) report('whole page against the bare page shell', app, bare);
      if (app.idleRenders !== null && app.idleRenders !== 0) failed = true;
    }

    const weatherPage = `${appServer.origin}/?developer=1`;
    if (!idleOnly) {
    console.log('weather layers, animated forms pinned (simulated weather):');
    const dry = await measureFrames(browser, weatherPage, (page) => simulateWeather(page, 'dry'));
    reportWeather('  dry', dry, dry);
    const goals = [];
    const measuredWeather = {};
    for (const weather of ['heavy rain', 'heavy snow']) {
      const measured = await measureFrames(browser, weatherPage, (page) => simulateWeather(page, weather));
      reportWeather(`  ${weather}`, measured, dry);
      goals.push([weather, measured]);
      measuredWeather[weather] = measured;
    }
    const overcast = await measureFrames(browser, weatherPage, (page) => simulateWeather(page, 'overcast dry'));
    reportWeather('  overcast dry (heavy snow\'s clouds and wind, no precipitation)', overcast, dry);
    console.log(
      `  heavy snow against overcast dry: frame mean ${ratio(measuredWeather['heavy snow'].meanFrameMs, overcast.meanFrameMs)}, recalc time ${ratio(measuredWeather['heavy snow'].recalcMsPerSecond, overcast.recalcMsPerSecond)}, browser CPU a frame ${ratio(measuredWeather['heavy snow'].cpuMsPerFrame, overcast.cpuMsPerFrame)}`,
    );
    const auroraNight = await measureFrames(browser, weatherPage, async (page) => {
      await simulateWeather(page, 'dry');
      // The phase button to night: the simulation's aurora score then shows the ribbons.
      await stepToPhase(page, 'night');
      await page.waitForSelector('.aurora-visual-layer[data-aurora-visual-state="visible"]', { timeout: 60_000 });
    });
    reportWeather('  aurora at night', auroraNight, dry);
    goals.push(['aurora at night', auroraNight]);
    // The goal, in this one run: each at most 1.3× the dry frame mean and 2× its style recalculation time.
    for (const [name, measured] of goals) {
      const checks = [
        ['frame mean', measured.meanFrameMs, dry.meanFrameMs, 1.3],
        ['recalc time', measured.recalcMsPerSecond, dry.recalcMsPerSecond, 2],
      ];
      for (const [what, value, baseline, limit] of checks) {
        const met = baseline > 0 && value / baseline <= limit;
        console.log(`  goal ${name}, ${what}: ${ratio(value, baseline)} (at most ${limit}) ${met ? 'met' : 'NOT MET'}`);
        if (!met) failed = true;
      }
    }

    }

    // The developer panel's pollers and diagnostics loop must not cost the frames they report.
    if (!weatherOnly && !idleOnly) {
    console.log('developer tools, animated forms pinned (idle page):');
    const toolsOff = await measureFrames(browser, `${appServer.origin}/`, async () => {});
    reportWeather('  developer tools off', toolsOff, toolsOff);
    const toolsOn = await measureFrames(browser, weatherPage, (page) => page.click('#toggle-developer-panel'));
    reportWeather('  developer tools on, panel open', toolsOn, toolsOff);
    }
  }
} catch (error) {
  console.error('scene idle bench failed:', error);
  failed = true;
} finally {
  await browser.close();
  for (const close of closers.reverse()) await close();
}
if (failed) {
  console.error('scene idle bench: FAILED (the pipeline rendered while idle, a goal was not met, or the bench could not run)');
  process.exitCode = 1;
}
