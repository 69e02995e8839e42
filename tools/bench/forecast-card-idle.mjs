#!/usr/bin/env node
// Idle cost of the forecast card in headless Chromium: the whole page against the
// local fixture services, with the card shown and with it left out of the layout,
// once with the standard graphics and once under "legacy" (reduced motion). Prints
// style recalculations, layouts and main-thread task time per second, and the
// ratios card shown / card absent.
//
//   node tools/bench/forecast-card-idle.mjs [--seconds 5] [--settle 3500]
import { execFileSync } from 'node:child_process';
import { resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startPageServer } from '../page-server/serve.mjs';
import { startFixtureServer } from '../fixture-services/server.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

function option(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index >= 0 && process.argv[index + 1] ? Number(process.argv[index + 1]) : fallback;
}

const seconds = option('seconds', 5);
const settleMs = option('settle', 3500);

// Leaves the card out of the layout and paint before the page's own script runs.
const hideCard = `document.addEventListener('DOMContentLoaded', () => {
  const style = document.createElement('style');
  style.textContent = '#forecast-panel { display: none !important; }';
  document.head.append(style);
});`;

async function measure(browser, url, { reducedMotion, cardShown }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, reducedMotion });
  await context.route(
    (address) => !['127.0.0.1', 'localhost'].includes(address.hostname),
    (route) => route.abort(),
  );
  if (!cardShown) await context.addInitScript(hideCard);
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('#scene[data-boot-state="ready"]', { timeout: 30_000 });
  await page.waitForSelector('#forecast-panel[data-status="ready"]', { state: 'attached', timeout: 30_000 });
  await page.evaluate(() => document.getElementById('forecast-panel')?.scrollIntoView());
  await page.waitForTimeout(settleMs);
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');
  const read = async () => {
    const { metrics } = await session.send('Performance.getMetrics');
    const value = (name) => metrics.find((metric) => metric.name === name)?.value ?? 0;
    return { recalc: value('RecalcStyleCount'), layout: value('LayoutCount'), task: value('TaskDuration') };
  };
  const before = await read();
  const started = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const after = await read();
  const elapsed = (Date.now() - started) / 1000;
  const state = await page.evaluate(() => ({
    graphics: document.getElementById('scene')?.getAttribute('data-graphics-profile') ?? null,
    shown: (document.getElementById('forecast-panel')?.getBoundingClientRect().height ?? 0) > 0,
  }));
  await context.close();
  return {
    recalcPerSecond: (after.recalc - before.recalc) / elapsed,
    layoutPerSecond: (after.layout - before.layout) / elapsed,
    taskMsPerSecond: ((after.task - before.task) * 1000) / elapsed,
    ...state,
  };
}

const ratio = (value, baseline) => (baseline > 0 ? (value / baseline).toFixed(2) : value > 0 ? 'inf (baseline 0)' : '1.00');
const rate = (value) => value.toFixed(1);
const line = (label, figures) =>
  `  ${label} ${rate(figures.recalcPerSecond)} style recalcs/s, ${rate(figures.layoutPerSecond)} layouts/s, ${rate(figures.taskMsPerSecond)} ms task time/s (graphics ${figures.graphics}, card ${figures.shown ? 'shown' : 'absent'})`;

const browser = await chromium.launch({
  executablePath: process.env.FRERIN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
});
const closers = [];
let failed = false;
try {
  const fixtures = await startFixtureServer({ port: 0 });
  closers.push(() => fixtures.close());
  const dist = resolve(repo, 'build/bench/forecast-app');
  execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
    cwd: repo,
    stdio: 'inherit',
    env: { ...process.env, FRERIN_SERVICE_BASE: fixtures.origin, FRERIN_DIST_DIR: dist, FRERIN_BUILD_PROFILE: 'tester' },
  });
  const server = await startPageServer({ port: 0, dist, env: {}, serviceBase: fixtures.origin });
  closers.push(() => server.close());
  console.log(`forecast card idle bench: ${seconds} s idle after ${settleMs} ms settling, 1280×900, card scrolled into view`);
  // The card comes after the scene's frame-rate judgement, so a machine that draws
  // slowly (software compositing) is already "legacy" in the first run too: the
  // graphics each run ended in is printed with it.
  const runs = [
    { name: 'standard', reducedMotion: 'no-preference' },
    { name: 'legacy (reduced motion)', reducedMotion: 'reduce' },
  ];
  for (const { name, reducedMotion } of runs) {
    const shown = await measure(browser, `${server.origin}/`, { reducedMotion, cardShown: true });
    const absent = await measure(browser, `${server.origin}/`, { reducedMotion, cardShown: false });
    console.log(`${name}:`);
    console.log(line('card shown: ', shown));
    console.log(line('card absent:', absent));
    console.log(`  ratio:       recalcs ${ratio(shown.recalcPerSecond, absent.recalcPerSecond)}, layouts ${ratio(shown.layoutPerSecond, absent.layoutPerSecond)}, task time ${ratio(shown.taskMsPerSecond, absent.taskMsPerSecond)}`);
  }
} catch (error) {
  console.error('forecast card idle bench failed:', error);
  failed = true;
} finally {
  await browser.close();
  for (const close of closers.reverse()) await close();
}
if (failed) process.exitCode = 1;
