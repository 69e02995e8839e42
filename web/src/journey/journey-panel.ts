// The journey planner's card and its only view: the place form, the message line
// and the result with the verdict, the two route-matching chips, the notices and
// the timeline. Everything it shows comes from the controller; outside text is
// always set as text.
import '../../styles/journey.css';
import { Disposables } from '../foundation/disposables';
import { languageChangeEvent, languageService, type LanguageService } from '../foundation/language-service';
import { liveAnnouncer, type LiveAnnouncer } from '../foundation/live-announcer';
import { serviceAddresses } from '../foundation/build-settings';
import { unitPreferences, unitsChangeEvent } from '../foundation/units-service';
import type { JourneyResult, JourneyView, JourneyViewDelegate } from './journey-controller';
import type { DataAvailability } from './journey-assessment';
import { decimalSeparator, formatAssessmentReason, formatAssessmentTitle, formatDistance, formatDuration, levelMarks, type JourneyUnits } from './journey-format';
import type { JourneyMode } from './journey-providers';
import { renderTimeline, type TimelineContext } from './journey-timeline';
import { placeSlots, type PlaceSelection, type PlaceSlot, type PlaceSlotState } from './place-selection';

export type PanelState = 'idle' | 'loading' | 'invalid' | 'route-not-found' | 'provider-failure' | 'aborted' | 'success';

const inertDelegate: JourneyViewDelegate = {
  onQueryChange: () => undefined,
  onSelectSuggestion: () => undefined,
  onSwap: () => undefined,
  onSubmit: () => undefined,
  onCancel: () => undefined,
};

const qualityMarks: Readonly<Record<string, string>> = { ok: '🟢', suspicious: '🟡', unknown: '⚪', unavailable: '⚪' };
const qualityKeys: Readonly<Record<string, string>> = {
  ok: 'journey.result.ok',
  suspicious: 'journey.result.suspicious',
  unknown: 'journey.result.unknown',
  unavailable: 'journey.result.unavailable',
};
const validationMarks: Readonly<Record<string, string>> = { pass: '🟢', fail: '🔴', unknown: '⚪', unavailable: '⚪' };
const validationKeys: Readonly<Record<string, string>> = {
  pass: 'journey.result.carSuitable',
  fail: 'journey.result.carUnsuitable',
  unknown: 'journey.result.unknown',
  unavailable: 'journey.result.unavailable',
};

const slotKeys: Readonly<Record<PlaceSlot, { label: string; placeholder: string }>> = {
  origin: { label: 'journey.origin', placeholder: 'journey.originPlaceholder' },
  via: { label: 'journey.via', placeholder: 'journey.viaPlaceholder' },
  destination: { label: 'journey.destination', placeholder: 'journey.destinationPlaceholder' },
};

/** True in a window whose address has both `developer` "1" and `journey` "1". */
export function isJourneyDeveloperUrl(): boolean {
  if (typeof window === 'undefined') return false;
  const params = new URLSearchParams(window.location.search);
  return params.get('developer') === '1' && params.get('journey') === '1';
}

export interface JourneyPanelOptions {
  document?: Document;
  language?: LanguageService;
  units?: JourneyUnits;
  /** The road administration's public traffic site. */
  trafficSiteUrl?: string;
  announcer?: LiveAnnouncer;
}

interface SlotElements {
  input: HTMLInputElement;
  suggestions: HTMLUListElement;
  status: HTMLElement;
}

export class JourneyPanel implements JourneyView {
  readonly root: HTMLElement;
  private readonly doc: Document;
  private readonly language: LanguageService;
  private readonly units: JourneyUnits;
  private readonly announcer: LiveAnnouncer;
  private delegate: JourneyViewDelegate = inertDelegate;
  private readonly disposables = new Disposables();
  private readonly slots: Record<PlaceSlot, SlotElements>;
  private readonly mode: HTMLElement;
  private readonly form: HTMLFormElement;
  private readonly submitButton: HTMLButtonElement;
  private readonly cancelButton: HTMLButtonElement;
  private readonly swapButton: HTMLButtonElement;
  private readonly message: HTMLElement;
  private readonly result: HTMLElement;
  private readonly heading: HTMLElement;
  private readonly totalDistance: HTMLElement;
  private readonly duration: HTMLElement;
  private readonly assessment: HTMLElement;
  private readonly assessmentTitle: HTMLElement;
  private readonly assessmentReasons: HTMLElement;
  private readonly routeQualityChip: HTMLElement;
  private readonly validationChip: HTMLElement;
  private readonly notice: HTMLElement;
  private readonly timeline: HTMLElement;
  private lastResult: JourneyResult | null = null;
  private lastDurationSeconds: number | null = null;

