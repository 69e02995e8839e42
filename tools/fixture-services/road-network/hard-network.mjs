// A second seeded road network, built around the cases that trip a matcher:
// a road 60–150 m alongside the main road for up to 5 km, a road crossing it at
// grade, an out-and-back spur the route drives to its end and back, 2 km of
// route with no road, a switchback hairpin, a town grid, side roads, and main
// road sections drawn reversed or in two paths. The route is sampled about 25
// points per km with correlated noise of σ 5–15 m; the truth is known per metre.
//
//   generateHardNetwork({ seed, lengthKm }) → { route, features, truth, spur, counts }
//
// Same shapes as generator.mjs, so createNetworkIndex answers queries on it.
import { haversine, routeMetersAt, seededRandom, straightLine as straight } from './generator.mjs';

const R = 6371000;
const ORIGIN = { latitude: 65.2, longitude: -18.6 };
export const STEP = 10;

function toGeo(x, y) {
  const latitude = ORIGIN.latitude + (y / R) * (180 / Math.PI);
  const longitude = ORIGIN.longitude + (x / (R * Math.cos((latitude * Math.PI) / 180))) * (180 / Math.PI);
  return { latitude, longitude };
}

/** Standard normal from two uniforms (Box–Muller). */
const gaussian = (random) => Math.sqrt(-2 * Math.log(1 - random())) * Math.cos(2 * Math.PI * random());

/**
 * A main road's centreline, a vertex every STEP metres: straights and curves of at least
 * `minRadius`, except where `fixedTurn(along)` gives a turn rate of its own (1 / radius, 0 straight).
 */
export function walkCentreline(lengthMeters, random, { minRadius, fixedTurn }) {
  const xs = [0];
  const ys = [0];
  const headings = [];
  const base = random() * 2 * Math.PI;
  let heading = base;
  let remaining = 0;
  let curvature = 0;
  for (let along = STEP; along <= lengthMeters + STEP; along += STEP) {
    const fixed = fixedTurn(along);
    if (fixed !== undefined) {
      heading += fixed * STEP;
    } else {
      if (remaining <= 0) {
        if (random() < 0.45) {
          curvature = 0;
          remaining = 600 + random() * 4000;
          heading = base + (random() - 0.5) * 1.4;
        } else {
          curvature = (random() < 0.5 ? -1 : 1) / (minRadius + random() * 1500);
          remaining = 200 + random() * 1200;
        }
      }
      heading += curvature * STEP;
      if (heading > base + 1.1) curvature = -Math.abs(curvature);
      if (heading < base - 1.1) curvature = Math.abs(curvature);
      remaining -= STEP;
    }
    headings.push(heading);
    xs.push(xs[xs.length - 1] + STEP * Math.sin(heading));
    ys.push(ys[ys.length - 1] + STEP * Math.cos(heading));
  }
  headings.push(heading);
  return { xs, ys, headings };
}

/** The hard network's centreline: one switchback at `hairpinAt`. */
function centreline(lengthMeters, hairpinAt, random) {
  // The switchback: a 180° turn, a straight leg back, a 180° turn the other way.
  const radius = 28;
  const turn = Math.PI * radius;
  const leg = 320;
  const hairpin = [
    [hairpinAt, hairpinAt + turn, 1 / radius],
    [hairpinAt + turn, hairpinAt + turn + leg, 0],
    [hairpinAt + turn + leg, hairpinAt + 2 * turn + leg, -1 / radius],
  ];
  return walkCentreline(lengthMeters, random, { minRadius: 250, fixedTurn: (along) => hairpin.find(([from, to]) => along > from && along <= to)?.[2] });
}

/** Point at along-distance s on the centreline, `offset` metres to the right. */
export function at(line, s, offset = 0) {
  const index = Math.max(0, Math.min(line.xs.length - 2, Math.floor(s / STEP)));
  const f = Math.max(0, Math.min(1, s / STEP - index));
  const x = line.xs[index] + (line.xs[index + 1] - line.xs[index]) * f;
  const y = line.ys[index] + (line.ys[index + 1] - line.ys[index]) * f;
  const h = line.headings[index];
  return { x: x + offset * Math.cos(h), y: y - offset * Math.sin(h), heading: h };
}

