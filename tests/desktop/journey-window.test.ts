// The journey planner in the program's window (a tester build, 800×600): shown at
// once, a demo journey planned by keyboard through WebDriver, and the traffic
// link handed to the system's browser while the window stays on the page.
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { desktop, openDesktopApp, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});

const keys = { tab: '\uE004', enter: '\uE007' };

const text = (session: DesktopSession, selector: string) => session.execute<string | null>('return document.querySelector(arguments[0])?.textContent ?? null;', selector);

describe.skipIf(desktop().skip !== '')('journey planner in the desktop window', () => {
  it('shows at once, plans the demo journey by keyboard, and opens the traffic site in the system browser', async () => {
    app = await openDesktopApp();
    const shown = await app.execute<{ hidden: boolean; state: string | null; mode: string | null; width: number; windowWidth: number }>(`
      const panel = document.querySelector('#journey-panel');
      const box = panel.getBoundingClientRect();
      return { hidden: panel.hidden, state: panel.getAttribute('data-journey-state'), mode: panel.getAttribute('data-journey-mode'), width: box.right, windowWidth: window.innerWidth };`);
    expect(shown).toMatchObject({ hidden: false, state: 'idle', mode: 'demo' });
    expect(shown.windowWidth).toBeLessThanOrEqual(900);
    expect(shown.width).toBeLessThanOrEqual(shown.windowWidth);

    const origin = await app.find('#journey-origin-input');
    await origin.type('reyk');
    await app.waitFor(`return !document.querySelector('[data-journey-suggestions="origin"]').hidden;`);
    await origin.type(keys.tab);
    expect(await app.execute('return document.activeElement.getAttribute("data-journey-suggestion");')).toBe('reykjavik');
    await (await app.find('[data-journey-suggestions="origin"] [data-journey-suggestion="reykjavik"]')).type(keys.enter);
    expect(await app.execute('return [document.activeElement.id, document.activeElement.value];')).toEqual(['journey-origin-input', 'Reykjavík']);

    const destination = await app.find('#journey-destination-input');
    await destination.type('akur');
    await app.waitFor(`return !document.querySelector('[data-journey-suggestions="destination"]').hidden;`);
    await (await app.find('[data-journey-suggestions="destination"] [data-journey-suggestion="akureyri"]')).type(' ');
    await destination.type(keys.enter);
    await app.waitFor(`return document.querySelector('#journey-panel').getAttribute('data-journey-state') === 'success';`);

    expect(await text(app, '[data-journey-heading]')).toBe('Reykjavík → Akureyri');
    expect([await text(app, '[data-journey-total-distance]'), await text(app, '[data-journey-duration]')]).toEqual(['386 km', '5 klst. 30 mín.']);
    expect(await text(app, '[data-journey-assessment-title]')).toBe('🔴 Rautt — Vegur lokaður við Blönduós');
    expect(await app.execute('return [...document.querySelectorAll("[data-journey-segment-assessment]")].map((badge) => badge.getAttribute("data-journey-segment-assessment-level"));')).toEqual([
      'yellow',
      'yellow',
      'red',
      'red',
    ]);
    await app.execute('document.querySelector("#journey-panel [data-journey-heading]").scrollIntoView();');
    await app.screenshot('journey-window');

    const pageAddress = await app.execute<string>('return location.href;');
    const link = await app.execute<string>('return document.querySelector(".journey-panel__external-link").href;');
    await app.execute('document.querySelector(".journey-panel__external-link").scrollIntoView();');
    await (await app.find('.journey-panel__external-link')).click();
    const opened = desktop().openedLinksFile;
    const deadline = Date.now() + 10_000;
    while (!readFileSync(opened, 'utf8').includes(link) && Date.now() < deadline) await new Promise((wait) => setTimeout(wait, 50));
    expect(readFileSync(opened, 'utf8').split('\n')).toContain(link);
    expect(await app.execute('return location.href;')).toBe(pageAddress);
    expect(await text(app, '[data-journey-heading]')).toBe('Reykjavík → Akureyri');
  });
});
