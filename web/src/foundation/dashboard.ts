// Gathers the information cards into one grid in the user's order, with a drag
// handle and a collapse toggle on each. Cards are found by their element ids, so
// this mechanism knows no card's code.
import '../../styles/dashboard.css';
import { defineAttribute, textFormat } from './attribute-key';
import {
  DashboardPreferencesStore,
  dashboardModules,
  dashboardPreferencesEvent,
  defaultDashboardPreferences,
  dropPositionFor,
  isDashboardModuleId,
  type DashboardModule,
  type DashboardModuleId,
  type DashboardPreferences,
  type DropPosition,
} from './dashboard-preferences';
import { Disposables } from './disposables';
import { languageChangeEvent, languageService, type LanguageService } from './language-service';
import { liveAnnouncer, type LiveAnnouncer } from './live-announcer';
import { cardStatusAttribute } from './provider-status';

/** The dashboard's root (ready, counts, drag state), each card's module, order and state, and the controls it adds. */
export const dashboardAttributes = {
  dashboardReady: defineAttribute('data-dashboard-ready', textFormat),
  preferencesReady: defineAttribute('data-preferences-ready', textFormat),
  dragEnabled: defineAttribute('data-drag-enabled', textFormat),
  collapseEnabled: defineAttribute('data-collapse-enabled', textFormat),
  dashboardReset: defineAttribute('data-dashboard-reset', textFormat),
  dashboardModule: defineAttribute('data-dashboard-module', textFormat),
  dashboardOrder: defineAttribute('data-dashboard-order', textFormat),
  dashboardPosition: defineAttribute('data-dashboard-position', textFormat),
  dashboardHidden: defineAttribute('data-dashboard-hidden', textFormat),
  dashboardCollapsed: defineAttribute('data-dashboard-collapsed', textFormat),
  moduleCount: defineAttribute('data-module-count', textFormat),
  hiddenModuleCount: defineAttribute('data-hidden-module-count', textFormat),
  collapsedModuleCount: defineAttribute('data-collapsed-module-count', textFormat),
  dashboardDragHandle: defineAttribute('data-dashboard-drag-handle', textFormat),
  dashboardCollapseToggle: defineAttribute('data-dashboard-collapse-toggle', textFormat),
  dashboardDragging: defineAttribute('data-dashboard-dragging', textFormat),
  dragActive: defineAttribute('data-drag-active', textFormat),
  dashboardDropPosition: defineAttribute('data-dashboard-drop-position', textFormat),
} as const;
const keys = dashboardAttributes;

export interface DashboardOptions {
  document?: Document;
  storage?: () => Storage | undefined;
  language?: LanguageService;
  announcer?: LiveAnnouncer;
}

interface DragState {
  pointerId: number;
  card: HTMLElement;
}

const moduleSelector = `[${keys.dashboardModule.name}]`;
const handleSelector = `[${keys.dashboardDragHandle.name}]`;
const toggleSelector = `[${keys.dashboardCollapseToggle.name}]`;

export class Dashboard {
  readonly root: HTMLElement;
  private readonly resetButton: HTMLButtonElement;
  private readonly doc: Document;
  private readonly store: DashboardPreferencesStore;
  private readonly language: LanguageService;
  private readonly announcer: LiveAnnouncer;
  private preferences: DashboardPreferences;
  private readonly disposables = new Disposables();
  private observer: MutationObserver | null = null;
  private drag: DragState | null = null;
  private started = false;

  constructor(options: DashboardOptions = {}) {
    this.doc = options.document ?? document;
    this.language = options.language ?? languageService;
    this.announcer = options.announcer ?? liveAnnouncer;
    this.store = new DashboardPreferencesStore(options.storage);

    this.root = this.doc.createElement('section');
    this.root.id = 'dashboard-modules';
    this.root.className = 'dashboard-modules';
    keys.dashboardReady.write(this.root, 'false');
    keys.preferencesReady.write(this.root, 'false');
    keys.dragEnabled.write(this.root, 'true');
    keys.collapseEnabled.write(this.root, 'true');

    this.resetButton = this.doc.createElement('button');
    this.resetButton.type = 'button';
    this.resetButton.className = 'dashboard-reset-button';
    keys.dashboardReset.write(this.resetButton, 'true');
    this.root.append(this.resetButton);
    this.writeRootTexts();

    this.preferences = this.store.load();
  }

