// The places and road landmarks a live journey can stop at, and the choice of
// those that lie along a routed line.
import { runInSlices, runToEnd } from '../../foundation/event-loop-slices';
import { locationCatalogue, type CatalogueLocation } from '../../foundation/location-catalogue';
import { boundingBoxOf, expandBoundingBox } from '../../foundation/geo';
import type { JourneyCheckpointCandidate, JourneyRoute } from '../journey-types';
import { haversineDistanceMeters, prepareRouteGeometry, projectOntoPreparedRoute, validateRouteGeometry } from '../route-geometry';

export type LiveCheckpointKind = 'place' | 'imo-station' | 'road-landmark';

export interface LiveCheckpointCatalogueEntry {
  candidate: JourneyCheckpointCandidate;
  kind: LiveCheckpointKind;
  spacingPriority?: number;
  preserveWithinSpacing?: true;
}

const LIVE_CHECKPOINT_BOX_MARGIN_METERS = 15000;
const LIVE_CHECKPOINT_MAX_ROUTE_DISTANCE_METERS = 2500;
const LIVE_CHECKPOINT_MIN_ENDPOINT_DISTANCE_METERS = 1000;
const LIVE_CHECKPOINT_DUPLICATE_RADIUS_METERS = 500;
const LIVE_CHECKPOINT_MIN_SPACING_METERS = 5000;

/** Forecast stations worth a stop of their own; the rest lie near catalogue places. */
const CHECKPOINT_STATION_IDS: ReadonlySet<string> = new Set(['3471', '34326', '4300']);

function fromLocation(location: CatalogueLocation): LiveCheckpointCatalogueEntry | null {
  const kind = (location.kind as string | undefined) ?? 'place';
  if (kind === 'imo-station' && !CHECKPOINT_STATION_IDS.has(location.stationId ?? '')) return null;
  if (kind !== 'place' && kind !== 'imo-station') return null;
  return {
    candidate: { id: `live-${location.locationId}`, type: 'place', name: location.name, latitude: location.latitude, longitude: location.longitude },
    kind: kind === 'imo-station' ? 'imo-station' : 'place',
  };
}

function landmark(suffix: string, name: string, latitude: number, longitude: number, spacingPriority?: number, preserveWithinSpacing?: true): LiveCheckpointCatalogueEntry {
  const entry: LiveCheckpointCatalogueEntry = {
    candidate: { id: `live-road-landmark-${suffix}`, type: 'road-landmark', name, latitude, longitude },
    kind: 'road-landmark',
  };
  if (spacingPriority !== undefined) entry.spacingPriority = spacingPriority;
  if (preserveWithinSpacing) entry.preserveWithinSpacing = true;
  return entry;
}

