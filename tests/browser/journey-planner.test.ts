// The journey planner in the real page, tried as a new user would, on a
// production-profile page with developer=1&journey=1 and the demo journeys. The cases
// that only plan journeys and read the card share one page; a case that needs the
// page's start (keyboard), another clock, viewport or network has its own. The place
// fields' lists by keyboard, focus-out and a press elsewhere.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { volcanoInitialDelayMs } from '../../web/src/hazards/volcanoes/volcano-provider';
import { bootThrough, fixture, fixtureOrigin, openApp, screenshot, type OpenAppOptions, type OpenedApp } from './harness';
import { focusedSelector } from './layout-checks';

let app: OpenedApp | null = null;
beforeEach(async () => {
  await fixture.reset();
});
afterEach(async () => {
  await app?.close();
  app = null;
});

const journeyPage: OpenAppOptions = { profile: 'production', query: 'developer=1&journey=1' };
const panel = '#journey-panel';

/** Types into a place field and picks the suggestion with that place id. */
async function choose(page: Page, slot: string, text: string, placeId: string): Promise<void> {
  await page.click(`#journey-${slot}-input`);
  await page.fill(`#journey-${slot}-input`, text);
  await page.click(`[data-journey-suggestions="${slot}"] [data-journey-suggestion="${placeId}"]`);
}

const slotText = (page: Page, checkpoint: string, kind: string) => page.textContent(`[data-journey-checkpoint="${checkpoint}"] [data-journey-future-slot="${kind}"]`);

async function expectDemoResultInIcelandic(page: Page): Promise<void> {
  await page.waitForSelector(`${panel}[data-journey-state="success"]`);
  expect(await page.textContent('[data-journey-heading]')).toBe('Reykjavík → Akureyri');
  expect([await page.textContent('[data-journey-total-distance]'), await page.textContent('[data-journey-duration]')]).toEqual(['386\u00a0km', '5\u00a0klst. 30\u00a0mín.']);
  expect(await page.textContent('[data-journey-assessment-title]')).toBe('🔴 Rautt — Vegur lokaður við Blönduós');
  const reasons = await page.$$eval('[data-journey-assessment-reasons] li', (items) => items.map((item) => item.textContent));
  expect(reasons.at(-1)).toBe('Gul viðvörun vegna snjókomu gildir síðar og hefur ekki áhrif á núverandi mat');
  expect(await page.$$eval('.journey-panel__verdict', (chips) => chips.map((chip) => chip.textContent))).toEqual(['⚪ Leiðargæði: Ekki tiltækt', '⚪ Vegflokkun: Ekki tiltækt']);
  expect([await slotText(page, 'demo-borgarnes', 'road-condition'), await slotText(page, 'demo-borgarnes', 'weather')]).toEqual(['Færð: Hálkublettir', 'Veður: 1\u00a0°C · 6,0\u00a0m/s']);
  expect([await slotText(page, 'demo-blonduos', 'road-condition'), await slotText(page, 'demo-blonduos', 'closures')]).toEqual(['Færð: Lokað', 'Lokanir: Vegur lokaður']);
  expect(await slotText(page, 'demo-bifrost', 'warnings')).toContain('(Í gildi)');
  expect(await slotText(page, 'akureyri', 'warnings')).toContain('(Væntanleg)');
  expect(await page.$$eval('[data-journey-segment-assessment]', (badges) => badges.map((badge) => badge.getAttribute('data-journey-segment-assessment-level')))).toEqual([
    'yellow',
    'yellow',
    'red',
    'red',
  ]);
}

async function submitDemoJourney(page: Page): Promise<void> {
  await choose(page, 'origin', 'reyk', 'reykjavik');
  await choose(page, 'destination', 'akur', 'akureyri');
  await page.click('[data-journey-submit]');
}

