// The journey planner's card and its only view: the place form, the message line
// and the result with the verdict, the two route-matching chips, the notices and
// the timeline. Everything it shows comes from the controller; outside text is
// always set as text.
import '../../styles/journey.css';
import { Disposables } from '../foundation/disposables';
import { defineAttribute, oneOf, textFormat, type AttributeKey } from '../foundation/attribute-key';
import { languageChangeEvent, languageService, translationAttributes, type LanguageService } from '../foundation/language-service';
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

const availabilityFormat = oneOf<DataAvailability>(['available', 'partial', 'unavailable']);

/** The card's attributes: its root's state and mode, the form's parts, the message and the result with its verdicts. */
export const journeyPanelAttributes = {
  assessment: defineAttribute('data-journey-assessment', textFormat),
  assessmentLevel: defineAttribute('data-journey-assessment-level', textFormat),
  assessmentReasonCategory: defineAttribute('data-journey-assessment-reason-category', textFormat),
  assessmentReasonSeverity: defineAttribute('data-journey-assessment-reason-severity', textFormat),
  assessmentReasons: defineAttribute('data-journey-assessment-reasons', textFormat),
  assessmentTitle: defineAttribute('data-journey-assessment-title', textFormat),
  cancel: defineAttribute('data-journey-cancel', textFormat),
  checkpoints: defineAttribute('data-journey-checkpoints', textFormat),
  conditionsNotice: defineAttribute('data-journey-conditions-notice', textFormat),
  criticalEventsAvailability: defineAttribute('data-journey-critical-events-availability', availabilityFormat),
  duration: defineAttribute('data-journey-duration', textFormat),
  field: defineAttribute('data-journey-field', textFormat),
  fieldStatus: defineAttribute('data-journey-field-status', textFormat),
  form: defineAttribute('data-journey-form', textFormat),
  heading: defineAttribute('data-journey-heading', textFormat),
  input: defineAttribute('data-journey-input', textFormat),
  inputStatus: defineAttribute('data-journey-input-status', textFormat),
  message: defineAttribute('data-journey-message', textFormat),
  messageDetail: defineAttribute('data-journey-message-detail', textFormat),
  messageText: defineAttribute('data-journey-message-text', textFormat),
  mode: defineAttribute('data-journey-mode', textFormat),
  officialWarningsAvailability: defineAttribute('data-journey-official-warnings-availability', availabilityFormat),
  panel: defineAttribute('data-journey-panel', textFormat),
  result: defineAttribute('data-journey-result', textFormat),
  roadConditionsAvailability: defineAttribute('data-journey-road-conditions-availability', availabilityFormat),
  routeQuality: defineAttribute('data-journey-route-quality', textFormat),
  routeQualityAvailability: defineAttribute('data-journey-route-quality-availability', availabilityFormat),
  routeQualityChip: defineAttribute('data-journey-route-quality-chip', textFormat),
  state: defineAttribute('data-journey-state', oneOf<PanelState>(['idle', 'loading', 'invalid', 'route-not-found', 'provider-failure', 'aborted', 'success'])),
  submit: defineAttribute('data-journey-submit', textFormat),
  suggestion: defineAttribute('data-journey-suggestion', textFormat),
  suggestions: defineAttribute('data-journey-suggestions', textFormat),
  swap: defineAttribute('data-journey-swap', textFormat),
  totalDistance: defineAttribute('data-journey-total-distance', textFormat),
  vegagerdinValidation: defineAttribute('data-journey-vegagerdin-validation', textFormat),
  vegagerdinValidationAvailability: defineAttribute('data-journey-vegagerdin-validation-availability', availabilityFormat),
  vegagerdinValidationChip: defineAttribute('data-journey-vegagerdin-validation-chip', textFormat),
  verdictStatus: defineAttribute('data-journey-verdict-status', textFormat),
  verdicts: defineAttribute('data-journey-verdicts', textFormat),
  weatherAvailability: defineAttribute('data-journey-weather-availability', availabilityFormat),
} as const;
const panelKeys = journeyPanelAttributes;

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
    this.mode = find(`[${panelKeys.mode.name}]`);
    this.form = find(`[${panelKeys.form.name}]`);
    this.submitButton = find(`[${panelKeys.submit.name}]`);
    this.cancelButton = find(`[${panelKeys.cancel.name}]`);
    this.swapButton = find(`[${panelKeys.swap.name}]`);
    this.message = find(`[${panelKeys.message.name}]`);
    this.result = find(`[${panelKeys.result.name}]`);
    this.heading = find(`[${panelKeys.heading.name}]`);
    this.totalDistance = find(`[${panelKeys.totalDistance.name}]`);
    this.duration = find(`[${panelKeys.duration.name}]`);
    this.assessment = find(`[${panelKeys.assessment.name}]`);
    this.assessmentTitle = find(`[${panelKeys.assessmentTitle.name}]`);
    this.assessmentReasons = find(`[${panelKeys.assessmentReasons.name}]`);
    this.routeQualityChip = find(`[${panelKeys.routeQualityChip.name}]`);
    this.validationChip = find(`[${panelKeys.vegagerdinValidationChip.name}]`);
    this.notice = find(`[${panelKeys.conditionsNotice.name}]`);
    this.timeline = find(`[${panelKeys.checkpoints.name}]`);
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
    panelKeys.mode.write(this.root, mode);
    panelKeys.mode.write(this.mode, mode);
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
    return panelKeys.state.text(this.root) as PanelState;
  }

  private get separator(): string {
    return decimalSeparator(this.language.getLanguage());
  }

  private t(key: string): string {
    return this.language.t(key);
  }

  private enter(state: PanelState): void {
    panelKeys.state.write(this.root, state);
    this.cancelButton.hidden = true;
    if (state !== 'success') this.result.hidden = true;
  }

  private translated(target: HTMLElement, key: string): void {
    translationAttributes.text.write(target, key);
    target.textContent = this.t(key);
  }

  private setTranslatedMessage(key: string): void {
    this.translated(this.message, key);
    this.message.hidden = false;
  }

  /** A plain message is not re-translated; an empty one hides the line. */
  private setPlainMessage(text: string): void {
    translationAttributes.text.write(this.message, null);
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
    panelKeys.messageText.write(line, '');
    this.translated(line, key);
    translationAttributes.text.write(this.message, null);
    this.message.replaceChildren(line);
    if (detail.trim() !== '' && detail !== this.t(key)) {
      const technical = this.doc.createElement('small');
      technical.className = 'journey-panel__message-detail';
      panelKeys.messageDetail.write(technical, '');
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
    panelKeys.assessmentLevel.write(this.assessment, assessment.level);
    this.assessmentTitle.textContent = `${levelMarks[assessment.level]} ${formatAssessmentTitle(assessment, t)}`;
    const items = assessment.reasons.map((reason) => {
      const item = this.doc.createElement('li');
      panelKeys.assessmentReasonSeverity.write(item, reason.severity);
      if (reason.category !== null) panelKeys.assessmentReasonCategory.write(item, reason.category);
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
    panelKeys.verdictStatus.write(chip, status);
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
    const availabilities: ReadonlyArray<[AttributeKey<DataAvailability>, DataAvailability]> = [
      [panelKeys.roadConditionsAvailability, result.roadConditionsAvailability],
      [panelKeys.criticalEventsAvailability, result.criticalEventsAvailability],
      [panelKeys.weatherAvailability, result.weatherAvailability],
      [panelKeys.officialWarningsAvailability, result.officialWarningsAvailability],
      [panelKeys.routeQualityAvailability, result.routeQualityAvailability],
      [panelKeys.vegagerdinValidationAvailability, result.vegagerdinValidationAvailability],
    ];
    for (const [key, value] of availabilities) key.write(section, value);
    if (result.routeQuality) panelKeys.routeQuality.write(section, result.routeQuality.status);
    else panelKeys.routeQuality.write(section, null);
    if (result.vegagerdinValidation) panelKeys.vegagerdinValidation.write(section, result.vegagerdinValidation.status);
    else panelKeys.vegagerdinValidation.write(section, null);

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
    panelKeys.inputStatus.write(input, state.status);

    const items =
      state.status === 'suggestions' || state.status === 'selected'
        ? state.suggestions.map((suggestion) => {
            const item = this.doc.createElement('li');
            panelKeys.suggestion.write(item, suggestion.place.id);
            // Reachable and choosable from the keyboard as well as by pointer.
            item.tabIndex = 0;
            item.textContent = suggestion.label;
            return item;
          })
        : [];
    suggestions.replaceChildren(...items);
    suggestions.hidden = !(state.status === 'suggestions' && items.length > 0);

    translationAttributes.text.write(status, null);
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
      input: find<HTMLInputElement>(`[${panelKeys.input.name}="${slot}"]`),
      suggestions: find<HTMLUListElement>(`[${panelKeys.suggestions.name}="${slot}"]`),
      status: find<HTMLElement>(`[${panelKeys.fieldStatus.name}="${slot}"]`),
    };
  }

  private wireEvents(): void {
    for (const slot of placeSlots) {
      const { input, suggestions } = this.slots[slot];
      input.addEventListener('input', () => this.delegate.onQueryChange(slot, input.value));
      const choose = (event: Event): void => {
        const item = event.target instanceof Element ? event.target.closest(`[${panelKeys.suggestion.name}]`) : null;
        const placeId = item ? panelKeys.suggestion.text(item) : null;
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
        const items = [...suggestions.querySelectorAll<HTMLElement>(`[${panelKeys.suggestion.name}]`)];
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
      translationAttributes.text.write(node, key);
      node.textContent = this.t(key);
      return node;
    };

    const root = el('section', 'journey-panel', { id: 'journey-panel', [panelKeys.panel.name]: 'shell', [panelKeys.state.name]: 'idle', [translationAttributes.ariaLabel.name]: 'journey.ariaLabel' });
    root.setAttribute('aria-label', this.t('journey.ariaLabel'));
    root.hidden = true;

    const header = el('header', 'journey-panel__header');
    header.append(text(el('p', 'journey-panel__eyebrow'), 'journey.eyebrow'), text(el('h2', ''), 'journey.title'), el('p', 'journey-panel__mode', { [panelKeys.mode.name]: '' }));

    const form = el('form', 'journey-panel__form', { [panelKeys.form.name]: '' });
    form.noValidate = true;
    const field = (slot: PlaceSlot): HTMLElement => {
      const wrapper = el('div', 'journey-panel__field', { [panelKeys.field.name]: slot });
      const id = `journey-${slot}-input`;
      const label = text(el('label', ''), slotKeys[slot].label) as HTMLLabelElement;
      label.htmlFor = id;
      const input = el('input', '', { id, type: 'text', autocomplete: 'off', [panelKeys.input.name]: slot, [translationAttributes.placeholder.name]: slotKeys[slot].placeholder });
      input.placeholder = this.t(slotKeys[slot].placeholder);
      const list = el('ul', 'journey-panel__suggestions', { [panelKeys.suggestions.name]: slot });
      list.hidden = true;
      wrapper.append(label, input, list, el('p', 'journey-panel__field-status', { [panelKeys.fieldStatus.name]: slot }));
      return wrapper;
    };
    const swap = el('button', 'journey-panel__swap', { type: 'button', [panelKeys.swap.name]: '', [translationAttributes.ariaLabel.name]: 'journey.swap' });
    swap.setAttribute('aria-label', this.t('journey.swap'));
    swap.textContent = '⇄';
    const actions = el('div', 'journey-panel__actions');
    const submit = text(el('button', 'journey-panel__submit', { type: 'submit', [panelKeys.submit.name]: '' }), 'journey.submit') as HTMLButtonElement;
    submit.disabled = true;
    const cancel = text(el('button', 'journey-panel__cancel', { type: 'button', [panelKeys.cancel.name]: '' }), 'journey.cancel');
    cancel.hidden = true;
    actions.append(submit, cancel);
    // In the order they are seen: From, ⇄ and To on one row, Via below them.
    form.append(field('origin'), swap, field('destination'), field('via'), actions);

    const message = el('p', 'journey-panel__message', { [panelKeys.message.name]: '' });
    message.hidden = true;

    const result = el('section', 'journey-panel__result', { [panelKeys.result.name]: '' });
    result.hidden = true;
    const summary = el('div', 'journey-panel__summary');
    summary.append(el('span', 'journey-panel__total-distance', { [panelKeys.totalDistance.name]: '' }), el('span', 'journey-panel__duration', { [panelKeys.duration.name]: '' }));
    const assessment = el('section', 'journey-panel__assessment', { [panelKeys.assessment.name]: '' });
    assessment.append(el('p', 'journey-panel__assessment-title', { [panelKeys.assessmentTitle.name]: '' }), el('ul', 'journey-panel__assessment-reasons', { [panelKeys.assessmentReasons.name]: '' }));
    const verdicts = el('div', 'journey-panel__verdicts', { [panelKeys.verdicts.name]: '' });
    verdicts.append(el('p', 'journey-panel__verdict', { [panelKeys.routeQualityChip.name]: '' }), el('p', 'journey-panel__verdict', { [panelKeys.vegagerdinValidationChip.name]: '' }));
    const notice = el('p', 'journey-panel__conditions-notice', { [panelKeys.conditionsNotice.name]: '' });
    notice.hidden = true;
    result.append(
      el('h3', 'journey-panel__heading', { [panelKeys.heading.name]: '' }),
      summary,
      assessment,
      verdicts,
      notice,
      el('ol', 'journey-panel__timeline', { [panelKeys.checkpoints.name]: '' }),
    );

    const link = text(el('a', 'journey-panel__external-link', { target: '_blank', rel: 'noopener noreferrer' }), 'journey.umferdinLink') as HTMLAnchorElement;
    link.href = trafficSiteUrl;

    root.append(header, form, message, result, link);
    return root;
  }
}
