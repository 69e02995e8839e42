import { describe, expect, it } from 'vitest';
import { demoPlaces } from './demo-journey';
import { chooseJourneyProviders, resolveJourneyMode, selectJourneyProviders, type JourneyProviderSet } from './journey-providers';
import { buildJourneyRouteId, startJourney, startJourneyFromSelection, type RoutingProvider, type RoutingResult } from './journey-start';
import type { JourneyPlace } from './journey-types';
import { createInitialSelection, resolveSelection, selectSuggestion, swapSelection, type PlaceSelection, type PlaceSlotState, type PlaceSuggestion } from './place-selection';

const [reykjavik, vesturbaer, akureyri] = demoPlaces as [JourneyPlace, JourneyPlace, JourneyPlace];
const suggestion = (place: JourneyPlace): PlaceSuggestion => ({ place, label: place.name, provenance: { providerId: 'test', providerPlaceId: place.id } });
const selected = (place: JourneyPlace): PlaceSlotState => ({ status: 'selected', query: place.name, suggestions: [suggestion(place)], selectedPlace: place });
const idle: PlaceSlotState = { status: 'idle' };
const selection = (origin: PlaceSlotState, via: PlaceSlotState, destination: PlaceSlotState): PlaceSelection => ({ origin, via, destination });

const line = { points: [{ latitude: 64.1, longitude: -21.9 }, { latitude: 65.6, longitude: -18.1 }], totalDistanceMeters: 386000, estimatedDurationSeconds: 19800 };
const router = (answer: () => Promise<RoutingResult>): RoutingProvider => ({ route: () => answer() });

describe('resolveSelection', () => {
  it.each([
    ['both selected, via idle', selection(selected(reykjavik), idle, selected(akureyri)), 'ready'],
    ['via still searching', selection(selected(reykjavik), { status: 'searching', query: 'bor' }, selected(akureyri)), 'place-resolution-pending'],
    ['via showing suggestions', selection(selected(reykjavik), { status: 'suggestions', query: 'v', suggestions: [] }, selected(akureyri)), 'place-resolution-pending'],
    ['destination missing', selection(selected(reykjavik), idle, idle), 'place-resolution-pending'],
    ['origin only typed', selection({ status: 'searching', query: 'rey' }, idle, selected(akureyri)), 'place-resolution-pending'],
  ] as const)('%s → %s', (_name, value, status) => {
    expect(resolveSelection(value, null).status).toBe(status);
  });

  it('lists the errors in slot order, before anything else', () => {
    const value = selection({ status: 'error', query: 'x', errorMessage: 'origin down' }, { status: 'error', query: 'y', errorMessage: 'via down' }, { status: 'error', query: 'z', errorMessage: 'destination down' });
    expect(resolveSelection({ ...value, destination: value.destination }, null)).toEqual({ status: 'place-resolution-failed', messages: ['origin down', 'via down', 'destination down'] });
  });

  it('passes a selected via place as a list, and none for an idle via', () => {
    const ready = resolveSelection(selection(selected(reykjavik), selected(vesturbaer), selected(akureyri)), null);
    expect(ready).toMatchObject({ status: 'ready', input: { origin: reykjavik, destination: akureyri, via: [vesturbaer], departureTime: null } });
    const plain = resolveSelection(selection(selected(reykjavik), idle, selected(akureyri)), null);
    expect(plain.status === 'ready' && 'via' in plain.input).toBe(false);
  });
});

describe('selectSuggestion and swapSelection', () => {
  it('refuses without suggestions and for an unknown id; keeps the list once selected', () => {
    expect(selectSuggestion({ status: 'searching', query: 'a' }, 'akureyri')).toEqual({
      ok: false,
      code: 'no-current-suggestions',
      message: "Cannot select a place while selection status is 'searching' — a search must produce suggestions first.",
    });
    const list: PlaceSlotState = { status: 'suggestions', query: 'rey', suggestions: [suggestion(reykjavik), suggestion(vesturbaer)] };
    expect(selectSuggestion(list, 'akureyri')).toMatchObject({ ok: false, code: 'suggestion-not-found', message: "No suggestion with place id 'akureyri' exists in the current suggestion list." });
    const first = selectSuggestion(list, 'reykjavik');
    expect(first).toMatchObject({ ok: true, state: { status: 'selected', query: 'rey', selectedPlace: reykjavik } });
    const again = first.ok ? selectSuggestion(first.state, 'reykjavik-vesturbaer') : first;
    expect(again).toMatchObject({ ok: true, state: { selectedPlace: vesturbaer } });
  });

  it('swaps origin and destination and leaves via alone', () => {
    const via: PlaceSlotState = { status: 'searching', query: 'bif' };
    expect(swapSelection(selection(selected(reykjavik), via, idle))).toEqual(selection(idle, via, selected(reykjavik)));
    expect(createInitialSelection()).toEqual(selection(idle, idle, idle));
  });
});