describe('journey planner', () => {
  it('shows at once in a tester build, and the dashboard adopts it', async () => {
    app = await openApp({ waitForBoot: 'none' });
    const { page } = app;
    await page.waitForSelector(`${panel}:not([hidden])`);
    expect(await page.getAttribute(panel, 'data-journey-mode')).toBe('live');
    await bootThrough(page);
    expect(await page.$eval(panel, (element) => [element.parentElement?.className, element.getAttribute('data-dashboard-module')])).toEqual(['dashboard-modules', 'journey']);
    expect(await page.$eval(panel, (element) => getComputedStyle(element).position)).toBe('relative');
  });

  it('stays hidden on a production page without journey=1', async () => {
    app = await openApp({ profile: 'production', query: 'developer=1' });
    expect(await app.page.locator(panel).isHidden()).toBe(true);
  });

  describe('on one loaded journey page', () => {
    let shared: OpenedApp;
    beforeAll(async () => {
      shared = await openApp(journeyPage);
    });
    afterAll(async () => {
      await shared.close();
    });
    // What a case changed through the page's own controls goes back the same way: Icelandic, kilometres, no via place.
    afterEach(async () => {
      const { page } = shared;
      await page.click('.language-selector__button[data-language="is"]');
      await page.click('.unit-selector button[data-distance-unit="kilometers"]');
      if ((await page.inputValue('#journey-via-input')) !== '') await page.fill('#journey-via-input', '');
    });

    it('plans the demo journey Reykjavík → Akureyri as a new user would', async () => {
      const { page } = shared;
      expect(await page.textContent('.journey-panel__mode')).toBe('Prófunargögn / Demo');
      await page.click('#journey-origin-input');
      await page.fill('#journey-origin-input', 'reyk');
      await page.waitForSelector('[data-journey-suggestions="origin"]:not([hidden])');
      await screenshot(page, 'journey-suggestions-open');
      await page.click('[data-journey-suggestion="reykjavik"]');
      await choose(page, 'destination', 'akur', 'akureyri');
      // The demo route comes after 400 ms, which a loaded machine may read the panel after: the page
      // notes what the panel shows as it starts loading.
      await page.evaluate((selector) => {
        const node = document.querySelector(selector)!;
        const observer = new MutationObserver(() => {
          if (node.getAttribute('data-journey-state') !== 'loading') return;
          (window as unknown as { loadingSeen: unknown }).loadingSeen = {
            message: node.querySelector('[data-journey-message]')?.textContent ?? null,
            cancelShown: node.querySelector<HTMLElement>('[data-journey-cancel]')?.checkVisibility() ?? false,
          };
          observer.disconnect();
        });
        observer.observe(node, { attributes: true, attributeFilter: ['data-journey-state'] });
      }, panel);
      await page.click('[data-journey-submit]');
      expect(await (await page.waitForFunction(() => (window as unknown as { loadingSeen?: unknown }).loadingSeen)).jsonValue()).toEqual({ message: 'Reiknar ferð…', cancelShown: true });
      await expectDemoResultInIcelandic(page);
      expect(await page.locator('[data-journey-cancel]').isVisible()).toBe(false);
      // The line runs from the first dot to the last.
      const line = await page.$$eval('.journey-panel__timeline > li', (rows) =>
        rows.map((row) => {
          const marker = row.firstElementChild as HTMLElement;
          const style = getComputedStyle(marker, '::before');
          const half = marker.getBoundingClientRect().height / 2;
          return [row.getAttribute('data-journey-checkpoint-type'), Math.round(parseFloat(style.top) - half) || 0, Math.round(parseFloat(style.bottom) - half) || 0];
        }),
      );
      // From the middle of the origin's row, down to the middle of the destination's.
      expect(line[0]).toEqual(['origin', 0, expect.any(Number)]);
      expect(line.at(-1)).toEqual(['destination', expect.any(Number), 0]);
      expect(line.slice(1, -1).every(([, top, bottom]) => Number(top) < 0 && Number(bottom) < 0)).toBe(true);
      await page.locator(panel).scrollIntoViewIfNeeded();
      await screenshot(page, 'journey-result-is-1280x800');
      expect(shared.errors).toEqual([]);
    });

    it('speaks English with miles through the selectors; the records\' own words stay Icelandic', async () => {
      const { page } = shared;
      await submitDemoJourney(page);
      await page.waitForSelector(`${panel}[data-journey-state="success"]`);
      await page.click('.language-selector__button[data-language="en"]');
      await page.click('.unit-selector button[data-distance-unit="miles"]');
      expect(await page.textContent('[data-journey-assessment-title]')).toBe('🔴 Red — Road closed near Blönduós');
      expect([await page.textContent('[data-journey-total-distance]'), await page.textContent('[data-journey-duration]')]).toEqual(['240\u00a0mi', '5\u00a0hr 30\u00a0min']);
      expect(await slotText(page, 'demo-borgarnes', 'road-condition')).toBe('Road: Hálkublettir');
      expect(await slotText(page, 'demo-bifrost', 'warnings')).toBe('Warnings: Appelsínugul viðvörun vegna hvassviðris (Active)');
      expect(await page.textContent('[data-journey-checkpoint="demo-borgarnes"] [data-journey-checkpoint-distance-from-start]')).toMatch(/^\d+\.\d\u00a0mi from start$/);
      await page.locator(panel).scrollIntoViewIfNeeded();
      await screenshot(page, 'journey-result-en-miles');
    });

    it.each([
      ['the pair without a service', 'egil', 'egilsstadir', 'provider-failure', 'Leiðaþjónustan svaraði ekki. Reyndu aftur.', 'Demo routing service is unavailable for this pair.'],
      ['the reverse direction', 'reyk', 'reykjavik', 'route-not-found', 'Engin ferð fannst milli valinna staða.', "No fixture route exists from 'akureyri' to 'reykjavik'."],
    ] as const)('shows the failure of %s: the translated line, the provider\'s text under it', async (_name, text, placeId, state, line, message) => {
      const { page } = shared;
      if (placeId === 'reykjavik') {
        await choose(page, 'origin', 'akur', 'akureyri');
        await choose(page, 'destination', text, placeId);
      } else {
        await choose(page, 'origin', 'reyk', 'reykjavik');
        await choose(page, 'destination', text, placeId);
      }
      await page.click('[data-journey-submit]');
      await page.waitForSelector(`${panel}[data-journey-state="${state}"]`);
      expect(await page.textContent('[data-journey-message-text]')).toBe(line);
      expect(await page.textContent('[data-journey-message-detail]')).toBe(message);
      expect(await page.locator('[data-journey-result]').isHidden()).toBe(true);
      if (state === 'provider-failure') {
        await page.locator(panel).scrollIntoViewIfNeeded();
        await screenshot(page, 'journey-failure');
      }
    });

    it('refuses the same place twice, and "isa" finds nothing', async () => {
      const { page } = shared;
      await choose(page, 'origin', 'reyk', 'reykjavik');
      await choose(page, 'destination', 'reykjavík', 'reykjavik');
      await page.click('[data-journey-submit]');
      await page.waitForSelector(`${panel}[data-journey-state="invalid"]`);
      expect(await page.textContent('[data-journey-message]')).toBe("Origin and destination resolve to the same canonical place ('reykjavik') — a route would be structurally invalid.");
      await page.fill('#journey-via-input', 'isa');
      await page.waitForSelector('[data-journey-field-status="via"][data-i18n="journey.noResults"]');
      expect(await page.locator('[data-journey-suggestions="via"]').isHidden()).toBe(true);
      expect(await page.locator('[data-journey-submit]').isDisabled()).toBe(true);
    });
  });

  it('plans the same journey by keyboard alone', async () => {
    app = await openApp(journeyPage);
    const { page } = app;
    const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.getAttribute('data-journey-suggestion') || document.activeElement?.tagName);
    for (let step = 0; step < 80 && (await focused()) !== 'journey-origin-input'; step += 1) await page.keyboard.press('Tab');
    expect(await focused()).toBe('journey-origin-input');
    await page.keyboard.type('reyk');
    await page.waitForSelector('[data-journey-suggestions="origin"]:not([hidden])');
    await page.keyboard.press('Tab');
    expect(await focused()).toBe('reykjavik');
    await page.keyboard.press('Enter');
    expect(await focused()).toBe('journey-origin-input');
    expect(await page.inputValue('#journey-origin-input')).toBe('Reykjavík');
    for (let step = 0; step < 5 && (await focused()) !== 'journey-destination-input'; step += 1) await page.keyboard.press('Tab');
    await page.keyboard.type('akur');
    await page.waitForSelector('[data-journey-suggestions="destination"]:not([hidden])');
    await page.keyboard.press('Tab');
    await page.keyboard.press(' ');
    expect(await focused()).toBe('journey-destination-input');
    await page.keyboard.press('Enter');
    await expectDemoResultInIcelandic(page);
  });

  it('Cancel within the 400 ms shows the cancelled state, with the page clock held', async () => {
    app = await openApp(journeyPage);
    const { page } = app;
    await choose(page, 'origin', 'reyk', 'reykjavik');
    await choose(page, 'destination', 'akur', 'akureyri');
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 60_000);
    await page.click('[data-journey-submit]');
    expect(await page.getAttribute(panel, 'data-journey-state')).toBe('loading');
    await page.click('[data-journey-cancel]');
    await page.waitForSelector(`${panel}[data-journey-state="aborted"]`);
    expect(await page.textContent('[data-journey-message-text]')).toBe('Hætt við að sækja ferð.');
    expect(await page.textContent('[data-journey-message-detail]')).toBe('Journey route request was cancelled.');
    await page.clock.runFor(1000);
    expect(await page.getAttribute(panel, 'data-journey-state')).toBe('aborted');
  });

  it('plans the same journey with every outside service failing, without a request of its own', async () => {
    const fixtures = fixtureOrigin();
    // Held until the reload: the page that plans is the one behind the aborted routes.
    const opened = await openApp({ ...journeyPage, waitForBoot: 'held' });
    app = opened;
    const { page, context } = opened;
    await context.route((url) => url.href.startsWith(fixtures) || url.pathname.startsWith('/api/'), (route) => route.abort());
    await page.reload();
    await bootThrough(page);
    await choose(page, 'origin', 'reyk', 'reykjavik');
    await choose(page, 'destination', 'akur', 'akureyri');
    // The volcano card asks 3.5 s into live mode (on the test clock, moved past it); its request is not the journey's.
    await page.clock.runFor(volcanoInitialDelayMs);
    await page.waitForSelector('#volcano-panel[data-status="error"]', { state: 'attached' });
    const before = (await fixture.requests()).length;
    const requests: string[] = [];
    page.on('request', (request) => requests.push(request.url()));
    await page.click('[data-journey-submit]');
    await expectDemoResultInIcelandic(page);
    expect(requests).toEqual([]);
    expect((await fixture.requests()).length).toBe(before);
    expect(opened.errors.filter((message) => message.startsWith('uncaught'))).toEqual([]);
  });

  it('fits a 390×844 phone with a result', async () => {
    app = await openApp({ ...journeyPage, viewport: { width: 390, height: 844 } });
    const { page } = app;
    await submitDemoJourney(page);
    await page.waitForSelector(`${panel}[data-journey-state="success"]`);
    const box = await page.$eval(panel, (element) => {
      const rect = element.getBoundingClientRect();
      return { left: rect.left, right: rect.right, scrollWidth: element.scrollWidth, clientWidth: element.clientWidth, width: window.innerWidth };
    });
    expect(box.left).toBeGreaterThanOrEqual(0);
    expect(box.right).toBeLessThanOrEqual(box.width);
    expect(box.scrollWidth).toBeLessThanOrEqual(box.clientWidth + 1);
    await page.locator('[data-journey-heading]').scrollIntoViewIfNeeded();
    await screenshot(page, 'journey-result-390x844');
  });
});

