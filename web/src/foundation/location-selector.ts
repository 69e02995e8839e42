// The search popover that opens from the place name in the hero card.
import '../../styles/selectors.css';
import { Disposables } from './disposables';
import { languageChangeEvent, languageService, type LanguageService } from './language-service';
import { defaultSearchLimit, locationCatalogue, searchLocations, type CatalogueLocation } from './location-catalogue';

export interface LocationSelectorOptions {
  language?: LanguageService;
  locations?: readonly CatalogueLocation[];
}

interface OpenPopover {
  popover: HTMLDivElement;
  field: HTMLInputElement;
  results: HTMLDivElement;
  disposables: Disposables;
}

export class LocationSelector {
  private readonly language: LanguageService;
  private readonly locations: readonly CatalogueLocation[];
  private readonly disposables = new Disposables();
  private open: OpenPopover | null = null;
  private started = false;
  private closedByPress = false;

  constructor(
    private readonly trigger: HTMLElement,
    private readonly onSelect: (location: CatalogueLocation) => void,
    options: LocationSelectorOptions = {},
  ) {
    this.language = options.language ?? languageService;
    this.locations = options.locations ?? locationCatalogue;
  }

  get isOpen(): boolean {
    return this.open !== null;
  }

  start(): void {
    if (this.started) return;
    this.started = true;
    const trigger = this.trigger;
    trigger.classList.add('production-location-trigger');
    if (!(trigger instanceof HTMLButtonElement)) {
      trigger.setAttribute('role', 'button');
      trigger.setAttribute('tabindex', '0');
    }
    trigger.setAttribute('aria-haspopup', 'dialog');
    trigger.setAttribute('aria-expanded', 'false');
    // The place name stays the button's name (what a voice user says); what it does is its description.
    this.describeTrigger();
    this.disposables.listen(trigger, 'click', () => {
      // A press on the name that just closed the popover must not open it again.
      if (this.closedByPress) {
        this.closedByPress = false;
        return;
      }
      this.toggle();
    });
    this.disposables.listen(trigger, 'keydown', (event) => {
      // A native button clicks itself on Enter and Space.
      if (trigger instanceof HTMLButtonElement) return;
      if (event.key !== 'Enter' && event.key !== ' ' && event.key !== 'Spacebar') return;
      // Space would otherwise scroll the page.
      event.preventDefault();
      if (event.repeat) return;
      this.toggle();
    });
    this.disposables.listen(window, languageChangeEvent, () => this.onLanguageChange());
  }

  stop(): void {
    this.close();
    this.disposables.dispose();
    this.started = false;
  }

  private toggle(): void {
    if (this.open) this.close();
    else this.openPopover();
  }

  private openPopover(): void {
    const parent = this.trigger.parentElement;
    if (!parent) return;
    const popover = document.createElement('div');
    popover.className = 'production-location-popover';
    popover.setAttribute('role', 'dialog');
    const field = document.createElement('input');
    field.type = 'search';
    field.className = 'production-location-search';
    field.autocomplete = 'off';
    field.spellcheck = false;
    const results = document.createElement('div');
    results.className = 'production-location-results';
    popover.append(field, results);

    const disposables = new Disposables();
    disposables.listen(field, 'input', () => this.renderResults());
    disposables.listen(popover, 'keydown', (event) => this.onPopoverKey(event));
    // Keeps the popover just under the name when the heading wraps or the window changes.
    disposables.listen(window, 'resize', () => this.placePopover());
    // It closes when the focus moves elsewhere or a press lands outside it, so it never
    // stays over the hero's values. A window losing the focus (no next element) keeps it.
    disposables.listen(popover, 'focusout', (event) => {
      const next = event.relatedTarget;
      if (next instanceof Node && !popover.contains(next) && next !== this.trigger) this.close();
    });
    disposables.listen(document, 'pointerdown', (event) => {
      const target = event.target;
      if (!(target instanceof Node) || popover.contains(target)) return;
      this.closedByPress = this.trigger.contains(target);
      this.close();
    });
    this.open = { popover, field, results, disposables };
    this.applyTexts();
    parent.append(popover);
    this.trigger.setAttribute('aria-expanded', 'true');
    this.placePopover();
    this.renderResults();
    field.focus({ preventScroll: true });
    // The field takes the focus without scrolling the page (Space would), so the popover
    // is brought into view itself: on a short or zoomed window it opens below the edge.
    // (A document without layout, such as a unit test's, has no scrolling to do.)
    if ('scrollIntoView' in popover) popover.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  private close(): void {
    const open = this.open;
    if (!open) return;
    this.open = null;
    open.disposables.dispose();
    open.popover.remove();
    this.trigger.setAttribute('aria-expanded', 'false');
  }

  /** Escape closes and hands the focus back; the arrows walk the list; Enter in the field takes the first match. */
  private onPopoverKey(event: KeyboardEvent): void {
    const open = this.open;
    if (!open) return;
    const buttons = [...open.results.querySelectorAll<HTMLButtonElement>('.production-location-result')];
    const active = document.activeElement;
    const index = buttons.findIndex((button) => button === active);
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      this.close();
      if (this.trigger.isConnected) this.trigger.focus({ preventScroll: true });
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (buttons.length === 0) return;
      event.preventDefault();
      const next = event.key === 'ArrowDown' ? (index < 0 ? 0 : Math.min(index + 1, buttons.length - 1)) : index - 1;
      if (next < 0) open.field.focus({ preventScroll: true });
      else buttons[next]!.focus();
    } else if (event.key === 'Enter' && active === open.field) {
      event.preventDefault();
      buttons[0]?.click();
    }
  }

  private describeTrigger(): void {
    this.trigger.title = this.language.t('appShell.location.select');
  }

  private choose(location: CatalogueLocation): void {
    const focusWasInside = this.open?.popover.contains(document.activeElement) ?? false;
    this.trigger.textContent = location.name;
    try {
      this.onSelect(location);
    } finally {
      this.close();
      // The focused result is gone with the popover; hand the focus back to the name.
      if (focusWasInside && this.trigger.isConnected) this.trigger.focus({ preventScroll: true });
    }
  }

  private onLanguageChange(): void {
    this.describeTrigger();
    if (!this.open) return;
    this.applyTexts();
    this.renderResults();
  }

  private applyTexts(): void {
    if (!this.open) return;
    const { popover, field } = this.open;
    popover.setAttribute('aria-label', this.language.t('appShell.location.dialog'));
    field.placeholder = this.language.t('appShell.location.searchPlaceholder');
    field.setAttribute('aria-label', this.language.t('appShell.location.searchAria'));
  }

  private renderResults(): void {
    if (!this.open) return;
    const { field, results } = this.open;
    const stationSuffix = ` · ${this.language.t('appShell.location.weatherStation')}`;
    const buttons = searchLocations(this.locations, field.value, defaultSearchLimit).map((location) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'production-location-result';
      button.textContent = location.kind === 'imo-station' ? `${location.name}${stationSuffix}` : location.name;
      button.addEventListener('click', () => this.choose(location));
      return button;
    });
    results.replaceChildren(...buttons);
  }

  private placePopover(): void {
    if (!this.open) return;
    const { popover } = this.open;
    // Measured from the shared positioned parent, so the gap sits under the name
    // itself; without one the style sheet's own offset applies.
    if (popover.offsetParent !== null && popover.offsetParent === this.trigger.offsetParent) {
      popover.style.setProperty('--location-trigger-bottom', `${this.trigger.offsetTop + this.trigger.offsetHeight}px`);
    } else {
      popover.style.removeProperty('--location-trigger-bottom');
    }
  }
}
