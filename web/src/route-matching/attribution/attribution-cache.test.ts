import { describe, expect, it } from 'vitest';
import type { JourneyRoute } from '../../journey/journey-types';
import { demoRoute } from '../../test-support/journey-fixtures';
import { CachedRoadSectionAttributionResolver } from './attribution-cache';
import type { RoadSectionAttributionResolver, RoadSectionAttributionResult } from './attribution-resolver';
import type { RouteToMatch } from './road-section-attribution';

describe('shared attribution cache', () => {
  const answer = (status: RoadSectionAttributionResult['status']): RoadSectionAttributionResult => ({ status, attributions: [], ...(status === 'failed' ? {} : { candidates: [] }) });
  /** An inner resolver counting its runs; each run answers the next scripted outcome. */
  function inner(outcomes: Array<RoadSectionAttributionResult['status'] | 'reject' | 'pending'>) {
    const runs: RouteToMatch[] = [];
    const pending: Array<(value: RoadSectionAttributionResult) => void> = [];
    const resolver: RoadSectionAttributionResolver = {
      resolve: (route) => {
        runs.push(route);
        const outcome = outcomes[runs.length - 1] ?? 'complete';
        if (outcome === 'reject') return Promise.reject(new Error('boom'));
        if (outcome === 'pending') return new Promise((resolve) => pending.push(resolve));
        return Promise.resolve(answer(outcome));
      },
    };
    return { resolver, runs, pending };
  }
  const route = (id: string, points = demoRoute.geometry.points, total = 386000): JourneyRoute => ({ ...demoRoute, id, geometry: { points: [...points] }, totalDistanceMeters: total });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('hands the same route the identical promise and runs once', async () => {
    const fake = inner(['complete']);
    const cache = new CachedRoadSectionAttributionResolver(fake.resolver);
    const a = route('A');
    const first = cache.resolve(a);
    expect(cache.resolve(a)).toBe(first);
    await settle();
    expect(cache.resolve(route('A'))).toBe(first); // a new object of the same route reuses a complete answer
    expect(fake.runs).toHaveLength(1);
  });

  it('runs three times for ids A, B, A', async () => {
    const fake = inner([]);
    const cache = new CachedRoadSectionAttributionResolver(fake.resolver);
    for (const id of ['A', 'B', 'A']) {
      await cache.resolve(route(id));
    }
    expect(fake.runs.map((r) => r.id)).toEqual(['A', 'B', 'A']);
    expect(cache.cachedRouteId).toBe('A');
  });

  it.each(['failed', 'reject'] as const)('runs again for a new route object after a %s run, and hands the same object the same promise', async (outcome) => {
    const fake = inner([outcome, 'complete']);
    const cache = new CachedRoadSectionAttributionResolver(fake.resolver);
    const first = route('A');
    const promise = cache.resolve(first);
    await promise.catch(() => undefined);
    expect(cache.resolve(first)).toBe(promise);
    const again = cache.resolve(route('A'));
    expect(again).not.toBe(promise);
    expect((await again).status).toBe('complete');
    expect(fake.runs).toHaveLength(2);
  });

  it('runs again when the geometry or the total changed', async () => {
    const fake = inner([]);
    const cache = new CachedRoadSectionAttributionResolver(fake.resolver);
    await cache.resolve(route('A'));
    await cache.resolve(route('A', demoRoute.geometry.points.slice(0, 4)));
    await cache.resolve(route('A', demoRoute.geometry.points.slice(0, 4), 300000));
    expect(fake.runs).toHaveLength(3);
  });

  it('lets a second object join a run in flight', async () => {
    const fake = inner(['pending']);
    const cache = new CachedRoadSectionAttributionResolver(fake.resolver);
    const first = cache.resolve(route('A'));
    const second = cache.resolve(route('A'));
    expect(second).toBe(first);
    fake.pending[0]?.(answer('failed'));
    expect((await second).status).toBe('failed');
    expect(fake.runs).toHaveLength(1);
  });
});
