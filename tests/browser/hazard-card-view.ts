// The earthquake and volcano cards as read off the page: their services' paths, a
// card's status reached and its lines as shown, for the earthquake card's file and
// the file of cases that read several hazard cards together.
import type { Page } from 'playwright-core';

export const quakesPath = '/quakes/events';
export const volcanoPath = '/epos/volcano/general-information/volcanoes-status';

export const waitForCard = (page: Page, id: string, status: string) => page.waitForSelector(`#${id}[data-status="${status}"]`, { state: 'attached' });

/** The text of each selector inside the card, null where it matches nothing. */
export function cardTexts(page: Page, id: string, selectors: string[]) {
  return page.$eval(`#${id}`, (card, list) => list.map((selector) => card.querySelector(selector)?.textContent ?? null), selectors);
}

export const earthLines = ['.earth-provider-primary', '.earth-provider-detail', '.earthquake-count', '.earthquake-largest', '.earthquake-level', '.earthquake-region'];
export const volcanoLines = ['.volcano-provider-primary', '.volcano-provider-detail', '.volcano-level', '.volcano-name', '.volcano-summary'];
