// The pages a file's tests closed, kept for its next tests.
//
// `close()` keeps a page on the real clock without init scripts for the file's next
// test with the same viewport, motion and zone: it goes blank, and its listeners,
// routes, cookies, storage and permissions go. A test that installs the clock itself
// leaves its context closed instead. Anything else a test changes context-wide it
// undoes, or it opens its own context (`newAppContext`).
import type { BrowserContext, Page } from 'playwright-core';
import { pageHasClock } from './test-clock';

// Pages a test closed, kept open on a blank document for the next test with the same
// options: a new boot in a page that booted before costs about half the processor of one
// in a fresh context, whose renderer starts cold. A page is kept only while nothing of
// its test is left in it or its context: no test clock or fixed time, no init script,
// route or listener; its cookies, storage and permissions are cleared.
const idlePages = new Map<string, Page[]>();

/** What a kept page must match, the defaults already filled in. */
export interface PoolOptions {
  context?: BrowserContext;
  fixedTime?: unknown;
  clock: 'test' | 'real';
  waitForBoot?: string;
  initScripts?: string[];
  viewport: { width: number; height: number };
  reducedMotion: 'reduce' | 'no-preference';
  timezoneId?: string;
}

/** The pool a page with these options is kept in, or null for a page that is never kept. */
export function reuseKey(options: PoolOptions): string | null {
  if (options.context || options.fixedTime !== undefined || options.clock === 'test' || options.waitForBoot === 'held') return null;
  if ((options.initScripts ?? []).length > 0) return null;
  const viewport = options.viewport;
  return JSON.stringify([viewport.width, viewport.height, options.reducedMotion, options.timezoneId ?? '']);
}

/** A kept page for these options, if one is idle. */
export function takeIdlePage(key: string | null): Page | undefined {
  return key === null ? undefined : idlePages.get(key)?.pop();
}

/** Forgets the kept pages: their connection is closing. */
export function forgetIdlePages(): void {
  idlePages.clear();
}

/** Leaves the page blank and clean for the next test with the same options, or closes its context. */
export async function release(page: Page, context: BrowserContext, key: string, origins: ReadonlyArray<string>): Promise<void> {
  // A test that installed the clock itself changed the context for good.
  if (await pageHasClock(page)) {
    await context.close();
    return;
  }
  await page.evaluate(() => sessionStorage.clear()).catch(() => undefined);
  // Leaving the app runs its shutdown: no timer of this test's page asks the services anything more.
  await page.goto('about:blank');
  page.removeAllListeners();
  await page.unrouteAll({ behavior: 'ignoreErrors' });
  await context.unrouteAll({ behavior: 'ignoreErrors' });
  const session = await context.newCDPSession(page);
  for (const origin of new Set(origins)) await session.send('Storage.clearDataForOrigin', { origin, storageTypes: 'all' });
  await session.send('Network.clearBrowserCache');
  await session.detach();
  await context.clearCookies();
  await context.clearPermissions();
  idlePages.set(key, [...(idlePages.get(key) ?? []), page]);
}
