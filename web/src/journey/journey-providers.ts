// What the journey controller is built from: one provider per kind of data, and
// the choice between the demo and the live set.
import type { RouteQualityProvider, VegagerdinRouteValidationProvider } from '../route-matching/verdicts/route-verdicts';
import type { JourneyCriticalEvent, JourneyOfficialWarning, JourneyRoadCondition, JourneyWeather } from './condition-types';
import type { KindAnswer } from './data-coverage';
import type { JourneyStartResult, PlaceSearchProvider, RoutingProvider } from './journey-start';
import type { JourneyCheckpoint, JourneyCheckpointCandidate, JourneyRoute } from './journey-types';

export type { JourneyStartResult };

// Each kind answers its records, or its records with the route they cover (a plain
// list covers the route). The signal ends the kind's requests on Cancel or time-out.
export interface RoadConditionProvider {
  getRoadConditions(route: JourneyRoute, signal?: AbortSignal): Promise<KindAnswer<JourneyRoadCondition>>;
}

export interface CriticalEventProvider {
  getCriticalEvents(route: JourneyRoute, signal?: AbortSignal): Promise<KindAnswer<JourneyCriticalEvent>>;
}

export interface JourneyWeatherProvider {
  getWeather(route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<KindAnswer<JourneyWeather>>;
}

export interface OfficialWarningProvider {
  getOfficialWarnings(route: JourneyRoute, checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<KindAnswer<JourneyOfficialWarning>>;
}

export type CheckpointCandidateProvider = (route: JourneyRoute) => JourneyCheckpointCandidate[] | Promise<JourneyCheckpointCandidate[]>;

export interface JourneyProviderSet {
  placeSearchProvider: PlaceSearchProvider;
  routingProvider: RoutingProvider;
  checkpointCandidates?: JourneyCheckpointCandidate[];
  checkpointCandidateProvider?: CheckpointCandidateProvider | null;
  roadConditionProvider?: RoadConditionProvider | null;
  criticalEventProvider?: CriticalEventProvider | null;
  weatherProvider?: JourneyWeatherProvider | null;
  officialWarningProvider?: OfficialWarningProvider | null;
  routeQualityProvider?: RouteQualityProvider | null;
  vegagerdinRouteValidationProvider?: VegagerdinRouteValidationProvider | null;
}

export type JourneyMode = 'demo' | 'live';

/** "live" only for `journeyMode` exactly "live"; a tester build always runs live and reads nothing. */
export function resolveJourneyMode(params: URLSearchParams, testerBuild = false): JourneyMode {
  if (testerBuild) return 'live';
  return params.get('journeyMode') === 'live' ? 'live' : 'demo';
}

export function selectJourneyProviders(mode: JourneyMode, demo: JourneyProviderSet, live: JourneyProviderSet): JourneyProviderSet {
  return mode === 'live' ? live : demo;
}

/**
 * The mode and set the controller runs with. Without a live set the demo set runs
 * under its own name, so the badge never calls demo data live.
 */
export function chooseJourneyProviders(
  requested: JourneyMode,
  demo: JourneyProviderSet,
  live: JourneyProviderSet | null,
): { mode: JourneyMode; providers: JourneyProviderSet } {
  if (!live) return { mode: 'demo', providers: demo };
  return { mode: requested, providers: selectJourneyProviders(requested, demo, live) };
}
