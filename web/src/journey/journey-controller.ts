// The journey planner's logic between the panel and the providers: the three
// place slots, the submission with its cancel, and the data phase that ends in
// one call to the view. Only the latest search per slot and the latest
// submission ever reach the view.
import { languageService } from '../foundation/language-service';
import type { RouteQualityVerdict, VegagerdinRouteValidation } from '../route-matching/route-verdicts';
import { buildJourneyCheckpoints } from './checkpoint-builder';
import type { JourneyCriticalEvent, JourneyOfficialWarning, JourneyRoadCondition, JourneyWeather } from './condition-types';
import { assessJourneyRoute, buildJourneySegments, type DataAvailability, type DataCompleteness, type JourneyAssessment, type JourneySegment } from './journey-assessment';
import type { JourneyMode, JourneyProviderSet } from './journey-providers';
import { startJourneyFromSelection, type JourneyStartResult } from './journey-start';
import type { JourneyCheckpoint, JourneyCheckpointCandidate, JourneyRoute } from './journey-types';
import { createInitialSelection, resolveSelection, selectSuggestion, swapSelection, type PlaceSelection, type PlaceSlot, type PlaceSlotState } from './place-selection';

export interface JourneyResult {
  route: JourneyRoute;
  checkpoints: JourneyCheckpoint[];
  roadConditions: JourneyRoadCondition[];
  criticalEvents: JourneyCriticalEvent[];
  roadConditionsAvailability: DataAvailability;
  criticalEventsAvailability: DataAvailability;
  weather: JourneyWeather[];
  weatherAvailability: DataAvailability;
  officialWarnings: JourneyOfficialWarning[];
  officialWarningsAvailability: DataAvailability;
  routeQuality: RouteQualityVerdict | null;
  routeQualityAvailability: DataAvailability;
  vegagerdinValidation: VegagerdinRouteValidation | null;
  vegagerdinValidationAvailability: DataAvailability;
  assessment: JourneyAssessment;
  segments: JourneySegment[];
}

export interface JourneyView {
  setMode(mode: JourneyMode): void;
  showIdle(): void;
  showLoading(): void;
  showInvalid(message: string): void;
  showRouteNotFound(message: string): void;
  showProviderFailure(message: string): void;
  showAborted(message: string): void;
  showResult(result: JourneyResult): void;
  renderSelection(selection: PlaceSelection): void;
  setSubmitEnabled(enabled: boolean): void;
}

export interface JourneyViewDelegate {
  onQueryChange(slot: PlaceSlot, text: string): void;
  onSelectSuggestion(slot: PlaceSlot, placeId: string): void;
  onSwap(): void;
  onSubmit(): void;
  onCancel(): void;
}

export interface JourneyControllerOptions extends JourneyProviderSet {
  view: JourneyView;
  mode?: JourneyMode;
  /** Texts of the controller's own messages; the language service by default. */
  translate?: (key: string) => string;
}

/** The set with every optional key filled in: null means that kind is unavailable. */
type ResolvedProviders = Pick<JourneyProviderSet, 'placeSearchProvider' | 'routingProvider'> & {
  checkpointCandidates: JourneyCheckpointCandidate[];
} & { [K in Exclude<keyof JourneyProviderSet, 'placeSearchProvider' | 'routingProvider' | 'checkpointCandidates'>]-?: NonNullable<JourneyProviderSet[K]> | null };

type OptionalKind = 'roadConditions' | 'criticalEvents' | 'weather' | 'officialWarnings' | 'routeQuality' | 'vegagerdinValidation';

/** No provider: "unavailable"; an answer: "available"; a rejection or a throw: logged and "partial". */
async function optionalFetch<T>(kind: OptionalKind, empty: T, call: (() => Promise<T>) | null): Promise<{ value: T; availability: DataAvailability }> {
  if (!call) return { value: empty, availability: 'unavailable' };
  try {
    return { value: await call(), availability: 'available' };
  } catch (error) {
    console.error(`[Journey] ${kind} provider failed:`, error);
    return { value: empty, availability: 'partial' };
  }
}