const roadLandmarks: readonly LiveCheckpointCatalogueEntry[] = [
  landmark('hvammstangi-afleggjari', 'Hvammstangi – afleggjari', 65.352277, -20.884839),
  landmark('vopnafjordur-vegamot', 'Vopnafjörður – vegamót', 65.459228, -15.507566),
  landmark('modrudalsoeraefi', 'Möðrudalsöræfi', 65.457, -15.5855, 100),
  landmark('sandskeid', 'Sandskeið', 64.065583, -21.58065, 100, true),
  landmark('hveradalir', 'Hveradalir', 64.01815, -21.3881, 100, true),
  landmark('hellisheidi', 'Hellisheiði', 64.018296, -21.342636, 100, true),
  landmark('kambar', 'Kambar', 64.01272, -21.23479, 100, true),
  landmark('markarfljot', 'Markarfljót', 63.6216, -20.0285, 100, true),
  landmark('skogar', 'Skógar', 63.527, -19.4944, 100, true),
  landmark('myrdalssandur', 'Mýrdalssandur', 63.53075, -18.88395, 100, true),
  landmark('lomagnupur', 'Lómagnúpur', 63.95745, -17.55503, 100, true),
  landmark('gigjukvisl', 'Gígjukvísl', 63.93622, -17.35027, 100, true),
  landmark('skaftafell', 'Skaftafell', 64.01823, -16.98845, 100, true),
  landmark('kvisker', 'Kvísker', 63.9596, -16.4244, 100, true),
  landmark('jokulsarlon', 'Jökulsárlón', 64.0484, -16.17918, 100, true),
  landmark('grundartangi', 'Grundartangi', 64.3563, -21.805967, 100, true),
  landmark('hafnarfjall', 'Hafnarfjall', 64.465117, -21.96405, 100, true),
  landmark('litli-kroppur', 'Litli-Kroppur', 64.638183, -21.4492, 100, true),
  landmark('sveinatunga', 'Sveinatunga', 64.84295, -21.269167, 100, true),
  landmark('holtavorduheidi', 'Holtavörðuheiði', 64.989933, -21.057783, 100, true),
  landmark('brattabrekka', 'Brattabrekka', 64.866317, -21.517767, 100, true),
  landmark('haffjardara', 'Haffjarðará', 64.841883, -22.321233, 100, true),
  landmark('frodarheidi', 'Fróðárheiði', 64.848017, -23.479883, 100, true),
  landmark('vatnsskard', 'Vatnsskarð', 65.5085, -19.6945, 100, true),
  landmark('horgarsveit', 'Hörgársveit', 65.75847, -18.232225, 100, true),
  landmark('mulagong', 'Múlagöng', 66.0786, -18.5719, 100, true),
  landmark('hedinsfjardargong', 'Héðinsfjarðargöng', 66.094, -18.7972, 100, true),
  landmark('vadlaheidargong', 'Vaðlaheiðargöng', 65.7139, -17.959, 100, true),
  landmark('ljosavatnsskard', 'Ljósavatnsskarð', 65.7137, -17.6408, 100, true),
  landmark('myvatnsoeraefi', 'Mývatnsöræfi', 65.6576, -16.5006, 100, true),
  landmark('biskupshals', 'Biskupsháls', 65.54, -15.932, 100, true),
  landmark('jokuldalur', 'Jökuldalur', 65.3019, -15.2237, 100, true),
  landmark('fjardarheidi', 'Fjarðarheiði', 65.2661, -14.259, 100, true),
  landmark('oxi', 'Öxi', 64.8257, -14.6573, 100, true),
  landmark('hamarsfjordur', 'Hamarsfjörður', 64.6558, -14.4527, 100, true),
  landmark('jokulsa-i-loni', 'Jökulsá í Lóni', 64.421808, -14.878144, 100, true),
  landmark('almannaskardsgong', 'Almannaskarðsgöng', 64.29183, -15.028, 100, true),
  landmark('throskuldar', 'Þröskuldar', 65.5524, -21.833, 100, true),
  landmark('steingrimsfjardarheidi', 'Steingrímsfjarðarheiði', 65.7503, -22.1291, 100, true),
  landmark('gemlufallsheidi', 'Gemlufallsheiði', 65.94, -23.4364, 100, true),
  landmark('kleifaheidi', 'Kleifaheiði', 65.5172, -23.7211, 100, true),
  landmark('miklidalur', 'Miklidalur', 65.5807, -23.8552, 100, true),
  landmark('halfdan', 'Hálfdán', 65.6444, -23.7106, 100, true),
  landmark('klettshals', 'Klettsháls', 65.655, -22.6088, 100, true),
  landmark('botn-sugandafirdi', 'Botn í Súgandafirði', 66.0808, -23.3733, 100, true),
];

export const liveCheckpointCatalogue: readonly LiveCheckpointCatalogueEntry[] = Object.freeze([
  ...locationCatalogue.map(fromLocation).filter((entry): entry is LiveCheckpointCatalogueEntry => entry !== null),
  ...roadLandmarks,
]);

export const liveCheckpointCandidates: readonly JourneyCheckpointCandidate[] = Object.freeze(liveCheckpointCatalogue.map((entry) => entry.candidate));

const catalogueById: ReadonlyMap<string, LiveCheckpointCatalogueEntry> = new Map(liveCheckpointCatalogue.map((entry) => [entry.candidate.id, entry]));

export function liveCatalogueEntry(candidateId: string): LiveCheckpointCatalogueEntry | null {
  return catalogueById.get(candidateId) ?? null;
}

export interface RoutedCandidateEntry {
  candidate: JourneyCheckpointCandidate;
  routePositionMeters: number;
  routeProximityMeters: number;
}

function kindOf(entry: RoutedCandidateEntry): LiveCheckpointKind {
  return catalogueById.get(entry.candidate.id)?.kind ?? (entry.candidate.type === 'road-landmark' ? 'road-landmark' : 'place');
}

export function bothPreserveWithinSpacing(entry: RoutedCandidateEntry, other: RoutedCandidateEntry): boolean {
  return catalogueById.get(entry.candidate.id)?.preserveWithinSpacing === true && catalogueById.get(other.candidate.id)?.preserveWithinSpacing === true;
}

