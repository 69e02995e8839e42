#!/usr/bin/env node
// Cost of the journey model on long routed lines: the checkpoint builder, the
// three correlating providers, and the assessment with its segments, in µs per
// route-km on synthetic routes of 100, 200 and 400 km at 25 vertices per km,
// each with 126 candidates within 2.5 km, 1,000 located road records and 100
// warnings. Beside each figure, its ratio to a plain version that rebuilds the
// route's plane and cumulative distances for every projected point; both give
// the same positions (checked to 0.000001 m before timing).
//
//   node tools/bench/journey-model.mjs [--repeat 5]
import { medianMs, medianMsAsync, seededRandom, withSourceModules } from './lib/load-source.mjs';

const R = 6371000;
const repeatIndex = process.argv.indexOf('--repeat');
const repeat = repeatIndex >= 0 ? Number(process.argv[repeatIndex + 1]) : 5;

/** A winding line from Reykjavík heading north-east, one vertex every 40 m. */
function syntheticRoute(km, random) {
  const points = [];
  let latitude = 64.1466;
  let longitude = -21.9426;
  let heading = Math.PI / 4;
  let turn = 0;
  const count = km * 25 + 1;
  for (let index = 0; index < count; index += 1) {
    points.push({ latitude, longitude });
    turn = turn * 0.98 + (random() - 0.5) * 0.004;
    heading += turn;
    const north = 40 * Math.cos(heading);
    const east = 40 * Math.sin(heading);
    latitude += (north / R) * (180 / Math.PI);
    longitude += (east / (R * Math.cos((latitude * Math.PI) / 180))) * (180 / Math.PI);
  }
  return points;
}

function offsetPoint(points, random, maxOffsetMeters) {
  const base = points[Math.floor(random() * points.length)];
  const bearing = random() * 2 * Math.PI;
  const distance = random() * maxOffsetMeters;
  return {
    latitude: base.latitude + ((distance * Math.cos(bearing)) / R) * (180 / Math.PI),
    longitude: base.longitude + ((distance * Math.sin(bearing)) / (R * Math.cos((base.latitude * Math.PI) / 180))) * (180 / Math.PI),
  };
}

// The projection exactly as written out: the plane and cumulative distances built anew per point.
function plainProjection(geo, point, geometry, total) {
  const points = geometry.points;
  const meanLatitude = ((points.reduce((sum, p) => sum + p.latitude, 0) / points.length) * Math.PI) / 180;
  const toPlane = (p) => ({ x: ((p.longitude * Math.PI) / 180) * R * Math.cos(meanLatitude), y: ((p.latitude * Math.PI) / 180) * R });
  const plane = points.map(toPlane);
  const target = toPlane(point);
  const cumulative = geo.cumulativeDistancesMeters(points);
  let best = null;
  for (let i = 0; i + 1 < plane.length; i += 1) {
    const a = plane[i];
    const dx = plane[i + 1].x - a.x;
    const dy = plane[i + 1].y - a.y;
    const lengthSquared = dx * dx + dy * dy;
    let t = 0;
    let distance;
    if (lengthSquared === 0) {
      distance = Math.sqrt((target.x - a.x) ** 2 + (target.y - a.y) ** 2);
    } else {
      t = Math.min(1, Math.max(0, ((target.x - a.x) * dx + (target.y - a.y) * dy) / lengthSquared));
      const ex = target.x - (a.x + t * dx);
      const ey = target.y - (a.y + t * dy);
      distance = Math.sqrt(ex * ex + ey * ey);
    }
    if (best === null || distance < best.distance) best = { distance, i, t };
  }
  const along = cumulative[best.i] + best.t * (cumulative[best.i + 1] - cumulative[best.i]);
  const G = cumulative[cumulative.length - 1];
  return { routePositionMeters: G > 0 ? (along / G) * total : 0, straightLineDistanceMeters: best.distance };
}

