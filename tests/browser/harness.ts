// What a browser test needs: the built app in Debian's Chromium, the fixture
// services it talks to, and screenshots kept as artefacts.
//
// How a browser test is written (the suite must stay fast and green on a loaded
// two-core machine):
// - Boot once, check many. Every boot costs a page load and the staged start-up, so
//   cases that read the same loaded page share one: `sharePage(options, restore)` gives
//   each case the page at the width it needs and puts back after it what it changed
//   (or one `it` walks through the cases one after another, as the journey tests do),
//   and a case opens a page of its own only when it needs other fixture answers, a
//   query, clock, stored state or a reload. Every case keeps its own assertions.
// - Wait for states, never for time: no `waitForTimeout`, no sleeps, no
//   `setTimeout(r, N)`. Wait for what the test means: an attribute
//   (`page.waitForSelector('#x[data-state="ready"]')`), a text (`expect.poll`), a
//   request the fixture services saw (`fixture.waitForRequest`), finished transitions
//   (`animationsSettled`).
// - Time that must pass is the page's test clock: test-clock.ts tells how a test moves,
//   holds and reads it.
// - No test depends on the hour it runs at. The canned answers follow the fixture
//   services' clock (an hour's weather, a feed's lag): `fixedTime` sets it to the page's,
//   so a page on a fixed time sees the same sky and answers whenever it runs. A page on
//   the real clock gets the real hour's answers: a test that needs one state of them
//   (rain, a clear sky, a reading's age) fixes the time or scripts the answer.
//   FRERIN_PAGE_CLOCK_SHIFT_MS with the runner under libfaketime runs the suite at another hour.
// - A test that sets a state the page also writes (an attribute of #scene, say) first
//   waits until the page has stopped writing it, or a late write on a slow page undoes
//   the test's: a state a service answer writes, after that answer (`auroraLoaded`
//   before setting the aurora score). A state the page writes again on every render
//   (the sky phase and `data-time`: a scene render follows each resize of the scene
//   while the cards fill in) is never set by hand: the test moves it with the page's
//   own control (the phase button), so the page's later writes agree with it.
// - Limits only a hang reaches: the defaults here and in vitest.browser.config.ts
//   are far above what a loaded two-core machine needs; a test sets no tighter one.
// - A test that judges speed (frames per second, milliseconds) belongs in
//   `tools/bench/` (`make bench`), as a ratio measured in one run.
// - Pages open under reduced motion: the scene shows its still forms, which cost
//   Chromium's software drawing a fraction of the animated scene (on two cores the
//   browser suite ran a quarter faster), and no card, journey or layout test depends
//   on the scene moving. A case that tests the animated scene opens its page with
//   `reducedMotion: 'no-preference'`, which puts it on the test clock unless the case
//   asks for the real one (the boot then runs the rate probe's window at once instead
//   of drawing 2.5 s of the animated scene), and at `animatedViewport` unless it needs
//   a size of its own: each animated frame costs the software compositor its pixels.
//   The scene gives up its animated form whenever frames come slowly, so a case that
//   needs it animated pins its frames (`steadySixtyFramesPerSecond`, frame-clocks.ts).
// - Workers share one Chromium per stack (launched in global-setup.ts); a test opens
//   contexts, never a browser of its own.
// - `close()` keeps a page for the file's next test with the same options: page-pool.ts
//   tells which pages and what a test therefore undoes itself.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, inject } from 'vitest';
import { motionProbeWindowMs } from '../../web/src/scene/frame-rate-probe';
import { createFixtureClient } from '../support/fixture-client';
import type { BrowserStack } from './global-setup';
import { forgetIdlePages, release, reuseKey, takeIdlePage } from './page-pool';
import { stackIndex } from './stacks';
import { installTestClock, onTestClock, paintedFrames } from './test-clock';

export const artifactsDir = resolve('build/artifacts/browser');

