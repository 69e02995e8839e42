// One stretch of a route attributed to the national road network. The
// attributions of one route follow each other from 0 to the route's
// `totalDistanceMeters` without gaps or overlaps.
import type { GeoPoint } from '../../foundation/geo';

/** What matching reads of a route: its id keys the cache, its line and the routed length. */
export interface RouteToMatch {
  id: string;
  geometry: { points: GeoPoint[] };
  totalDistanceMeters: number;
}

export type AttributionClassification = 'matched' | 'unresolved' | 'unmatched';

export interface RoadSectionAttribution {
  /** Metres along the route, on the scale of its `totalDistanceMeters`. */
  routeStartMeters: number;
  routeEndMeters: number;
  roadNumber: string | null;
  /** Null unless the stretch is "matched". */
  roadSection: string | null;
  classification: AttributionClassification;
  sourceSegmentIds: string[];
}
