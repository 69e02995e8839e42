// The national weather-warning card in a browser page against the fixture services:
// the CAP list asked straight from the page (a cross-origin request with its
// preflight), the orange, no-warnings and unavailable states, feed markup kept as
// text, and weekday names from the dictionaries in both languages.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { loadRoutes } from '../../tools/fixture-services/server.mjs';
import { capAlert, capPath, capTime, sampleAlerts } from '../../tools/fixture-services/payloads/imo-cap.mjs';
import { fixture, openApp, pageOrigin, screenshot, type OpenedApp } from './harness';
import { paintedFrames } from './test-clock';

let app: OpenedApp | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const json = { 'content-type': 'application/json; charset=utf-8' };

function uncaught(opened: OpenedApp): string[] {
  return opened.errors.filter((message) => !message.startsWith('Failed to load resource'));
}

async function openWithWarnings(): Promise<OpenedApp> {
  const opened = await openApp();
  await opened.page.waitForSelector('#scene[data-weather-alerts-status="ready"]');
  return opened;
}

async function card(opened: OpenedApp) {
  return opened.page.evaluate(() => {
    const scene = document.querySelector('#scene')!;
    const root = document.querySelector<HTMLElement>('#warnings-panel')!;
    const text = (selector: string) => root.querySelector(selector)?.textContent ?? null;
    return {
      level: root.getAttribute('data-level'),
      fallback: root.getAttribute('data-fallback'),
      sceneLevel: scene.getAttribute('data-weather-alerts-level'),
      sceneFallback: scene.getAttribute('data-weather-alerts-fallback'),
      pill: text('.weather-alert-level'),
      pillColour: getComputedStyle(root.querySelector('.weather-alert-level')!).backgroundColor,
      title: text('.weather-alert-title'),
      description: text('.weather-alert-description'),
      period: text('.weather-alert-period'),
      location: text('.weather-alert-location'),
      primary: text('.weather-alert-provider-primary'),
      detail: text('.weather-alert-provider-detail'),
      updated: text('.weather-alert-provider-updated'),
    };
  });
}

async function shoot(opened: OpenedApp, name: string): Promise<void> {
  await opened.page.locator('#warnings-panel').scrollIntoViewIfNeeded();
  await screenshot(opened.page, name);
}

