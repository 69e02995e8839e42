// The journey planner's logic between the panel and the providers: the three
// place slots, the submission with its cancel, and the data phase that ends in
// one call to the view. Only the latest search per slot and the latest
// submission ever reach the view.
import { Disposables } from '../foundation/disposables';
import { yieldToEventLoop } from '../foundation/event-loop-slices';
import { POINTS_PER_STEP } from '../foundation/geo';
import { languageService } from '../foundation/language-service';
import type { RouteQualityVerdict, VegagerdinRouteValidation } from '../route-matching/verdicts/route-verdicts';
import { buildJourneyCheckpoints } from './checkpoint-builder';
import type { JourneyCriticalEvent, JourneyOfficialWarning, JourneyRoadCondition, JourneyWeather } from './condition-types';
import { isCoveredRecords, type KindAnswer, type KindCoverage } from './data-coverage';
import {
  assessJourneyRoute,
  buildJourneySegments,
  type DataAvailability,
  type DataCompleteness,
  type DataKind,
  type JourneyAssessment,
  type JourneyCoverage,
  type JourneySegment,
} from './journey-assessment';
import type { JourneyMode, JourneyProviderSet } from './journey-providers';
import { startJourneyFromSelection, type JourneyStartResult } from './journey-start';
import { prepareRouteGeometryInSlices } from './route-geometry';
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
  /** What each condition kind covers, where its provider says (null: a plain answer or none). */
  coverage: JourneyCoverage;
  assessment: JourneyAssessment;
  segments: JourneySegment[];
}

export interface JourneyView {
  setMode(mode: JourneyMode): void;
  showIdle(): void;
  showLoading(): void;
  showInvalid(message: string): void;
  showRouteNotFound(message: string): void;
  /** The translated line of `key` (the panel's own by default), the provider's message under it. */
  showProviderFailure(message: string, key?: string): void;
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
  /** Each kind's time-out; `KIND_TIME_OUT_MS` by default. */
  kindTimeOutMs?: number;
}

/** The set with every optional key filled in: null means that kind is unavailable. */
type ResolvedProviders = Pick<JourneyProviderSet, 'placeSearchProvider' | 'routingProvider'> & {
  checkpointCandidates: JourneyCheckpointCandidate[];
} & { [K in Exclude<keyof JourneyProviderSet, 'placeSearchProvider' | 'routingProvider' | 'checkpointCandidates'>]-?: NonNullable<JourneyProviderSet[K]> | null };

type OptionalKind = 'roadConditions' | 'criticalEvents' | 'weather' | 'officialWarnings' | 'routeQuality' | 'vegagerdinValidation';

/**
 * How long one kind may take before it counts as partial. Inside the desktop shell
 * the relay's own time-outs end its requests sooner; the page's own requests (the
 * warnings list, the routing service) and route matching stop here.
 */
export const KIND_TIME_OUT_MS = 20_000;

/** The journey was cancelled while a kind was read; nothing of it is shown. */
class JourneyCancelled extends Error {
  constructor() {
    super('Journey cancelled.');
    this.name = 'JourneyCancelled';
  }
}

/**
 * One kind's call with its own signal: it ends with the journey's signal or after
 * the time-out, whichever comes first, and its requests are aborted with it.
 */
function withDeadline<T>(kind: OptionalKind, call: (signal: AbortSignal) => Promise<T>, journey: AbortSignal, timeoutMs: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const own = new AbortController();
    // The time-out and the journey's abort listener end with the first settlement.
    const held = new Disposables();
    let settled = false;
    const finish = (settle: () => void): void => {
      if (settled) return;
      settled = true;
      held.dispose();
      settle();
    };
    const onCancel = (): void => {
      own.abort(new JourneyCancelled());
      finish(() => reject(new JourneyCancelled()));
    };
    held.timeout(() => {
      const error = new Error(`${kind} gave no answer within ${timeoutMs / 1000} s.`);
      own.abort(error);
      finish(() => reject(error));
    }, timeoutMs);
    if (journey.aborted) {
      onCancel();
      return;
    }
    held.listen(journey, 'abort', onCancel, { once: true });
    let pending: Promise<T>;
    try {
      pending = call(own.signal);
    } catch (error) {
      pending = Promise.reject(error instanceof Error ? error : new Error(String(error)));
    }
    pending.then(
      (value) => finish(() => resolve(value)),
      (error: unknown) => finish(() => reject(error instanceof Error ? error : new Error(String(error)))),
    );
  });
}

