// The page's test clock: Playwright's clock in a context, held, moved and read. Only
// this module knows Playwright's internals (`__pwClock`).
//
// Time that must pass is the page's test clock. `openApp({ clock: 'test' })` installs
// Playwright's clock, held still until the page waits for the graphics decision, runs
// it through the graphics wait and then lets it run with real time: the boot does not
// wait 2.5 s and the probe judges the test clock's 60 frames a second (or a frame
// clock's from `frame-clocks.ts`), never the machine's. Where a test needs time to
// pass (a refresh timer, a time-out, a 500 ms telemetry poll, an idle stretch of
// frames), it opens the page on the test clock and moves it: `page.clock.runFor(ms)`
// fires every timer and animation frame on the way, `fastForward` jumps; `holdClock`
// stops it running with real time, which catches up after a stall in big steps, so a
// test that counts frames or judges a rate holds it. `waitForBoot: 'held'` leaves it
// held from the first script on. (`fixedTime` installs the clock too, running with
// real time.) The page's Date then runs a little ahead of the machine's. A page on
// the real clock (the default) keeps the browser's own timers: the test clock's
// bookkeeping slows pages that run much script, such as a journey's route matching.
import type { BrowserContext, Page } from 'playwright-core';

const clocked = new WeakSet<BrowserContext>();

/**
 * Installs the test clock in a context once, held still: no timer or animation frame of
 * the page runs until the boot (or the test) moves the clock.
 */
export async function installTestClock(context: BrowserContext): Promise<void> {
  if (clocked.has(context)) return;
  clocked.add(context);
  await context.clock.install();
  await context.clock.pauseAt(Date.now());
}

/** Whether the test clock is installed in the context (by `installTestClock`). */
export function onTestClock(context: BrowserContext): boolean {
  return clocked.has(context);
}

/** Whether the page's document runs on a clock a test installed, by this module or itself. */
export async function pageHasClock(page: Page): Promise<boolean> {
  return page.evaluate(() => '__pwClock' in globalThis).catch(() => true);
}

/** Pauses the page's test clock where it stands: from now on only `page.clock.runFor` moves it. */
export async function holdClock(page: Page): Promise<void> {
  const pageNow = () => page.evaluate(() => Date.now());
  try {
    await page.clock.pauseAt(await pageNow());
  } catch {
    // The clock ran on between the reading and the pause, and stands paused a little later: hold it there.
    await page.clock.pauseAt(await pageNow());
  }
}

/**
 * Waits for `count` frames the browser paints (its own frames, not the test clock's):
 * what a check of layout, resize observers or painting waits for.
 */
export async function paintedFrames(page: Page, count: number): Promise<void> {
  await page.evaluate(async (wanted) => {
    // The test clock keeps the browser's own frame request among its builtins.
    const clock = (globalThis as { __pwClock?: { builtins: { requestAnimationFrame: typeof requestAnimationFrame } } }).__pwClock;
    const frame = clock?.builtins.requestAnimationFrame ?? requestAnimationFrame;
    for (let seen = 0; seen < wanted; seen += 1) await new Promise((next) => frame(next));
  }, count);
}

/** How many time-outs of `delayMs` the page's test clock holds armed: the deadlines still waited for. */
export async function armedTimeouts(page: Page, delayMs: number): Promise<number> {
  return page.evaluate((delay) => {
    type Timer = { type: string; delay: number };
    const clock = (globalThis as { __pwClock?: { controller: { _timers: Map<number, Timer> } } }).__pwClock;
    return [...(clock?.controller._timers.values() ?? [])].filter((timer) => timer.type === 'Timeout' && timer.delay === delay).length;
  }, delayMs);
}
