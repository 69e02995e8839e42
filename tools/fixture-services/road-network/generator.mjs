// Seeded road network along a synthetic route, shaped like the road
// administration's road-network layer (one feature per road section or part of
// one, Esri JSON). Shared by the fixture server, the unit tests and the
// benchmarks; the true section sequence along the route is known by construction.
//
//   generateRoadNetwork({ seed, lengthKm }) → { route, features, truth, … }
//
// The route: a line of `lengthKm` with curves and diagonals, vertices every
// 10–30 m drawn 2–8 m off the true centreline. The network: the main road's
// sections (some drawn reversed, some in two paths, some as divided
// carriageways), split into parts; distractors: parallel roads 30–200 m off,
// side roads at junctions (some crossing), roundabouts and town grids; one
// stretch of the route has no road at all.

const R = 6371000;
const ORIGIN = { latitude: 64.05, longitude: -21.8 };

export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function toGeo(x, y) {
  const latitude = ORIGIN.latitude + (y / R) * (180 / Math.PI);
  const longitude = ORIGIN.longitude + (x / (R * Math.cos((latitude * Math.PI) / 180))) * (180 / Math.PI);
  return { latitude, longitude };
}

export function haversine(a, b) {
  const toRad = (d) => (d * Math.PI) / 180;
  const dPhi = toRad(b.latitude - a.latitude);
  const dLambda = toRad(b.longitude - a.longitude);
  const h = Math.sin(dPhi / 2) ** 2 + Math.cos(toRad(a.latitude)) * Math.cos(toRad(b.latitude)) * Math.sin(dLambda / 2) ** 2;
  return R * 2 * Math.atan2(Math.sqrt(h), Math.sqrt(Math.max(0, 1 - h)));
}

/** The main road's centreline in the plane: a vertex every 20 m, straights and curves. */
function centreline(lengthMeters, random) {
  const step = 20;
  const xs = [0];
  const ys = [0];
  const headings = [];
  let heading = Math.PI / 6;
  const base = heading;
  let remaining = 0;
  let curvature = 0;
  for (let along = step; along <= lengthMeters + step; along += step) {
    if (remaining <= 0) {
      if (random() < 0.45) {
        curvature = 0; // a straight, often a diagonal
        remaining = 500 + random() * 4000;
        heading = base + (random() - 0.5) * 1.6;
      } else {
        curvature = (random() < 0.5 ? -1 : 1) / (300 + random() * 1700);
        remaining = 200 + random() * 1300;
      }
    }
    heading += curvature * step;
    // Keep the road heading roughly one way so it never loops back on itself.
    if (heading > base + 1.2) curvature = -Math.abs(curvature);
    if (heading < base - 1.2) curvature = Math.abs(curvature);
    headings.push(heading);
    xs.push(xs[xs.length - 1] + step * Math.sin(heading));
    ys.push(ys[ys.length - 1] + step * Math.cos(heading));
    remaining -= step;
  }
  headings.push(heading);
  return { xs, ys, headings, step };
}

/** Point at along-distance s on the centreline, shifted `offset` metres to the right. */
function at(line, s, offset = 0) {
  const index = Math.max(0, Math.min(line.xs.length - 2, Math.floor(s / line.step)));
  const f = Math.max(0, Math.min(1, s / line.step - index));
  const x = line.xs[index] + (line.xs[index + 1] - line.xs[index]) * f;
  const y = line.ys[index] + (line.ys[index + 1] - line.ys[index]) * f;
  const h = line.headings[index];
  return { x: x + offset * Math.cos(h), y: y - offset * Math.sin(h), heading: h };
}

function polylineAlong(line, from, to, offset = 0, spacing = 20) {
  const points = [];
  const count = Math.max(1, Math.round(Math.abs(to - from) / spacing));
  for (let i = 0; i <= count; i += 1) points.push(at(line, from + ((to - from) * i) / count, offset));
  return points;
}

export function straightLine(start, heading, length, spacing = 25) {
  const points = [];
  const count = Math.max(1, Math.round(length / spacing));
  for (let i = 0; i <= count; i += 1) {
    const d = (length * i) / count;
    points.push({ x: start.x + d * Math.sin(heading), y: start.y + d * Math.cos(heading) });
  }
  return points;
}

const pad2 = (n) => String(n).padStart(2, '0');