export function winsSpacingConflict(entry: RoutedCandidateEntry, other: RoutedCandidateEntry): boolean {
  const priority = catalogueById.get(entry.candidate.id)?.spacingPriority ?? 0;
  const otherPriority = catalogueById.get(other.candidate.id)?.spacingPriority ?? 0;
  if (priority !== otherPriority) return priority > otherPriority;
  if (entry.routeProximityMeters !== other.routeProximityMeters) return entry.routeProximityMeters < other.routeProximityMeters;
  const kind = kindOf(entry);
  if (kind !== kindOf(other)) return kind === 'place';
  return entry.candidate.id.localeCompare(other.candidate.id) < 0;
}

export function selectLiveCheckpointCandidates(
  route: JourneyRoute,
  candidates: readonly JourneyCheckpointCandidate[] = liveCheckpointCandidates,
): JourneyCheckpointCandidate[] {
  return runToEnd(selectLiveCheckpointCandidatesSteps(route, candidates));
}

/**
 * The same choice on the event loop's slices: each candidate's projection walks the
 * whole routed line, so a long route's candidates are not all projected in one task.
 */
export function selectLiveCheckpointCandidatesInSlices(
  route: JourneyRoute,
  candidates: readonly JourneyCheckpointCandidate[] = liveCheckpointCandidates,
): Promise<JourneyCheckpointCandidate[]> {
  return runInSlices(selectLiveCheckpointCandidatesSteps(route, candidates));
}

function* selectLiveCheckpointCandidatesSteps(route: JourneyRoute, candidates: readonly JourneyCheckpointCandidate[]): Generator<void, JourneyCheckpointCandidate[]> {
  const points = route?.geometry?.points;
  if (!Array.isArray(points) || points.length < 2 || !validateRouteGeometry(points).valid) return [];
  const box = expandBoundingBox(boundingBoxOf(points), LIVE_CHECKPOINT_BOX_MARGIN_METERS);
  // Measured from the places, not the line's ends: a place off its road would
  // otherwise come back as a checkpoint of the same name at 0 m.
  const { origin, destination } = route;

  const prepared = prepareRouteGeometry(route.geometry, route.totalDistanceMeters);
  const accepted: RoutedCandidateEntry[] = [];
  for (const candidate of candidates) {
    const { latitude, longitude } = candidate;
    if (!Number.isFinite(latitude) || !Number.isFinite(longitude)) continue;
    if (latitude < box.minLatitude || latitude > box.maxLatitude || longitude < box.minLongitude || longitude > box.maxLongitude) continue;
    const projection = projectOntoPreparedRoute(prepared, candidate);
    yield;
    if (projection.straightLineDistanceMeters > LIVE_CHECKPOINT_MAX_ROUTE_DISTANCE_METERS) continue;
    if (isNearEndpoint(candidate, origin, destination)) continue;
    const entry: RoutedCandidateEntry = { candidate, routePositionMeters: projection.routePositionMeters, routeProximityMeters: projection.straightLineDistanceMeters };
    const duplicate = accepted.findIndex((other) => haversineDistanceMeters(other.candidate, candidate) <= LIVE_CHECKPOINT_DUPLICATE_RADIUS_METERS);
    if (duplicate >= 0) {
      if (entry.routeProximityMeters < accepted[duplicate]!.routeProximityMeters) accepted[duplicate] = entry;
      continue;
    }
    accepted.push(entry);
  }

  return spacedAlongRoute(accepted).map((entry) => entry.candidate);
}

function isNearEndpoint(candidate: JourneyCheckpointCandidate, origin: JourneyRoute['origin'], destination: JourneyRoute['destination']): boolean {
  return (
    haversineDistanceMeters(candidate, origin) <= LIVE_CHECKPOINT_MIN_ENDPOINT_DISTANCE_METERS ||
    haversineDistanceMeters(candidate, destination) <= LIVE_CHECKPOINT_MIN_ENDPOINT_DISTANCE_METERS
  );
}

/** The entries in route order, where two closer than the spacing keep the winner of the conflict. */
function spacedAlongRoute(accepted: RoutedCandidateEntry[]): RoutedCandidateEntry[] {
  // Array sort is stable: equal positions keep their order.
  accepted.sort((a, b) => a.routePositionMeters - b.routePositionMeters);
  const output: RoutedCandidateEntry[] = [];
  for (const entry of accepted) {
    const last = output[output.length - 1];
    if (last && entry.routePositionMeters - last.routePositionMeters < LIVE_CHECKPOINT_MIN_SPACING_METERS) {
      if (bothPreserveWithinSpacing(entry, last)) output.push(entry);
      else if (winsSpacingConflict(entry, last)) output[output.length - 1] = entry;
      continue;
    }
    output.push(entry);
  }
  return output;
}
