// A seeded road network built around where journeys really start and end, and
// the shapes that trip a matcher there: roundabouts, a dual carriageway with a
// slip road, a 6 km tunnel whose network line bows while the driven line is
// straight, 10 km of water with no road, a road cut into 200 m sections, a 40 km
// section drawn as one feature, a town loop whose way in is driven twice, a dead
// end driven out and back, and a shortcut that leaves and rejoins the main road
// in the middle of its features. The shapes repeat along the main road; side
// roads and a parallel road stand beside it.
//
//   generateJourneyNetwork({ seed, lengthKm }) → { path, features, shapes, … }
//   sampleRoute(network, { from, to, density, noise, seed }) → { points, truth, shapes }
//
// The driven path is known per metre; a route is the path between two of its
// positions, sampled dense (every 10–30 m), sparse (every 300–800 m) or mixed
// (dense and sparse stretches of 4–12 km), always dense in towns, drawn off the path to
// the side by σ metres of noise that drifts over about 500 m of route.
// Same feature shapes as the fixture generator, so createNetworkIndex answers
// queries on it.
import { haversine, routeMetersAt, seededRandom, straightLine } from '../../fixture-services/road-network/generator.mjs';
// The fixture's hard network walks its centreline in the same steps; its walker and point-along reader are shared.
import { at, STEP, walkCentreline } from '../../fixture-services/road-network/hard-network.mjs';

const R = 6371000;
const ORIGIN = { latitude: 64.6, longitude: -20.4 };

function toGeo(x, y) {
  const latitude = ORIGIN.latitude + (y / R) * (180 / Math.PI);
  const longitude = ORIGIN.longitude + (x / (R * Math.cos((latitude * Math.PI) / 180))) * (180 / Math.PI);
  return { latitude, longitude };
}

const gaussian = (random) => Math.sqrt(-2 * Math.log(1 - random())) * Math.cos(2 * Math.PI * random());

// Zone kinds in the order they repeat, with their length along the main road.
const ZONES = [
  ['roundabout', 600],
  ['dual', 6000],
  ['tunnel', 6000],
  ['ferry', 10000],
  ['short-sections', 10000],
  ['long-section', 40000],
  ['loop', 1000],
  ['dead-end', 1000],
  ['shortcut', 16000],
  ['roundabout', 600],
];

const roundTo = (value, step = STEP) => Math.round(value / step) * step;

