// The one shared attribution run per route: the several consumers of one
// journey result (conditions and closures, route quality, road-class
// validation) go through it.
import { LiveRoadSectionAttributionResolver, type RoadSectionAttributionResolver, type RoadSectionAttributionResult } from './attribution-resolver';
import type { RouteToMatch } from './road-section-attribution';

interface CacheEntry {
  routeId: string;
  points: Array<[number, number]>;
  totalDistanceMeters: number;
  promise: Promise<RoadSectionAttributionResult>;
  /** Route objects the promise was handed to. */
  handedTo: WeakSet<RouteToMatch>;
  usable: boolean | null;
}

function sameRoute(entry: CacheEntry, route: RouteToMatch): boolean {
  const points = route.geometry?.points ?? [];
  if (entry.routeId !== route.id || entry.totalDistanceMeters !== route.totalDistanceMeters || entry.points.length !== points.length) return false;
  return points.every((point, index) => {
    const [latitude, longitude] = entry.points[index] as [number, number];
    return Object.is(point.latitude, latitude) && Object.is(point.longitude, longitude);
  });
}

/**
 * One entry, keyed by the route id and the route itself (its points and total),
 * so a resubmission whose routing answer changed runs again. A complete or
 * partial answer is shared by every caller of the same route; a failed or
 * rejected one only by callers it was already handed to.
 */
export class CachedRoadSectionAttributionResolver implements RoadSectionAttributionResolver {
  private entry: CacheEntry | null = null;

  constructor(readonly resolver: RoadSectionAttributionResolver = new LiveRoadSectionAttributionResolver()) {}

  get cachedRouteId(): string | null {
    return this.entry?.routeId ?? null;
  }

  resolve(route: RouteToMatch, signal?: AbortSignal): Promise<RoadSectionAttributionResult> {
    const entry = this.entry;
    // The consumers of one journey result hand over the same frozen route object:
    // known by identity, its 20 000 points need no second comparison.
    if (entry && entry.handedTo.has(route) && entry.routeId === route.id) return entry.promise;
    if (entry && sameRoute(entry, route)) {
      if (entry.usable !== false) {
        entry.handedTo.add(route);
        return entry.promise;
      }
    }
    const promise = this.resolver.resolve(route, signal);
    const fresh: CacheEntry = {
      routeId: route.id,
      points: (route.geometry?.points ?? []).map((point) => [point.latitude, point.longitude]),
      totalDistanceMeters: route.totalDistanceMeters,
      promise,
      handedTo: new WeakSet([route]),
      usable: null,
    };
    this.entry = fresh;
    promise.then(
      (result) => {
        fresh.usable = result.status !== 'failed';
      },
      () => {
        fresh.usable = false;
      },
    );
    return promise;
  }
}
