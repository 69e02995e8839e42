// Live routing: the place sequence sent to the routing service, its answer read
// into a routed line. Every failure comes back as a result, never a rejection.
import { serviceAddresses } from '../../foundation/build-settings';
import { isRecord, readNumber } from '../../foundation/readings';
import { fetchWithTimeout } from '../../foundation/request-timeout';
import { isAbortError } from '../../foundation/request-tracker';
import { isNativeShell } from '../../foundation/shell-bridge';
import type { GeoPoint, JourneyPlace } from '../journey-types';
import type { RoutingFailure, RoutingProvider, RoutingResult } from '../journey-start';
import { runInSlices, runToEnd } from '../../foundation/event-loop-slices';
import { POINTS_PER_STEP } from '../../foundation/geo';
import { decodePolyline6Steps } from './polyline6';

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

/** The routing service the live set always uses: straight from the page, also inside the shell. */
export const liveRoutingBaseUrl: string = serviceAddresses.valhalla;

const valhallaProxyPath = '/api/valhalla';

function defaultValhallaBaseUrl(): string {
  return typeof window !== 'undefined' && !isNativeShell() ? valhallaProxyPath : liveRoutingBaseUrl;
}

const GEOMETRY_FAILURE = 'Live Valhalla route response contained no usable geometry.';

function failure(reason: RoutingFailure['reason'], message: string): RoutingResult {
  return { status: 'failure', failure: { reason, message } };
}

function valhallaRequestBody(origin: JourneyPlace, destination: JourneyPlace, via: readonly JourneyPlace[] = []): string {
  return JSON.stringify({
    locations: [origin, ...via, destination].map((place) => ({ lat: place.latitude, lon: place.longitude })),
    costing: 'auto',
  });
}

/**
 * The service's own "no route" answers come as HTTP 400 with these codes: no path
 * between the places (442), no road near a place (171), places in unconnected
 * regions (170). Any other 400 is a request the service could not take.
 */
const VALHALLA_NO_ROUTE_CODES: ReadonlySet<number> = new Set([442, 171, 170]);

/** The service's words for a "no route" answer, or null when the body is anything else. */
async function readNoRouteAnswer(response: Response): Promise<string | null> {
  let payload: unknown;
  try {
    payload = JSON.parse(await response.text());
  } catch {
    return null;
  }
  if (!isRecord(payload)) return null;
  const code = payload['error_code'];
  if (typeof code !== 'number' || !VALHALLA_NO_ROUTE_CODES.has(code)) return null;
  const text = typeof payload['error'] === 'string' && payload['error'] !== '' ? `: ${payload['error']}` : '';
  return `Live Valhalla found no route (error ${code}${text}).`;
}

/** About 2000 encoded points. */
const LONG_ANSWER_CHARACTERS = 16_384;

export function readValhallaRoute(payload: unknown): RoutingResult {
  return runToEnd(readValhallaRouteSteps(payload));
}

/** The reader as steps: a long route's shapes decode on the event loop's slices. */
function* readValhallaRouteSteps(payload: unknown): Generator<void, RoutingResult> {
  if (!isRecord(payload)) return failure('route-not-found', 'Live Valhalla reported no route.');
  const error = payload['error'];
  if (error || !isRecord(payload['trip'])) {
    return failure('route-not-found', typeof error === 'string' && error !== '' ? error : 'Live Valhalla reported no route.');
  }
  const trip = payload['trip'];
  const summary = isRecord(trip['summary']) ? trip['summary'] : {};
  const legs = trip['legs'];
  // Numbers only, as the service writes them: a length in text is no length. A
  // negative one is judged with the route, as an invalid route.
  const length = typeof summary['length'] === 'number' ? readNumber(summary['length']) : null;
  const time = typeof summary['time'] === 'number' ? readNumber(summary['time']) : null;
  if (length === null || time === null || !Array.isArray(legs) || legs.length === 0) {
    return failure('route-not-found', 'Live Valhalla route response contained no usable distance/duration/legs.');
  }
  const points: GeoPoint[] = [];
  for (const leg of legs) {
    const shape = isRecord(leg) ? leg['shape'] : undefined;
    if (typeof shape !== 'string' || shape === '') return failure('route-not-found', GEOMETRY_FAILURE);
    const decoded = yield* decodePolyline6Steps(shape);
    // Turning a long shape's pairs into points is as long a step as decoding it.
    for (let index = 0; index < decoded.length; index += 1) {
      const [latitude, longitude] = decoded[index] as [number, number];
      points.push({ latitude, longitude });
      if (index % POINTS_PER_STEP === POINTS_PER_STEP - 1) yield;
    }
  }
  if (points.length < 2) return failure('route-not-found', GEOMETRY_FAILURE);
  // Kilometres to metres without the binary rounding of 386.2 × 1000.
  const totalDistanceMeters = Number((length * 1000).toFixed(6));
  return { status: 'success', result: { points, totalDistanceMeters, estimatedDurationSeconds: time } };
}

export class ValhallaRoutingProvider implements RoutingProvider {
  private readonly fetchFunction: FetchFunction;
  readonly baseUrl: string;

  constructor(fetchFunction?: FetchFunction, baseUrl?: string) {
    this.fetchFunction = fetchFunction ?? ((input, init) => fetch(input, init));
    this.baseUrl = baseUrl ?? defaultValhallaBaseUrl();
  }

  async route(origin: JourneyPlace, destination: JourneyPlace, signal?: AbortSignal, via: JourneyPlace[] = []): Promise<RoutingResult> {
    let response: Response;
    try {
      const init: RequestInit = { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: valhallaRequestBody(origin, destination, via) };
      if (signal) init.signal = signal;
      response = await fetchWithTimeout('Valhalla routing', `${this.baseUrl}/route`, init, { fetch: this.fetchFunction });
    } catch (error) {
      if (isAbortError(error)) return failure('aborted', 'Live Valhalla route request was aborted.');
      return failure('provider-failure', error instanceof Error ? error.message : String(error));
    }
    if (response.status < 200 || response.status > 299) {
      const noRoute = response.status === 400 ? await readNoRouteAnswer(response) : null;
      if (noRoute) return failure('route-not-found', noRoute);
      return failure('provider-failure', `Live Valhalla routing request failed with HTTP ${response.status}.`);
    }
    let payload: unknown;
    let text: string;
    try {
      text = await response.text();
      payload = JSON.parse(text);
    } catch (error) {
      if (isAbortError(error)) return failure('aborted', 'Live Valhalla route request was aborted.');
      return failure('provider-failure', 'Live Valhalla routing response was not valid JSON.');
    }
    // Only a long answer is worth slicing: a short one reads at once.
    return text.length > LONG_ANSWER_CHARACTERS ? runInSlices(readValhallaRouteSteps(payload)) : readValhallaRoute(payload);
  }
}
