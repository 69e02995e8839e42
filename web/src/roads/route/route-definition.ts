// The fixed Reykjavík → Akureyri route along the Ring Road: nine checkpoints from
// the location catalogue and the road sections each leg crosses. Built when the
// module loads, so a checkpoint missing from the catalogue fails the page's start.
import { findLocationById } from '../../foundation/location-catalogue';

export type RouteCheckpointType = 'normal' | 'risk';

export interface RouteCheckpoint {
  id: string;
  name: string;
  locationId: string;
  latitude: number;
  longitude: number;
  distanceFromStartKm: number;
  estimatedArrivalOffsetMinutes: number;
  roadNumber: string;
  roadSection: string | null;
  checkpointType: RouteCheckpointType;
}

export interface RouteSegment {
  id: string;
  fromCheckpointId: string;
  toCheckpointId: string;
  distanceKm: number;
  roadNumber: string;
  roadSection: string | null;
  roadSections: string[];
}

export interface RouteDefinition {
  id: string;
  name: string;
  originCheckpointId: string;
  destinationCheckpointId: string;
  totalDistanceKm: number;
  estimatedDurationMinutes: number;
  checkpoints: RouteCheckpoint[];
  segments: RouteSegment[];
}

const checkpointRows: ReadonlyArray<readonly [string, number, number, RouteCheckpointType]> = [
  ['reykjavik', 0, 0, 'normal'],
  ['kjalarnes', 24, 19, 'risk'],
  ['hafnarfjall', 70, 56, 'risk'],
  ['borgarnes', 75, 60, 'normal'],
  ['bifrost', 107, 88, 'normal'],
  ['holtavorduheidi', 172, 135, 'risk'],
  ['blonduos', 244, 188, 'normal'],
  ['oxnadalsheidi', 349, 259, 'risk'],
  ['akureyri', 388, 285, 'normal'],
];

/** The road administration's section codes of road 1 that each leg crosses. */
export const routeSegmentSections: Readonly<Record<string, readonly string[]>> = Object.freeze({
  'reykjavik-kjalarnes': ['f2', 'f3', 'f4', 'f5', 'f6'],
  'kjalarnes-hafnarfjall': ['f7', 'f8', 'g0', 'g1', 'g2', 'g3', 'g4'],
  'hafnarfjall-borgarnes': ['g5', 'g6'],
  'borgarnes-bifrost': ['g7', 'g8', 'g9', 'h0', 'h1'],
  'bifrost-holtavorduheidi': ['h2', 'h3', 'h4', 'j1', 'j2'],
  'holtavorduheidi-blonduos': ['k1', 'k2', 'k3', 'k4', 'k5', 'k6', 'k7', 'k8', 'k9', 'm0'],
  'blonduos-oxnadalsheidi': ['m1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7', 'm8', 'm9', 'n0', 'n1', 'p1'],
  'oxnadalsheidi-akureyri': ['p2', 'p3', 'p4', 'p5', 'p6'],
});

function buildRouteCheckpoint([id, distanceFromStartKm, minutes, checkpointType]: readonly [string, number, number, RouteCheckpointType]): RouteCheckpoint {
  const location = findLocationById(id);
  if (!location) throw new Error(`Route checkpoint location not found: ${id}`);
  return {
    id,
    name: location.name,
    locationId: id,
    latitude: location.latitude,
    longitude: location.longitude,
    distanceFromStartKm,
    estimatedArrivalOffsetMinutes: minutes,
    roadNumber: '1',
    roadSection: null,
    checkpointType,
  };
}

function buildSegments(checkpoints: readonly RouteCheckpoint[]): RouteSegment[] {
  const segments: RouteSegment[] = [];
  for (let index = 1; index < checkpoints.length; index += 1) {
    const from = checkpoints[index - 1]!;
    const to = checkpoints[index]!;
    const id = `${from.id}-${to.id}`;
    segments.push({
      id,
      fromCheckpointId: from.id,
      toCheckpointId: to.id,
      distanceKm: to.distanceFromStartKm - from.distanceFromStartKm,
      roadNumber: '1',
      roadSection: null,
      roadSections: [...(routeSegmentSections[id] ?? [])],
    });
  }
  return segments;
}

const checkpoints = checkpointRows.map(buildRouteCheckpoint);

export const reykjavikAkureyriRoute: RouteDefinition = {
  id: 'reykjavik-akureyri',
  name: 'Reykjavík → Akureyri',
  originCheckpointId: 'reykjavik',
  destinationCheckpointId: 'akureyri',
  totalDistanceKm: 388,
  estimatedDurationMinutes: 285,
  checkpoints,
  segments: buildSegments(checkpoints),
};
