// The desktop window against what an attacker or a broken web process can do: the page's
// Content-Security-Policy keeps an injected inline script from running while every card
// still loads, and a web process that ends (killed here by its id) brings the page back.
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { desktop, fixture, openDesktopApp, type DesktopSession } from './webdriver';

let app: DesktopSession | null = null;

beforeEach(async () => {
  await fixture.reset();
});

afterEach(async () => {
  await app?.close();
  app = null;
  await fixture.reset();
});

const cards = ['forecast-panel', 'national-summary-panel', 'vegagerdin-panel', 'aurora-panel', 'air-quality-panel', 'warnings-panel', 'earth-panel', 'volcano-panel'];
const cardsSettled = `return ${JSON.stringify(cards)}.every((id) => ['ready', 'error'].includes(document.getElementById(id)?.getAttribute('data-status')));`;

function cardStates(session: DesktopSession): Promise<Record<string, string | null>> {
  return session.execute(`return Object.fromEntries(arguments[0].map((id) => [id, document.getElementById(id)?.getAttribute('data-status') ?? null]));`, cards);
}

/** Processes of this machine as [pid, parent pid, name]. */
function processes(): Array<[number, number, string]> {
  const list: Array<[number, number, string]> = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      // "pid (name) state ppid …"; the name may hold spaces and brackets.
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const parent = Number(stat.slice(close + 2).split(' ')[1]);
      list.push([Number(entry), parent, name]);
    } catch {
      // gone meanwhile
    }
  }
  return list;
}

/** The web content processes of this suite's program (the driver starts it; its path is ours alone). */
function webProcessesOfTheProgram(): number[] {
  const all = processes();
  const programs = all.filter(([pid]) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === desktop().program;
    } catch {
      return false;
    }
  });
  return all.filter(([, parent, name]) => programs.some(([pid]) => pid === parent) && name.startsWith('WebKitWebProces')).map(([pid]) => pid);
}

describe.skipIf(desktop().skip !== '')('hostile input in the desktop window', () => {
  it('runs no injected inline script or eval and still loads every card', async () => {
    app = await openDesktopApp();
    await app.waitFor(cardsSettled, 30_000);
    expect(Object.values(await cardStates(app)).every((state) => state === 'ready')).toBe(true);
    const seen = await app.executeAsync<Record<string, unknown>>(`
      const done = arguments[arguments.length - 1];
      const violations = [];
      document.addEventListener('securitypolicyviolation', (event) => violations.push(event.effectiveDirective));
      const script = document.createElement('script');
      script.textContent = 'window.__frerinInjected = true;';
      document.head.append(script);
      const handler = document.createElement('img');
      handler.setAttribute('onerror', 'window.__frerinHandler = true;');
      handler.src = 'data:,not-an-image';
      document.body.append(handler);
      let evalRan = false;
      try { evalRan = eval('true'); } catch (error) { evalRan = false; }
      const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? null;
      // Each refusal is reported by an event of its own: the script, the handler and eval.
      const report = () => {
        if (violations.length < 3) return requestAnimationFrame(report);
        done({ injected: window.__frerinInjected === true, handler: window.__frerinHandler === true, evalRan, violations, policy });
      };
      report();
    `);
    expect(seen).toMatchObject({ injected: false, handler: false, evalRan: false });
    expect(seen.policy).toMatch(/^script-src 'self'; connect-src 'self' [^;]+; frame-src 'none'; object-src 'none'$/);
  });

  it('brings the start page back after the web process is killed', async () => {
    app = await openDesktopApp();
    await app.execute(`window.__frerinBeforeCrash = true;`);
    const killed = webProcessesOfTheProgram();
    expect(killed.length).toBeGreaterThan(0);
    for (const pid of killed) process.kill(pid, 'SIGKILL');
    // A new document (the mark is gone) that boots to the end and loads its cards again.
    await app.waitFor(`return window.__frerinBeforeCrash === undefined && document.querySelector('#scene')?.getAttribute('data-boot-state') === 'ready';`, 30_000);
    await app.waitFor(cardsSettled, 30_000);
    const now = webProcessesOfTheProgram();
    expect(now.some((pid) => !killed.includes(pid))).toBe(true);
    await app.screenshot('after-web-process-ended');
  });
});
