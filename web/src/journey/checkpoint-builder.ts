// Checkpoints along a route: the builder that places candidates on the routed
// line, and the invariant validators of a finished checkpoint list.
import type {
  CheckpointBuildResult,
  CheckpointIssue,
  CollectedError,
  CollectingResult,
  GeoPoint,
  JourneyCheckpoint,
  JourneyCheckpointCandidate,
  JourneyRoute,
} from './journey-types';
import { prepareRouteGeometry, projectOntoPreparedRoute, validateRouteGeometry, type PreparedRouteGeometry } from './route-geometry';

const CHECKPOINT_TOLERANCE_METERS = 0.000001;
const NUDGE_METERS = 0.000001;

export interface DerivedDistances {
  distanceFromStartMeters: number;
  distanceFromPreviousMeters: number;
  distanceToDestinationMeters: number;
}

type PlacedFields = Pick<JourneyCheckpoint, 'id' | 'type' | 'name' | 'latitude' | 'longitude' | 'routePositionMeters'>;

export function deriveCheckpointDistances(
  checkpoint: Pick<JourneyCheckpoint, 'routePositionMeters'>,
  previous: Pick<JourneyCheckpoint, 'routePositionMeters'> | null,
  totalDistanceMeters: number,
): DerivedDistances {
  const position = checkpoint.routePositionMeters;
  return {
    distanceFromStartMeters: position,
    distanceFromPreviousMeters: previous ? Math.abs(position - previous.routePositionMeters) : position,
    distanceToDestinationMeters: totalDistanceMeters - position,
  };
}

export function withDerivedDistances(
  checkpoint: PlacedFields,
  previous: Pick<JourneyCheckpoint, 'routePositionMeters'> | null,
  totalDistanceMeters: number,
): JourneyCheckpoint {
  return {
    id: checkpoint.id,
    type: checkpoint.type,
    name: checkpoint.name,
    latitude: checkpoint.latitude,
    longitude: checkpoint.longitude,
    routePositionMeters: checkpoint.routePositionMeters,
    ...deriveCheckpointDistances(checkpoint, previous, totalDistanceMeters),
  };
}

function collected(errors: CollectedError[]): CollectingResult {
  return errors.length === 0 ? { valid: true } : { valid: false, errors };
}

export function validateJourneyRoute(route: JourneyRoute): CollectingResult {
  const total = route?.totalDistanceMeters;
  if (typeof total !== 'number' || !Number.isFinite(total) || !(total > 0)) {
    return collected([
      { code: 'invalid-total-distance-meters', message: `route.totalDistanceMeters must be a finite number > 0, got ${String(total)}.` },
    ]);
  }
  return { valid: true };
}

function structureErrors(checkpoints: readonly JourneyCheckpoint[], totalDistanceMeters: number): CollectedError[] {
  const errors: CollectedError[] = [];
  const origin = checkpoints.find((checkpoint) => checkpoint.type === 'origin');
  if (!origin) {
    errors.push({ code: 'missing-origin-checkpoint', message: "Checkpoints must include exactly one 'origin' checkpoint." });
  } else if (origin.routePositionMeters !== 0) {
    errors.push({
      code: 'origin-position-not-zero',
      message: `The origin checkpoint's routePositionMeters must be 0, got ${origin.routePositionMeters}.`,
      checkpointId: origin.id,
    });
  }
  const destination = checkpoints.find((checkpoint) => checkpoint.type === 'destination');
  if (!destination) {
    errors.push({ code: 'missing-destination-checkpoint', message: "Checkpoints must include exactly one 'destination' checkpoint." });
  } else if (destination.routePositionMeters !== totalDistanceMeters) {
    errors.push({
      code: 'destination-position-mismatch',
      message: `The destination checkpoint's routePositionMeters must equal totalDistanceMeters (${totalDistanceMeters}), got ${destination.routePositionMeters}.`,
      checkpointId: destination.id,
    });
  }
  for (const checkpoint of checkpoints) {
    const position = checkpoint.routePositionMeters;
    if (position < 0 || position > totalDistanceMeters) {
      errors.push({
        code: 'checkpoint-position-out-of-bounds',
        message: `Checkpoint '${checkpoint.id}' routePositionMeters (${position}) is outside route bounds [0, ${totalDistanceMeters}].`,
        checkpointId: checkpoint.id,
      });
    }
  }
  for (let index = 1; index < checkpoints.length; index += 1) {
    const previous = checkpoints[index - 1] as JourneyCheckpoint;
    const checkpoint = checkpoints[index] as JourneyCheckpoint;
    if (!(checkpoint.routePositionMeters > previous.routePositionMeters)) {
      errors.push({
        code: 'checkpoint-order-violation',
        message:
          `Checkpoints must be ordered strictly ascending by routePositionMeters — '${checkpoint.id}' (${checkpoint.routePositionMeters})` +
          ` does not come after '${previous.id}' (${previous.routePositionMeters}).`,
        checkpointId: checkpoint.id,
      });
    }
  }
  return errors;
}

