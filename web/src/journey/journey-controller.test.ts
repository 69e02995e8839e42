import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDemoJourneyProviders, demoPlaces, demoSuggestions } from './demo-journey';
import { JourneyController, type JourneyResult, type JourneyView } from './journey-controller';
import type { JourneyProviderSet } from './journey-providers';
import type { PlaceSearchProvider, RoutingProvider, RoutingResult } from './journey-start';
import type { JourneyPlace } from './journey-types';
import type { PlaceSearchResult, PlaceSelection } from './place-selection';
import { deferred, type Deferred } from '../test-support/deferred';
import type { RoadSectionAttribution } from '../route-matching/attribution/road-section-attribution';
import type { JourneyWeather } from './condition-types';
import { checkpointCoverage, roadCoverage, sectionKey } from './data-coverage';

type Call = [string, ...unknown[]];

/** A view that notes every call. */
class RecordingView implements JourneyView {
  calls: Call[] = [];
  selection: PlaceSelection | null = null;
  submitEnabled = false;
  setMode(mode: string): void {
    this.calls.push(['setMode', mode]);
  }
  showIdle(): void {
    this.calls.push(['showIdle']);
  }
  showLoading(): void {
    this.calls.push(['showLoading']);
  }
  showInvalid(message: string): void {
    this.calls.push(['showInvalid', message]);
  }
  showRouteNotFound(message: string): void {
    this.calls.push(['showRouteNotFound', message]);
  }
  showProviderFailure(message: string, key?: string): void {
    this.calls.push(['showProviderFailure', message, key]);
  }
  showAborted(message: string): void {
    this.calls.push(['showAborted', message]);
  }
  showResult(result: JourneyResult): void {
    this.calls.push(['showResult', result]);
  }
  renderSelection(selection: PlaceSelection): void {
    this.selection = selection;
  }
  setSubmitEnabled(enabled: boolean): void {
    this.submitEnabled = enabled;
  }
  /** The outcome calls, without the selection traffic. */
  outcomes(): string[] {
    return this.calls.map((call) => call[0]).filter((name) => name !== 'setMode');
  }
  last(): Call {
    return this.calls.at(-1)!;
  }
  result(): JourneyResult {
    const call = [...this.calls].reverse().find((entry) => entry[0] === 'showResult');
    return call![1] as JourneyResult;
  }
}

const [reykjavik, , akureyri] = demoPlaces as [JourneyPlace, JourneyPlace, JourneyPlace];
const flush = async (): Promise<void> => {
  for (let index = 0; index < 20; index += 1) await Promise.resolve();
};

const line = {
  points: [
    { latitude: reykjavik.latitude, longitude: reykjavik.longitude },
    { latitude: akureyri.latitude, longitude: akureyri.longitude },
  ],
  totalDistanceMeters: 250000,
  estimatedDurationSeconds: 10800,
};

/** Search that answers each query when the test says so. */
function scriptedSearch(): { provider: PlaceSearchProvider; pending: Map<string, Deferred<PlaceSearchResult>> } {
  const pending = new Map<string, Deferred<PlaceSearchResult>>();
  return {
    pending,
    provider: {
      search: (query) => {
        const answer = deferred<PlaceSearchResult>();
        pending.set(query, answer);
        return answer.promise;
      },
    },
  };
}

const found = (query: string, places: JourneyPlace[]): PlaceSearchResult => ({
  query,
  suggestions: demoSuggestions.filter((suggestion) => places.includes(suggestion.place)),
  providerId: 'test',
});

/** A router whose answers the test settles, with the signal it was given. */
function scriptedRouter(): { provider: RoutingProvider; calls: Array<{ signal: AbortSignal | undefined; answer: Deferred<RoutingResult> }> } {
  const calls: Array<{ signal: AbortSignal | undefined; answer: Deferred<RoutingResult> }> = [];
  return {
    calls,
    provider: {
      route: (_origin, _destination, signal) => {
        const answer = deferred<RoutingResult>();
        calls.push({ signal, answer });
        signal?.addEventListener('abort', () => answer.resolve({ status: 'failure', failure: { reason: 'aborted', message: 'router saw the abort' } }));
        return answer.promise;
      },
    },
  };
}

