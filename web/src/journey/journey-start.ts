// Starting a journey: the start request is checked, the routing provider asked,
// and its answer turned into a route — every failure comes back as a tagged
// result, never as an exception.
import { yieldToEventLoop } from '../foundation/event-loop-slices';
import { POINTS_PER_STEP } from '../foundation/geo';
import { validateJourneyRoute } from './checkpoint-builder';
import type { GeoPoint, JourneyPlace, JourneyRoute } from './journey-types';
import { resolveSelection, type JourneyStartRequest, type PlaceSearchResult, type PlaceSelection } from './place-selection';

export interface RoutingFailure {
  reason: 'route-not-found' | 'aborted' | 'provider-failure';
  message: string;
}

export interface RoutedLine {
  points: GeoPoint[];
  totalDistanceMeters: number;
  estimatedDurationSeconds: number;
}

export type RoutingResult = { status: 'success'; result: RoutedLine } | { status: 'failure'; failure: RoutingFailure };

export interface PlaceSearchProvider {
  search(query: string, signal?: AbortSignal): Promise<PlaceSearchResult>;
}

export interface RoutingProvider {
  route(origin: JourneyPlace, destination: JourneyPlace, signal?: AbortSignal, via?: JourneyPlace[]): Promise<RoutingResult>;
}

export interface StartRequestError {
  code: 'missing-origin' | 'missing-destination' | 'same-canonical-place';
  message: string;
}

export type JourneyStartResult =
  | { status: 'success'; route: JourneyRoute }
  | { status: 'invalid-request'; errors: StartRequestError[] }
  | { status: 'provider-failure'; message: string }
  | { status: 'route-not-found'; message: string }
  | { status: 'aborted'; message: string }
  | { status: 'place-resolution-pending' }
  | { status: 'place-resolution-failed'; messages: string[] };

export type StartRequestValidation = { valid: true; request: JourneyStartRequest } | { valid: false; errors: StartRequestError[] };

export function validateJourneyStartRequest(request: JourneyStartRequest): StartRequestValidation {
  const errors: StartRequestError[] = [];
  if (!request.origin) errors.push({ code: 'missing-origin', message: 'A Journey start request requires a selected origin place.' });
  if (!request.destination) errors.push({ code: 'missing-destination', message: 'A Journey start request requires a selected destination place.' });
  if (request.origin && request.destination && request.origin.id === request.destination.id) {
    errors.push({
      code: 'same-canonical-place',
      message: `Origin and destination resolve to the same canonical place ('${request.origin.id}') — a route would be structurally invalid.`,
    });
  }
  return errors.length === 0 ? { valid: true, request } : { valid: false, errors };
}

/** The key of the attribution cache: the same place sequence always gives the same id. */
export function buildJourneyRouteId(origin: JourneyPlace, destination: JourneyPlace, via: readonly JourneyPlace[] = []): string {
  return `journey-route:${[origin, ...via, destination].map((place) => place.id).join('->')}`;
}

export function createJourneyRoute(id: string, origin: JourneyPlace, destination: JourneyPlace, result: RoutedLine): JourneyRoute {
  return {
    id,
    origin,
    destination,
    geometry: { points: result.points.map((point) => ({ latitude: point.latitude, longitude: point.longitude })) },
    totalDistanceMeters: result.totalDistanceMeters,
    estimatedDurationSeconds: result.estimatedDurationSeconds,
  };
}

function rejectionMessage(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function startJourney(routingProvider: RoutingProvider, request: JourneyStartRequest, signal?: AbortSignal): Promise<JourneyStartResult> {
  const validation = validateJourneyStartRequest(request);
  if (!validation.valid) return { status: 'invalid-request', errors: validation.errors };
  const origin = request.origin as JourneyPlace;
  const destination = request.destination as JourneyPlace;
  const via = request.via ?? [];
  let answer: RoutingResult;
  try {
    answer = await routingProvider.route(origin, destination, signal, via);
  } catch (error) {
    return { status: 'provider-failure', message: rejectionMessage(error) };
  }
  if (answer.status === 'failure') {
    const { reason, message } = answer.failure;
    if (reason === 'route-not-found') return { status: 'route-not-found', message };
    if (reason === 'aborted') return { status: 'aborted', message };
    return { status: 'provider-failure', message };
  }
  // A long answer was read on slices: its copy into the route is a turn of its own, between
  // the reader's last slice and the first of the route's preparation.
  const long = answer.result.points.length > POINTS_PER_STEP;
  if (long) await yieldToEventLoop();
  const route = createJourneyRoute(buildJourneyRouteId(origin, destination, via), origin, destination, answer.result);
  const checked = validateJourneyRoute(route);
  if (!checked.valid) {
    return { status: 'provider-failure', message: `Routing provider produced an invalid route: ${checked.errors.map((error) => error.message).join('; ')}` };
  }
  if (long) await yieldToEventLoop();
  return { status: 'success', route };
}

export async function startJourneyFromSelection(
  routingProvider: RoutingProvider,
  selection: PlaceSelection,
  departureTime: Date | null,
  signal?: AbortSignal,
): Promise<JourneyStartResult> {
  const resolution = resolveSelection(selection, departureTime);
  if (resolution.status === 'place-resolution-pending') return { status: 'place-resolution-pending' };
  if (resolution.status === 'place-resolution-failed') return { status: 'place-resolution-failed', messages: resolution.messages };
  return startJourney(routingProvider, resolution.input, signal);
}
