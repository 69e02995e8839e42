import { afterEach, describe, expect, it, vi } from 'vitest';
import { demoPlaces, demoSuggestions } from './demo-journey';
import { DelayedRoutingProvider, FixturePlaceSearchProvider, FixtureRoutingProvider } from './fixture-providers';
import type { RoutingProvider } from './journey-start';
import type { JourneyPlace } from './journey-types';

const [reykjavik, , akureyri] = demoPlaces as [JourneyPlace, JourneyPlace, JourneyPlace];
const search = new FixturePlaceSearchProvider(demoSuggestions, 'fixture-journey-demo');

afterEach(() => {
  vi.useRealTimers();
});

describe('FixturePlaceSearchProvider', () => {
  it.each([
    ['reyk', ['reykjavik', 'reykjavik-vesturbaer']],
    ['  AKUR ', ['akureyri']],
    ['isa', []],
    ['ísa', ['isafjordur']],
    ['   ', []],
  ] as const)('%j finds %j', async (query, ids) => {
    const result = await search.search(query);
    expect(result.suggestions.map((suggestion) => suggestion.place.id)).toEqual(ids);
    expect([result.query, result.providerId]).toEqual([query, 'fixture-journey-demo']);
  });

  it('refuses an already aborted search', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(search.search('reyk', controller.signal)).rejects.toThrow('Journey place search was aborted.');
  });
});

describe('DelayedRoutingProvider', () => {
  const line = { points: [], totalDistanceMeters: 1, estimatedDurationSeconds: 1 };
  const inner = new FixtureRoutingProvider([{ originId: 'reykjavik', destinationId: 'akureyri', result: line }]);

  it('answers after the delay, passing the signal but not the via places on', async () => {
    vi.useFakeTimers();
    const route = vi.fn((origin: JourneyPlace, destination: JourneyPlace, signal?: AbortSignal) => inner.route(origin, destination, signal));
    const spy: RoutingProvider = { route };
    const signal = new AbortController().signal;
    const answer = new DelayedRoutingProvider(spy, 400).route(reykjavik, akureyri, signal);
    await vi.advanceTimersByTimeAsync(399);
    expect(route).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await expect(answer).resolves.toEqual({ status: 'success', result: line });
    expect(route).toHaveBeenCalledWith(reykjavik, akureyri, signal);
  });

  it('honours an abort before and during the wait, clearing its timer and listener', async () => {
    vi.useFakeTimers();
    const cancelled = { status: 'failure', failure: { reason: 'aborted', message: 'Journey route request was cancelled.' } };
    const before = new AbortController();
    before.abort();
    await expect(new DelayedRoutingProvider(inner, 400).route(reykjavik, akureyri, before.signal)).resolves.toEqual(cancelled);

    const during = new AbortController();
    const removed = vi.spyOn(during.signal, 'removeEventListener');
    const answer = new DelayedRoutingProvider(inner, 400).route(reykjavik, akureyri, during.signal);
    await vi.advanceTimersByTimeAsync(100);
    during.abort();
    await expect(answer).resolves.toEqual(cancelled);
    expect(vi.getTimerCount()).toBe(0);

    const finished = new AbortController();
    const finishedRemoved = vi.spyOn(finished.signal, 'removeEventListener');
    const done = new DelayedRoutingProvider(inner, 400).route(reykjavik, akureyri, finished.signal);
    await vi.advanceTimersByTimeAsync(400);
    await done;
    expect(finishedRemoved).toHaveBeenCalledWith('abort', expect.any(Function));
    expect(removed).not.toHaveBeenCalled();
  });

  it('the fixture router refuses an aborted signal and names both ids when it has no route', async () => {
    const controller = new AbortController();
    controller.abort();
    expect(await inner.route(reykjavik, akureyri, controller.signal)).toEqual({
      status: 'failure',
      failure: { reason: 'aborted', message: 'Journey route request was aborted before the fixture provider ran.' },
    });
    expect(await inner.route(akureyri, reykjavik)).toEqual({
      status: 'failure',
      failure: { reason: 'route-not-found', message: "No fixture route exists from 'akureyri' to 'reykjavik'." },
    });
  });
});
