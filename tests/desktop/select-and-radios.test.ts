// Two controls as the window's engine draws and drives them: the road station
// select walked with the arrow keys (the focus stays on it through each load), and
// the developer panel's radios, drawn by the page so an unchecked one looks unchecked.
import { afterEach, describe, expect, it } from 'vitest';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

afterEach(async () => {
  await app?.close();
  app = null;
});

const arrowDown = '\uE015';
const focusedIsSelect = 'return document.activeElement === document.querySelector(".vegagerdin-station-select");';

describe.skipIf(desktop().skip !== '')('controls in the desktop window', () => {
  it('walks the road stations with the arrow keys and keeps the focus on the select', async () => {
    await fixture.reset();
    app = await openDesktopApp();
    await app.waitFor('return document.querySelector("#vegagerdin-panel")?.getAttribute("data-status") === "ready";');
    await app.execute('document.querySelector(".vegagerdin-station-select").scrollIntoView({ block: "center" }); document.querySelector(".vegagerdin-station-select").focus();');
    const select = await app.find('.vegagerdin-station-select');

    await select.type(arrowDown);
    await app.waitFor('const card = document.querySelector("#vegagerdin-panel"); return card.getAttribute("data-selection-source") === "manual" && card.getAttribute("data-status") === "ready";');
    const first = await app.execute<string>('return document.querySelector("#vegagerdin-panel").getAttribute("data-station-id");');
    expect(await app.execute(focusedIsSelect)).toBe(true);

    await select.type(arrowDown);
    await app.waitFor(
      'const card = document.querySelector("#vegagerdin-panel"); return card.getAttribute("data-station-id") !== arguments[0] && card.getAttribute("data-status") === "ready";'.replace('arguments[0]', JSON.stringify(first)),
    );
    expect(await app.execute(focusedIsSelect)).toBe(true);
    await app.screenshot('road-station-select-by-keyboard', '#vegagerdin-panel');
    // The choice lives in the application's data folder: put automatic back for the
    // suite's later sessions.
    await app.execute(`localStorage.removeItem('frerin.vegagerdin.station-selection.v1');`);
  });

  it('draws the developer radios itself: an unchecked one shows no dot', async () => {
    app = await openDesktopApp('developer=1&provider=off');
    await (await app.find('#toggle-developer-panel')).click();
    await app.waitFor('return !document.querySelector("#developer-panel").hidden;');
    const radios = await app.execute<{ value: string; checked: boolean; appearance: string; dot: string; background: string }[]>(`
      return [...document.querySelectorAll('input[name="developer-data-mode"]')].map((radio) => {
        const style = getComputedStyle(radio);
        return { value: radio.value, checked: radio.checked, appearance: style.appearance || style.webkitAppearance, dot: getComputedStyle(radio, '::before').transform, background: style.backgroundColor };
      });`);
    expect(radios.map((radio) => radio.appearance)).toEqual(['none', 'none', 'none']);
    // Only the chosen one carries its dot; none is a filled white disc.
    expect(radios.map((radio) => [radio.value, radio.checked, radio.dot !== 'matrix(0, 0, 0, 0, 0, 0)'])).toEqual([
      ['mock', true, true],
      ['simulation', false, false],
      ['live', false, false],
    ]);
    expect(radios.every((radio) => radio.background !== 'rgb(255, 255, 255)')).toBe(true);
    await app.screenshot('developer-radios', '.developer-mode-selector');
  });
});
