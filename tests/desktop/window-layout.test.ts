// The page in the desktop window at 1280×800 and 800×600: the fixed-route panel below
// the top bar and folding away, the selects drawn dark by the page, and screenshots of
// the dashboard, the road card, the route panel and the developer panel to look at.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
});

describe.skipIf(desktop().skip !== '')('the page in the desktop window', () => {
  it.each([
    [1280, 800],
    [800, 600],
  ])('at %i×%i', async (width, height) => {
    app = await openDesktopApp('developer=1&route=1');
    await app.setWindowSize(width, height);
    await app.waitFor(`return document.querySelector('#route-panel')?.getAttribute('data-route-state') === 'ready';`, 40_000);
    // The panel follows the top bar when the bar's resize is observed, a frame or more after the window's.
    await app.waitFor(`return document.querySelector('#route-panel').getBoundingClientRect().top >= document.querySelector('.top-bar').getBoundingClientRect().bottom;`);
    const layout = await app.execute<{ panelTop: number; barBottom: number; tabindex: string | null; selects: string[] }>(`
      const panel = document.querySelector('#route-panel').getBoundingClientRect();
      const bar = document.querySelector('.top-bar').getBoundingClientRect();
      return {
        panelTop: panel.top,
        barBottom: bar.bottom,
        tabindex: document.querySelector('#route-panel').getAttribute('tabindex'),
        selects: [...document.querySelectorAll('select')].map((select) => {
          const style = getComputedStyle(select);
          return [style.appearance || style.webkitAppearance, style.colorScheme, style.color].join(' ');
        }),
      };`);
    expect(layout.panelTop).toBeGreaterThanOrEqual(layout.barBottom);
    expect(layout.tabindex).toBe('0');
    expect(layout.selects.length).toBeGreaterThan(0);
    expect(layout.selects.every((text) => text.startsWith('none dark'))).toBe(true);
    await app.screenshot(`window-${width}-route-panel`);

    await (await app.find('.route-panel__collapse')).click();
    await app.waitFor(`return document.querySelector('#route-panel').getAttribute('data-route-collapsed') === 'true';`);
    await app.screenshot(`window-${width}-dashboard`);
    await app.execute(`document.querySelector('#vegagerdin-panel').scrollIntoView();`);
    await app.screenshot(`window-${width}-road-card`);
    await (await app.find('#toggle-developer-panel')).click();
    await app.waitFor(`return !document.querySelector('#developer-panel').hidden;`);
    await app.screenshot(`window-${width}-developer-panel`);
  }, 120_000);
});