function derivedDistanceErrors(checkpoints: readonly JourneyCheckpoint[], totalDistanceMeters: number, tolerance: number): CollectedError[] {
  const errors: CollectedError[] = [];
  for (const checkpoint of checkpoints) {
    const fromStart = checkpoint.distanceFromStartMeters;
    const toDestination = checkpoint.distanceToDestinationMeters;
    if (fromStart < 0 || checkpoint.distanceFromPreviousMeters < 0 || toDestination < 0) {
      errors.push({
        code: 'negative-derived-distance',
        message: `Checkpoint '${checkpoint.id}' has a negative derived distance field.`,
        checkpointId: checkpoint.id,
      });
    }
    const sum = fromStart + toDestination;
    if (Math.abs(sum - totalDistanceMeters) > tolerance) {
      errors.push({
        code: 'distance-conservation-violation',
        message: `Checkpoint '${checkpoint.id}': distanceFromStartMeters + distanceToDestinationMeters (${sum}) does not conserve totalDistanceMeters (${totalDistanceMeters}).`,
        checkpointId: checkpoint.id,
      });
    }
  }
  checkpoints.forEach((checkpoint, index) => {
    const previous = index > 0 ? (checkpoints[index - 1] as JourneyCheckpoint) : null;
    const expected = previous ? checkpoint.routePositionMeters - previous.routePositionMeters : checkpoint.routePositionMeters;
    if (Math.abs(checkpoint.distanceFromPreviousMeters - expected) > tolerance) {
      errors.push({
        code: 'adjacent-distance-inconsistency',
        message: `Checkpoint '${checkpoint.id}': distanceFromPreviousMeters (${checkpoint.distanceFromPreviousMeters}) does not match its route-position delta (${expected}).`,
        checkpointId: checkpoint.id,
      });
    }
  });
  return errors;
}

export function validateCheckpointStructure(checkpoints: readonly JourneyCheckpoint[], totalDistanceMeters: number): CollectingResult {
  return collected(structureErrors(checkpoints, totalDistanceMeters));
}

export function validateDerivedDistances(
  checkpoints: readonly JourneyCheckpoint[],
  totalDistanceMeters: number,
  tolerance = CHECKPOINT_TOLERANCE_METERS,
): CollectingResult {
  return collected(derivedDistanceErrors(checkpoints, totalDistanceMeters, tolerance));
}

export function validateJourneyCheckpointInvariants(
  points: readonly GeoPoint[],
  checkpoints: readonly JourneyCheckpoint[],
  totalDistanceMeters: number,
  tolerance = CHECKPOINT_TOLERANCE_METERS,
): CollectingResult {
  const errors: CollectedError[] = [];
  const geometry = validateRouteGeometry(points);
  if (!geometry.valid) errors.push({ code: geometry.error.code, message: geometry.error.message });
  errors.push(...structureErrors(checkpoints, totalDistanceMeters));
  errors.push(...derivedDistanceErrors(checkpoints, totalDistanceMeters, tolerance));
  return collected(errors);
}

interface OrderedEntry {
  kind: 'origin' | 'destination' | 'candidate';
  key: number;
  id: string;
  candidate?: JourneyCheckpointCandidate;
}

function failed(issues: CheckpointIssue[]): CheckpointBuildResult {
  return { status: 'failed', checkpoints: [], issues };
}

// Endpoints always come from the route itself; a repeated id keeps its first occurrence.
function acceptCandidates(candidates: readonly JourneyCheckpointCandidate[], issues: CheckpointIssue[]): JourneyCheckpointCandidate[] {
  const accepted: JourneyCheckpointCandidate[] = [];
  const acceptedIds = new Set<string>();
  for (const candidate of candidates) {
    if (candidate.type === 'origin' || candidate.type === 'destination') {
      issues.push({
        code: 'endpoint-candidate-ignored',
        severity: 'info',
        message:
          `Candidate '${candidate.id}' has type '${candidate.type}' — mandatory endpoints are always derived from` +
          ' route.origin/route.destination, not from candidates. Ignored.',
        candidateId: candidate.id,
      });
      continue;
    }
    if (acceptedIds.has(candidate.id)) {
      issues.push({
        code: 'duplicate-candidate-identity',
        severity: 'warning',
        message: `Candidate id '${candidate.id}' was supplied more than once — only the first occurrence is used.`,
        candidateId: candidate.id,
      });
      continue;
    }
    acceptedIds.add(candidate.id);
    accepted.push(candidate);
  }
  return accepted;
}