function plainCheckpointPositions(geo, route, candidates) {
  return candidates.map((candidate) => plainProjection(geo, candidate, route.geometry, route.totalDistanceMeters).routePositionMeters);
}

// The road provider as written out: geometry check and projection per record.
function plainRoadWindows(geo, route, records) {
  return records.map((record) => {
    if (!geo.validateRouteGeometry(route.geometry.points).valid) return null;
    const projection = plainProjection(geo, record.location, route.geometry, route.totalDistanceMeters);
    return projection.straightLineDistanceMeters <= 2000 ? Math.max(0, projection.routePositionMeters - 500) : 0;
  });
}

function buildInputs(km, seed) {
  const random = seededRandom(seed);
  const points = syntheticRoute(km, random);
  const route = {
    id: `journey-route:bench-${km}`,
    origin: { id: 'start', name: 'Start', ...points[0] },
    destination: { id: 'end', name: 'End', ...points[points.length - 1] },
    geometry: { points },
    totalDistanceMeters: km * 1000 * 1.04,
    estimatedDurationSeconds: km * 45,
  };
  const candidates = Array.from({ length: 126 }, (_, index) => ({ id: `landmark-${index}`, type: 'road-landmark', name: `Staður ${index}`, ...offsetPoint(points, random, 2500) }));
  const now = new Date('2026-03-01T12:00:00Z');
  const codes = ['GREIDFAERT', 'HALKA', 'HALKUBLETTIR', 'SNJOTHEKJA', 'THUNGFAERT', 'OFAERT_VEDUR', 'LOKAD', 'FAERT_FJALLABILUM'];
  const roadRecords = Array.from({ length: 1000 }, (_, index) => ({
    sourceId: `road-${index}`,
    roadNumber: String(1 + (index % 90)),
    roadSection: `${index % 40}`,
    surfaceCode: codes[index % codes.length],
    conditionText: null,
    additionalConditionCode: index % 97 === 0 ? 'ALLUR_AKSTUR_BANN' : null,
    recordedAt: new Date(now.getTime() - (index % 300) * 60000),
    observedAt: null,
    location: offsetPoint(points, random, 3000),
  }));
  const warnings = Array.from({ length: 100 }, (_, index) => ({
    sourceId: `warning-${index}`,
    title: `Viðvörun ${index}`,
    description: null,
    category: null,
    officialSeverity: index % 10 === 0 ? 'Extreme' : 'Moderate',
    issuedAt: new Date(now.getTime() - index * 60000),
    validFrom: new Date(now.getTime() + (index % 3 - 1) * 3600000),
    validTo: new Date(now.getTime() + 6 * 3600000),
    areaNames: index % 4 === 0 ? [`Staður ${index}`] : [],
    location: offsetPoint(points, random, 4000),
    source: 'bench',
  }));
  return { route, candidates, roadRecords, warnings, now };
}