function along(line, from, to, offset = () => 0, spacing = 20) {
  const points = [];
  const count = Math.max(1, Math.round(Math.abs(to - from) / spacing));
  for (let i = 0; i <= count; i += 1) {
    const s = from + ((to - from) * i) / count;
    points.push(at(line, s, offset(s)));
  }
  return points;
}

const pad2 = (n) => String(n).padStart(2, '0');

export function generateHardNetwork({ seed = 1, lengthKm = 300 } = {}) {
  const random = seededRandom(seed * 104729 + lengthKm * 13 + 7);
  const L = lengthKm * 1000;
  const place = (fraction) => Math.round(L * fraction + (random() - 0.5) * Math.min(4000, L * 0.02));
  const parallelAt = place(0.1);
  const crossingAt = place(0.2);
  const spurAt = place(0.3);
  const gapAt = place(0.42);
  const hairpinAt = place(0.55);
  const townAt = place(0.7);
  const line = centreline(L, hairpinAt, random);
  const features = [];
  let objectId = 20000 + Math.floor(random() * 9000);
  const addFeature = (paths, attributes) => {
    objectId += 1 + Math.floor(random() * 4);
    const esriPaths = paths.map((path) =>
      path.map((p) => {
        const g = toGeo(p.x, p.y);
        return [Math.round(g.longitude * 1e8) / 1e8, Math.round(g.latitude * 1e8) / 1e8];
      }),
    );
    const record = { OBJECTID: objectId, ...attributes };
    features.push({ attributes: record, geometry: { paths: esriPaths } });
  };
  const roadClass = (number) => (number.length <= 2 ? 1 : number.length === 3 ? 3 : 5);
  const road = (number, section, kind = 'Tengivegur') => ({
    NRVEGUR: number,
    NRKAFLI: section,
    KAFLIVEGURHEITI: `Vegur ${number}`,
    VEGFLOKKUR: roadClass(number),
    VEGTEGUND: kind,
    VEGHLUTI: 0,
    NRVEGHLUTI: 1,
    STEFNA: 0,
  });

  // The main road's sections, some drawn reversed, some in two paths; none along the gap.
  const gap = { start: gapAt, end: gapAt + 2000 };
  const sections = [];
  let sectionNumber = 1 + Math.floor(random() * 5);
  for (let start = 0; start < L; ) {
    const end = Math.min(L, start + 4000 + random() * 11000);
    sections.push({ start, end, roadNumber: '1', roadSection: pad2(sectionNumber), reversed: random() < 0.35, twoPaths: random() < 0.25 });
    sectionNumber += 1;
    start = end;
  }
  for (const section of sections) {
    const spans = [];
    if (section.end <= gap.start || section.start >= gap.end) spans.push([section.start, section.end]);
    else {
      if (gap.start > section.start) spans.push([section.start, gap.start]);
      if (gap.end < section.end) spans.push([gap.end, section.end]);
    }
    const pieces = [];
    for (const [from, to] of spans) {
      for (let s = from; s < to - 1; ) {
        const e = Math.min(to, s + 300 + random() * 2200);
        pieces.push([s, e]);
        s = e;
      }
    }
    for (let index = 0; index < pieces.length; index += 1) {
      const paths = [];
      const [s, e] = pieces[index];
      if (section.twoPaths && index + 1 < pieces.length) {
        const [s2, e2] = pieces[index + 1];
        paths.push(along(line, s, e), along(line, s2, e2));
        index += 1;
      } else paths.push(along(line, s, e));
      const drawn = section.reversed ? paths.map((path) => [...path].reverse()).reverse() : paths;
      addFeature(drawn, { ...road('1', section.roadSection, 'Stofnvegur'), VEGFLOKKUR: 1 });
    }
  }

  // A road alongside, 60–150 m off (the offset drifting), for up to 5 km, in parts.
  const parallelLength = Math.min(5000, L * 0.1);
  const side = random() < 0.5 ? 1 : -1;
  const offsetA = 60 + random() * 90;
  const offsetB = 60 + random() * 90;
  const parallelOffset = (s) => side * (offsetA + ((offsetB - offsetA) * (s - parallelAt)) / parallelLength);
  for (let a = parallelAt, part = 1; a < parallelAt + parallelLength - 1; part += 1) {
    const b = Math.min(parallelAt + parallelLength, a + 800 + random() * 1700);
    addFeature([along(line, a, b, parallelOffset, 25)], road('610', pad2(part)));
    a = b;
  }
  // A road crossing at grade, 1.5 km each side.
  {
    const here = at(line, crossingAt);
    const angle = here.heading + Math.PI / 2 + (random() - 0.5) * 0.6;
    const start = { x: here.x - 1500 * Math.sin(angle), y: here.y - 1500 * Math.cos(angle) };
    addFeature([straight(start, angle, 1500)], road('620', '01'));
    addFeature([straight(here, angle, 1500)], road('620', '02'));
  }
  // The spur the route drives to its end and back: 1.2–2 km, leaving at 60–90°.
  const spurLength = 1200 + random() * 800;
  const spurStart = at(line, spurAt);
  const spurAngle = spurStart.heading + (random() < 0.5 ? 1 : -1) * (Math.PI / 3 + random() * (Math.PI / 6));
  const spurLine = straight(spurStart, spurAngle, spurLength, 20);
  addFeature([random() < 0.5 ? spurLine : [...spurLine].reverse()], road('630', '01'));
  // Side roads at junctions, some crossing; none near the hard cases.
  const busy = [parallelAt - 500, parallelAt + parallelLength + 500, crossingAt - 800, crossingAt + 800, spurAt - 800, spurAt + 800, hairpinAt - 800, hairpinAt + 1200, townAt - 1000, townAt + 1000];
  const clear = (s) => {
    for (let index = 0; index < busy.length; index += 2) if (s >= busy[index] && s <= busy[index + 1]) return false;
    return true;
  };
  let localNumber = 700;
  const counts = { sideRoads: 0 };
  for (let s = 2000 + random() * 3000; s < L - 1500; s += 3000 + random() * 4000) {
    if (!clear(s)) continue;
    const here = at(line, s);
    const angle = here.heading + (random() < 0.5 ? 1 : -1) * (Math.PI / 4 + random() * (Math.PI / 3));
    const crossing = random() < 0.25;
    const length = 800 + random() * 3000;
    const start = crossing ? { x: here.x - 300 * Math.sin(angle), y: here.y - 300 * Math.cos(angle) } : here;
    addFeature([straight(start, angle, crossing ? length + 300 : length)], road(String((localNumber += 1)), '01'));
    counts.sideRoads += 1;
  }
  // A town grid around the main road, one feature per block.
  {
    const centre = at(line, townAt);
    const h = centre.heading;
    const block = 110;
    for (let row = -5; row <= 5; row += 1) {
      if (row === 0) continue;
      for (const across of [false, true]) {
        const number = String(5000 + (row + 5) * 2 + (across ? 1 : 0));
        for (let b = -6; b < 6; b += 1) {
          const offset = across ? row * block - block / 2 : row * block;
          const start = { x: centre.x + b * block * Math.sin(h) + offset * Math.cos(h), y: centre.y + b * block * Math.cos(h) - offset * Math.sin(h) };
          addFeature([straight(start, across ? h + Math.PI / 2 : h, block, 55)], road(number, pad2(b + 7)));
        }
      }
    }
  }

  // The driven path: the main road to the spur, out to the spur's end and back, then on.
  // Its positions are the main road's own along the road and the spur's lengths on the spur.
  const path = [];
  const pathAlong = [];
  const push = (p, position) => {
    path.push(p);
    pathAlong.push(position);
  };
  for (let m = 0; m < spurAt; m += STEP) push(at(line, m), m);
  const spurOutStart = spurAt;
  const spurSteps = spurLine.length - 1;
  for (let index = 0; index <= spurSteps; index += 1) push(spurLine[index], spurAt + (spurLength * index) / spurSteps);
  const spurTurn = spurAt + spurLength;
  for (let index = spurSteps - 1; index >= 0; index -= 1) push(spurLine[index], spurTurn + (spurLength * (spurSteps - index)) / spurSteps);
  const spurBackEnd = spurTurn + spurLength;
  const spurShift = 2 * spurLength;
  for (let m = spurAt + STEP; m <= L; m += STEP) push(at(line, m), m + spurShift);
  if (pathAlong[pathAlong.length - 1] < L + spurShift) push(at(line, L), L + spurShift);

  // The route: a point every 30–50 m, with correlated noise of σ 5–15 m.
  const sigma = 5 + random() * 10;
  const rho = 0.6;
  const route = [];
  const routeAlong = [];
  let nx = gaussian(random) * sigma;
  let ny = gaussian(random) * sigma;
  const innovation = sigma * Math.sqrt(1 - rho * rho);
  const total = pathAlong[pathAlong.length - 1];
  let segment = 0;
  for (let d = 0; ; ) {
    const target = Math.min(d, total);
    while (segment + 2 < pathAlong.length && pathAlong[segment + 1] < target) segment += 1;
    const a = path[segment];
    const b = path[segment + 1];
    const span = pathAlong[segment + 1] - pathAlong[segment];
    const f = span > 0 ? Math.max(0, Math.min(1, (target - pathAlong[segment]) / span)) : 0;
    route.push(toGeo(a.x + (b.x - a.x) * f + nx, a.y + (b.y - a.y) * f + ny));
    routeAlong.push(target);
    if (d >= total) break;
    d += 30 + random() * 20;
    nx = rho * nx + innovation * gaussian(random);
    ny = rho * ny + innovation * gaussian(random);
  }
  const cumulative = [0];
  for (let i = 1; i < route.length; i += 1) cumulative.push(cumulative[i - 1] + haversine(route[i - 1], route[i]));
  const toRouteMeters = (p) => routeMetersAt(routeAlong, cumulative, p);

  // The truth along the route, in the route's own metres.
  const truth = [];
  const add = (from, to, roadNumber, roadSection) => {
    if (to - from <= 0) return;
    truth.push({ routeStartMeters: toRouteMeters(from), routeEndMeters: toRouteMeters(to), roadNumber, roadSection });
  };
  for (const section of sections) {
    const cuts = [section.start, section.end, gap.start, gap.end, spurAt].filter((v) => v >= section.start && v <= section.end).sort((a, b) => a - b);
    const bounds = [...new Set(cuts)];
    for (let index = 0; index + 1 < bounds.length; index += 1) {
      const from = bounds[index];
      const to = bounds[index + 1];
      const inGap = from >= gap.start && to <= gap.end;
      add(from >= spurAt ? from + spurShift : from, to > spurAt ? to + spurShift : to, inGap ? null : '1', inGap ? null : section.roadSection);
      if (to === spurAt) add(spurOutStart, spurBackEnd, '630', '01');
    }
  }
  features.sort((a, b) => a.attributes.OBJECTID - b.attributes.OBJECTID);
  return {
    seed,
    lengthKm,
    route: { points: route, routeDistanceMeters: cumulative[cumulative.length - 1] },
    features,
    truth,
    spur: { routeStartMeters: toRouteMeters(spurOutStart), routeTurnMeters: toRouteMeters(spurTurn), routeEndMeters: toRouteMeters(spurBackEnd) },
    counts: { features: features.length, sections: sections.length, sigmaMeters: sigma, ...counts },
  };
}