export function generateJourneyNetwork({ seed = 1, lengthKm = 1300 } = {}) {
  const random = seededRandom(seed * 15485863 + lengthKm * 31 + 11);
  const L = lengthKm * 1000;

  // Zones: the shapes in turn, 5–14 km of ordinary road between them.
  const zones = [];
  for (let s = 3000 + roundTo(random() * 4000), k = 0; ; k += 1) {
    const [kind, length] = ZONES[k % ZONES.length];
    if (s + length > L - 3000) break;
    zones.push({ kind, start: s, end: s + length });
    s = roundTo(s + length + 5000 + random() * 9000);
  }
  const zoneAt = (s) => zones.find((zone) => s >= zone.start && s < zone.end);
  // Straight where a shape needs it: the tunnel and the water are straight, and so is the shortcut.
  const straight = (s) => zones.some((zone) => ['tunnel', 'ferry', 'shortcut', 'roundabout'].includes(zone.kind) && s >= zone.start - 200 && s <= zone.end + 200);
  const line = walkCentreline(L, random, { minRadius: 300, fixedTurn: (s) => (straight(s) ? 0 : undefined) });

  const features = [];
  let objectId = 40000 + Math.floor(random() * 9000);
  const addFeature = (paths, attributes) => {
    objectId += 1 + Math.floor(random() * 3);
    features.push({
      attributes: { OBJECTID: objectId, ...attributes },
      geometry: { paths: paths.map((path) => path.map((p) => { const g = toGeo(p.x, p.y); return [Math.round(g.longitude * 1e8) / 1e8, Math.round(g.latitude * 1e8) / 1e8]; })) },
    });
    return `objectid:${objectId}`;
  };
  const road = (number, section, roadClass = 3, kind = 'Tengivegur') => ({
    NRVEGUR: number,
    NRKAFLI: section,
    KAFLIVEGURHEITI: `Vegur ${number}`,
    VEGFLOKKUR: roadClass,
    VEGTEGUND: kind,
    VEGHLUTI: 0,
    NRVEGHLUTI: 1,
    STEFNA: 0,
  });
  const sectionIds = new Map(); // "road|section" → a source id of it
  const remember = (number, section, id) => {
    if (!sectionIds.has(`${number}|${section}`)) sectionIds.set(`${number}|${section}`, id);
  };

  // The main road's line: the centreline, except where a shape moves it.
  const mainOffset = (s) => {
    const zone = zoneAt(s);
    if (!zone) return 0;
    const t = (s - zone.start) / (zone.end - zone.start);
    if (zone.kind === 'tunnel') return zone.bow * Math.sin(Math.PI * t);
    if (zone.kind === 'shortcut') return zone.bulge * Math.sin(Math.PI * t);
    return 0;
  };
  for (const zone of zones) {
    if (zone.kind === 'tunnel') zone.bow = (random() < 0.5 ? 1 : -1) * (55 + random() * 25);
    if (zone.kind === 'shortcut') zone.bulge = (random() < 0.5 ? 1 : -1) * (2500 + random() * 1500);
  }
  const mainPolyline = (from, to, offset = 0, spacing = 20) => {
    const points = [];
    const count = Math.max(1, Math.round((to - from) / spacing));
    for (let i = 0; i <= count; i += 1) {
      const s = from + ((to - from) * i) / count;
      points.push(at(line, s, mainOffset(s) + offset));
    }
    return points;
  };

  // Main road sections: cut where zones begin and end, so a shape's own sections are its own.
  const sections = [];
  let sectionNumber = 1;
  const pushSection = (start, end, extra = {}) => {
    sections.push({ start, end, roadNumber: '1', roadSection: String(sectionNumber).padStart(2, '0'), reversed: random() < 0.3, twoPaths: random() < 0.2, ...extra });
    sectionNumber += 1;
  };
  const ordinary = (from, to) => {
    for (let s = from; s < to - 1; ) {
      let e = roundTo(Math.min(to, s + 4000 + random() * 11000));
      if (to - e < 1500) e = to;
      pushSection(s, e);
      s = e;
    }
  };
  let cursor = 0;
  for (const zone of zones) {
    // Roundabouts, loops and dead ends sit inside an ordinary section.
    if (['roundabout', 'loop', 'dead-end'].includes(zone.kind)) continue;
    ordinary(cursor, zone.start);
    if (zone.kind === 'short-sections') for (let s = zone.start; s < zone.end; s += 200) pushSection(s, s + 200, { pieces: [[s, s + 200]] });
    else if (zone.kind === 'long-section') pushSection(zone.start, zone.end, { pieces: [[zone.start, zone.end]] });
    else if (zone.kind === 'tunnel') pushSection(zone.start, zone.end, { pieces: [[zone.start, zone.end]], twoPaths: false });
    else if (zone.kind === 'dual') pushSection(zone.start, zone.end, { dual: true, twoPaths: false });
    else if (zone.kind === 'ferry') {
      // No road over the water.
    } else if (zone.kind === 'shortcut') {
      // The main road bows away; its features run on across the zone's ends.
      const last = sections[sections.length - 1];
      const middle = roundTo((zone.start + zone.end) / 2);
      if (last && last.end === zone.start) last.end = middle;
      else pushSection(cursor, middle);
      cursor = middle;
      continue;
    }
    cursor = zone.end;
  }
  ordinary(cursor, L);
  // A section that starts inside a shortcut zone carries the far half of the bow.
  for (const section of sections) {
    if (!section.pieces) {
      const pieces = [];
      for (let s = section.start; s < section.end - 1; ) {
        let e = roundTo(Math.min(section.end, s + 300 + random() * 2200));
        if (section.end - e < 100) e = section.end;
        pieces.push([s, e]);
        s = e;
      }
      section.pieces = pieces;
    }
  }
  const roundabouts = zones.filter((zone) => zone.kind === 'roundabout').map((zone) => ({ zone, centre: roundTo((zone.start + zone.end) / 2), radius: roundTo(8 + random() * 11, 1) }));
  const inRing = (s) => roundabouts.find((ring) => s > ring.centre - ring.radius && s < ring.centre + ring.radius);
  for (const section of sections) {
    const attributes = { ...road('1', section.roadSection, 1, 'Stofnvegur') };
    const carriageways = section.dual ? [[10, 1, false], [-10, 2, true]] : [[0, 0, section.reversed]];
    for (const [offset, part, reversed] of carriageways) {
      for (let index = 0; index < section.pieces.length; index += 1) {
        const paths = [];
        const cut = (a, b) => {
          // A roundabout takes the main road's place inside its ring.
          const ring = roundabouts.find((r) => r.centre + r.radius > a && r.centre - r.radius < b);
          if (!ring) return [mainPolyline(a, b, offset)];
          const spans = [[a, Math.min(b, ring.centre - ring.radius)], [Math.max(a, ring.centre + ring.radius), b]];
          return spans.filter(([from, to]) => to - from > 1).map(([from, to]) => mainPolyline(from, to, offset));
        };
        const [s, e] = section.pieces[index];
        if (section.twoPaths && index + 1 < section.pieces.length) {
          const [s2, e2] = section.pieces[index + 1];
          paths.push(...cut(s, e), ...cut(s2, e2));
          index += 1;
        } else paths.push(...cut(s, e));
        const drawn = reversed ? paths.map((path) => [...path].reverse()).reverse() : paths;
        // A roundabout may split a one-path piece into two features' worth; keep each path its own feature.
        const groups = section.twoPaths ? [drawn] : drawn.map((path) => [path]);
        for (const group of groups) remember('1', section.roadSection, addFeature(group, { ...attributes, VEGHLUTI: part, STEFNA: section.dual ? part : 0 }));
      }
    }
  }

  // The driven path: points with their labels (road|section or null), built in order.
  const path = [];
  const push = (p, label) => path.push({ x: p.x, y: p.y, label });
  const mainLabel = (s) => {
    const section = sections.find((candidate) => s >= candidate.start && s < candidate.end) ?? sections[sections.length - 1];
    return section ? `1|${section.roadSection}` : null;
  };
  const shapes = [];
  let localNumber = 700;
  const excursions = new Map(); // position on the centreline → points to drive there

  for (const zone of zones) {
    const number = String((localNumber += 1));
    if (zone.kind === 'roundabout') {
      const ring = roundabouts.find((r) => r.zone === zone);
      const centre = at(line, ring.centre);
      // The ring as one closed feature, and a side road leaving it.
      const ringPoints = [];
      for (let k = 0; k <= 32; k += 1) {
        const t = (2 * Math.PI * k) / 32;
        ringPoints.push({ x: centre.x + ring.radius * Math.sin(t), y: centre.y + ring.radius * Math.cos(t) });
      }
      const ringNumber = `9${number}`;
      remember(ringNumber, '01', addFeature([ringPoints], road(ringNumber, '01', 3)));
      const sideAngle = centre.heading + Math.PI / 2;
      const sideStart = { x: centre.x + ring.radius * Math.sin(sideAngle), y: centre.y + ring.radius * Math.cos(sideAngle) };
      addFeature([straightLine(sideStart, sideAngle, 1500)], road(number, '01'));
      zone.ring = { centre, radius: ring.radius, label: `${ringNumber}|01` };
      shapes.push({ kind: 'roundabout', from: ring.centre - 300, to: ring.centre + 300, ringLabel: `${ringNumber}|01` });
    } else if (zone.kind === 'dual') {
      const slipAt = roundTo(zone.start + 2000 + random() * 2000);
      zone.slip = { start: slipAt, end: slipAt + 450, label: `4${number}|01` };
      remember(`4${number}`, '01', addFeature([slipPolyline(zone.slip.start, zone.slip.end)], road(`4${number}`, '01', 3)));
      shapes.push({ kind: 'dual carriageway + slip', from: zone.start, to: zone.end });
    } else if (zone.kind === 'tunnel') shapes.push({ kind: 'bowed tunnel', from: zone.start - 300, to: zone.end + 300 });
    else if (zone.kind === 'ferry') shapes.push({ kind: 'ferry gap', from: zone.start - 300, to: zone.end + 300 });
    else if (zone.kind === 'short-sections') shapes.push({ kind: '200 m sections', from: zone.start, to: zone.end });
    else if (zone.kind === 'long-section') shapes.push({ kind: '40 km section', from: zone.start, to: zone.end });
    else if (zone.kind === 'shortcut') {
      // The shortcut runs on the centreline, in two sections.
      const middle = roundTo((zone.start + zone.end) / 2);
      for (const [a, b, section] of [[zone.start, middle, '01'], [middle, zone.end, '02']]) {
        const points = [];
        for (let s = a; s <= b; s += 20) points.push(at(line, s));
        remember(`3${number}`, section, addFeature([points], road(`3${number}`, section, 3)));
      }
      zone.shortcut = { number: `3${number}`, middle };
      shapes.push({ kind: 'mid-feature shortcut', from: zone.start - 3000, to: zone.end + 3000 });
    } else if (zone.kind === 'loop' || zone.kind === 'dead-end') {
      const s0 = roundTo((zone.start + zone.end) / 2);
      const here = at(line, s0);
      const side = random() < 0.5 ? 1 : -1;
      const angle = here.heading + side * (zone.kind === 'loop' ? Math.PI / 2 : Math.PI / 3 + random() * (Math.PI / 6));
      const stemLength = zone.kind === 'loop' ? 400 + roundTo(random() * 200) : 1200 + roundTo(random() * 600);
      const stem = straightLine(here, angle, stemLength, 10);
      const stemNumber = zone.kind === 'loop' ? `5${number}` : `6${number}`;
      const stemClass = zone.kind === 'dead-end' ? 8 : 3;
      remember(stemNumber, '01', addFeature([random() < 0.5 ? stem : [...stem].reverse()], road(stemNumber, '01', stemClass)));
      const drive = [];
      for (const p of stem) drive.push({ ...p, label: `${stemNumber}|01` });
      if (zone.kind === 'loop') {
        // A ring of streets at the stem's end, driven once round, then back down the stem.
        const radius = 220 + random() * 60;
        const end = stem[stem.length - 1];
        const centre = { x: end.x + radius * Math.sin(angle), y: end.y + radius * Math.cos(angle) };
        const ringPoints = [];
        const first = angle + Math.PI;
        for (let k = 0; k <= 140; k += 1) {
          const t = first + (2 * Math.PI * k) / 140;
          ringPoints.push({ x: centre.x + radius * Math.sin(t), y: centre.y + radius * Math.cos(t) });
        }
        remember(stemNumber, '02', addFeature([ringPoints], road(stemNumber, '02', 3)));
        for (const p of ringPoints.slice(1)) drive.push({ ...p, label: `${stemNumber}|02` });
      }
      for (const p of [...stem].reverse().slice(1)) drive.push({ ...p, label: `${stemNumber}|01` });
      excursions.set(s0, drive);
      shapes.push({ kind: zone.kind === 'loop' ? 'town loop (way in twice)' : 'dead end out and back', from: s0 - 300, to: s0 + 300, excursion: true });
    }
  }

  function slipOffset(s, slip) {
    const t = (s - slip.start) / (slip.end - slip.start);
    return 10 + 35 * Math.sin(Math.PI * t) ** 2;
  }
  function slipPolyline(a, b) {
    const points = [];
    for (let s = a; s <= b; s += 10) points.push(at(line, s, slipOffset(s, { start: a, end: b })));
    return points;
  }

  // Side roads at junctions and a parallel road now and then, away from the shapes.
  const busy = (s) => zones.some((zone) => s >= zone.start - 1500 && s <= zone.end + 1500);
  for (let s = 2000 + random() * 3000; s < L - 1500; s += 3000 + random() * 5000) {
    if (busy(s)) continue;
    const here = at(line, s);
    const number = String((localNumber += 1));
    if (random() < 0.2) {
      const offset = (random() < 0.5 ? 1 : -1) * (60 + random() * 90);
      const end = Math.min(L - 1000, s + 2000 + random() * 2000);
      const points = [];
      for (let a = s; a <= end; a += 25) points.push(at(line, a, offset));
      addFeature([points], road(number, '01'));
      continue;
    }
    const angle = here.heading + (random() < 0.5 ? 1 : -1) * (Math.PI / 4 + random() * (Math.PI / 3));
    const crossing = random() < 0.25;
    const length = 800 + random() * 2500;
    const start = crossing ? { x: here.x - 300 * Math.sin(angle), y: here.y - 300 * Math.cos(angle) } : here;
    addFeature([straightLine(start, angle, crossing ? length + 300 : length)], road(number, '01'));
  }

  // The driven path along the centreline: the right carriageway, the slip road, half round
  // each roundabout, the shortcut for the main road's bow, and the excursions.
  const pathPosition = []; // centreline position of each path point (NaN on excursions)
  // Each point carries the label of the stretch that arrives at it, read at that stretch's middle.
  for (let s = 0; s <= L; s += STEP) {
    const zone = zoneAt(s);
    const middle = s - STEP / 2;
    const arriving = zoneAt(middle);
    let offset = 0;
    if (zone?.kind === 'dual') offset = 10;
    if (zone?.kind === 'dual' && s >= zone.slip.start && s <= zone.slip.end) offset = slipOffset(s, zone.slip);
    let label = mainLabel(middle);
    if (arriving?.kind === 'dual' && middle > arriving.slip.start && middle < arriving.slip.end) label = arriving.slip.label;
    else if (arriving?.kind === 'ferry') label = null;
    else if (arriving?.kind === 'shortcut') label = `${arriving.shortcut.number}|${middle < arriving.shortcut.middle ? '01' : '02'}`;
    const ring = inRing(s);
    if (ring) {
      // Half round the ring, on the right-hand side.
      const { centre, radius } = ring.zone.ring;
      const steps = Math.max(2, Math.round((Math.PI * radius) / 3));
      if (!ring.driven) {
        ring.driven = true;
        for (let k = 0; k <= steps; k += 1) {
          const angle = centre.heading + Math.PI + (Math.PI * k) / steps;
          push({ x: centre.x + radius * Math.sin(angle), y: centre.y + radius * Math.cos(angle) }, ring.zone.ring.label);
          pathPosition.push(k === steps ? ring.centre + ring.radius : Number.NaN);
        }
      }
      continue;
    }
    push(at(line, s, offset), label);
    pathPosition.push(s);
    const drive = excursions.get(s);
    if (drive) {
      for (const p of drive.slice(1)) {
        push(p, p.label);
        pathPosition.push(Number.NaN);
      }
      pathPosition[pathPosition.length - 1] = s;
    }
  }
  // Path positions and the truth per path stretch; a label holds from its point to the next point.
  const along = [0];
  for (let i = 1; i < path.length; i += 1) along.push(along[i - 1] + Math.hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y));
  const centreToPath = (s) => {
    // The first path point at or after centreline position s.
    for (let i = 0; i < pathPosition.length; i += 1) if (pathPosition[i] >= s) return along[i];
    return along[along.length - 1];
  };
  const truth = [];
  for (let i = 0; i + 1 < path.length; i += 1) {
    const label = labelBetween(path[i], path[i + 1]);
    const last = truth[truth.length - 1];
    if (last && last.label === label) last.end = along[i + 1];
    else truth.push({ label, start: along[i], end: along[i + 1] });
  }
  function labelBetween(a, b) {
    return b.label;
  }
  for (const shape of shapes) {
    shape.pathFrom = centreToPath(shape.from);
    shape.pathTo = centreToPath(shape.to);
  }
  // Routed lines are dense in towns whatever they are in the country: round the roundabouts,
  // the slip road, the town loop and the dead end.
  const town = zones
    .filter((zone) => ['roundabout', 'loop', 'dead-end'].includes(zone.kind) || zone.kind === 'dual')
    .map((zone) => (zone.kind === 'dual' ? [zone.slip.start - 1000, zone.slip.end + 1000] : [zone.start - 1000, zone.end + 1000]))
    .map(([a, b]) => [centreToPath(a), centreToPath(b)]);
  features.sort((a, b) => a.attributes.OBJECTID - b.attributes.OBJECTID);
  return {
    seed,
    lengthKm,
    path: { xs: path.map((p) => p.x), ys: path.map((p) => p.y), along, length: along[along.length - 1] },
    truth,
    shapes,
    town,
    features,
    sectionIds,
    counts: { features: features.length, sections: sections.length, zones: zones.length },
  };
}