  constructor(options: JourneyPanelOptions = {}) {
    this.doc = options.document ?? document;
    this.language = options.language ?? languageService;
    this.units = options.units ?? unitPreferences;
    this.announcer = options.announcer ?? liveAnnouncer;
    this.root = this.build(options.trafficSiteUrl ?? serviceAddresses.roadTrafficSite);

    const find = <T extends Element>(selector: string): T => {
      const found = this.root.querySelector<T>(selector) ?? (this.root.matches(selector) ? (this.root as unknown as T) : null);
      if (!found) throw new Error(`JourneyPanel template is missing required element: ${selector}`);
      return found;
    };
    this.slots = {
      origin: this.findSlot(find, 'origin'),
      via: this.findSlot(find, 'via'),
      destination: this.findSlot(find, 'destination'),
    };
    this.mode = find('[data-journey-mode]');
    this.form = find('[data-journey-form]');
    this.submitButton = find('[data-journey-submit]');
    this.cancelButton = find('[data-journey-cancel]');
    this.swapButton = find('[data-journey-swap]');
    this.message = find('[data-journey-message]');
    this.result = find('[data-journey-result]');
    this.heading = find('[data-journey-heading]');
    this.totalDistance = find('[data-journey-total-distance]');
    this.duration = find('[data-journey-duration]');
    this.assessment = find('[data-journey-assessment]');
    this.assessmentTitle = find('[data-journey-assessment-title]');
    this.assessmentReasons = find('[data-journey-assessment-reasons]');
    this.routeQualityChip = find('[data-journey-route-quality-chip]');
    this.validationChip = find('[data-journey-vegagerdin-validation-chip]');
    this.notice = find('[data-journey-conditions-notice]');
    this.timeline = find('[data-journey-checkpoints]');
    this.wireEvents();
  }

  start(): void {
    const host = this.doc.querySelector<HTMLElement>('.scene-content');
    if (!host || this.root.isConnected) return;
    host.append(this.root);
    const view = this.doc.defaultView ?? window;
    this.disposables.listen(view, languageChangeEvent, () => this.rerender());
    this.disposables.listen(view, unitsChangeEvent, () => this.rerender());
    this.disposables.listen(this.doc, 'pointerdown', (event) => this.closeListsOutside(event.target));
    if (isJourneyDeveloperUrl()) this.show();
  }

  stop(): void {
    this.disposables.dispose();
    this.root.remove();
  }

  show(): void {
    this.root.hidden = false;
  }

  hide(): void {
    this.root.hidden = true;
  }

  bindDelegate(delegate: JourneyViewDelegate): void {
    this.delegate = delegate;
  }

  setMode(mode: JourneyMode): void {
    this.root.setAttribute('data-journey-mode', mode);
    this.mode.setAttribute('data-journey-mode', mode);
    this.translated(this.mode, `journey.mode.${mode}`);
  }

  showIdle(): void {
    this.enter('idle');
    this.setPlainMessage('');
  }

  showLoading(): void {
    this.enter('loading');
    this.cancelButton.hidden = false;
    this.setTranslatedMessage('journey.loading');
  }

  showInvalid(message: string): void {
    this.enter('invalid');
    this.setPlainMessage(message);
    this.announceMessage();
  }

  showRouteNotFound(message: string): void {
    this.enter('route-not-found');
    this.setFailureMessage('journey.routeNotFound', message);
    this.announceMessage();
  }

  showProviderFailure(message: string, key = 'journey.providerFailure'): void {
    this.enter('provider-failure');
    this.setFailureMessage(key, message);
    this.announceMessage();
  }