describe('startJourney', () => {
  const request = { origin: reykjavik, destination: akureyri, departureTime: null };

  it.each([
    ['a rejection with an Error', () => Promise.reject(new Error('socket hang up')), { status: 'provider-failure', message: 'socket hang up' }],
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- a router may reject with a bare string
    ['a rejection with a string', () => Promise.reject('gateway said no'), { status: 'provider-failure', message: 'gateway said no' }],
    ['route-not-found', () => Promise.resolve<RoutingResult>({ status: 'failure', failure: { reason: 'route-not-found', message: 'none' } }), { status: 'route-not-found', message: 'none' }],
    ['aborted', () => Promise.resolve<RoutingResult>({ status: 'failure', failure: { reason: 'aborted', message: 'stopped' } }), { status: 'aborted', message: 'stopped' }],
    ['provider-failure', () => Promise.resolve<RoutingResult>({ status: 'failure', failure: { reason: 'provider-failure', message: 'broken' } }), { status: 'provider-failure', message: 'broken' }],
    [
      'a total distance of 0',
      () => Promise.resolve<RoutingResult>({ status: 'success', result: { ...line, totalDistanceMeters: 0 } }),
      { status: 'provider-failure', message: 'Routing provider produced an invalid route: route.totalDistanceMeters must be a finite number > 0, got 0.' },
    ],
  ] as const)('%s', async (_name, answer, expected) => {
    expect(await startJourney(router(answer), request)).toEqual(expected);
  });

  it('turns a success into a route with its id and a copy of the points', async () => {
    const outcome = await startJourney(router(() => Promise.resolve({ status: 'success', result: line })), request);
    expect(outcome).toMatchObject({ status: 'success', route: { id: 'journey-route:reykjavik->akureyri', origin: reykjavik, destination: akureyri, totalDistanceMeters: 386000, estimatedDurationSeconds: 19800 } });
    if (outcome.status === 'success') expect(outcome.route.geometry.points).not.toBe(line.points);
  });

  it('checks the request before asking the router', async () => {
    let asked = false;
    const watching: RoutingProvider = { route: () => ((asked = true), Promise.resolve({ status: 'success', result: line })) };
    expect(await startJourney(watching, { origin: null, destination: null, departureTime: null })).toEqual({
      status: 'invalid-request',
      errors: [
        { code: 'missing-origin', message: 'A Journey start request requires a selected origin place.' },
        { code: 'missing-destination', message: 'A Journey start request requires a selected destination place.' },
      ],
    });
    expect(await startJourney(watching, { origin: reykjavik, destination: reykjavik, departureTime: null })).toEqual({
      status: 'invalid-request',
      errors: [{ code: 'same-canonical-place', message: "Origin and destination resolve to the same canonical place ('reykjavik') — a route would be structurally invalid." }],
    });
    expect(asked).toBe(false);
    expect(await startJourneyFromSelection(watching, createInitialSelection(), null)).toEqual({ status: 'place-resolution-pending' });
  });

  it.each([
    ['no via', undefined, 'journey-route:reykjavik->akureyri'],
    ['an empty via', [], 'journey-route:reykjavik->akureyri'],
    ['one via', [vesturbaer], 'journey-route:reykjavik->reykjavik-vesturbaer->akureyri'],
  ] as const)('route id with %s', (_name, via, id) => {
    expect(buildJourneyRouteId(reykjavik, akureyri, via)).toBe(id);
  });
});

describe('journey mode', () => {
  it.each([
    ['journeyMode=live', false, 'live'],
    ['journeyMode=LIVE', false, 'demo'],
    ['', false, 'demo'],
    ['journeyMode=demo', true, 'live'],
    ['', true, 'live'],
  ] as const)('%j in a tester build %s → %s', (query, tester, mode) => {
    expect(resolveJourneyMode(new URLSearchParams(query), tester)).toBe(mode);
  });

  const demo = { routingProvider: router(() => Promise.reject(new Error('demo'))) } as unknown as JourneyProviderSet;
  const live = { routingProvider: router(() => Promise.reject(new Error('live'))) } as unknown as JourneyProviderSet;

  it('selects the set of the mode', () => {
    expect(selectJourneyProviders('live', demo, live)).toBe(live);
    expect(selectJourneyProviders('demo', demo, live)).toBe(demo);
  });

  it('runs the demo set under its own name while there is no live set', () => {
    expect(chooseJourneyProviders('live', demo, null)).toEqual({ mode: 'demo', providers: demo });
    expect(chooseJourneyProviders('live', demo, live)).toEqual({ mode: 'live', providers: live });
  });
});