/** Point on the driven path at path position d. */
function pathPoint(path, d, hint) {
  let i = hint.index;
  while (i + 2 < path.along.length && path.along[i + 1] < d) i += 1;
  hint.index = i;
  const span = path.along[i + 1] - path.along[i];
  const f = span > 0 ? Math.max(0, Math.min(1, (d - path.along[i]) / span)) : 0;
  return { x: path.xs[i] + (path.xs[i + 1] - path.xs[i]) * f, y: path.ys[i] + (path.ys[i + 1] - path.ys[i]) * f };
}

/**
 * A route over the driven path from `from` to `to` (path metres), sampled at a density
 * with correlated noise; its truth and the shapes it holds in the route's own metres.
 */
export function sampleRoute(network, { from = 0, to = network.path.length, density = 'dense', noise = 5, seed = 1 } = {}) {
  const random = seededRandom(seed * 7907 + Math.round(from) * 3 + Math.round(to));
  // The offset drifts over about 500 m of route, as a routed line drawn from other road data does.
  const correlationMeters = 500;
  // The offset is to the side of the path: a point drawn off the road still stands for its
  // own place along it, so the truth of where sections meet stays a fact.
  let offset = gaussian(random) * noise;
  const points = [];
  const routeAlong = [];
  const hint = { index: 0 };
  let dense = random() < 0.5;
  let switchAt = from + 4000 + random() * 8000;
  for (let d = from; ; ) {
    const target = Math.min(d, to);
    const p = pathPoint(network.path, target, hint);
    const ahead = pathPoint(network.path, Math.min(target + 5, network.path.length), { index: hint.index });
    const behind = pathPoint(network.path, Math.max(target - 5, 0), { index: Math.max(0, hint.index - 2) });
    const length = Math.hypot(ahead.x - behind.x, ahead.y - behind.y) || 1;
    points.push(toGeo(p.x + (offset * (ahead.y - behind.y)) / length, p.y - (offset * (ahead.x - behind.x)) / length));
    routeAlong.push(target);
    if (d >= to) break;
    if (density === 'mixed' && d >= switchAt) {
      dense = !dense;
      switchAt = d + 4000 + random() * 8000;
    }
    const denseHere = density === 'dense' || (density === 'mixed' && dense) || network.town.some(([a, b]) => d >= a && d <= b);
    const step = denseHere ? 10 + random() * 20 : 300 + random() * 500;
    d += step;
    const rho = Math.exp(-step / correlationMeters);
    const innovation = noise * Math.sqrt(1 - rho * rho);
    offset = rho * offset + innovation * gaussian(random);
  }
  const cumulative = [0];
  for (let i = 1; i < points.length; i += 1) cumulative.push(cumulative[i - 1] + haversine(points[i - 1], points[i]));
  const toRoute = (d) => routeMetersAt(routeAlong, cumulative, d);
  const truth = [];
  for (const stretch of network.truth) {
    if (stretch.end <= from || stretch.start >= to) continue;
    const [roadNumber, roadSection] = stretch.label ? stretch.label.split('|') : [null, null];
    truth.push({ routeStartMeters: toRoute(Math.max(from, stretch.start)), routeEndMeters: toRoute(Math.min(to, stretch.end)), roadNumber, roadSection });
  }
  const shapes = network.shapes
    .filter((shape) => shape.pathFrom >= from && shape.pathTo <= to)
    .map((shape) => ({ kind: shape.kind, start: toRoute(shape.pathFrom), end: toRoute(shape.pathTo) }));
  return { points, routeDistanceMeters: cumulative[cumulative.length - 1], truth, shapes };
}
