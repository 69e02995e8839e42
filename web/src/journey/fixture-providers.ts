// Place search and routing from fixed tables, a routing pair that always fails,
// and a delay around any router, so that loading and cancelling can be seen.
import type { PlaceSearchProvider, RoutedLine, RoutingProvider, RoutingResult } from './journey-start';
import type { JourneyPlace } from './journey-types';
import type { PlaceSearchResult, PlaceSuggestion } from './place-selection';

export class FixturePlaceSearchProvider implements PlaceSearchProvider {
  constructor(
    private readonly suggestions: readonly PlaceSuggestion[],
    private readonly providerId = 'fixture-place-search',
  ) {}

  /** A plain lower-case substring of the label: no letter folding, so "isa" does not find "Ísafjörður". */
  search(query: string, signal?: AbortSignal): Promise<PlaceSearchResult> {
    if (signal?.aborted) return Promise.reject(new Error('Journey place search was aborted.'));
    const needle = query.trim().toLowerCase();
    const suggestions = needle === '' ? [] : this.suggestions.filter((suggestion) => suggestion.label.toLowerCase().includes(needle));
    return Promise.resolve({ query, suggestions, providerId: this.providerId });
  }
}

export interface FixtureRoute {
  originId: string;
  destinationId: string;
  result: RoutedLine;
}

export class FixtureRoutingProvider implements RoutingProvider {
  private readonly table = new Map<string, RoutedLine>();

  constructor(routes: readonly FixtureRoute[]) {
    for (const route of routes) this.table.set(`${route.originId}->${route.destinationId}`, route.result);
  }

  /** Via places are ignored: the table knows only origin and destination. */
  route(origin: JourneyPlace, destination: JourneyPlace, signal?: AbortSignal): Promise<RoutingResult> {
    return Promise.resolve(this.answer(origin, destination, signal));
  }

  private answer(origin: JourneyPlace, destination: JourneyPlace, signal?: AbortSignal): RoutingResult {
    if (signal?.aborted) return { status: 'failure', failure: { reason: 'aborted', message: 'Journey route request was aborted before the fixture provider ran.' } };
    const result = this.table.get(`${origin.id}->${destination.id}`);
    if (!result) {
      return { status: 'failure', failure: { reason: 'route-not-found', message: `No fixture route exists from '${origin.id}' to '${destination.id}'.` } };
    }
    return { status: 'success', result };
  }
}

export class DemoUnavailablePairRoutingProvider implements RoutingProvider {
  constructor(private readonly inner: RoutingProvider) {}

  async route(origin: JourneyPlace, destination: JourneyPlace, signal?: AbortSignal, via: JourneyPlace[] = []): Promise<RoutingResult> {
    if (origin.id === 'reykjavik' && destination.id === 'egilsstadir') throw new Error('Demo routing service is unavailable for this pair.');
    return this.inner.route(origin, destination, signal, via);
  }
}

const cancelled: RoutingResult = { status: 'failure', failure: { reason: 'aborted', message: 'Journey route request was cancelled.' } };

export class DelayedRoutingProvider implements RoutingProvider {
  constructor(
    private readonly inner: RoutingProvider,
    private readonly delayMs: number,
  ) {}

  async route(origin: JourneyPlace, destination: JourneyPlace, signal?: AbortSignal): Promise<RoutingResult> {
    if (signal?.aborted) return cancelled;
    const waited = await new Promise<boolean>((resolve) => {
      const onAbort = (): void => {
        clearTimeout(timer);
        resolve(false);
      };
      const timer = setTimeout(() => {
        signal?.removeEventListener('abort', onAbort);
        resolve(true);
      }, this.delayMs);
      signal?.addEventListener('abort', onAbort, { once: true });
    });
    if (!waited) return cancelled;
    // Via places are not passed on.
    return this.inner.route(origin, destination, signal);
  }
}