describe('the journey place fields', () => {
  const list = (slot: string) => `[data-journey-suggestions="${slot}"]`;
  const open = (slot: string) => `${list(slot)}:not([hidden]) [data-journey-suggestion]`;

  it('take the popover keys, close on focus-out and a press elsewhere, and tab in the order they are seen', async () => {
    app = await openApp();
    const { page } = app;
    await page.waitForSelector('#journey-panel:not([hidden])');

    await page.click('#journey-origin-input');
    await page.keyboard.type('Akur');
    await page.waitForSelector(open('origin'));
    const labels = await page.$$eval(`${list('origin')} [data-journey-suggestion]`, (items) => items.map((item) => item.textContent));
    const focusedText = () => page.evaluate(() => document.activeElement?.textContent ?? '');
    await page.keyboard.press('ArrowDown');
    expect(await focusedText()).toBe(labels[0]);
    await page.keyboard.press('ArrowDown');
    expect(await focusedText()).toBe(labels[1]);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    expect(await focusedSelector(page)).toBe('#journey-origin-input');
    await page.keyboard.press('Escape');
    expect([await page.isHidden(list('origin')), await focusedSelector(page)]).toEqual([true, '#journey-origin-input']);
    // The arrows open it again; Enter in the field takes the first match.
    await page.keyboard.press('ArrowDown');
    await page.waitForSelector(open('origin'));
    await page.focus('#journey-origin-input');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#journey-origin-input[data-journey-input-status="selected"]');
    expect(await page.inputValue('#journey-origin-input')).not.toBe('Akur');
    expect(await page.getAttribute('#journey-panel', 'data-journey-state')).toBe('idle');

    // From → ⇄ → To → Via.
    await page.keyboard.press('Tab');
    expect(await focusedSelector(page)).toBe('.journey-panel__swap');
    await page.keyboard.press('Tab');
    expect(await focusedSelector(page)).toBe('#journey-destination-input');
    await page.keyboard.press('Tab');
    expect(await focusedSelector(page)).toBe('#journey-via-input');

    // Shift+Tab out of the field closes its list.
    await page.keyboard.type('Akur');
    await page.waitForSelector(open('via'));
    await page.keyboard.press('Shift+Tab');
    expect(await page.isHidden(list('via'))).toBe(true);

    // A press elsewhere closes it too.
    await page.click('#journey-destination-input');
    await page.keyboard.type('Akur');
    await page.waitForSelector(open('destination'));
    await page.click('#journey-panel .journey-panel__header h2');
    expect(await page.isHidden(list('destination'))).toBe(true);
  });
});
