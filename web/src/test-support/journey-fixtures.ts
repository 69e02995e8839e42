// The demo journey Reykjavík → Akureyri with its records, for the journey model's tests.
// Its line is 288.8 km long against a routed 386 km, so rescaling faults show.
import type { OfficialWarningRecord, RoadConditionRecord, WeatherRecord } from '../journey/condition-types';
import type { GeoPoint, JourneyRoute } from '../journey/journey-types';

export const BORGARNES: GeoPoint = { latitude: 64.5383, longitude: -21.9206 };
export const BIFROST: GeoPoint = { latitude: 64.7671, longitude: -21.551 };
export const BLONDUOS: GeoPoint = { latitude: 65.66, longitude: -20.2808 };

export const demoRoute: JourneyRoute = {
  id: 'journey-route:reykjavik->akureyri',
  origin: { id: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 },
  destination: { id: 'akureyri', name: 'Akureyri', latitude: 65.6885, longitude: -18.1262 },
  geometry: {
    points: [{ latitude: 64.1466, longitude: -21.9426 }, BORGARNES, BIFROST, BLONDUOS, { latitude: 65.6885, longitude: -18.1262 }],
  },
  totalDistanceMeters: 386000,
  estimatedDurationSeconds: 19800,
};

export const demoCandidates = [
  { id: 'demo-borgarnes', type: 'place', name: 'Borgarnes', ...BORGARNES },
  { id: 'demo-bifrost', type: 'place', name: 'Bifröst', ...BIFROST },
  { id: 'demo-blonduos', type: 'place', name: 'Blönduós', ...BLONDUOS },
];

const minutes = (now: Date, count: number): Date => new Date(now.getTime() + count * 60000);

export function demoRoadRecords(now: Date): RoadConditionRecord[] {
  return [
    {
      sourceId: 'demo-halkublettir-borgarnes',
      roadNumber: null,
      roadSection: null,
      surfaceCode: 'HALKUBLETTIR',
      conditionText: 'Hálkublettir',
      additionalConditionCode: null,
      recordedAt: minutes(now, -15),
      observedAt: minutes(now, -10),
      location: BORGARNES,
    },
    {
      sourceId: 'demo-vegur-lokadur-blonduos',
      roadNumber: null,
      roadSection: null,
      surfaceCode: 'LOKAD',
      conditionText: 'Vegur lokaður',
      additionalConditionCode: null,
      recordedAt: minutes(now, -5),
      observedAt: minutes(now, -2),
      location: BLONDUOS,
    },
  ];
}

export function demoWeatherRecords(now: Date): WeatherRecord[] {
  const base = { reportedLocation: null, windGustMs: null, source: 'fixture-journey-demo-weather' };
  const observed = (
    sourceId: string,
    checkpointId: string,
    at: GeoPoint,
    values: [number, number, number, number, number],
    description: string,
    ago: number,
  ): WeatherRecord => ({
    ...base,
    checkpointId,
    requestedLocation: at,
    sourceId,
    timeBasis: 'observed',
    validAt: minutes(now, -ago),
    observedOrFetchedAt: minutes(now, -ago),
    temperatureCelsius: values[0],
    windSpeedMs: values[1],
    windDirectionDegrees: values[2],
    precipitationMm: values[3],
    visibilityMeters: values[4],
    weatherDescription: description,
  });
  return [
    observed('demo-weather-borgarnes', 'demo-borgarnes', BORGARNES, [0.5, 6, 230, 0.5, 7000], 'Rigning', 15),
    observed('demo-weather-bifrost', 'demo-bifrost', BIFROST, [-1, 7.5, 240, 1, 5000], 'Slydda', 12),
    observed('demo-weather-blonduos', 'demo-blonduos', BLONDUOS, [-3.5, 9, 250, 0, 6000], 'Snjókoma', 8),
    {
      ...base,
      checkpointId: 'akureyri',
      requestedLocation: { latitude: 65.6885, longitude: -18.1262 },
      sourceId: 'demo-weather-akureyri',
      timeBasis: 'forecast',
      validAt: new Date(now.getTime() + 19800 * 1000),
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

export function demoWarningRecords(now: Date): OfficialWarningRecord[] {
  return [
    {
      sourceId: 'demo-warning-bifrost-wind',
      title: 'Appelsínugul viðvörun vegna hvassviðris',
      description: 'Hvassviðri og skafrenningur á leiðinni um Bifröst.',
      category: 'Vindur',
      officialSeverity: 'Severe',
      issuedAt: minutes(now, -20),
      validFrom: minutes(now, -10),
      validTo: minutes(now, 180),
      areaNames: ['Bifröst'],
      location: null,
      source: 'fixture-journey-demo-warning',
    },
    {
      sourceId: 'demo-warning-akureyri-snow',
      title: 'Gul viðvörun vegna snjókomu',
      description: 'Snjókoma væntanleg við Akureyri síðar í dag.',
      category: 'Snjókoma',
      officialSeverity: 'Moderate',
      issuedAt: minutes(now, -5),
      validFrom: minutes(now, 120),
      validTo: minutes(now, 480),
      areaNames: ['Akureyri'],
      location: null,
      source: 'fixture-journey-demo-warning',
    },
  ];
}