  showAborted(message: string): void {
    this.enter('aborted');
    this.setFailureMessage('journey.aborted', message);
  }

  showResult(result: JourneyResult): void {
    this.lastResult = result;
    this.enter('success');
    this.setPlainMessage('');
    this.heading.textContent = `${result.route.origin.name} → ${result.route.destination.name}`;
    this.lastDurationSeconds = result.route.estimatedDurationSeconds;
    this.renderResultParts(result);
    this.result.hidden = false;
    // The verdict is said once; the timeline stays for reading at one's own pace.
    this.announcer.announce(`${this.heading.textContent}: ${this.assessmentTitle.textContent ?? ''}`);
  }

  private announceMessage(): void {
    this.announcer.announce(this.message.textContent ?? '');
  }

  renderSelection(selection: PlaceSelection): void {
    for (const slot of placeSlots) this.renderSlot(slot, selection[slot] ?? { status: 'idle' });
  }

  setSubmitEnabled(enabled: boolean): void {
    this.submitButton.disabled = !enabled;
  }

  /** The state of the card, as written on its root. */
  get state(): PanelState {
    return this.root.getAttribute('data-journey-state') as PanelState;
  }

  private get separator(): string {
    return decimalSeparator(this.language.getLanguage());
  }

  private t(key: string): string {
    return this.language.t(key);
  }

  private enter(state: PanelState): void {
    this.root.setAttribute('data-journey-state', state);
    this.cancelButton.hidden = true;
    if (state !== 'success') this.result.hidden = true;
  }

  private translated(target: HTMLElement, key: string): void {
    target.setAttribute('data-i18n', key);
    target.textContent = this.t(key);
  }

  private setTranslatedMessage(key: string): void {
    this.translated(this.message, key);
    this.message.hidden = false;
  }

  /** A plain message is not re-translated; an empty one hides the line. */
  private setPlainMessage(text: string): void {
    this.message.removeAttribute('data-i18n');
    this.message.textContent = text;
    this.message.hidden = text === '';
  }

  /**
   * The translated line first (it follows the language), then the provider's own
   * technical text, smaller: a bare "Failed to fetch" names neither the service nor
   * the language of the page.
   */
  private setFailureMessage(key: string, detail: string): void {
    const line = this.doc.createElement('span');
    line.setAttribute('data-journey-message-text', '');
    this.translated(line, key);
    this.message.removeAttribute('data-i18n');
    this.message.replaceChildren(line);
    if (detail.trim() !== '' && detail !== this.t(key)) {
      const technical = this.doc.createElement('small');
      technical.className = 'journey-panel__message-detail';
      technical.setAttribute('data-journey-message-detail', '');
      technical.textContent = detail;
      this.message.append(' ', technical);
    }
    this.message.hidden = false;
  }

  private rerender(): void {
    if (this.lastDurationSeconds !== null) this.renderDuration();
    if (this.lastResult) this.renderResultParts(this.lastResult);
  }

  private renderDuration(): void {
    this.duration.textContent = formatDuration(this.lastDurationSeconds ?? Number.NaN, {
      hourShort: this.t('journey.duration.hourShort'),
      minuteShort: this.t('journey.duration.minuteShort'),
    });
  }

  private renderResultParts(result: JourneyResult): void {
    this.totalDistance.textContent = formatDistance(result.route.totalDistanceMeters, this.separator, this.units);
    this.renderDuration();
    this.renderAssessment(result);
    this.renderVerdicts(result);
    this.renderCheckpoints(result);
    this.renderConditionsAvailability(result);
  }

  private renderAssessment(result: JourneyResult): void {
    const { assessment } = result;
    const t = (key: string): string => this.t(key);
    this.assessment.setAttribute('data-journey-assessment-level', assessment.level);
    this.assessmentTitle.textContent = `${levelMarks[assessment.level]} ${formatAssessmentTitle(assessment, t)}`;
    const items = assessment.reasons.map((reason) => {
      const item = this.doc.createElement('li');
      item.setAttribute('data-journey-assessment-reason-severity', reason.severity);
      if (reason.category !== null) item.setAttribute('data-journey-assessment-reason-category', reason.category);
      item.textContent = formatAssessmentReason(reason, t, { distance: (meters) => formatDistance(meters, this.separator, this.units) });
      return item;
    });
    this.assessmentReasons.replaceChildren(...items);
  }