await withSourceModules(
  ['/web/src/journey/route-geometry.ts', '/web/src/journey/checkpoint-builder.ts', '/web/src/journey/condition-correlation.ts', '/web/src/journey/journey-assessment.ts'],
  async (geo, builder, correlation, assessment) => {
    console.log('Journey model: µs per route-km (median of %d runs); ratio = plain per-point route preparation ÷ prepared once', repeat);
    console.log('  km   vertices  builder µs/km (ratio)   providers µs/km (ratio)   assessment+segments µs/km');
    const rows = [];
    // The first pass warms the engine up and is not shown.
    for (const [pass, km] of [[0, 100], [1, 100], [1, 200], [1, 400]]) {
      const { route, candidates, roadRecords, warnings, now } = buildInputs(km, km);
      const built = builder.buildJourneyCheckpoints(route, candidates);
      if (built.status !== 'complete') throw new Error(`bench route ${km} km did not build: ${JSON.stringify(built.issues.slice(0, 2))}`);
      const prepared = geo.prepareRouteGeometry(route.geometry, route.totalDistanceMeters);
      const fast = candidates.map((candidate) => geo.projectOntoPreparedRoute(prepared, candidate).routePositionMeters);
      const plain = plainCheckpointPositions(geo, route, candidates);
      const worst = Math.max(...fast.map((value, index) => Math.abs(value - plain[index])));
      if (!(worst <= 0.000001)) throw new Error(`prepared and plain projections differ by ${worst} m on the ${km} km route`);

      const clock = { now: () => now };
      const roadProvider = new correlation.CorrelatingRoadConditionProvider({ getRoadConditionRecords: async () => roadRecords }, clock);
      const warningProvider = new correlation.CorrelatingOfficialWarningProvider({ getOfficialWarningRecords: async () => warnings }, clock);
      const checkpoints = built.checkpoints;
      const weatherRecords = checkpoints.map((checkpoint, index) => ({
        checkpointId: checkpoint.id,
        requestedLocation: { latitude: checkpoint.latitude, longitude: checkpoint.longitude },
        reportedLocation: null,
        source: 'bench',
        sourceId: `weather-${index}`,
        timeBasis: 'observed',
        validAt: now,
        observedOrFetchedAt: now,
        temperatureCelsius: 0,
        windSpeedMs: index % 9 === 0 ? 18 : 6,
        windDirectionDegrees: 200,
        windGustMs: null,
        precipitationMm: 0,
        visibilityMeters: 8000,
        weatherDescription: null,
      }));
      const weatherProvider = new correlation.CorrelatingWeatherProvider({ getWeatherRecords: async () => weatherRecords }, clock);
      const runProviders = async () => ({
        roadConditions: await roadProvider.getRoadConditions(route),
        criticalEvents: await roadProvider.getCriticalEvents(route),
        weather: await weatherProvider.getWeather(route, checkpoints),
        officialWarnings: await warningProvider.getOfficialWarnings(route, checkpoints),
      });
      const records = await runProviders();
      const completeness = { roadConditions: 'available', criticalEvents: 'available', weather: 'available', officialWarnings: 'available' };

      const builderMs = medianMs(() => builder.buildJourneyCheckpoints(route, candidates), repeat);
      const builderPlainMs = medianMs(() => plainCheckpointPositions(geo, route, candidates), Math.max(1, Math.min(repeat, 3)));
      const providersMs = await medianMsAsync(runProviders, repeat);
      // The plain providers: road conditions and critical events each project every record, warnings theirs.
      const providersPlainMs = medianMs(() => {
        plainRoadWindows(geo, route, roadRecords);
        plainRoadWindows(geo, route, roadRecords);
        plainRoadWindows(geo, route, warnings);
      }, 1);
      const assessMs = medianMs(() => {
        assessment.assessJourneyRoute({ dataCompleteness: completeness, checkpoints, ...records });
        assessment.buildJourneySegments({ checkpoints, dataCompleteness: completeness, departureTime: now, assess: assessment.assessJourneyRoute, ...records });
      }, repeat);
      const perKm = (ms) => (ms * 1000) / km;
      if (pass === 0) continue;
      rows.push({ km, builder: perKm(builderMs), providers: perKm(providersMs), assess: perKm(assessMs) });
      console.log(
        `  ${String(km).padStart(3)}  ${String(route.geometry.points.length).padStart(8)}  ${perKm(builderMs).toFixed(1).padStart(12)} (${(builderPlainMs / builderMs).toFixed(0).padStart(5)}×)` +
          `   ${perKm(providersMs).toFixed(1).padStart(14)} (${(providersPlainMs / providersMs).toFixed(0).padStart(5)}×)   ${perKm(assessMs).toFixed(1).padStart(14)}`,
      );
    }
    const first = rows[0];
    const last = rows[rows.length - 1];
    console.log(
      `  per-km cost at 400 km ÷ at 100 km: builder ${(last.builder / first.builder).toFixed(2)}, providers ${(last.providers / first.providers).toFixed(2)}, assessment+segments ${(last.assess / first.assess).toFixed(2)} (flat is 1)`,
    );
  },
);