/** Far above a boot or a state wait on a loaded two-core machine: only a page that hangs reaches it. */
const bootLimitMs = 60_000;

let browser: Browser | null = null;

/** This worker's Chromium: one per stack, shared by every file the worker runs. */
async function getBrowser(): Promise<Browser> {
  browser ??= await chromium.connect(stack().browserEndpoint);
  return browser;
}

function stack(): BrowserStack {
  const stacks = inject('browserStacks');
  const own = stacks[stackIndex()];
  if (!own) throw new Error(`No browser stack ${stackIndex()} among ${stacks.length}`);
  return own;
}

export function fixtureOrigin(): string {
  return stack().fixtureOrigin;
}

export function pageOrigin(): string {
  return stack().pageOrigin;
}

function productionPageOrigin(): string {
  return stack().productionPageOrigin;
}

export type { FixtureScript, RecordedRequest } from '../support/fixture-client';

export const fixture = createFixtureClient(fixtureOrigin);

// A file starts on fixture services without scripts: the answers the worker's previous
// file scripted last (a service down, a hang) must not reach this file's first page.
beforeAll(async () => {
  await fixture.reset();
});

afterAll(async () => {
  // Ends this file's connection (and its contexts); the stack's Chromium serves the next file.
  forgetIdlePages();
  await browser?.close();
  browser = null;
});

const defaultViewport = { width: 1280, height: 800 };

/**
 * The window the animated scene's cases open at unless they need a size of their own: the
 * same wide viewport profile, artwork and layer plans as 1280×800, on about half the
 * pixels, which is what each of its frames costs Chromium's software compositor.
 */
export const animatedViewport = { width: 960, height: 600 };

/**
 * FRERIN_PAGE_CLOCK_SHIFT_MS moves every page's wall clock (Date) by that much, timers and
 * frames untouched: with the runner's own clock moved alike (libfaketime), the suite runs
 * at another hour of the day, which no test may depend on. A test clock or fixed time the
 * test installs replaces it.
 */
const pageClockShiftMs = Number(process.env.FRERIN_PAGE_CLOCK_SHIFT_MS ?? 0);
const shiftPageClock = `(() => {
  const shift = ${pageClockShiftMs};
  const Real = Date;
  function Shifted(...args) {
    if (!new.target) return new Real(Real.now() + shift).toString();
    return args.length === 0 ? new Real(Real.now() + shift) : new Real(...args);
  }
  Shifted.prototype = Real.prototype;
  // Not enumerable, as Date's own are: a test clock installed later copies the enumerable ones onto its Date.
  for (const [name, value] of Object.entries({ now: () => Real.now() + shift, parse: Real.parse, UTC: Real.UTC })) {
    Object.defineProperty(Shifted, name, { value, writable: true, configurable: true, enumerable: false });
  }
  Object.defineProperty(Real.prototype, 'constructor', { value: Shifted, configurable: true, writable: true });
  globalThis.Date = Shifted;
})();`;

interface AppContextOptions {
  viewport?: { width: number; height: number };
  reducedMotion?: 'reduce' | 'no-preference';
  /** The page's time zone (default: the machine's). */
  timezoneId?: string;
}

/** A context on this worker's Chromium with the pages' defaults: 1280×800, Icelandic, reduced motion. */
export async function newAppContext(options: AppContextOptions = {}): Promise<BrowserContext> {
  const context = await (await getBrowser()).newContext({
    viewport: options.viewport ?? defaultViewport,
    reducedMotion: options.reducedMotion ?? 'reduce',
    locale: 'is-IS',
    ...(options.timezoneId ? { timezoneId: options.timezoneId } : {}),
  });
  if (pageClockShiftMs !== 0) await context.addInitScript(shiftPageClock);
  return context;
}

