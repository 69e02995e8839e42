// The live provider set: catalogue search, the routing service, and live road
// status, weather and warnings around one shared attribution cache.
import { CachedRoadSectionAttributionResolver } from '../../route-matching/attribution/attribution-cache';
import type { RoadSectionAttributionResolver } from '../../route-matching/attribution/attribution-resolver';
import { LiveRouteQualityProvider, LiveVegagerdinRouteValidationProvider } from '../../route-matching/verdicts/route-verdicts';
import { createProviderEngine } from '../../weather/current/create-provider-engine';
import { CorrelatingOfficialWarningProvider } from '../condition-correlation';
import type { JourneyProviderSet } from '../journey-providers';
import type { RoutingProvider } from '../journey-start';
import { liveCheckpointCandidates, selectLiveCheckpointCandidatesInSlices } from './live-checkpoint-catalogue';
import { LiveLocationPlaceSearchProvider } from './live-place-search';
import { LiveRoadConditionProvider, type RoadStatusLookup } from './live-road-conditions';
import { ImoCapOfficialWarningSource, type CapAlertClient, type CapAlertFields } from './live-warning-source';
import { LiveCheckpointWeatherProvider, LiveWeatherRecordSource, type CurrentWeatherEngine } from './live-weather-source';
import { liveRoutingBaseUrl, ValhallaRoutingProvider } from './valhalla-routing-provider';

export interface LiveJourneyProviderOptions {
  /** The CAP client; without one the set has no warning provider. */
  capClient?: CapAlertClient<CapAlertFields> | null;
  attributionResolver?: RoadSectionAttributionResolver;
  statusProvider?: RoadStatusLookup;
  weatherEngine?: CurrentWeatherEngine;
  routingProvider?: RoutingProvider;
}

function liveWeatherEngine(): CurrentWeatherEngine {
  const engine = createProviderEngine();
  engine.setActiveProvider('open-meteo');
  return engine;
}

export function createLiveJourneyProviders(options: LiveJourneyProviderOptions = {}): JourneyProviderSet {
  const resolver = options.attributionResolver ?? new CachedRoadSectionAttributionResolver();
  const roads = new LiveRoadConditionProvider(resolver, ...(options.statusProvider ? [options.statusProvider] : []));
  const capClient = options.capClient ?? null;
  return {
    placeSearchProvider: new LiveLocationPlaceSearchProvider(),
    routingProvider: options.routingProvider ?? new ValhallaRoutingProvider(undefined, liveRoutingBaseUrl),
    checkpointCandidates: [...liveCheckpointCandidates],
    checkpointCandidateProvider: (route) => selectLiveCheckpointCandidatesInSlices(route),
    roadConditionProvider: roads,
    criticalEventProvider: roads,
    weatherProvider: new LiveCheckpointWeatherProvider(new LiveWeatherRecordSource(options.weatherEngine ?? liveWeatherEngine())),
    officialWarningProvider: capClient ? new CorrelatingOfficialWarningProvider(new ImoCapOfficialWarningSource(capClient)) : null,
    routeQualityProvider: new LiveRouteQualityProvider(resolver),
    vegagerdinRouteValidationProvider: new LiveVegagerdinRouteValidationProvider(resolver),
  };
}