interface Fetched<T> {
  value: T;
  availability: DataAvailability;
  coverage: KindCoverage | null;
}

/**
 * No provider: "unavailable"; an answer: "available", or "partial" when it does not
 * cover the route; a rejection, a throw or the time-out: logged and "partial". A
 * cancelled journey rejects, so the caller shows nothing of it.
 */
async function optionalFetch<T>(
  kind: OptionalKind,
  empty: T,
  call: ((signal: AbortSignal) => Promise<T>) | null,
  journey: AbortSignal,
  timeoutMs: number,
): Promise<{ value: T; availability: DataAvailability }> {
  if (!call) return { value: empty, availability: 'unavailable' };
  try {
    return { value: await withDeadline(kind, call, journey, timeoutMs), availability: 'available' };
  } catch (error) {
    if (error instanceof JourneyCancelled) throw error;
    console.error(`[Journey] ${kind} provider failed:`, error);
    return { value: empty, availability: 'partial' };
  }
}

async function fetchKind<T>(
  kind: DataKind,
  call: ((signal: AbortSignal) => Promise<KindAnswer<T>>) | null,
  journey: AbortSignal,
  timeoutMs: number,
): Promise<Fetched<T[]>> {
  const fetched = await optionalFetch<KindAnswer<T>>(kind, [], call, journey, timeoutMs);
  const answer = fetched.value;
  if (!isCoveredRecords(answer)) return { value: answer, availability: fetched.availability, coverage: null };
  return { value: answer.records, availability: answer.coverage.complete ? fetched.availability : 'partial', coverage: answer.coverage };
}

/**
 * Every kind at once, so one hung service costs one time-out, not one per kind;
 * the road kinds and both verdicts share one attribution run through its cache.
 */
function fetchEveryKind(p: ResolvedProviders, route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal: AbortSignal, limit: number) {
  const { roadConditionProvider: roadSource, criticalEventProvider: eventSource, weatherProvider: weatherSource } = p;
  const { officialWarningProvider: warningSource, routeQualityProvider: qualitySource, vegagerdinRouteValidationProvider: validationSource } = p;
  return Promise.all([
    fetchKind('roadConditions', roadSource && ((s: AbortSignal) => roadSource.getRoadConditions(route, s)), signal, limit),
    fetchKind('criticalEvents', eventSource && ((s: AbortSignal) => eventSource.getCriticalEvents(route, s)), signal, limit),
    fetchKind('weather', weatherSource && ((s: AbortSignal) => weatherSource.getWeather(route, checkpoints, s)), signal, limit),
    fetchKind('officialWarnings', warningSource && ((s: AbortSignal) => warningSource.getOfficialWarnings(route, checkpoints, s)), signal, limit),
    optionalFetch<RouteQualityVerdict | null>('routeQuality', null, qualitySource && (() => qualitySource.getRouteQuality(route)), signal, limit),
    optionalFetch<VegagerdinRouteValidation | null>('vegagerdinValidation', null, validationSource && (() => validationSource.getVegagerdinValidation(route)), signal, limit),
  ]);
}

type FetchedKinds = Awaited<ReturnType<typeof fetchEveryKind>>;

/** The answers of every kind, with the assessment and the segments made of them. */
function journeyResult(route: JourneyRoute, checkpoints: JourneyCheckpoint[], fetched: FetchedKinds): JourneyResult {
  const [roads, events, weather, warnings, quality, validation] = fetched;
  // The route verdicts stay out of the completeness: they do not enter the assessment.
  const dataCompleteness: DataCompleteness = {
    roadConditions: roads.availability,
    criticalEvents: events.availability,
    weather: weather.availability,
    officialWarnings: warnings.availability,
  };
  const coverage: JourneyCoverage = { roadConditions: roads.coverage, criticalEvents: events.coverage, weather: weather.coverage, officialWarnings: warnings.coverage };
  const lists = { roadConditions: roads.value, criticalEvents: events.value, weather: weather.value, officialWarnings: warnings.value };
  const assessment = assessJourneyRoute({ dataCompleteness, ...lists, checkpoints, scope: null, coverage });
  const segments = buildJourneySegments({ checkpoints, ...lists, dataCompleteness, departureTime: null, assess: assessJourneyRoute });
  return {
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
    coverage,
    assessment,
    segments,
  };
}

