// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage, throwingStorage } from '../test-support/storage';
import { Dashboard } from './dashboard';
import { dashboardModuleIds, dashboardPreferencesKey } from './dashboard-preferences';
import { LanguageService } from './language-service';
import { LiveAnnouncer } from './live-announcer';

let storage: Storage;
let language: LanguageService;
let dashboard: Dashboard | null = null;

/** A stand-in card as another subsystem would append it. */
function card(id: string, text = id): HTMLElement {
  const section = document.createElement('section');
  section.id = id;
  const heading = document.createElement('h2');
  heading.textContent = text;
  section.append(heading, document.createTextNode(' body'));
  document.querySelector('.scene-content')!.append(section);
  return section;
}

function build(options: { storage?: Storage } = {}): Dashboard {
  dashboard = new Dashboard({ storage: () => options.storage ?? storage, language });
  return dashboard;
}

const root = () => document.getElementById('dashboard-modules')!;
const order = () => [...root().children].map((child) => child.getAttribute('data-dashboard-module') ?? child.className);
const stored = () => JSON.parse(storage.getItem(dashboardPreferencesKey) ?? 'null') as { order: string[]; hidden: string[]; collapsed: string[] };
const handle = (id: string) => root().querySelector<HTMLButtonElement>(`[data-dashboard-module="${id}"] .dashboard-drag-handle`)!;
const toggle = (id: string) => root().querySelector<HTMLButtonElement>(`[data-dashboard-module="${id}"] .dashboard-collapse-toggle`)!;
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  document.body.innerHTML = '<main><section id="scene"><div class="scene-content"><header class="top-bar"></header><section class="hero-card"></section></div></section></main>';
  storage = memoryStorage();
  language = new LanguageService({ storage: memoryStorage });
  language.start();
});

afterEach(() => {
  dashboard?.stop();
  dashboard = null;
  document.body.replaceChildren();
});