  private renderVerdicts(result: JourneyResult): void {
    const quality = result.routeQualityAvailability === 'available' && result.routeQuality ? result.routeQuality.status : 'unavailable';
    const validation = result.vegagerdinValidationAvailability === 'available' && result.vegagerdinValidation ? result.vegagerdinValidation.status : 'unavailable';
    this.renderChip(this.routeQualityChip, quality, qualityMarks, 'journey.result.routeQuality', qualityKeys);
    this.renderChip(this.validationChip, validation, validationMarks, 'journey.result.roadClassification', validationKeys);
  }

  private renderChip(chip: HTMLElement, status: string, marks: Readonly<Record<string, string>>, labelKey: string, keys: Readonly<Record<string, string>>): void {
    chip.setAttribute('data-journey-verdict-status', status);
    const label = this.doc.createElement('span');
    this.translated(label, labelKey);
    const value = this.doc.createElement('span');
    this.translated(value, keys[status] ?? 'journey.result.unknown');
    chip.replaceChildren(this.doc.createTextNode(`${marks[status] ?? '⚪'} `), label, this.doc.createTextNode(': '), value);
  }

  renderCheckpoints(result: JourneyResult): void {
    const context: TimelineContext = { doc: this.doc, t: (key) => this.t(key), separator: this.separator, units: this.units };
    renderTimeline(context, this.timeline, result);
  }

  private renderConditionsAvailability(result: JourneyResult): void {
    const section = this.result;
    const availabilities: ReadonlyArray<[string, DataAvailability]> = [
      ['data-journey-road-conditions-availability', result.roadConditionsAvailability],
      ['data-journey-critical-events-availability', result.criticalEventsAvailability],
      ['data-journey-weather-availability', result.weatherAvailability],
      ['data-journey-official-warnings-availability', result.officialWarningsAvailability],
      ['data-journey-route-quality-availability', result.routeQualityAvailability],
      ['data-journey-vegagerdin-validation-availability', result.vegagerdinValidationAvailability],
    ];
    for (const [name, value] of availabilities) section.setAttribute(name, value);
    if (result.routeQuality) section.setAttribute('data-journey-route-quality', result.routeQuality.status);
    else section.removeAttribute('data-journey-route-quality');
    if (result.vegagerdinValidation) section.setAttribute('data-journey-vegagerdin-validation', result.vegagerdinValidation.status);
    else section.removeAttribute('data-journey-vegagerdin-validation');

    const notices: string[] = [];
    const kinds = [result.roadConditionsAvailability, result.criticalEventsAvailability, result.weatherAvailability, result.officialWarningsAvailability];
    if (kinds.includes('partial')) notices.push(this.t('journey.notice.partialData'));
    const quality = result.routeQuality?.status;
    if (quality === 'suspicious' || quality === 'unknown') notices.push(this.t('journey.notice.routeQualityUncertain'));
    const validation = result.vegagerdinValidation?.status;
    if (validation === 'fail' || validation === 'unknown') notices.push(this.t('journey.notice.vehicleValidationUncertain'));
    this.notice.textContent = notices.join(' ');
    this.notice.hidden = notices.length === 0;
  }

  private renderSlot(slot: PlaceSlot, state: PlaceSlotState): void {
    const { input, suggestions, status } = this.slots[slot];
    const text = state.status === 'selected' ? state.selectedPlace.name : state.status === 'idle' ? '' : state.query;
    // Written only when it differs, so typing is not disturbed.
    if (input.value !== text) input.value = text;
    input.setAttribute('data-journey-input-status', state.status);

    const items =
      state.status === 'suggestions' || state.status === 'selected'
        ? state.suggestions.map((suggestion) => {
            const item = this.doc.createElement('li');
            item.setAttribute('data-journey-suggestion', suggestion.place.id);
            // Reachable and choosable from the keyboard as well as by pointer.
            item.tabIndex = 0;
            item.textContent = suggestion.label;
            return item;
          })
        : [];
    suggestions.replaceChildren(...items);
    suggestions.hidden = !(state.status === 'suggestions' && items.length > 0);

    status.removeAttribute('data-i18n');
    if (state.status === 'searching') this.translated(status, 'journey.searching');
    else if (state.status === 'suggestions' && state.suggestions.length === 0) this.translated(status, 'journey.noResults');
    else status.textContent = state.status === 'error' ? state.errorMessage : '';
  }