export interface OpenAppOptions extends AppContextOptions {
  /** Query text without "?", e.g. "developer=1". */
  query?: string;
  /** Scripts run in every document before the page's own (after the test clock). */
  initScripts?: string[];
  /** Reuse a context (e.g. to keep localStorage across a reload test). */
  context?: BrowserContext;
  /**
   * "ready" (default) waits for the boot's "ready" (on the test clock, run through the
   * graphics wait); "none" returns at once (a test clock running with real time); "held"
   * returns at once on the test clock held still, for a test that moves it itself
   * (`page.clock.runFor`) to judge frames or the boot's steps.
   */
  waitForBoot?: 'ready' | 'none' | 'held';
  /** The build to open: the tester build (default) or the same page as a production build. */
  profile?: 'tester' | 'production';
  /**
   * Fixes the page's Date at this moment; timers and animation frames keep running with real
   * time. The fixture services answer for that moment too, until the page closes or a reset.
   */
  fixedTime?: string | number | Date;
  /** "test": the page's timers and frames on the test clock (see test-clock.ts); default the browser's own, or the test clock for a page without reduced motion. */
  clock?: 'test' | 'real';
}

export interface OpenedApp {
  page: Page;
  context: BrowserContext;
  /** Console errors and uncaught exceptions seen so far. */
  errors: string[];
  /**
   * Resolves once no request of the page is in flight: what a test waits for before it
   * says the page asked nothing (more). Not for a page with a hung request.
   */
  requestsSettled(): Promise<void>;
  close(): Promise<void>;
}


/**
 * Waits for the boot's "ready". On the test clock: once the page waits for the graphics
 * decision, the clock runs through the graphics wait (every timer and animation frame
 * on the way, so the frame-rate probe judges the test clock's 60 frames a second, or a
 * frame clock's, never the machine's), then runs on with real time.
 */
export async function bootThrough(page: Page): Promise<void> {
  if (!onTestClock(page.context())) {
    await page.waitForSelector('#scene[data-boot-state="ready"]', { state: 'attached', timeout: bootLimitMs });
    return;
  }
  await page.waitForSelector('#scene[data-boot-state]', { state: 'attached', timeout: bootLimitMs });
  // The probe judges once its window has passed; the boot's deferred starts follow with real time.
  if ((await page.getAttribute('#scene', 'data-boot-state')) === 'detecting-graphics') await page.clock.runFor(motionProbeWindowMs + 100);
  await page.clock.resume();
  await page.waitForSelector('#scene[data-boot-state="ready"]', { state: 'attached', timeout: bootLimitMs });
}

/**
 * Boots a page opened with `waitForBoot: 'held'` and leaves its test clock held: the clock
 * moves only by the probe's window and the frames the boot's starts need, so no time-out
 * of the page fires while a loaded machine is slow to answer.
 */
export async function bootOnHeldClock(page: Page): Promise<void> {
  await page.waitForSelector('#scene[data-boot-state]', { state: 'attached', timeout: bootLimitMs });
  if ((await page.getAttribute('#scene', 'data-boot-state')) === 'detecting-graphics') await page.clock.runFor(motionProbeWindowMs + 100);
  while ((await page.getAttribute('#scene', 'data-boot-state')) !== 'ready') await page.clock.runFor(100);
}

/** The clock a page opens on: an animated scene's on the test clock, unless the case asks otherwise. */
function clockOf(options: OpenAppOptions): 'test' | 'real' {
  return options.clock ?? ((options.reducedMotion ?? 'reduce') === 'no-preference' ? 'test' : 'real');
}