/** A controller with Reykjavík and Akureyri already chosen through instant search. */
function readyController(set: Partial<JourneyProviderSet> & Pick<JourneyProviderSet, 'routingProvider'> & { kindTimeOutMs?: number }): { view: RecordingView; controller: JourneyController; choose: () => Promise<void> } {
  const view = new RecordingView();
  const controller = new JourneyController({ view, placeSearchProvider: createDemoJourneyProviders().placeSearchProvider, translate: (key) => `«${key}»`, ...set });
  const choose = async (): Promise<void> => {
    controller.onQueryChange('origin', 'reyk');
    controller.onQueryChange('destination', 'akur');
    await flush();
    controller.onSelectSuggestion('origin', 'reykjavik');
    controller.onSelectSuggestion('destination', 'akureyri');
  };
  return { view, controller, choose };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('JourneyController: place slots', () => {
  it('starts with the mode, idle, and submit disabled', () => {
    const view = new RecordingView();
    new JourneyController({ view, mode: 'demo', ...createDemoJourneyProviders() });
    expect(view.calls.slice(0, 2)).toEqual([['setMode', 'demo'], ['showIdle']]);
    expect(view.selection?.origin).toEqual({ status: 'idle' });
    expect(view.submitEnabled).toBe(false);
  });

  it('drops the answer for "a" that arrives after the one for "ak"', async () => {
    const search = scriptedSearch();
    const view = new RecordingView();
    const controller = new JourneyController({ view, placeSearchProvider: search.provider, routingProvider: scriptedRouter().provider });
    controller.onQueryChange('destination', 'a');
    controller.onQueryChange('destination', 'ak');
    expect(view.selection?.destination).toEqual({ status: 'searching', query: 'ak' });
    search.pending.get('ak')!.resolve(found('ak', [akureyri]));
    await flush();
    search.pending.get('a')!.resolve(found('a', [akureyri, reykjavik]));
    await flush();
    expect(view.selection?.destination).toMatchObject({ status: 'suggestions', query: 'ak', suggestions: [{ place: akureyri }] });
  });

  it('clears a slot at once and drops a search still running for it; a failed search shows and blocks', async () => {
    const search = scriptedSearch();
    const view = new RecordingView();
    const controller = new JourneyController({ view, placeSearchProvider: search.provider, routingProvider: scriptedRouter().provider });
    controller.onQueryChange('origin', 'rey');
    controller.onQueryChange('origin', '   ');
    expect(view.selection?.origin).toEqual({ status: 'idle' });
    search.pending.get('rey')!.resolve(found('rey', [reykjavik]));
    await flush();
    expect(view.selection?.origin).toEqual({ status: 'idle' });

    controller.onQueryChange('via', 'bor');
    search.pending.get('bor')!.reject(new Error('search is down'));
    await flush();
    expect(view.selection?.via).toEqual({ status: 'error', query: 'bor', errorMessage: 'search is down' });
    controller.onSubmit();
    expect(view.last()).toEqual(['showInvalid', 'search is down']);
  });

  it('enables submit only when ready; an unknown suggestion changes nothing', async () => {
    const { view, controller, choose } = readyController({ routingProvider: scriptedRouter().provider });
    controller.onSubmit();
    expect(view.last()).toEqual(['showInvalid', '«journey.validation.selectPlaces»']);
    await choose();
    expect(view.submitEnabled).toBe(true);
    controller.onSelectSuggestion('origin', 'nowhere');
    expect(view.selection?.origin).toMatchObject({ status: 'selected', selectedPlace: reykjavik });
    controller.onQueryChange('via', 'b');
    expect(view.submitEnabled).toBe(false);
    controller.onQueryChange('via', '');
    expect(view.submitEnabled).toBe(true);
    controller.onSwap();
    expect([view.selection?.origin, view.selection?.destination]).toMatchObject([{ selectedPlace: akureyri }, { selectedPlace: reykjavik }]);
  });
});

describe('JourneyController: submissions', () => {
  it('a double submit aborts the first route request and shows only the second journey', async () => {
    const router = scriptedRouter();
    const { view, controller, choose } = readyController({ routingProvider: router.provider });
    await choose();
    controller.onSubmit();
    controller.onSubmit();
    expect(router.calls).toHaveLength(2);
    expect(router.calls[0]!.signal?.aborted).toBe(true);
    router.calls[1]!.answer.resolve({ status: 'success', result: line });
    await flush();
    expect(view.outcomes().filter((name) => name !== 'showIdle')).toEqual(['showLoading', 'showLoading', 'showResult']);
  });

  it('Cancel while routing shows the provider\'s message', async () => {
    const router = scriptedRouter();
    const { view, controller, choose } = readyController({ routingProvider: router.provider });
    await choose();
    controller.onSubmit();
    controller.onCancel();
    await flush();
    expect(view.last()).toEqual(['showAborted', 'router saw the abort']);
  });

  it('Cancel in the data phase ends the journey at once, aborts every kind\'s requests and leaves the panel usable', async () => {
    const router = scriptedRouter();
    const signals: Record<string, AbortSignal> = {};
    const hang = <T>(kind: string) => (_route: unknown, third?: unknown, fourth?: unknown): Promise<T> => {
      signals[kind] = (fourth ?? third) as AbortSignal;
      return new Promise<T>(() => undefined);
    };
    const { view, controller, choose } = readyController({
      routingProvider: router.provider,
      roadConditionProvider: { getRoadConditions: hang('roads') },
      criticalEventProvider: { getCriticalEvents: hang('events') },
      weatherProvider: { getWeather: hang('weather') },
      officialWarningProvider: { getOfficialWarnings: hang('warnings') },
    });
    await choose();
    controller.onSubmit();
    router.calls[0]!.answer.resolve({ status: 'success', result: line });
    await flush();
    expect(Object.keys(signals).sort()).toEqual(['events', 'roads', 'warnings', 'weather']);
    controller.onCancel();
    expect(view.last()).toEqual(['showAborted', '']);
    expect(Object.values(signals).every((signal) => signal.aborted)).toBe(true);
    await flush();
    expect(view.last()).toEqual(['showAborted', '']);
    expect(view.submitEnabled).toBe(true);
    controller.onCancel();
    expect(view.outcomes().filter((name) => name === 'showAborted')).toHaveLength(1);
  });

  it('a kind that never answers is partial after its time-out, with its requests aborted; the others stand', async () => {
    vi.useFakeTimers();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const router = scriptedRouter();
    let warningSignal: AbortSignal | undefined;
    const { view, controller, choose } = readyController({
      routingProvider: router.provider,
      kindTimeOutMs: 20_000,
      roadConditionProvider: { getRoadConditions: () => Promise.resolve([]) },
      criticalEventProvider: { getCriticalEvents: () => Promise.resolve([]) },
      weatherProvider: { getWeather: () => Promise.resolve([]) },
      officialWarningProvider: {
        getOfficialWarnings: (_route, _checkpoints, signal) => {
          warningSignal = signal;
          return new Promise(() => undefined);
        },
      },
    });
    await choose();
    controller.onSubmit();
    router.calls[0]!.answer.resolve({ status: 'success', result: line });
    await vi.advanceTimersByTimeAsync(19_999);
    expect(view.last()).toEqual(['showLoading']);
    await vi.advanceTimersByTimeAsync(1);
    const result = view.result();
    expect([result.roadConditionsAvailability, result.weatherAvailability, result.officialWarningsAvailability]).toEqual(['available', 'available', 'partial']);
    expect(result.assessment.level).toBe('unknown');
    expect(warningSignal?.aborted).toBe(true);
    expect(errors.mock.calls.map((call): string[] => [String(call[0]), String(call[1])])).toEqual([['[Journey] officialWarnings provider failed:', 'Error: officialWarnings gave no answer within 20 s.']]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a newer submission drops an older one still in its data phase', async () => {
    const router = scriptedRouter();
    const roads = deferred<never[]>();
    let first = true;
    const { view, controller, choose } = readyController({
      routingProvider: router.provider,
      roadConditionProvider: {
        getRoadConditions: () => {
          if (!first) return Promise.resolve([]);
          first = false;
          return roads.promise;
        },
      },
    });
    await choose();
    controller.onSubmit();
    router.calls[0]!.answer.resolve({ status: 'success', result: line });
    await flush();
    controller.onSubmit();
    router.calls[1]!.answer.resolve({ status: 'success', result: line });
    await flush();
    roads.resolve([]);
    await flush();
    expect(view.outcomes().filter((name) => name === 'showResult')).toHaveLength(1);
  });

  it('every optional provider failing, one by a synchronous throw, gives "unknown" with partial data', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const router = scriptedRouter();
    const failing = (): Promise<never> => Promise.reject(new Error('down'));
    const { view, controller, choose } = readyController({
      routingProvider: router.provider,
      roadConditionProvider: {
        getRoadConditions: () => {
          throw new Error('thrown at once');
        },
      },
      criticalEventProvider: { getCriticalEvents: failing },
      weatherProvider: { getWeather: failing },
      officialWarningProvider: { getOfficialWarnings: failing },
      routeQualityProvider: { getRouteQuality: failing },
      vegagerdinRouteValidationProvider: { getVegagerdinValidation: failing },
    });
    await choose();
    controller.onSubmit();
    router.calls[0]!.answer.resolve({ status: 'success', result: line });
    await flush();
    const result = view.result();
    expect(result.assessment.level).toBe('unknown');
    expect(result.assessment.dataCompleteness).toEqual({ roadConditions: 'partial', criticalEvents: 'partial', weather: 'partial', officialWarnings: 'partial' });
    expect([result.routeQualityAvailability, result.vegagerdinValidationAvailability, result.routeQuality]).toEqual(['partial', 'partial', null]);
    expect(errors.mock.calls.map((call): unknown => call[0])).toEqual([
      '[Journey] roadConditions provider failed:',
      '[Journey] criticalEvents provider failed:',
      '[Journey] weather provider failed:',
      '[Journey] officialWarnings provider failed:',
      '[Journey] routeQuality provider failed:',
      '[Journey] vegagerdinValidation provider failed:',
    ]);
  });

  it('no road provider: roads and events unavailable and the verdict unknown', async () => {
    const router = scriptedRouter();
    const { view, controller, choose } = readyController({ routingProvider: router.provider });
    await choose();
    controller.onSubmit();
    router.calls[0]!.answer.resolve({ status: 'success', result: line });
    await flush();
    const result = view.result();
    expect([result.roadConditionsAvailability, result.criticalEventsAvailability, result.assessment.level]).toEqual(['unavailable', 'unavailable', 'unknown']);
  });

  it('a route with a bad geometry fails at the checkpoints', async () => {
    const router = scriptedRouter();
    const { view, controller, choose } = readyController({ routingProvider: router.provider });
    await choose();
    controller.onSubmit();
    router.calls[0]!.answer.resolve({ status: 'success', result: { ...line, points: [line.points[0]!] } });
    await flush();
    expect(view.last()).toEqual(['showProviderFailure', '', 'journey.checkpoints.failure']);
  });
});

describe('JourneyController: a kind counts only where it covers the route', () => {
  // Reykjavík → Akureyri as one line of 250 km, with four checkpoints on it: six in all.
  const along = (fraction: number) => ({
    latitude: reykjavik.latitude + (akureyri.latitude - reykjavik.latitude) * fraction,
    longitude: reykjavik.longitude + (akureyri.longitude - reykjavik.longitude) * fraction,
  });
  const candidates = ['Borgarnes', 'Bifröst', 'Blönduós', 'Varmahlíð'].map((name, index) => ({ id: `c${index + 1}`, type: 'place', name, ...along((index + 1) / 5) }));
  const section = (name: string, start: number, end: number): RoadSectionAttribution => ({
    routeStartMeters: start,
    routeEndMeters: end,
    roadNumber: '1',
    roadSection: name,
    classification: 'matched',
    sourceSegmentIds: [],
  });
  const unmatchedStretch = (start: number, end: number): RoadSectionAttribution => ({ ...section('', start, end), roadNumber: null, roadSection: null, classification: 'unmatched' });
  const everyRoad = [section('a', 0, 125_000), section('b', 125_000, 250_000)];
  const calm = (checkpointId: string) => ({ checkpointId, windSpeedMs: 4, visibilityMeters: 20_000, sourceId: null, freshness: 'current' }) as unknown as JourneyWeather;

  it.each<[string, RoadSectionAttribution[], string[], number, string, string, string | null]>([
    ['all sections read, weather everywhere', everyRoad, ['a', 'b'], 6, 'green', 'available/available', null],
    [
      'one section without a record',
      everyRoad,
      ['a'],
      6,
      'unknown',
      'partial/available',
      'Ekki næg gögn um færð — vantar á 125\u00a0km af 250\u00a0km: Bifröst – Akureyri',
    ],
    [
      'a long unmatched stretch',
      [section('a', 0, 100_000), unmatchedStretch(100_000, 150_000), section('b', 150_000, 250_000)],
      ['a', 'b'],
      6,
      'unknown',
      'partial/available',
      'Ekki næg gögn um færð — vantar á 50\u00a0km af 250\u00a0km: Bifröst – Blönduós',
    ],
    ['weather at 1 of 6 checkpoints', everyRoad, ['a', 'b'], 1, 'unknown', 'available/partial', 'Ekki næg gögn um veður — vantar við Borgarnes, Bifröst, Blönduós, Varmahlíð og Akureyri'],
  ])('%s', async (_name, attributions, answered, withWeather, level, availability, firstReason) => {
    const router = scriptedRouter();
    const roads = { records: [], coverage: roadCoverage(attributions, new Set(answered.map((name) => sectionKey('1', name))), 250_000) };
    const { view, controller, choose } = readyController({
      routingProvider: router.provider,
      checkpointCandidates: candidates,
      roadConditionProvider: { getRoadConditions: () => Promise.resolve(roads) },
      criticalEventProvider: { getCriticalEvents: () => Promise.resolve(roads) },
      weatherProvider: {
        getWeather: (route, checkpoints) => {
          const records = checkpoints.slice(0, withWeather).map((checkpoint) => calm(checkpoint.id));
          return Promise.resolve({ records, coverage: checkpointCoverage(checkpoints, new Set(records.map((record) => record.checkpointId)), route.totalDistanceMeters) });
        },
      },
      officialWarningProvider: { getOfficialWarnings: () => Promise.resolve([]) },
    });
    await choose();
    controller.onSubmit();
    router.calls[0]!.answer.resolve({ status: 'success', result: line });
    await flush();
    const result = view.result();
    expect(result.checkpoints).toHaveLength(6);
    expect(result.assessment.level).toBe(level);
    expect(`${result.roadConditionsAvailability}/${result.weatherAvailability}`).toBe(availability);
    expect(result.criticalEventsAvailability).toBe(result.roadConditionsAvailability);
    if (firstReason !== null) expect(result.assessment.reasons[0]!.message).toBe(firstReason);
  });

  it('a partial kind beside a yellow finding keeps the verdict yellow and still says where data is missing', async () => {
    const router = scriptedRouter();
    const roads = { records: [], coverage: roadCoverage(everyRoad, new Set([sectionKey('1', 'a')]), 250_000) };
    const windy = { ...calm('c2'), windSpeedMs: 18 };
    const { view, controller, choose } = readyController({
      routingProvider: router.provider,
      checkpointCandidates: candidates,
      roadConditionProvider: { getRoadConditions: () => Promise.resolve(roads) },
      criticalEventProvider: { getCriticalEvents: () => Promise.resolve(roads) },
      weatherProvider: { getWeather: (_route, checkpoints) => Promise.resolve(checkpoints.map((checkpoint) => (checkpoint.id === 'c2' ? windy : calm(checkpoint.id)))) },
      officialWarningProvider: { getOfficialWarnings: () => Promise.resolve([]) },
    });
    await choose();
    controller.onSubmit();
    router.calls[0]!.answer.resolve({ status: 'success', result: line });
    await flush();
    const { assessment } = view.result();
    expect(assessment.level).toBe('yellow');
    expect(assessment.reasons.map((reason) => reason.code)).toEqual(['weather-strong-wind', 'missing-data-roadConditions', 'missing-data-criticalEvents']);
    expect(assessment.reasons[1]!.missing?.stretches.map((stretch) => `${stretch.fromName} – ${stretch.toName}`)).toEqual(['Bifröst – Akureyri']);
  });
});

describe('JourneyController on the demo set (fake timers)', () => {
  async function demoJourney(from: string, to: string): Promise<{ view: RecordingView; controller: JourneyController }> {
    vi.useFakeTimers({ now: new Date('2026-12-16T09:00:00Z') });
    const view = new RecordingView();
    const controller = new JourneyController({ view, mode: 'demo', translate: (key) => key, ...createDemoJourneyProviders() });
    controller.onQueryChange('origin', from);
    controller.onQueryChange('destination', to);
    await vi.advanceTimersByTimeAsync(0);
    const pick = (slot: 'origin' | 'destination'): void => {
      const state = view.selection![slot];
      if (state.status === 'suggestions') controller.onSelectSuggestion(slot, state.suggestions[0]!.place.id);
    };
    pick('origin');
    pick('destination');
    return { view, controller };
  }

  it('Reykjavík → Akureyri after 400 ms: red for the closure, segments yellow, yellow, red, red', async () => {
    const { view, controller } = await demoJourney('reykjavík', 'akur');
    controller.onSubmit();
    await vi.advanceTimersByTimeAsync(399);
    expect(view.last()).toEqual(['showLoading']);
    await vi.advanceTimersByTimeAsync(1);
    const result = view.result();
    expect(result.checkpoints.map((checkpoint) => checkpoint.name)).toEqual(['Reykjavík', 'Borgarnes', 'Bifröst', 'Blönduós', 'Akureyri']);
    expect(result.assessment.level).toBe('red');
    expect(result.assessment.reasons.map((reason) => [reason.code, reason.message])).toEqual([
      ['critical-event-road-closed', 'Vegur lokaður við Blönduós'],
      ['upcoming-official-warning', 'Gul viðvörun vegna snjókomu gildir síðar og hefur ekki áhrif á núverandi mat'],
    ]);
    expect(result.segments.map((segment) => segment.assessment.level)).toEqual(['yellow', 'yellow', 'red', 'red']);
    expect([result.routeQualityAvailability, result.vegagerdinValidationAvailability]).toEqual(['unavailable', 'unavailable']);
  });

  it.each([
    ['reykjavík', 'egil', ['showProviderFailure', 'Demo routing service is unavailable for this pair.', 'journey.failure.routing']],
    ['akur', 'reykjavík', ['showRouteNotFound', "No fixture route exists from 'akureyri' to 'reykjavik'."]],
  ] as const)('%s → %s: %s', async (from, to, call) => {
    const { view, controller } = await demoJourney(from, to);
    controller.onSubmit();
    await vi.advanceTimersByTimeAsync(400);
    expect(view.last()).toEqual(call);
  });

  it('Cancel during the wait shows the cancelled message and leaves no timer behind', async () => {
    const { view, controller } = await demoJourney('reykjavík', 'akur');
    controller.onSubmit();
    await vi.advanceTimersByTimeAsync(200);
    controller.onCancel();
    await vi.advanceTimersByTimeAsync(0);
    expect(view.last()).toEqual(['showAborted', 'Journey route request was cancelled.']);
    expect(vi.getTimerCount()).toBe(0);
  });
});