export class JourneyController implements JourneyViewDelegate {
  readonly mode: JourneyMode;
  private readonly view: JourneyView;
  private readonly providers: ResolvedProviders;
  private readonly translate: (key: string) => string;
  private selection: PlaceSelection = createInitialSelection();
  private activeAbortController: AbortController | null = null;
  /** The submission whose data phase runs, while it runs. */
  private dataPhase: AbortController | null = null;
  private readonly kindTimeOutMs: number;
  private readonly searchTokens: Record<PlaceSlot, number> = { origin: 0, via: 0, destination: 0 };
  private submission = 0;

  constructor(options: JourneyControllerOptions) {
    this.view = options.view;
    this.mode = options.mode ?? 'demo';
    this.translate = options.translate ?? ((key) => languageService.t(key));
    this.kindTimeOutMs = options.kindTimeOutMs ?? KIND_TIME_OUT_MS;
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
    const active = this.activeAbortController;
    if (!active) return;
    active.abort();
    if (this.dataPhase !== active) return; // routing answers "aborted" itself
    // The data phase ends at once: nothing it still receives is shown.
    this.activeAbortController = null;
    this.dataPhase = null;
    this.submission += 1;
    this.view.showAborted('');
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
    // Past routing only the data phase keeps Cancel: it ends every request of the journey.
    if (outcome.status !== 'success' && this.activeAbortController === controller) this.activeAbortController = null;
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
        this.view.showProviderFailure(outcome.message, 'journey.failure.routing');
        return;
      case 'aborted':
        this.view.showAborted(outcome.message);
        return;
      case 'success':
        this.dataPhase = controller;
        try {
          await this.runDataPhase(outcome.route, number, controller.signal);
        } finally {
          if (this.dataPhase === controller) this.dataPhase = null;
          if (this.activeAbortController === controller) this.activeAbortController = null;
        }
    }
  }

  private async runDataPhase(route: JourneyRoute, number: number, signal: AbortSignal): Promise<void> {
    // A long route is measured once, in slices; the steps below reuse it.
    if (Array.isArray(route.geometry?.points)) await prepareRouteGeometryInSlices(route.geometry, route.totalDistanceMeters);
    if (number !== this.submission) return;
    const candidates = await this.checkpointCandidatesFor(route);
    // Over a long route each step is a task of its own, not one long task with the next.
    const long = Array.isArray(route.geometry?.points) && route.geometry.points.length > POINTS_PER_STEP;
    if (long) await yieldToEventLoop();
    if (number !== this.submission) return;
    const built = buildJourneyCheckpoints(route, candidates);
    if (long) await yieldToEventLoop();
    if (number !== this.submission) return;
    if (built.status !== 'complete') {
      this.view.showProviderFailure('', 'journey.checkpoints.failure');
      return;
    }
    let fetched: FetchedKinds;
    try {
      fetched = await fetchEveryKind(this.providers, route, built.checkpoints, signal, this.kindTimeOutMs);
    } catch (error) {
      if (error instanceof JourneyCancelled) return;
      throw error;
    }
    const result = journeyResult(route, built.checkpoints, fetched);
    if (number !== this.submission) return;
    this.view.showResult(result);
  }

  /** The candidate provider's answer, the fixed candidates without one, none when it fails. */
  private async checkpointCandidatesFor(route: JourneyRoute): Promise<JourneyCheckpointCandidate[]> {
    const p = this.providers;
    try {
      return p.checkpointCandidateProvider ? await p.checkpointCandidateProvider(route) : p.checkpointCandidates;
    } catch (error) {
      console.error('[Journey] checkpointCandidates provider failed:', error);
      return [];
    }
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
