// Page-side measures shared by the layout, accessibility and keyboard tests: where the
// focus is, words
// broken over two lines, boxes that cut their text, boxes that overlap; the road card
// shown whole, which the dashboard's and the road card's width checks both ask.
import type { Page } from 'playwright-core';
import { expect } from 'vitest';

/** The focused element as a selector: its id, else its classes; "body" when nothing is focused. */
export const focusedSelector = (page: Page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return 'body';
    return active.id ? `#${active.id}` : `.${[...active.classList].join('.')}`;
  });

/** The focused element's id, else its class name, else its tag. */
export const focused = (page: Page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.className || document.activeElement?.tagName);

/** Words inside the matched elements whose letters land on more than one line. */
export function brokenWords(page: Page, selector: string): Promise<string[]> {
  return page.$$eval(selector, (elements) => {
    const broken: string[] = [];
    for (const element of elements) {
      if (!(element instanceof HTMLElement) || element.getClientRects().length === 0) continue;
      const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent ?? '';
        for (const match of text.matchAll(/[^\s\u00a0|·→/–-]+/g)) {
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const tops = new Set([...range.getClientRects()].filter((rect) => rect.width > 0).map((rect) => Math.round(rect.top)));
          if (tops.size > 1) broken.push(match[0]);
        }
      }
    }
    return broken;
  });
}

/** Shown elements whose text is wider than their box (cut or spilling). */
export function cutBoxes(page: Page, selector: string): Promise<string[]> {
  return page.$$eval(selector, (elements) =>
    elements
      .filter((element) => element instanceof HTMLElement && element.getClientRects().length > 0 && element.scrollWidth > element.clientWidth + 1)
      .map((element) => element.textContent ?? ''),
  );
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function box(page: Page, selector: string): Promise<Box | null> {
  return page.evaluate((query) => {
    const element = document.querySelector(query);
    if (!element || element.getClientRects().length === 0) return null;
    const { left, top, right, bottom } = element.getBoundingClientRect();
    return { left, top, right, bottom };
  }, selector);
}

export const overlaps = (a: Box, b: Box): boolean => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** True when the page scrolls sideways. */
export function scrollsSideways(page: Page): Promise<boolean> {
  return page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
}

/** Presses Tab until the focused element matches `selector` (at most `limit` times); returns whether it got there. */
export async function tabTo(page: Page, selector: string, limit = 120): Promise<boolean> {
  for (let step = 0; step < limit; step += 1) {
    if (await page.evaluate((query) => document.activeElement?.matches(query) ?? false, selector)) return true;
    await page.keyboard.press('Tab');
  }
  return page.evaluate((query) => document.activeElement?.matches(query) ?? false, selector);
}

/** The road card's controls bar and its "Updated" time never share a pixel; its tiles and name show whole. */
export async function expectRoadCardWhole(page: Page): Promise<void> {
  const controls = await box(page, '#vegagerdin-panel > .dashboard-module-controls');
  const updated = await box(page, '#vegagerdin-panel .vegagerdin-updated');
  expect(controls && updated && overlaps(controls, updated)).toBe(false);
  expect(await cutBoxes(page, '#vegagerdin-panel .vegagerdin-metric-value, #vegagerdin-panel .vegagerdin-metric-label, #vegagerdin-panel .vegagerdin-station')).toEqual([]);
  expect(await brokenWords(page, '#vegagerdin-panel .vegagerdin-metric, #vegagerdin-panel .vegagerdin-station')).toEqual([]);
}
