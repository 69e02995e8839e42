// One stretch of a route attributed to the national road network. The
// attributions of one route follow each other from 0 to the route's
// `totalDistanceMeters` without gaps or overlaps.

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
