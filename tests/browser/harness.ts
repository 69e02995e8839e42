// What a browser test needs: the built app in Debian's Chromium, the fixture
// services it talks to, and screenshots kept as artefacts.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, inject } from 'vitest';
import { createFixtureClient } from '../support/fixture-client';
import type { BrowserStack } from './global-setup';
import { stackIndex } from './stacks';

export const artifactsDir = resolve('build/artifacts/browser');

let browser: Browser | null = null;

export async function getBrowser(): Promise<Browser> {
  if (!browser) {
    browser = await chromium.launch({
      executablePath: process.env.FRERIN_CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync', '--disable-quic'],
    });
  }
  return browser;
}

afterAll(async () => {
  await browser?.close();
  browser = null;
});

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

export function productionPageOrigin(): string {
  return stack().productionPageOrigin;
}

export type { FixtureScript, RecordedRequest } from '../support/fixture-client';

export const fixture = createFixtureClient(fixtureOrigin);

export interface OpenAppOptions {
  viewport?: { width: number; height: number };
  reducedMotion?: 'reduce' | 'no-preference';
  /** Query text without "?", e.g. "developer=1". */
  query?: string;
  /** Scripts run in every document before the page's own. */
  initScripts?: string[];
  /** Reuse a context (e.g. to keep localStorage across a reload test). */
  context?: BrowserContext;
  waitForBoot?: 'ready' | 'none';
  /** The page's time zone (default: the machine's). */
  timezoneId?: string;
  /** The build to open: the tester build (default) or the same page as a production build. */
  profile?: 'tester' | 'production';
  /** Fixes the page's Date at this moment; timers and animation frames keep running. */
  fixedTime?: string | number | Date;
}

export interface OpenedApp {
  page: Page;
  context: BrowserContext;
  /** Console errors and uncaught exceptions seen so far. */
  errors: string[];
  close(): Promise<void>;
}

export async function openApp(options: OpenAppOptions = {}): Promise<OpenedApp> {
  const context =
    options.context ??
    (await (await getBrowser()).newContext({
      viewport: options.viewport ?? { width: 1280, height: 800 },
      reducedMotion: options.reducedMotion ?? 'no-preference',
      locale: 'is-IS',
      ...(options.timezoneId ? { timezoneId: options.timezoneId } : {}),
    }));
  let page: Page;
  if (options.fixedTime === undefined) {
    for (const script of options.initScripts ?? []) await context.addInitScript(script);
    page = await context.newPage();
  } else {
    // The clock patches the page's timers when it is set; the test's own scripts come after it.
    page = await context.newPage();
    await page.clock.setFixedTime(options.fixedTime);
    for (const script of options.initScripts ?? []) await page.addInitScript(script);
  }
  const errors: string[] = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(`uncaught: ${error.message}`));
  const query = options.query ? `?${options.query}` : '';
  await page.goto(`${options.profile === 'production' ? productionPageOrigin() : pageOrigin()}/${query}`);
  if ((options.waitForBoot ?? 'ready') === 'ready') {
    await page.waitForSelector('#scene[data-boot-state="ready"]', { timeout: 20_000 }).catch(() => undefined);
  }
  return {
    page,
    context,
    errors,
    close: async () => {
      await page.close();
      if (!options.context) await context.close();
    },
  };
}

/** Errors the page raised itself: a refused or failed request logs a resource line, which is the services failing, not the page. */
export function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

export async function screenshot(page: Page, name: string): Promise<string> {
  mkdirSync(artifactsDir, { recursive: true });
  const path = resolve(artifactsDir, `${name}.png`);
  await page.screenshot({ path });
  return path;
}
