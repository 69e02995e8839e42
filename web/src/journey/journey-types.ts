// Core records of the journey planner: places, the routed line and the
// checkpoints placed along it.

import type { GeoPoint } from '../foundation/geo';

export type { GeoPoint };

export interface JourneyPlace {
  id: string;
  name: string;
  latitude: number;
  longitude: number;
}

export interface JourneyRouteGeometry {
  points: GeoPoint[];
}

export interface JourneyRoute {
  id: string;
  origin: JourneyPlace;
  destination: JourneyPlace;
  /** The routed line in travel order; a point may repeat. */
  geometry: JourneyRouteGeometry;
  /** The routing service's length: every position along the route is on this scale. */
  totalDistanceMeters: number;
  estimatedDurationSeconds: number;
}

export interface JourneyCheckpointCandidate {
  id: string;
  type: string;
  name: string;
  latitude: number;
  longitude: number;
}

export interface JourneyCheckpoint {
  id: string;
  type: string;
  name: string;
  latitude: number;
  longitude: number;
  routePositionMeters: number;
  distanceFromStartMeters: number;
  distanceFromPreviousMeters: number;
  distanceToDestinationMeters: number;
}

export interface RouteProjection {
  routePositionMeters: number;
  straightLineDistanceMeters: number;
  segmentIndex: number;
  segmentFraction: number;
}

export type IssueSeverity = 'error' | 'warning' | 'info';

export interface CheckpointIssue {
  code: string;
  severity: IssueSeverity;
  message: string;
  candidateId?: string;
}

export interface CheckpointBuildResult {
  status: 'complete' | 'failed';
  checkpoints: JourneyCheckpoint[];
  issues: CheckpointIssue[];
}

export interface GeometryError {
  code: string;
  message: string;
  pointIndex?: number;
}

export type SingleFaultResult = { valid: true } | { valid: false; error: GeometryError };

export interface CollectedError {
  code: string;
  message: string;
  checkpointId?: string;
}

export type CollectingResult = { valid: true } | { valid: false; errors: CollectedError[] };
