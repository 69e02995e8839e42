// The one shared attribution run per route: the several consumers of one
// journey result (conditions and closures, route quality, road-class
// validation) go through it.
import { LiveRoadSectionAttributionResolver, type RoadSectionAttributionResolver, type RoadSectionAttributionResult } from './attribution-resolver';
import type { RouteToMatch } from './road-section-attribution';
import type { GeoPoint } from '../../foundation/geo';

interface CacheEntry {
  routeId: string;
  /** Latitude and longitude of each point in turn: one array, where a pair each cost the first plan's task thousands of objects. */
  coordinates: Float64Array;
  totalDistanceMeters: number;
  promise: Promise<RoadSectionAttributionResult>;
  /** Route objects the promise was handed to. */
  handedTo: WeakSet<RouteToMatch>;
  usable: boolean | null;
}

function sameRoute(entry: CacheEntry, route: RouteToMatch): boolean {
  const points = route.geometry?.points ?? [];
  const coordinates = entry.coordinates;
  if (entry.routeId !== route.id || entry.totalDistanceMeters !== route.totalDistanceMeters || coordinates.length !== points.length * 2) return false;
  return points.every((point, index) => Object.is(point.latitude, coordinates[index * 2]) && Object.is(point.longitude, coordinates[index * 2 + 1]));
}

function coordinatesOf(route: RouteToMatch): Float64Array {
  const points = route.geometry?.points ?? [];
  const coordinates = new Float64Array(points.length * 2);
  // An index loop: a first run is not optimised yet, and an iterator's pair per point costs it most.
  for (let index = 0; index < points.length; index += 1) {
    const point = points[index] as GeoPoint;
    coordinates[index * 2] = point.latitude;
    coordinates[index * 2 + 1] = point.longitude;
  }
  return coordinates;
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
      coordinates: coordinatesOf(route),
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