  start(): void {
    if (this.started) return;
    const content = this.doc.querySelector<HTMLElement>('.scene-content');
    if (!content) return;
    this.started = true;
    content.append(this.root);
    // Written at once, so an order of an earlier version is stored in today's form.
    this.preferences = this.store.save(this.preferences);
    this.mount();

    const view = this.doc.defaultView ?? window;
    const observer = new view.MutationObserver(() => this.mount());
    observer.observe(content, { childList: true });
    this.observer = observer;
    this.disposables.add(() => {
      observer.disconnect();
      this.observer = null;
    });
    // A card that turns to an error is said once by the page's live region.
    const statuses = new view.MutationObserver((records) => this.announceErrors(records));
    statuses.observe(this.root, { subtree: true, attributes: true, attributeFilter: [cardStatusAttribute.name], attributeOldValue: true });
    this.disposables.add(() => statuses.disconnect());
    this.disposables.listen(view, dashboardPreferencesEvent, (event) => this.apply(event.detail));
    this.disposables.listen(view, languageChangeEvent, () => {
      this.writeRootTexts();
      this.mount();
    });
    this.disposables.listen(this.root, 'click', (event) => this.onClick(event));
    this.disposables.listen(this.root, 'pointerdown', (event) => this.onPointerDown(event));
    this.disposables.listen(this.root, 'pointermove', (event) => this.onPointerMove(event));
    this.disposables.listen(this.root, 'pointerup', (event) => this.onPointerUp(event));
    this.disposables.listen(this.root, 'pointercancel', (event) => {
      if (this.drag?.pointerId === event.pointerId) this.clearDrag();
    });
    this.disposables.listen(this.root, 'keydown', (event) => this.onKeyDown(event));
  }

  stop(): void {
    this.disposables.dispose();
    this.clearDrag();
    this.started = false;
  }

  /** The preferences in force (a copy). */
  getPreferences(): DashboardPreferences {
    return structuredClone(this.preferences);
  }

  private apply(preferences: unknown): void {
    this.preferences = this.store.save(preferences);
    this.mount();
  }

  private announceErrors(records: readonly MutationRecord[]): void {
    // Per card, its status before this batch of changes and its status now.
    const before = new Map<HTMLElement, string | null>();
    for (const record of records) {
      const card = record.target;
      if (card instanceof HTMLElement && card.parentElement === this.root && !before.has(card)) before.set(card, record.oldValue);
    }
    for (const [card, oldValue] of before) {
      if (oldValue === 'error' || cardStatusAttribute.text(card) !== 'error' || card.hidden) continue;
      const module = dashboardModules.find((candidate) => candidate.id === keys.dashboardModule.text(card));
      if (module) this.announcer.announce(`${this.language.t(module.labelKey)}: ${this.language.t('dashboard.cardError')}`);
    }
  }

  private writeRootTexts(): void {
    this.root.setAttribute('aria-label', this.language.t('dashboard.ariaLabel'));
    this.resetButton.textContent = this.language.t('dashboard.reset');
    this.resetButton.title = this.language.t('dashboard.resetTitle');
  }

  private cards(): HTMLElement[] {
    return [...this.root.children].filter((child): child is HTMLElement => child instanceof HTMLElement && keys.dashboardModule.text(child) !== null);
  }

  private mount(): void {
    const focused = this.doc.activeElement;
    const keepFocus = focused instanceof HTMLElement && focused !== this.root && this.root.contains(focused) ? focused : null;

    for (const module of dashboardModules) {
      const card = this.doc.getElementById(module.elementId);
      if (!card) continue;
      keys.dashboardModule.write(card, module.id);
      keys.dashboardOrder.write(card, String(module.order));
      this.takeIn(card, module);
      if (card.parentElement !== this.root) this.root.append(card);
    }

    const rank = (card: HTMLElement): number => {
      const id = keys.dashboardModule.text(card);
      const index = isDashboardModuleId(id) ? this.preferences.order.indexOf(id) : -1;
      return index < 0 ? 999 : index;
    };
    const sorted = this.cards()
      .map((card, index) => ({ card, index, rank: rank(card) }))
      .sort((a, b) => a.rank - b.rank || a.index - b.index)
      .map((entry) => entry.card);

    let hiddenCount = 0;
    let collapsedCount = 0;
    sorted.forEach((card, index) => {
      const id = keys.dashboardModule.text(card) as DashboardModuleId;
      const hidden = this.preferences.hidden.includes(id);
      const collapsed = this.preferences.collapsed.includes(id);
      if (hidden) hiddenCount += 1;
      if (collapsed) collapsedCount += 1;
      keys.dashboardPosition.write(card, String(index + 1));
      keys.dashboardHidden.write(card, String(hidden));
      keys.dashboardCollapsed.write(card, String(collapsed));
      this.labelControls(card, id, collapsed);
    });

    this.arrange([this.resetButton, ...sorted]);
    keys.dashboardReady.write(this.root, 'true');
    keys.preferencesReady.write(this.root, 'true');
    keys.moduleCount.write(this.root, String(sorted.length));
    keys.hiddenModuleCount.write(this.root, String(hiddenCount));
    keys.collapsedModuleCount.write(this.root, String(collapsedCount));
    // Our own moves out of the content column are no change to react to.
    this.observer?.takeRecords();
    if (keepFocus && this.doc.activeElement !== keepFocus && this.root.contains(keepFocus)) keepFocus.focus();
  }