export class JourneyController implements JourneyViewDelegate {
  readonly mode: JourneyMode;
  private readonly view: JourneyView;
  private readonly providers: ResolvedProviders;
  private readonly translate: (key: string) => string;
  private selection: PlaceSelection = createInitialSelection();
  private activeAbortController: AbortController | null = null;
  private readonly searchTokens: Record<PlaceSlot, number> = { origin: 0, via: 0, destination: 0 };
  private submission = 0;

  constructor(options: JourneyControllerOptions) {
    this.view = options.view;
    this.mode = options.mode ?? 'demo';
    this.translate = options.translate ?? ((key) => languageService.t(key));
    this.providers = {
      placeSearchProvider: options.placeSearchProvider,
      routingProvider: options.routingProvider,
      checkpointCandidates: options.checkpointCandidates ?? [],
      checkpointCandidateProvider: options.checkpointCandidateProvider ?? null,
      roadConditionProvider: options.roadConditionProvider ?? null,
      criticalEventProvider: options.criticalEventProvider ?? null,
      weatherProvider: options.weatherProvider ?? null,
      officialWarningProvider: options.officialWarningProvider ?? null,
      routeQualityProvider: options.routeQualityProvider ?? null,
      vegagerdinRouteValidationProvider: options.vegagerdinRouteValidationProvider ?? null,
    };
    this.view.setMode(this.mode);
    this.view.showIdle();
    this.publish();
  }

  getSelection(): PlaceSelection {
    return this.selection;
  }

  onQueryChange(slot: PlaceSlot, text: string): void {
    this.searchTokens[slot] += 1;
    const token = this.searchTokens[slot];
    if (text.trim() === '') {
      this.setSlot(slot, { status: 'idle' });
      return;
    }
    this.setSlot(slot, { status: 'searching', query: text });
    const provider = this.providers.placeSearchProvider;
    let search: ReturnType<typeof provider.search>;
    try {
      search = provider.search(text);
    } catch (error) {
      search = Promise.reject(error instanceof Error ? error : new Error(String(error)));
    }
    search.then(
      (result) => {
        if (this.searchTokens[slot] === token) this.setSlot(slot, { status: 'suggestions', query: result.query, suggestions: result.suggestions });
      },
      (error: unknown) => {
        if (this.searchTokens[slot] === token) this.setSlot(slot, { status: 'error', query: text, errorMessage: error instanceof Error ? error.message : String(error) });
      },
    );
  }

  onSelectSuggestion(slot: PlaceSlot, placeId: string): void {
    const choice = selectSuggestion(this.selection[slot], placeId);
    if (choice.ok) this.setSlot(slot, choice.state);
  }

  onSwap(): void {
    this.selection = swapSelection(this.selection);
    this.publish();
  }

  onCancel(): void {
    this.activeAbortController?.abort();
  }

  onSubmit(): void {
    void this.submit();
  }

  async submit(): Promise<void> {
    const resolution = resolveSelection(this.selection, null);
    if (resolution.status === 'place-resolution-pending') {
      this.view.showInvalid(this.translate('journey.validation.selectPlaces'));
      return;
    }
    if (resolution.status === 'place-resolution-failed') {
      this.view.showInvalid(resolution.messages.join(' '));
      return;
    }
    this.activeAbortController?.abort();
    const controller = new AbortController();
    this.activeAbortController = controller;
    this.submission += 1;
    const number = this.submission;
    this.view.showLoading();

    const outcome: JourneyStartResult = await startJourneyFromSelection(this.providers.routingProvider, this.selection, null, controller.signal);
    if (number !== this.submission) return;
    // From here on Cancel has no effect on this submission.
    if (this.activeAbortController === controller) this.activeAbortController = null;
    switch (outcome.status) {
      case 'invalid-request':
        this.view.showInvalid(outcome.errors.map((error) => error.message).join(' '));
        return;
      case 'place-resolution-pending':
        this.view.showInvalid(this.translate('journey.validation.selectPlaces'));
        return;
      case 'place-resolution-failed':
        this.view.showInvalid(outcome.messages.join(' '));
        return;
      case 'route-not-found':
        this.view.showRouteNotFound(outcome.message);
        return;
      case 'provider-failure':
        this.view.showProviderFailure(outcome.message);
        return;
      case 'aborted':
        this.view.showAborted(outcome.message);
        return;
      case 'success':
        await this.runDataPhase(outcome.route, number);
    }
  }