describe('Dashboard mounting', () => {
  it('gathers the known cards in the default order with their controls, and stores the defaults', () => {
    card('volcano-panel');
    card('forecast-panel', 'Veðurspá');
    card('earth-panel');
    card('unrelated-panel');
    const view = build();
    expect(view.root.getAttribute('data-dashboard-ready')).toBe('false');
    view.start();

    expect(root().parentElement?.className).toBe('scene-content');
    expect(root().parentElement?.lastElementChild).toBe(root());
    expect(order()).toEqual(['dashboard-reset-button', 'forecast', 'earth', 'volcano']);
    expect(document.getElementById('unrelated-panel')?.parentElement?.className).toBe('scene-content');
    expect(stored()).toEqual({ version: 1, order: [...dashboardModuleIds], hidden: [], collapsed: [] });

    const attributes = (name: string) => [...root().children].slice(1).map((child) => child.getAttribute(name));
    expect(attributes('data-dashboard-order')).toEqual(['10', '70', '80']);
    expect(attributes('data-dashboard-position')).toEqual(['1', '2', '3']);
    expect(attributes('data-dashboard-hidden')).toEqual(['false', 'false', 'false']);
    expect(attributes('data-dashboard-collapsed')).toEqual(['false', 'false', 'false']);
    expect(Object.fromEntries(['data-dashboard-ready', 'data-preferences-ready', 'data-drag-enabled', 'data-collapse-enabled', 'data-module-count', 'data-hidden-module-count', 'data-collapsed-module-count', 'aria-label'].map((name) => [name, root().getAttribute(name)]))).toEqual({
      'data-dashboard-ready': 'true',
      'data-preferences-ready': 'true',
      'data-drag-enabled': 'true',
      'data-collapse-enabled': 'true',
      'data-module-count': '3',
      'data-hidden-module-count': '0',
      'data-collapsed-module-count': '0',
      'aria-label': 'Frerin upplýsingaborð',
    });

    const reset = root().firstElementChild as HTMLButtonElement;
    expect([reset.type, reset.textContent, reset.title, reset.getAttribute('data-dashboard-reset')]).toEqual(['button', 'Endurstilla röðun', 'Færa kubba aftur í sjálfgefna röð', 'true']);

    const forecast = document.getElementById('forecast-panel')!;
    expect([...forecast.children].map((child) => child.className)).toEqual(['dashboard-module-controls', 'dashboard-module-title', 'dashboard-module-content']);
    expect(forecast.querySelector('.dashboard-module-title')?.textContent).toBe('Veðurspá');
    const content = forecast.lastElementChild!;
    expect(content.id).toBe('dashboard-module-content-forecast');
    expect(content.textContent).toBe('Veðurspá body');
    expect([handle('forecast').type, handle('forecast').draggable, handle('forecast').textContent, handle('forecast').getAttribute('aria-label'), handle('forecast').title]).toEqual([
      'button',
      false,
      '⠿',
      'Færa Veðurspá',
      'Dragðu til eða notaðu Alt + ör upp/niður',
    ]);
    // The keys are the handle's description, not only its tooltip.
    expect(document.getElementById(handle('forecast').getAttribute('aria-describedby')!)?.textContent).toBe('Dragðu til eða notaðu Alt + ör upp/niður');
    expect([toggle('forecast').getAttribute('aria-controls'), toggle('forecast').getAttribute('aria-expanded'), toggle('forecast').textContent, toggle('forecast').getAttribute('aria-label'), toggle('forecast').title]).toEqual([
      'dashboard-module-content-forecast',
      'true',
      '▼',
      'Fella saman Veðurspá',
      'Fella kort saman',
    ]);
  });

  it('places by the stored order and rewrites an earlier default order at start', () => {
    storage.setItem(dashboardPreferencesKey, JSON.stringify({ version: 1, order: ['volcano', 'forecast', 'bogus', 'forecast'], hidden: ['earth'], collapsed: ['volcano'] }));
    for (const id of ['forecast-panel', 'earth-panel', 'volcano-panel', 'aurora-panel']) card(id);
    build().start();
    expect(order()).toEqual(['dashboard-reset-button', 'volcano', 'forecast', 'aurora', 'earth']);
    expect(root().querySelector('#earth-panel')?.getAttribute('data-dashboard-hidden')).toBe('true');
    expect([root().getAttribute('data-hidden-module-count'), root().getAttribute('data-collapsed-module-count')]).toEqual(['1', '1']);
    expect(stored().order).toEqual(['volcano', 'forecast', 'national-summary', 'road-weather', 'aurora', 'journey', 'warnings', 'earth', 'air-quality']);

    storage.setItem(dashboardPreferencesKey, JSON.stringify({ version: 1, order: ['forecast', 'national-summary', 'road-weather', 'aurora', 'air-quality', 'warnings', 'earth', 'volcano', 'journey'], hidden: [], collapsed: [] }));
    dashboard!.stop();
    build().start();
    expect(stored().order).toEqual([...dashboardModuleIds]);
  });

  it('takes in a card added after start, by the stored order, without mounting again and again', async () => {
    storage.setItem(dashboardPreferencesKey, JSON.stringify({ order: ['volcano', 'earth', 'forecast'] }));
    card('forecast-panel');
    card('volcano-panel');
    const view = build();
    view.start();
    const moves = vi.spyOn(view.root, 'insertBefore');
    card('earth-panel');
    await flush();
    await flush();
    expect(order()).toEqual(['dashboard-reset-button', 'volcano', 'earth', 'forecast']);
    // Only the newcomer moves; the cards already in place keep the scroll inside them.
    expect(moves.mock.calls.map(([moved]) => (moved as HTMLElement).id)).toEqual(['earth-panel']);
    moves.mockClear();
    toggle('volcano').click();
    expect(moves).not.toHaveBeenCalled();
    expect(root().getAttribute('data-module-count')).toBe('3');
  });

  it('reuses the controls and wrapper on every mounting, and keeps later children of a card inside its wrapper', () => {
    const forecast = card('forecast-panel');
    build().start();
    window.dispatchEvent(new CustomEvent('frerin:dashboard-preferences', { detail: { collapsed: ['forecast'] } }));
    const late = document.createElement('p');
    late.textContent = 'late';
    forecast.append(late);
    language.setLanguage('en');
    expect(forecast.querySelectorAll('.dashboard-module-controls')).toHaveLength(1);
    expect(forecast.querySelectorAll('.dashboard-module-content')).toHaveLength(1);
    expect(late.parentElement?.id).toBe('dashboard-module-content-forecast');
  });

  it('works on a failing storage: defaults apply and changes still show', () => {
    card('forecast-panel');
    card('earth-panel');
    build({ storage: throwingStorage() }).start();
    expect(order()).toEqual(['dashboard-reset-button', 'forecast', 'earth']);
    toggle('earth').click();
    expect(root().querySelector('#earth-panel')?.getAttribute('data-dashboard-collapsed')).toBe('true');
  });

  it('does nothing without a content column, and stop is harmless before and after start', () => {
    document.querySelector('.scene-content')!.remove();
    const view = build();
    view.stop();
    view.start();
    expect(view.root.isConnected).toBe(false);
    view.stop();
  });

  it('relabels on a language change', () => {
    card('forecast-panel');
    build().start();
    language.setLanguage('en');
    expect([root().getAttribute('aria-label'), root().firstElementChild?.textContent, handle('forecast').getAttribute('aria-label'), toggle('forecast').getAttribute('aria-label')]).toEqual([
      'Frerin information dashboard',
      'Reset order',
      'Move Weather forecast',
      'Collapse Weather forecast',
    ]);
  });
});