  /**
   * Puts the root's children in this order, moving only those out of place: a moved
   * card loses the scroll positions inside it, so cards already in place stay put.
   */
  private arrange(wanted: readonly HTMLElement[]): void {
    wanted.forEach((element, index) => {
      const present = this.root.children[index] ?? null;
      if (present !== element) this.root.insertBefore(element, present);
    });
    for (const extra of [...this.root.children].slice(wanted.length)) extra.remove();
  }

  /** Gives a card its controls bar, collapsed title and content wrapper, once; later stray children join the wrapper. */
  private takeIn(card: HTMLElement, module: DashboardModule): void {
    const wrapperId = `dashboard-module-content-${module.id}`;
    let controls = [...card.children].find((child) => child.classList.contains('dashboard-module-controls')) as HTMLElement | undefined;
    let wrapper = [...card.children].find((child) => child.classList.contains('dashboard-module-content')) as HTMLElement | undefined;
    if (!wrapper) {
      wrapper = this.doc.createElement('div');
      wrapper.className = 'dashboard-module-content';
      wrapper.id = wrapperId;
    }
    let title = [...card.children].find((child) => child.classList.contains('dashboard-module-title')) as HTMLElement | undefined;
    if (!title) {
      title = this.doc.createElement('h2');
      title.className = 'dashboard-module-title';
    }
    for (const child of [...card.childNodes]) {
      if (child !== controls && child !== wrapper && child !== title) wrapper.append(child);
    }
    if (wrapper.parentElement !== card || card.lastElementChild !== wrapper) card.append(wrapper);
    if (!controls) {
      controls = this.doc.createElement('div');
      controls.className = 'dashboard-module-controls';
      const handle = this.doc.createElement('button');
      handle.type = 'button';
      handle.className = 'dashboard-drag-handle';
      handle.draggable = false;
      keys.dashboardDragHandle.write(handle, 'true');
      handle.textContent = '⠿';
      const toggle = this.doc.createElement('button');
      toggle.type = 'button';
      toggle.className = 'dashboard-collapse-toggle';
      keys.dashboardCollapseToggle.write(toggle, 'true');
      toggle.setAttribute('aria-controls', wrapper.id);
      controls.append(handle, toggle);
    }
    if (card.firstElementChild !== controls) card.prepend(controls);
    if (controls.nextElementSibling !== title) controls.after(title);
  }

  private labelControls(card: HTMLElement, id: DashboardModuleId, collapsed: boolean): void {
    const module = dashboardModules.find((candidate) => candidate.id === id);
    const label = module ? this.language.t(module.labelKey) : id;
    const handle = card.querySelector<HTMLElement>(`:scope > .dashboard-module-controls > ${handleSelector}`);
    const toggle = card.querySelector<HTMLElement>(`:scope > .dashboard-module-controls > ${toggleSelector}`);
    const title = card.querySelector<HTMLElement>(':scope > .dashboard-module-title');
    if (title && title.textContent !== label) title.textContent = label;
    if (handle) {
      handle.setAttribute('aria-label', `${this.language.t('dashboard.move')} ${label}`);
      handle.title = this.language.t('dashboard.dragHint');
      // The keys are the handle's description too: a tooltip alone reaches no keyboard or screen reader user.
      const hintId = `dashboard-move-hint-${id}`;
      let hint = this.doc.getElementById(hintId);
      if (!hint) {
        hint = this.doc.createElement('span');
        hint.id = hintId;
        hint.className = 'visually-hidden';
        handle.after(hint);
      }
      hint.textContent = this.language.t('dashboard.dragHint');
      handle.setAttribute('aria-describedby', hintId);
    }
    if (toggle) {
      toggle.setAttribute('aria-expanded', String(!collapsed));
      toggle.setAttribute('aria-label', `${this.language.t(collapsed ? 'dashboard.expand' : 'dashboard.collapse')} ${label}`);
      toggle.title = this.language.t(collapsed ? 'dashboard.expandCard' : 'dashboard.collapseCard');
      toggle.textContent = collapsed ? '▶' : '▼';
    }
  }

  /** The card (a direct child of the root) that holds `target`, if any. */
  private cardOf(target: EventTarget | null): HTMLElement | null {
    if (!(target instanceof Element)) return null;
    const card = target.closest<HTMLElement>(moduleSelector);
    return card && card.parentElement === this.root ? card : null;
  }