export function generateRoadNetwork({ seed = 1, lengthKm = 50 } = {}) {
  const random = seededRandom(seed * 7919 + lengthKm);
  const lengthMeters = lengthKm * 1000;
  const line = centreline(lengthMeters, random);
  const features = [];
  let objectId = 1000 + Math.floor(random() * 9000);
  const nextObjectId = () => (objectId += 1 + Math.floor(random() * 3));

  const addFeature = (paths, attributes) => {
    const id = nextObjectId();
    const withElevation = id % 3 === 0;
    const esriPaths = paths.map((path) =>
      path.map((p) => {
        const g = toGeo(p.x, p.y);
        const lon = Math.round(g.longitude * 1e8) / 1e8;
        const lat = Math.round(g.latitude * 1e8) / 1e8;
        return withElevation ? [lon, lat, Math.round(random() * 4000) / 10] : [lon, lat];
      }),
    );
    const record = { OBJECTID: id, ...attributes };
    if (id % 5 === 0) record.IDKAFLI = 100000 + id;
    features.push({ attributes: record, geometry: { paths: esriPaths } });
    return id;
  };

  // The main road's sections along the route; the road number changes now and then.
  const mainRoads = ['1', '1', '60', '54', '1', '85', '1', '41'];
  const sections = [];
  let roadIndex = 0;
  let sectionNumber = 1 + Math.floor(random() * 8);
  let nextRoadChange = 40000 + random() * 60000;
  for (let start = 0; start < lengthMeters; ) {
    const end = Math.min(lengthMeters, start + 4000 + random() * 11000);
    if (start >= nextRoadChange) {
      roadIndex = (roadIndex + 1) % mainRoads.length;
      sectionNumber = 1 + Math.floor(random() * 8);
      nextRoadChange = start + 40000 + random() * 60000;
    }
    const suffix = random() < 0.15 ? 'a' : '';
    sections.push({ start, end, roadNumber: mainRoads[roadIndex], roadSection: pad2(sectionNumber) + suffix, kind: 'single' });
    sectionNumber += 1;
    start = end;
  }
  // One stretch with no road; divided carriageways, reversed drawings and two-path features elsewhere.
  const gapSection = sections[Math.min(sections.length - 1, 1 + Math.floor(random() * Math.max(1, sections.length - 2)))];
  const gap = { start: gapSection.start + 1000, end: gapSection.start + 1000 + 1500 + random() * 1500 };
  gap.end = Math.min(gap.end, gapSection.end - 200);
  for (const section of sections) {
    const draw = random();
    if (section !== gapSection && draw < 0.12) section.kind = 'divided';
    section.reversed = random() < 0.3;
    section.twoPaths = random() < 0.2;
  }

  const roadClass = (number) => (number.length <= 2 ? 1 : number.length === 3 ? 3 : 5);
  const routeOffsetAt = (s) => {
    const section = sections.find((candidate) => s >= candidate.start && s <= candidate.end);
    return section?.kind === 'divided' ? 9 : 0;
  };

  for (const section of sections) {
    const pieces = [];
    const spans = [[section.start, section.end]];
    if (section === gapSection) spans.splice(0, 1, [section.start, gap.start], [gap.end, section.end]);
    for (const [from, to] of spans) {
      for (let s = from; s < to - 1; ) {
        const e = Math.min(to, s + 300 + random() * 2200);
        pieces.push([s, e]);
        s = e;
      }
    }
    const base = {
      NRVEGUR: section.roadNumber,
      NRKAFLI: section.roadSection,
      KAFLIVEGURHEITI: `Vegur ${section.roadNumber} kafli ${section.roadSection}`,
      VEGFLOKKUR: roadClass(section.roadNumber),
      VEGTEGUND: 'Stofnvegur',
      NRVEGHLUTI: 1,
    };
    const carriageways = section.kind === 'divided' ? [[9, 1, false], [-9, 2, true]] : [[0, 0, section.reversed]];
    for (const [offset, part, reversed] of carriageways) {
      for (let index = 0; index < pieces.length; index += 1) {
        const [s, e] = pieces[index];
        const paths = [];
        if (section.twoPaths && index + 1 < pieces.length && index % 2 === 0) {
          const [s2, e2] = pieces[index + 1];
          paths.push(polylineAlong(line, s, e, offset), polylineAlong(line, s2, e2, offset));
          index += 1;
        } else {
          paths.push(polylineAlong(line, s, e, offset));
        }
        const drawn = reversed ? paths.map((path) => [...path].reverse()).reverse() : paths;
        const attributes = { ...base, VEGHLUTI: part, STEFNA: section.kind === 'divided' ? part : 0 };
        if (random() < 0.08) delete attributes.STEFNA;
        if (random() < 0.05) attributes.KAFLIVEGURHEITI = '  ';
        addFeature(drawn, attributes);
      }
    }
  }

  // Distractors.
  let localNumber = 500 + Math.floor(random() * 300);
  const sideRoad = (paths, number, section) =>
    addFeature(paths, {
      NRVEGUR: number,
      NRKAFLI: section,
      KAFLIVEGURHEITI: `Vegur ${number}`,
      VEGFLOKKUR: roadClass(number),
      VEGTEGUND: 'Tengivegur',
      VEGHLUTI: 0,
      NRVEGHLUTI: 1,
      STEFNA: 0,
    });
  const distractorKinds = { parallel: 0, junction: 0, crossing: 0, roundabout: 0, town: 0 };
  for (let s = 3000 + random() * 3000; s < lengthMeters - 1000; s += 3000 + random() * 4000) {
    const here = at(line, s);
    const side = random() < 0.5 ? 1 : -1;
    const number = String((localNumber += 1)) + (random() < 0.1 ? 'a' : '');
    const roll = random();
    if (roll < 0.25) {
      // A parallel road 30–200 m off for 1–5 km, in parts.
      const offset = side * (30 + random() * 170);
      const end = Math.min(lengthMeters, s + 1000 + random() * 4000);
      let part = 1;
      for (let a = s; a < end - 1; ) {
        const b = Math.min(end, a + 500 + random() * 1500);
        sideRoad([polylineAlong(line, a, b, offset, 25)], number, pad2(part++));
        a = b;
      }
      distractorKinds.parallel += 1;
    } else if (roll < 0.75) {
      // A side road leaving at a junction; sometimes it crosses the main road.
      const angle = here.heading + side * (Math.PI / 4 + random() * (Math.PI / 4));
      const crossing = random() < 0.3;
      const length = 1000 + random() * 3000;
      const startPoint = crossing ? { x: here.x - 400 * Math.sin(angle), y: here.y - 400 * Math.cos(angle) } : here;
      sideRoad([straightLine(startPoint, angle, crossing ? length + 400 : length)], number, '01');
      distractorKinds[crossing ? 'crossing' : 'junction'] += 1;
      if (random() < 0.15) {
        // A roundabout on the main road at the junction, as four arcs.
        const radius = 20 + random() * 12;
        for (let quarter = 0; quarter < 4; quarter += 1) {
          const arc = [];
          for (let k = 0; k <= 6; k += 1) {
            const t = ((quarter + k / 6) * Math.PI) / 2;
            arc.push({ x: here.x + radius * Math.sin(t), y: here.y + radius * Math.cos(t) });
          }
          sideRoad([arc], String(9000 + distractorKinds.roundabout), pad2(quarter + 1));
        }
        distractorKinds.roundabout += 1;
      }
    }
  }
  // Town grids: streets parallel to and across the main road, one feature per block.
  for (let s = 8000; s < lengthMeters - 3000; s += 70000 + random() * 40000) {
    const centre = at(line, s);
    const h = centre.heading;
    const streets = 14;
    const block = 100;
    let number = 4000 + distractorKinds.town * 100;
    for (let row = -streets / 2; row <= streets / 2; row += 1) {
      if (row === 0) continue; // the main road itself runs through the middle
      for (const across of [false, true]) {
        const name = String((number += 1));
        for (let b = -streets / 2; b < streets / 2; b += 1) {
          const a = across ? { along: b * block, offset: row * block - block / 2 } : { along: b * block, offset: row * block };
          const start = across
            ? { x: centre.x + (row * block - 50) * Math.sin(h) + b * block * Math.cos(h), y: centre.y + (row * block - 50) * Math.cos(h) - b * block * Math.sin(h) }
            : { x: centre.x + a.along * Math.sin(h) + a.offset * Math.cos(h), y: centre.y + a.along * Math.cos(h) - a.offset * Math.sin(h) };
          const heading = across ? h + Math.PI / 2 : h;
          sideRoad([straightLine(start, heading, block, 50)], name, pad2(b + streets / 2 + 1));
        }
      }
    }
    distractorKinds.town += 1;
  }

  // The route: vertices every 10–30 m, 2–8 m off the true centreline (or its right-hand carriageway).
  const route = [];
  const routeAlong = [];
  let wobble = 0;
  for (let s = 0; ; ) {
    wobble = Math.max(-8, Math.min(8, wobble + (random() - 0.5) * 3));
    const drawnOff = Math.sign(wobble || 1) * Math.max(2, Math.abs(wobble));
    const p = at(line, Math.min(s, lengthMeters), routeOffsetAt(s) + drawnOff);
    route.push(toGeo(p.x, p.y));
    routeAlong.push(Math.min(s, lengthMeters));
    if (s >= lengthMeters) break;
    s += 10 + random() * 20;
  }
  const cumulative = [0];
  for (let i = 1; i < route.length; i += 1) cumulative.push(cumulative[i - 1] + haversine(route[i - 1], route[i]));
  const toRouteMeters = (s) => routeMetersAt(routeAlong, cumulative, s);
  const truth = [];
  for (const section of sections) {
    const spans = section === gapSection ? [[section.start, gap.start, true], [gap.start, gap.end, false], [gap.end, section.end, true]] : [[section.start, section.end, true]];
    for (const [from, to, road] of spans) {
      truth.push({
        routeStartMeters: toRouteMeters(from),
        routeEndMeters: toRouteMeters(to),
        roadNumber: road ? section.roadNumber : null,
        roadSection: road ? section.roadSection : null,
      });
    }
  }
  // OBJECTID order, as the service answers.
  features.sort((a, b) => a.attributes.OBJECTID - b.attributes.OBJECTID);
  return {
    seed,
    lengthKm,
    route: { points: route, routeDistanceMeters: cumulative[cumulative.length - 1] },
    features,
    truth,
    counts: { features: features.length, sections: sections.length, ...distractorKinds },
  };
}