export async function openApp(options: OpenAppOptions = {}): Promise<OpenedApp> {
  const key = reuseKey({ ...options, clock: clockOf(options), viewport: options.viewport ?? defaultViewport, reducedMotion: options.reducedMotion ?? 'reduce' });
  const idle = takeIdlePage(key);
  const context = idle?.context() ?? options.context ?? (await newAppContext(options));
  const boot = options.waitForBoot ?? 'ready';
  if (clockOf(options) === 'test' || boot === 'held') await installTestClock(context);
  const page = idle ?? (await context.newPage());
  if (idle) {
    // The test before may have resized the page.
    await page.setViewportSize(options.viewport ?? defaultViewport);
  }
  // Every wait of the test on this page: a state is waited for until only a hang is left.
  page.setDefaultTimeout(bootLimitMs);
  if (options.fixedTime !== undefined) {
    await page.clock.setFixedTime(options.fixedTime);
    // The services answer for the page's time, not for the hour the suite happens to run at.
    await fixture.clock(options.fixedTime);
  }
  // The clock patches the page's timers first; the test's own scripts come after it.
  for (const script of options.initScripts ?? []) await page.addInitScript(script);
  const errors: string[] = [];
  let inFlight = 0;
  let settled: Array<() => void> = [];
  page.on('request', () => {
    inFlight += 1;
  });
  const finished = () => {
    inFlight -= 1;
    if (inFlight > 0) return;
    for (const resolve of settled) resolve();
    settled = [];
  };
  page.on('requestfinished', finished);
  page.on('requestfailed', finished);
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(`uncaught: ${error.message}`));
  const query = options.query ? `?${options.query}` : '';
  await page.goto(`${options.profile === 'production' ? productionPageOrigin() : pageOrigin()}/${query}`);
  if (boot === 'ready') await bootThrough(page);
  else if (boot === 'none' && onTestClock(context)) await page.clock.resume();
  return {
    page,
    context,
    errors,
    requestsSettled: () => (inFlight <= 0 ? Promise.resolve() : new Promise((resolve) => settled.push(resolve))),
    close: async () => {
      if (options.fixedTime !== undefined) await fixture.clock(null);
      if (key !== null) return release(page, context, key, [pageOrigin(), productionPageOrigin()]);
      await page.close();
      if (!options.context) await context.close();
    },
  };
}

/**
 * One page for a block's cases with the same options, each at the width it needs (call it
 * at the top of the file or block; the page opens with the first case that asks): after
 * each case `restore` puts back what the case changed, so the cases run in any order.
 */
export function sharePage(options: OpenAppOptions, restore: (page: Page) => Promise<void>): (viewport: { width: number; height: number }) => Promise<Page> {
  let shared: Promise<OpenedApp> | null = null;
  afterEach(async () => {
    if (shared) await restore((await shared).page);
  });
  afterAll(async () => {
    await (await shared)?.close();
    shared = null;
  });
  return async (viewport) => {
    shared ??= openApp(options);
    const { page } = await shared;
    await page.setViewportSize(viewport);
    // The resize observers run before the frame after the resize is painted; transitions it started end.
    await paintedFrames(page, 2);
    await animationsSettled(page);
    return page;
  };
}

/** Errors the page raised itself: a refused or failed request logs a resource line, which is the services failing, not the page. */
export function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

/** Waits until every finite CSS transition and animation in the page (or under `selector`) has finished. */
export async function animationsSettled(page: Page, selector?: string): Promise<void> {
  await page.evaluate(async (within) => {
    const root = within ? document.querySelector(within) : null;
    const finite = document.getAnimations().filter((animation) => {
      const timing = animation.effect?.getComputedTiming();
      if (!timing || timing.endTime === Infinity) return false;
      const target = (animation.effect as KeyframeEffect | null)?.target;
      return !root || (target instanceof Element && root.contains(target));
    });
    await Promise.all(finite.map((animation) => animation.finished.catch(() => undefined)));
  }, selector);
}


/**
 * Waits until the aurora card's first live load has published its score on #scene (or
 * failed): a score the test sets before that, the answer overwrites.
 */
export async function auroraLoaded(page: Page): Promise<void> {
  await page.waitForSelector('#scene:is([data-aurora-status="ready"], [data-aurora-status="error"])', { state: 'attached', timeout: bootLimitMs });
}


export async function screenshot(page: Page, name: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const path = resolve(artifactsDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}