  private onClick(event: MouseEvent): void {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    if (target.closest(`[${keys.dashboardReset.name}]`) === this.resetButton) {
      this.apply(defaultDashboardPreferences());
      this.resetButton.focus();
      return;
    }
    const toggle = target.closest<HTMLElement>(toggleSelector);
    const card = this.cardOf(toggle);
    if (!toggle || !card) return;
    const id = keys.dashboardModule.text(card) as DashboardModuleId;
    const collapsed = this.preferences.collapsed.includes(id)
      ? this.preferences.collapsed.filter((entry) => entry !== id)
      : [...this.preferences.collapsed, id];
    this.apply({ ...this.preferences, collapsed });
    toggle.focus();
  }

  private onPointerDown(event: PointerEvent): void {
    if (!event.isPrimary || event.button !== 0) return;
    const handle = event.target instanceof Element ? event.target.closest<HTMLElement>(handleSelector) : null;
    const card = this.cardOf(handle);
    if (!handle || !card) return;
    event.preventDefault();
    this.clearDrag();
    this.drag = { pointerId: event.pointerId, card };
    keys.dashboardDragging.write(card, 'true');
    keys.dragActive.write(this.root, 'true');
    try {
      handle.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; the drag still ends on release.
    }
  }

  private onPointerMove(event: PointerEvent): void {
    if (!this.drag || event.pointerId !== this.drag.pointerId) return;
    event.preventDefault();
    // The captured pointer's events all target the handle, so the card under it is found by position.
    const over = this.cardAt(event.clientX, event.clientY);
    this.clearDropMarkers();
    if (!over || over === this.drag.card) return;
    keys.dashboardDropPosition.write(over, dropPositionFor(over.getBoundingClientRect(), event.clientX, event.clientY));
  }

  private onPointerUp(event: PointerEvent): void {
    if (!this.drag || event.pointerId !== this.drag.pointerId) return;
    event.preventDefault();
    const dragged = this.drag.card;
    const target = this.cards().find((card) => card !== dragged && keys.dashboardDropPosition.text(card) !== null);
    const position = (target ? keys.dashboardDropPosition.text(target) : undefined) as DropPosition | undefined;
    this.clearDrag();
    if (!target) return;
    if (position === 'after') target.after(dragged);
    else target.before(dragged);
    this.storeOrder();
  }

  private onKeyDown(event: KeyboardEvent): void {
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    const handle = event.target instanceof Element ? event.target.closest<HTMLElement>(handleSelector) : null;
    const card = this.cardOf(handle);
    if (!handle || !card) return;
    event.preventDefault();
    // A card that is not displayed (hidden by the user or by its own component) is no place to move past.
    const cards = this.cards().filter((candidate) => candidate === card || this.isDisplayed(candidate));
    const index = cards.indexOf(card);
    const neighbour = cards[event.key === 'ArrowUp' ? index - 1 : index + 1];
    if (!neighbour) return;
    if (event.key === 'ArrowUp') neighbour.before(card);
    else neighbour.after(card);
    this.storeOrder();
    handle.focus();
    this.announceMove(card, event.key === 'ArrowUp' ? 'dashboard.movedUp' : 'dashboard.movedDown');
  }

  /** "Veðurspá færð upp, 2 af 9": where the card now is among the cards shown. */
  private announceMove(card: HTMLElement, key: 'dashboard.movedUp' | 'dashboard.movedDown'): void {
    const module = dashboardModules.find((candidate) => candidate.id === keys.dashboardModule.text(card));
    const shown = this.cards().filter((candidate) => candidate === card || this.isDisplayed(candidate));
    const t = (name: string) => this.language.t(name);
    this.announcer.announce(`${module ? t(module.labelKey) : ''} ${t(key)}, ${shown.indexOf(card) + 1} ${t('dashboard.positionOf')} ${shown.length}`);
  }

  private isDisplayed(card: HTMLElement): boolean {
    if (card.hidden || keys.dashboardHidden.text(card) === 'true') return false;
    const view = this.doc.defaultView;
    return !view || view.getComputedStyle(card).display !== 'none';
  }

  private cardAt(x: number, y: number): HTMLElement | null {
    for (const card of this.cards()) {
      const box = card.getBoundingClientRect();
      if (box.width > 0 && box.height > 0 && x >= box.left && x < box.right && y >= box.top && y < box.bottom) return card;
    }
    return null;
  }

  private storeOrder(): void {
    const order = this.cards().map((card) => keys.dashboardModule.text(card));
    this.apply({ ...this.preferences, order });
  }

  private clearDropMarkers(): void {
    for (const card of this.root.querySelectorAll(`[${keys.dashboardDropPosition.name}]`)) keys.dashboardDropPosition.write(card, null);
  }

  private clearDrag(): void {
    if (this.drag) keys.dashboardDragging.write(this.drag.card, null);
    this.drag = null;
    keys.dragActive.write(this.root, null);
    this.clearDropMarkers();
  }
}