  /** A press outside a field closes that field's open list (the list itself is inside it). */
  private closeListsOutside(target: EventTarget | null): void {
    for (const slot of placeSlots) {
      const { input, suggestions } = this.slots[slot];
      const field = input.parentElement ?? input;
      if (!suggestions.hidden && !(target instanceof Node && field.contains(target))) suggestions.hidden = true;
    }
  }

  private findSlot(find: <T extends Element>(selector: string) => T, slot: PlaceSlot): SlotElements {
    return {
      input: find<HTMLInputElement>(`[data-journey-input="${slot}"]`),
      suggestions: find<HTMLUListElement>(`[data-journey-suggestions="${slot}"]`),
      status: find<HTMLElement>(`[data-journey-field-status="${slot}"]`),
    };
  }

  private wireEvents(): void {
    for (const slot of placeSlots) {
      const { input, suggestions } = this.slots[slot];
      input.addEventListener('input', () => this.delegate.onQueryChange(slot, input.value));
      const choose = (event: Event): void => {
        const item = event.target instanceof Element ? event.target.closest('[data-journey-suggestion]') : null;
        const placeId = item?.getAttribute('data-journey-suggestion');
        if (!placeId) return;
        event.preventDefault();
        this.delegate.onSelectSuggestion(slot, placeId);
        input.focus();
      };
      suggestions.addEventListener('click', choose);
      suggestions.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' || event.key === ' ') choose(event);
      });
      // The same keys as the hero's place popover: the arrows walk the list, Enter in
      // the field takes the first match, Escape closes the list and stays in the field.
      const field = input.parentElement ?? input;
      field.addEventListener('keydown', (event) => {
        const items = [...suggestions.querySelectorAll<HTMLElement>('[data-journey-suggestion]')];
        const index = items.findIndex((item) => item === this.doc.activeElement);
        if (event.key === 'Escape') {
          if (suggestions.hidden) return;
          event.preventDefault();
          event.stopPropagation();
          suggestions.hidden = true;
          input.focus();
        } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
          if (items.length === 0) return;
          event.preventDefault();
          suggestions.hidden = false;
          const next = event.key === 'ArrowDown' ? (index < 0 ? 0 : Math.min(index + 1, items.length - 1)) : index - 1;
          if (next < 0) input.focus();
          else items[next]!.focus();
        } else if (event.key === 'Enter' && event.target === input && !suggestions.hidden && items.length > 0) {
          // With the list open, Enter picks; with it closed, it sends the form.
          event.preventDefault();
          items[0]!.click();
        }
      });
      // The list closes when the focus leaves its field or a press lands elsewhere, so it
      // never stays over the fields below it.
      // Without a next element (the window lost the focus, or a driver focuses an item
      // itself) the list stays; a press elsewhere closes it by the document's listener.
      field.addEventListener('focusout', (event) => {
        const next = event.relatedTarget;
        if (next instanceof Node && !field.contains(next)) suggestions.hidden = true;
      });
    }
    this.swapButton.addEventListener('click', () => this.delegate.onSwap());
    this.form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.delegate.onSubmit();
    });
    this.cancelButton.addEventListener('click', () => this.delegate.onCancel());
  }

  private build(trafficSiteUrl: string): HTMLElement {
    const doc = this.doc;
    const el = <K extends keyof HTMLElementTagNameMap>(tag: K, className: string, attributes: Record<string, string> = {}): HTMLElementTagNameMap[K] => {
      const node = doc.createElement(tag);
      if (className) node.className = className;
      for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
      return node;
    };
    const text = (node: HTMLElement, key: string): HTMLElement => {
      node.setAttribute('data-i18n', key);
      node.textContent = this.t(key);
      return node;
    };

    const root = el('section', 'journey-panel', { id: 'journey-panel', 'data-journey-panel': 'shell', 'data-journey-state': 'idle', 'data-i18n-aria-label': 'journey.ariaLabel' });
    root.setAttribute('aria-label', this.t('journey.ariaLabel'));
    root.hidden = true;

    const header = el('header', 'journey-panel__header');
    header.append(text(el('p', 'journey-panel__eyebrow'), 'journey.eyebrow'), text(el('h2', ''), 'journey.title'), el('p', 'journey-panel__mode', { 'data-journey-mode': '' }));

    const form = el('form', 'journey-panel__form', { 'data-journey-form': '' });
    form.noValidate = true;
    const field = (slot: PlaceSlot): HTMLElement => {
      const wrapper = el('div', 'journey-panel__field', { 'data-journey-field': slot });
      const id = `journey-${slot}-input`;
      const label = text(el('label', ''), slotKeys[slot].label) as HTMLLabelElement;
      label.htmlFor = id;
      const input = el('input', '', { id, type: 'text', autocomplete: 'off', 'data-journey-input': slot, 'data-i18n-placeholder': slotKeys[slot].placeholder });
      input.placeholder = this.t(slotKeys[slot].placeholder);
      const list = el('ul', 'journey-panel__suggestions', { 'data-journey-suggestions': slot });
      list.hidden = true;
      wrapper.append(label, input, list, el('p', 'journey-panel__field-status', { 'data-journey-field-status': slot }));
      return wrapper;
    };
    const swap = el('button', 'journey-panel__swap', { type: 'button', 'data-journey-swap': '', 'data-i18n-aria-label': 'journey.swap' });
    swap.setAttribute('aria-label', this.t('journey.swap'));
    swap.textContent = '⇄';
    const actions = el('div', 'journey-panel__actions');
    const submit = text(el('button', 'journey-panel__submit', { type: 'submit', 'data-journey-submit': '' }), 'journey.submit') as HTMLButtonElement;
    submit.disabled = true;
    const cancel = text(el('button', 'journey-panel__cancel', { type: 'button', 'data-journey-cancel': '' }), 'journey.cancel');
    cancel.hidden = true;
    actions.append(submit, cancel);
    // In the order they are seen: From, ⇄ and To on one row, Via below them.
    form.append(field('origin'), swap, field('destination'), field('via'), actions);

    const message = el('p', 'journey-panel__message', { 'data-journey-message': '' });
    message.hidden = true;

    const result = el('section', 'journey-panel__result', { 'data-journey-result': '' });
    result.hidden = true;
    const summary = el('div', 'journey-panel__summary');
    summary.append(el('span', 'journey-panel__total-distance', { 'data-journey-total-distance': '' }), el('span', 'journey-panel__duration', { 'data-journey-duration': '' }));
    const assessment = el('section', 'journey-panel__assessment', { 'data-journey-assessment': '' });
    assessment.append(el('p', 'journey-panel__assessment-title', { 'data-journey-assessment-title': '' }), el('ul', 'journey-panel__assessment-reasons', { 'data-journey-assessment-reasons': '' }));
    const verdicts = el('div', 'journey-panel__verdicts', { 'data-journey-verdicts': '' });
    verdicts.append(el('p', 'journey-panel__verdict', { 'data-journey-route-quality-chip': '' }), el('p', 'journey-panel__verdict', { 'data-journey-vegagerdin-validation-chip': '' }));
    const notice = el('p', 'journey-panel__conditions-notice', { 'data-journey-conditions-notice': '' });
    notice.hidden = true;
    result.append(
      el('h3', 'journey-panel__heading', { 'data-journey-heading': '' }),
      summary,
      assessment,
      verdicts,
      notice,
      el('ol', 'journey-panel__timeline', { 'data-journey-checkpoints': '' }),
    );

    const link = text(el('a', 'journey-panel__external-link', { target: '_blank', rel: 'noopener noreferrer' }), 'journey.umferdinLink') as HTMLAnchorElement;
    link.href = trafficSiteUrl;

    root.append(header, form, message, result, link);
    return root;
  }
}