  private async runDataPhase(route: JourneyRoute, number: number): Promise<void> {
    const p = this.providers;
    let candidates: JourneyCheckpointCandidate[];
    try {
      candidates = p.checkpointCandidateProvider ? await p.checkpointCandidateProvider(route) : p.checkpointCandidates;
    } catch (error) {
      console.error('[Journey] checkpointCandidates provider failed:', error);
      candidates = [];
    }
    const built = buildJourneyCheckpoints(route, candidates);
    if (built.status !== 'complete') {
      if (number === this.submission) this.view.showProviderFailure(this.translate('journey.checkpoints.failure'));
      return;
    }
    const checkpoints = built.checkpoints;
    const { roadConditionProvider: roadSource, criticalEventProvider: eventSource, weatherProvider: weatherSource } = p;
    const { officialWarningProvider: warningSource, routeQualityProvider: qualitySource, vegagerdinRouteValidationProvider: validationSource } = p;
    const roads = await optionalFetch('roadConditions', [] as JourneyRoadCondition[], roadSource && (() => roadSource.getRoadConditions(route)));
    const events = await optionalFetch('criticalEvents', [] as JourneyCriticalEvent[], eventSource && (() => eventSource.getCriticalEvents(route)));
    const weather = await optionalFetch('weather', [] as JourneyWeather[], weatherSource && (() => weatherSource.getWeather(route, checkpoints)));
    const warnings = await optionalFetch('officialWarnings', [] as JourneyOfficialWarning[], warningSource && (() => warningSource.getOfficialWarnings(route, checkpoints)));
    const quality = await optionalFetch<RouteQualityVerdict | null>('routeQuality', null, qualitySource && (() => qualitySource.getRouteQuality(route)));
    const validation = await optionalFetch<VegagerdinRouteValidation | null>(
      'vegagerdinValidation',
      null,
      validationSource && (() => validationSource.getVegagerdinValidation(route)),
    );
    // The route verdicts stay out of the completeness: they do not enter the assessment.
    const dataCompleteness: DataCompleteness = {
      roadConditions: roads.availability,
      criticalEvents: events.availability,
      weather: weather.availability,
      officialWarnings: warnings.availability,
    };
    const lists = { roadConditions: roads.value, criticalEvents: events.value, weather: weather.value, officialWarnings: warnings.value };
    const assessment = assessJourneyRoute({ dataCompleteness, ...lists, checkpoints, scope: null });
    const segments = buildJourneySegments({ checkpoints, ...lists, dataCompleteness, departureTime: null, assess: assessJourneyRoute });
    if (number !== this.submission) return;
    this.view.showResult({
      route,
      checkpoints,
      roadConditions: roads.value,
      criticalEvents: events.value,
      roadConditionsAvailability: roads.availability,
      criticalEventsAvailability: events.availability,
      weather: weather.value,
      weatherAvailability: weather.availability,
      officialWarnings: warnings.value,
      officialWarningsAvailability: warnings.availability,
      routeQuality: quality.value,
      routeQualityAvailability: quality.availability,
      vegagerdinValidation: validation.value,
      vegagerdinValidationAvailability: validation.availability,
      assessment,
      segments,
    });
  }

  private setSlot(slot: PlaceSlot, state: PlaceSlotState): void {
    this.selection = { ...this.selection, [slot]: state };
    this.publish();
  }

  private publish(): void {
    this.view.renderSelection(this.selection);
    this.view.setSubmitEnabled(resolveSelection(this.selection, null).status === 'ready');
  }
}
