// The demo journey: fixed places, one fixed route with three checkpoints, and
// road, weather and warning records that exercise every verdict rule. Records
// are stamped at each call, so the demo is always current.
import { findLocationById } from '../foundation/location-catalogue';
import { CorrelatingOfficialWarningProvider, CorrelatingRoadConditionProvider, CorrelatingWeatherProvider } from './condition-correlation';
import type { OfficialWarningRecord, OfficialWarningRecordSource, RoadConditionRecord, RoadConditionRecordSource, WeatherRecord, WeatherRecordSource } from './condition-types';
import { DelayedRoutingProvider, DemoUnavailablePairRoutingProvider, FixturePlaceSearchProvider, FixtureRoutingProvider } from './fixture-providers';
import type { JourneyProviderSet } from './journey-providers';
import type { GeoPoint, JourneyCheckpoint, JourneyCheckpointCandidate, JourneyPlace, JourneyRoute } from './journey-types';
import type { PlaceSuggestion } from './place-selection';

const demoProviderId = 'fixture-journey-demo';
const demoRoutingDelayMs = 400;

/** A demo place as the location catalogue has it. */
function cataloguePlace(locationId: string): JourneyPlace {
  const location = findLocationById(locationId);
  if (!location) throw new Error(`The location catalogue has no ${locationId}.`);
  return { id: location.locationId, name: location.name, latitude: location.latitude, longitude: location.longitude };
}

export const demoPlaces: readonly JourneyPlace[] = Object.freeze([
  cataloguePlace('reykjavik'),
  { id: 'reykjavik-vesturbaer', name: 'Reykjavík — Vesturbær', latitude: 64.1479, longitude: -21.9661 },
  cataloguePlace('akureyri'),
  cataloguePlace('isafjordur'),
  cataloguePlace('egilsstadir'),
]);

export const demoSuggestions: readonly PlaceSuggestion[] = Object.freeze(
  demoPlaces.map((place) => ({ place, label: place.name, provenance: { providerId: demoProviderId, providerPlaceId: place.id } })),
);

const borgarnes: GeoPoint = { latitude: 64.5383, longitude: -21.9206 };
const bifrost: GeoPoint = { latitude: 64.7671, longitude: -21.551 };
const blonduos: GeoPoint = { latitude: 65.66, longitude: -20.2808 };

function point(place: JourneyPlace): GeoPoint {
  return { latitude: place.latitude, longitude: place.longitude };
}

const [reykjavik, , akureyri] = demoPlaces as [JourneyPlace, JourneyPlace, JourneyPlace];

/** The only demo route; the reverse direction has none. */
export const demoRoute = Object.freeze({
  originId: 'reykjavik',
  destinationId: 'akureyri',
  result: { points: [point(reykjavik), borgarnes, bifrost, blonduos, point(akureyri)], totalDistanceMeters: 386_000, estimatedDurationSeconds: 19_800 },
});

export const demoCheckpointCandidates: readonly JourneyCheckpointCandidate[] = Object.freeze([
  { id: 'demo-borgarnes', type: 'place', name: 'Borgarnes', ...borgarnes },
  { id: 'demo-bifrost', type: 'place', name: 'Bifröst', ...bifrost },
  { id: 'demo-blonduos', type: 'place', name: 'Blönduós', ...blonduos },
]);

const minutes = (now: Date, count: number): Date => new Date(now.getTime() + count * 60_000);

/** The demo's road records, stamped from `now`. */
export function demoRoadConditionRecords(now: Date): RoadConditionRecord[] {
  const record = (sourceId: string, surfaceCode: string, conditionText: string, recorded: number, observed: number, location: GeoPoint): RoadConditionRecord => ({
    sourceId,
    roadNumber: null,
    roadSection: null,
    surfaceCode,
    conditionText,
    additionalConditionCode: null,
    recordedAt: minutes(now, recorded),
    observedAt: minutes(now, observed),
    location: { ...location },
  });
  return [
    record('demo-halkublettir-borgarnes', 'HALKUBLETTIR', 'Hálkublettir', -15, -10, borgarnes),
    record('demo-vegur-lokadur-blonduos', 'LOKAD', 'Vegur lokaður', -5, -2, blonduos),
  ];
}

class DemoRoadConditionSource implements RoadConditionRecordSource {
  constructor(private readonly now: () => Date = () => new Date()) {}

  getRoadConditionRecords(): Promise<RoadConditionRecord[]> {
    return Promise.resolve(demoRoadConditionRecords(this.now()));
  }
}