/**
 * A position along the true path as metres along the drawn route: `routeAlong` holds each
 * route point's true position, `cumulative` the route's own running length.
 */
export function routeMetersAt(routeAlong, cumulative, s) {
  let low = 0;
  let high = routeAlong.length - 1;
  while (high - low > 1) {
    const mid = (low + high) >> 1;
    if (routeAlong[mid] <= s) low = mid;
    else high = mid;
  }
  const span = routeAlong[high] - routeAlong[low];
  const f = span > 0 ? (s - routeAlong[low]) / span : 0;
  return cumulative[low] + (cumulative[high] - cumulative[low]) * Math.max(0, Math.min(1, f));
}

function featureBox(feature) {
  let minLon = Infinity;
  let minLat = Infinity;
  let maxLon = -Infinity;
  let maxLat = -Infinity;
  for (const path of feature.geometry.paths) {
    for (const [lon, lat] of path) {
      if (lon < minLon) minLon = lon;
      if (lon > maxLon) maxLon = lon;
      if (lat < minLat) minLat = lat;
      if (lat > maxLat) maxLat = lat;
    }
  }
  return { minLon, minLat, maxLon, maxLat };
}

function segmentHitsBox(a, b, box) {
  // Liang–Barsky clip of the segment against the box.
  let t0 = 0;
  let t1 = 1;
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const edges = [
    [-dx, a[0] - box.minLongitude],
    [dx, box.maxLongitude - a[0]],
    [-dy, a[1] - box.minLatitude],
    [dy, box.maxLatitude - a[1]],
  ];
  for (const [p, q] of edges) {
    if (p === 0) {
      if (q < 0) return false;
    } else {
      const r = q / p;
      if (p < 0) {
        if (r > t1) return false;
        if (r > t0) t0 = r;
      } else {
        if (r < t0) return false;
        if (r < t1) t1 = r;
      }
    }
  }
  return true;
}

/** A network ready to answer envelope queries page by page. */
export function createNetworkIndex(network) {
  const entries = network.features.map((feature) => ({ feature, box: featureBox(feature) }));
  return {
    network,
    /**
     * One page the way the service pages: offsets count records of the coarse (box)
     * filter, then the exact geometry test drops some, so a page can be short or
     * even empty while `exceededTransferLimit` says more follow.
     */
    query(bounds, offset, count) {
      const coarse = entries.filter(
        ({ box }) => box.maxLon >= bounds.minLongitude && box.minLon <= bounds.maxLongitude && box.maxLat >= bounds.minLatitude && box.minLat <= bounds.maxLatitude,
      );
      const page = coarse.slice(offset, offset + count).filter(({ feature }) =>
        feature.geometry.paths.some((path) => path.some((point, i) => i > 0 && segmentHitsBox(path[i - 1], point, bounds))),
      );
      return { features: page.map(({ feature }) => feature), exceededTransferLimit: offset + count < coarse.length };
    },
  };
}