describe('Dashboard controls', () => {
  beforeEach(() => {
    for (const id of ['forecast-panel', 'aurora-panel', 'earth-panel']) card(id);
    build().start();
  });

  it('collapses and expands, keeping the focus on the toggle', () => {
    toggle('forecast').focus();
    toggle('forecast').click();
    expect([toggle('forecast').textContent, toggle('forecast').getAttribute('aria-expanded'), toggle('forecast').getAttribute('aria-label'), toggle('forecast').title]).toEqual([
      '▶',
      'false',
      'Opna Veðurspá',
      'Opna kort',
    ]);
    expect(document.activeElement).toBe(toggle('forecast'));
    expect(stored().collapsed).toEqual(['forecast']);
    toggle('forecast').click();
    expect([toggle('forecast').textContent, stored().collapsed]).toEqual(['▼', []]);
  });

  it('restores the defaults with the reset button, showing hidden cards again', () => {
    window.dispatchEvent(new CustomEvent('frerin:dashboard-preferences', { detail: { order: ['earth', 'aurora'], hidden: ['earth'], collapsed: ['aurora'] } }));
    expect(order()).toEqual(['dashboard-reset-button', 'earth', 'aurora', 'forecast']);
    expect(root().getAttribute('data-hidden-module-count')).toBe('1');
    const reset = root().firstElementChild as HTMLButtonElement;
    reset.focus();
    reset.click();
    expect(order()).toEqual(['dashboard-reset-button', 'forecast', 'aurora', 'earth']);
    expect(stored()).toEqual({ version: 1, order: [...dashboardModuleIds], hidden: [], collapsed: [] });
    expect(document.activeElement).toBe(reset);
  });

  it.each([
    ['Alt+Down on the first card', 'forecast', 'ArrowDown', ['aurora', 'forecast', 'earth']],
    ['Alt+Up on the last card', 'earth', 'ArrowUp', ['forecast', 'earth', 'aurora']],
    ['Alt+Up on the first card', 'forecast', 'ArrowUp', ['forecast', 'aurora', 'earth']],
    ['Alt+Down on the last card', 'earth', 'ArrowDown', ['forecast', 'aurora', 'earth']],
  ])('%s', (_name, id, key, expected) => {
    handle(id).focus();
    const event = new KeyboardEvent('keydown', { key, altKey: true, bubbles: true, cancelable: true });
    handle(id).dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(order().slice(1)).toEqual(expected);
    expect(document.activeElement).toBe(handle(id));
    expect([...root().children].slice(1).map((child) => child.getAttribute('data-dashboard-position'))).toEqual(['1', '2', '3']);
  });

  it.each([
    ['its component hid it', (card: HTMLElement) => (card.hidden = true)],
    ['a style takes it out', (card: HTMLElement) => (card.style.display = 'none')],
  ])('Alt+Down moves past a neighbour that is not displayed (%s)', (_name, hide) => {
    hide(document.getElementById('aurora-panel')!);
    handle('forecast').dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', altKey: true, bubbles: true, cancelable: true }));
    expect(order().slice(1)).toEqual(['aurora', 'earth', 'forecast']);
  });

  it('says once, in the live region, that a card failed to load', async () => {
    dashboard!.stop();
    const said: string[] = [];
    const announcer = new LiveAnnouncer();
    vi.spyOn(announcer, 'announce').mockImplementation((text) => void said.push(text));
    dashboard = new Dashboard({ storage: () => storage, language, announcer });
    dashboard.start();
    const aurora = document.getElementById('aurora-panel')!;
    aurora.setAttribute('data-status', 'loading');
    aurora.setAttribute('data-status', 'error');
    aurora.querySelector('.dashboard-module-content')!.setAttribute('data-status', 'error');
    await Promise.resolve();
    aurora.setAttribute('data-status', 'error');
    await Promise.resolve();
    expect(said).toEqual(['Norðurljós: gögnin bárust ekki']);
  });

  it('ignores arrows without Alt', () => {
    const event = new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true, cancelable: true });
    handle('forecast').dispatchEvent(event);
    expect([event.defaultPrevented, order().slice(1)]).toEqual([false, ['forecast', 'aurora', 'earth']]);
  });

  describe('dragging', () => {
    // Cards stacked 200 px high from y = 0; the handle's events carry the pointer's position.
    beforeEach(() => {
      [...root().children].slice(1).forEach((child, index) => {
        child.getBoundingClientRect = () => ({ left: 0, top: index * 200, width: 600, height: 200, right: 600, bottom: index * 200 + 200, x: 0, y: index * 200, toJSON: () => ({}) });
      });
    });

    function pointer(type: string, target: Element, init: { x?: number; y?: number; pointerId?: number; isPrimary?: boolean; button?: number } = {}): MouseEvent {
      const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: init.x ?? 0, clientY: init.y ?? 0, button: init.button ?? 0 });
      Object.defineProperties(event, { pointerId: { value: init.pointerId ?? 1 }, isPrimary: { value: init.isPrimary ?? true } });
      target.dispatchEvent(event);
      return event;
    }

    it('moves the dragged card after the card whose bottom sixth it is dropped on, and stores the order', () => {
      const grip = handle('forecast');
      expect(pointer('pointerdown', grip).defaultPrevented).toBe(true);
      expect([root().getAttribute('data-drag-active'), document.getElementById('forecast-panel')?.getAttribute('data-dashboard-dragging')]).toEqual(['true', 'true']);
      pointer('pointermove', grip, { x: 100, y: 100 });
      expect(root().querySelector('[data-dashboard-drop-position]')).toBeNull();
      pointer('pointermove', grip, { x: 100, y: 390 });
      expect(document.getElementById('aurora-panel')?.getAttribute('data-dashboard-drop-position')).toBe('after');
      pointer('pointermove', grip, { x: 100, y: 500 });
      expect(document.getElementById('aurora-panel')?.hasAttribute('data-dashboard-drop-position')).toBe(false);
      expect(document.getElementById('earth-panel')?.getAttribute('data-dashboard-drop-position')).toBe('before');
      pointer('pointermove', grip, { x: 100, y: 390 });
      pointer('pointerup', grip, { x: 100, y: 390 });
      expect(order().slice(1)).toEqual(['aurora', 'forecast', 'earth']);
      expect(stored().order.slice(0, 3)).toEqual(['aurora', 'forecast', 'earth']);
      expect(root().hasAttribute('data-drag-active')).toBe(false);
      expect(root().querySelector('[data-dashboard-dragging], [data-dashboard-drop-position]')).toBeNull();
    });

    it.each([
      ['a pointer that is not primary', { isPrimary: false }],
      ['another button', { button: 2 }],
    ])('ignores %s pressing the handle', (_name, init) => {
      pointer('pointerdown', handle('forecast'), init);
      expect(root().hasAttribute('data-drag-active')).toBe(false);
    });

    it('ignores moves of another pointer and ends on cancel without moving anything', () => {
      const grip = handle('earth');
      pointer('pointerdown', grip);
      pointer('pointermove', grip, { x: 500, y: 100, pointerId: 9 });
      expect(root().querySelector('[data-dashboard-drop-position]')).toBeNull();
      pointer('pointermove', grip, { x: 500, y: 100 });
      expect(document.getElementById('forecast-panel')?.getAttribute('data-dashboard-drop-position')).toBe('after');
      pointer('pointercancel', grip);
      pointer('pointerup', grip, { x: 500, y: 100 });
      expect(order().slice(1)).toEqual(['forecast', 'aurora', 'earth']);
      expect(root().querySelector('[data-dashboard-drop-position]')).toBeNull();
    });

    it('does not start from a press outside a handle', () => {
      pointer('pointerdown', document.querySelector('#forecast-panel h2')!);
      expect(root().hasAttribute('data-drag-active')).toBe(false);
    });
  });
});