// The endpoints and every candidate in route order, or the issue of the first candidate that has no route position.
function orderAlongRoute(
  route: JourneyRoute,
  prepared: PreparedRouteGeometry,
  accepted: readonly JourneyCheckpointCandidate[],
): OrderedEntry[] | CheckpointIssue {
  const entries: OrderedEntry[] = [
    { kind: 'origin', key: Number.NEGATIVE_INFINITY, id: route.origin.id },
    { kind: 'destination', key: Number.POSITIVE_INFINITY, id: route.destination.id },
  ];
  for (const candidate of accepted) {
    if (!Number.isFinite(candidate.latitude) || !Number.isFinite(candidate.longitude)) {
      return {
        code: 'invalid-candidate-position',
        severity: 'error',
        message: `Candidate '${candidate.id}' has a non-finite latitude/longitude.`,
        candidateId: candidate.id,
      };
    }
    const position = projectOntoPreparedRoute(prepared, candidate).routePositionMeters;
    if (!Number.isFinite(position)) {
      return {
        code: 'invalid-candidate-position',
        severity: 'error',
        message: `Candidate '${candidate.id}' projected to a non-finite route position.`,
        candidateId: candidate.id,
      };
    }
    entries.push({ kind: 'candidate', key: position, id: candidate.id, candidate });
  }
  entries.sort((a, b) => (a.key === b.key ? a.id.localeCompare(b.id) : a.key < b.key ? -1 : 1));
  return entries;
}

export function buildJourneyCheckpoints(route: JourneyRoute, candidates: readonly JourneyCheckpointCandidate[] = []): CheckpointBuildResult {
  const routeCheck = validateJourneyRoute(route);
  if (!routeCheck.valid) {
    return failed(routeCheck.errors.map((error) => ({ code: 'invalid-route', severity: 'error', message: error.message })));
  }
  const points = Array.isArray(route.geometry?.points) ? route.geometry.points : [];
  const total = route.totalDistanceMeters;
  const prepared = prepareRouteGeometry({ points }, total);
  if (!prepared.validation.valid) {
    return failed([{ code: 'invalid-route-geometry', severity: 'error', message: prepared.validation.error.message }]);
  }

  const issues: CheckpointIssue[] = [];
  const entries = orderAlongRoute(route, prepared, acceptCandidates(candidates, issues));
  if (!Array.isArray(entries)) return failed([...issues, entries]);

  const checkpoints: JourneyCheckpoint[] = [];
  let previous: JourneyCheckpoint | null = null;
  let lastPosition = Number.NEGATIVE_INFINITY;
  const place = (fields: PlacedFields): void => {
    const checkpoint = withDerivedDistances(fields, previous, total);
    checkpoints.push(checkpoint);
    previous = checkpoint;
    lastPosition = checkpoint.routePositionMeters;
  };
  for (const entry of entries) {
    if (entry.kind === 'origin') {
      const { id, name, latitude, longitude } = route.origin;
      place({ id, type: 'origin', name, latitude, longitude, routePositionMeters: 0 });
      continue;
    }
    if (entry.kind === 'destination') {
      const { id, name, latitude, longitude } = route.destination;
      place({ id, type: 'destination', name, latitude, longitude, routePositionMeters: total });
      continue;
    }
    const candidate = entry.candidate as JourneyCheckpointCandidate;
    let position = entry.key;
    if (position <= lastPosition) position = lastPosition + NUDGE_METERS;
    if (position >= total) position = total - NUDGE_METERS;
    // Two candidates crowding the destination would otherwise fail the whole journey.
    if (!(position > lastPosition && position < total)) {
      issues.push({
        code: 'candidate-position-collision',
        severity: 'warning',
        message: `Candidate '${candidate.id}' has no free route position before the destination — ignored.`,
        candidateId: candidate.id,
      });
      continue;
    }
    place({
      id: candidate.id,
      type: candidate.type,
      name: candidate.name,
      latitude: candidate.latitude,
      longitude: candidate.longitude,
      routePositionMeters: position,
    });
  }

  const invariants = validateJourneyCheckpointInvariants(points, checkpoints, total);
  if (!invariants.valid) {
    return failed([
      ...issues,
      ...invariants.errors.map((error): CheckpointIssue => {
        const issue: CheckpointIssue = { code: 'checkpoint-invariant-violation', severity: 'error', message: error.message };
        if (error.checkpointId !== undefined) issue.candidateId = error.checkpointId;
        return issue;
      }),
    ]);
  }
  return { status: 'complete', checkpoints, issues };
}