/** The demo's weather records for `route`, stamped from `now`: three observed at the checkpoints, the destination's forecast for the arrival. */
export function demoWeatherRecords(now: Date, route: JourneyRoute): WeatherRecord[] {
  const base = { reportedLocation: null, windGustMs: null, source: 'fixture-journey-demo-weather' } as const;
  const observed = (sourceId: string, checkpointId: string, at: GeoPoint, values: [number, number, number, number, number, string], minutesAgo: number): WeatherRecord => {
    const [temperatureCelsius, windSpeedMs, windDirectionDegrees, precipitationMm, visibilityMeters, weatherDescription] = values;
    const time = minutes(now, -minutesAgo);
    return {
      ...base,
      sourceId,
      checkpointId,
      requestedLocation: { ...at },
      timeBasis: 'observed',
      validAt: time,
      observedOrFetchedAt: time,
      temperatureCelsius,
      windSpeedMs,
      windDirectionDegrees,
      precipitationMm,
      visibilityMeters,
      weatherDescription,
    };
  };
  return [
    observed('demo-weather-borgarnes', 'demo-borgarnes', borgarnes, [0.5, 6, 230, 0.5, 7000, 'Rigning'], 15),
    observed('demo-weather-bifrost', 'demo-bifrost', bifrost, [-1, 7.5, 240, 1, 5000, 'Slydda'], 12),
    observed('demo-weather-blonduos', 'demo-blonduos', blonduos, [-3.5, 9, 250, 0, 6000, 'Snjókoma'], 8),
    {
      ...base,
      sourceId: 'demo-weather-akureyri',
      checkpointId: route.destination.id,
      requestedLocation: point(akureyri),
      timeBasis: 'forecast',
      validAt: new Date(now.getTime() + route.estimatedDurationSeconds * 1000),
      observedOrFetchedAt: now,
      temperatureCelsius: -5,
      windSpeedMs: 3,
      windDirectionDegrees: 300,
      precipitationMm: 0,
      visibilityMeters: 10000,
      weatherDescription: 'Léttskýjað',
    },
  ];
}

class DemoWeatherSource implements WeatherRecordSource {
  constructor(private readonly now: () => Date = () => new Date()) {}

  getWeatherRecords(route: JourneyRoute, _checkpoints: JourneyCheckpoint[]): Promise<WeatherRecord[]> {
    return Promise.resolve(demoWeatherRecords(this.now(), route));
  }
}

/** The demo's official warnings, stamped from `now`. */
export function demoOfficialWarningRecords(now: Date): OfficialWarningRecord[] {
  const base = { location: null, source: 'fixture-journey-demo-warning' } as const;
  return [
    {
      ...base,
      sourceId: 'demo-warning-bifrost-wind',
      title: 'Appelsínugul viðvörun vegna hvassviðris',
      description: 'Hvassviðri og skafrenningur á leiðinni um Bifröst.',
      category: 'Vindur',
      officialSeverity: 'Severe',
      issuedAt: minutes(now, -20),
      validFrom: minutes(now, -10),
      validTo: minutes(now, 180),
      areaNames: ['Bifröst'],
    },
    {
      ...base,
      sourceId: 'demo-warning-akureyri-snow',
      title: 'Gul viðvörun vegna snjókomu',
      description: 'Snjókoma væntanleg við Akureyri síðar í dag.',
      category: 'Snjókoma',
      officialSeverity: 'Moderate',
      issuedAt: minutes(now, -5),
      validFrom: minutes(now, 120),
      validTo: minutes(now, 480),
      areaNames: ['Akureyri'],
    },
  ];
}

class DemoOfficialWarningSource implements OfficialWarningRecordSource {
  constructor(private readonly now: () => Date = () => new Date()) {}

  getOfficialWarningRecords(): Promise<OfficialWarningRecord[]> {
    return Promise.resolve(demoOfficialWarningRecords(this.now()));
  }
}

/** The demo set; `now` and the delay are seams for tests. */
export function createDemoJourneyProviders(options: { now?: () => Date; delayMs?: number } = {}): JourneyProviderSet {
  const now = options.now ?? (() => new Date());
  const roads = new CorrelatingRoadConditionProvider(new DemoRoadConditionSource(now), { now });
  return {
    placeSearchProvider: new FixturePlaceSearchProvider(demoSuggestions, demoProviderId),
    routingProvider: new DelayedRoutingProvider(
      new DemoUnavailablePairRoutingProvider(new FixtureRoutingProvider([demoRoute])),
      options.delayMs ?? demoRoutingDelayMs,
    ),
    checkpointCandidates: [...demoCheckpointCandidates],
    roadConditionProvider: roads,
    criticalEventProvider: roads,
    weatherProvider: new CorrelatingWeatherProvider(new DemoWeatherSource(now), { now }),
    officialWarningProvider: new CorrelatingOfficialWarningProvider(new DemoOfficialWarningSource(now), { now }),
  };
}

export const demoJourneyProviders: JourneyProviderSet = createDemoJourneyProviders();