describe('weather warnings card in a browser page', () => {
  it('shows the orange national card in both languages, the list fetched with both headers after its preflight', async () => {
    await fixture.script({ path: capPath, headers: json, body: JSON.stringify(sampleAlerts(new Date())) });
    app = await openWithWarnings();
    const icelandic = await card(app);
    expect(icelandic).toMatchObject({
      level: 'orange',
      sceneLevel: 'orange',
      fallback: 'false',
      sceneFallback: 'false',
      pill: 'Appelsínugul viðvörun',
      title: '3 virkar veðurviðvaranir á Íslandi',
      description: 'Svæði: Strandir og Norðurland vestra, Vestfirðir. Tegundir: Stormur.',
      location: 'Allt Ísland',
      primary: 'Veðurstofa Íslands',
      detail: 'CAP veðurviðvaranir',
    });
    expect(icelandic.period).toMatch(/^\S+ \d\d:\d\d – \S+ \d\d:\d\d$/);
    expect(icelandic.updated).toMatch(/^Uppfært \d\d:\d\d$/);
    await shoot(app, 'weather-alerts-orange');

    await app.page.locator('.language-selector__button[data-language="en"]').click();
    expect(await card(app)).toMatchObject({
      pill: 'Orange warning',
      title: '3 active weather warnings in Iceland',
      description: 'Areas: Strandir og Norðurland vestra, Vestfirðir. Types: Stormur.',
      location: 'All Iceland',
      detail: 'CAP weather warnings',
    });
    await shoot(app, 'weather-alerts-orange-en');

    const gets = (await fixture.requests()).filter((request) => request.path === capPath);
    expect(gets).toHaveLength(1);
    expect(gets[0]!.method).toBe('GET');
    expect(gets[0]!.headers.accept).toBe('application/json');
    expect(gets[0]!.headers['x-vi-api-version']).toBe('2026-04-14');
    // Sent from the page itself, across origins: the preflight for the custom header passed.
    expect(gets[0]!.headers.origin).toBe(pageOrigin());
    expect(uncaught(app)).toEqual([]);
  });

  it('shows green "no warnings" with fallback "false" when the service answers 204', async () => {
    app = await openWithWarnings();
    expect(await card(app)).toMatchObject({
      level: 'green',
      fallback: 'false',
      sceneFallback: 'false',
      pill: 'Engar viðvaranir',
      title: 'Engar veðurviðvaranir á Íslandi',
      period: 'Enginn gildistími skráður',
      primary: 'Veðurstofa Íslands',
    });
    await shoot(app, 'weather-alerts-none');
  });

  it('shows the unavailable fallback, not "no warnings", when the service answers 503', async () => {
    await fixture.script({ path: capPath, status: 503, headers: { 'content-type': 'text/html' }, body: '<h1>Service Unavailable</h1>' });
    app = await openWithWarnings();
    const shown = await card(app);
    expect(shown).toMatchObject({
      level: 'unknown',
      sceneLevel: 'unknown',
      fallback: 'true',
      sceneFallback: 'true',
      pill: 'Óþekkt staða',
      title: 'Veðurviðvaranir ekki tiltækar',
      description: 'Ekki tókst að sækja viðvaranir Veðurstofunnar. Ekki er vitað hvort viðvaranir séu í gildi.',
      primary: 'Varagögn',
      detail: 'Lifandi gagnaveita svaraði ekki',
      updated: '',
    });
    // A neutral pill, not the green of "no warnings".
    expect(shown.pillColour).not.toBe('rgba(134, 239, 172, 0.16)');
    expect(uncaught(app)).toEqual([]);
    await shoot(app, 'weather-alerts-unavailable');
  });

  it('shows feed markup as literal text, creating no element', async () => {
    const hostile = {
      // In force now: an ended alert would not be shown at all.
      ...capAlert({ severity: 'Extreme', regions: ['</p><script>window.pwned = 1</script>'], onset: capTime(new Date(Date.now() - 3_600_000)), expires: capTime(new Date(Date.now() + 86_400_000)) }),
      headline_is: '<img src=x onerror="window.pwned = 2">',
      event_is: '<b>x</b>',
    };
    await fixture.script({ path: capPath, headers: json, body: JSON.stringify([hostile]) });
    app = await openWithWarnings();
    const shown = await card(app);
    expect(shown.title).toBe('<img src=x onerror="window.pwned = 2">');
    expect(shown.description).toBe('Svæði: </p><script>window.pwned = 1</script>. Tegundir: <b>x</b>.');
    const created = await app.page.evaluate(() => ({
      elements: document.querySelectorAll('#warnings-panel img, #warnings-panel script, #warnings-panel b').length,
      pwned: (window as unknown as { pwned?: number }).pwned ?? null,
    }));
    expect(created).toEqual({ elements: 0, pwned: null });
  });

  it('with every outside service failing shows the unavailable fallback and throws nothing uncaught', async () => {
    const routes = (await loadRoutes()) as Array<{ path: unknown }>;
    for (const route of routes) {
      if (typeof route.path === 'string') await fixture.script({ path: route.path, status: 503, headers: { 'content-type': 'text/plain' }, body: 'Service Unavailable' });
    }
    app = await openWithWarnings();
    expect(await card(app)).toMatchObject({ level: 'unknown', fallback: 'true', title: 'Veðurviðvaranir ekki tiltækar', primary: 'Varagögn', detail: 'Lifandi gagnaveita svaraði ekki' });
    // The last answers handled and a frame painted after them.
    await app.requestsSettled();
    await paintedFrames(app.page, 2);
    expect(uncaught(app)).toEqual([]);
  });
});

describe('weekday names', () => {
  it('come from the dictionaries in the warnings card, in both languages', async () => {
    // A Thursday evening to a Saturday night; Chromium here has no Icelandic locale data.
    const alert = capAlert({ severity: 'Severe', event: 'storm', onset: '2026-12-17T17:00:00-00:00', expires: '2026-12-19T01:00:00-00:00', sent: '2026-12-17T09:00:00-00:00' });
    await fixture.script({ path: capPath, headers: { 'content-type': 'application/json; charset=utf-8' }, body: JSON.stringify([alert]) });
    app = await openApp({ fixedTime: '2026-12-17T12:00:00Z' });
    const { page } = app;
    await page.waitForSelector('#scene[data-weather-alerts-status="ready"]');
    const period = () => page.textContent('#warnings-panel .weather-alert-period');
    expect(await period()).toBe('Fim 17:00 – Lau 01:00');
    await page.click('.language-selector__button[data-language="en"]');
    await expect.poll(period).toBe('Thu 17:00 – Sat 01:00');
  });
});
