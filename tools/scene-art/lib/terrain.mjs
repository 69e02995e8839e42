// The world behind the horizon picture, in metres: x to the right, z away
// from the viewer, heights above the lake. The viewer stands on a black-sand
// beach a couple of metres above the water; across the lake a plain runs to
// low hills, a glacier-capped massif, a table mountain and a far range.
//
// Every feature is placed so that its projection lands where the page's crops
// keep it (see horizon.mjs for the camera).

import { makeNoise, smoothstep } from './noise.mjs';

export const CAMERA_HEIGHT = 2.2;

const MASSIF = { x: 190, z: 8200 };
export const TABLE = { x: 2420, z: 7000, radius: 820, height: 1185 };
const LEFT_PEAK = { x: -6600, z: 12500 };
const EARTH_RADIUS = 6371000;

export function makeTerrain(seed) {
  const n = makeNoise(seed);
  const n2 = makeNoise(seed + 7);
  const n3 = makeNoise(seed + 13);
  const n4 = makeNoise(seed + 29);

  const shoreDistance = (x) => 15.2 + 2.6 * Math.sin(x * 0.2 + 0.7) + 1.1 * n.fbm(x / 7, 0.5, 3);
  const farShore = (x) => 228 + 36 * n.fbm(x / 160, 3.3, 3);

  const boulders = [
    { x: 0.55, z: 11.4, r: 0.62, k: 0.62 },
    { x: 1.55, z: 12.6, r: 0.26, k: 0.9 },
    { x: -0.95, z: 12.4, r: 0.22, k: 0.85 },
    { x: 2.75, z: 9.4, r: 0.42, k: 0.75 },
    { x: -2.55, z: 10.6, r: 0.34, k: 0.8 },
    { x: 5.9, z: 12.6, r: 0.8, k: 0.55 },
    { x: -5.6, z: 14.2, r: 0.55, k: 0.75 },
    { x: 4.1, z: 14.0, r: 0.2, k: 0.9 },
    { x: 6.4, z: 8.1, r: 0.75, k: 0.5 },
    { x: -1.6, z: 7.3, r: 0.45, k: 0.6 },
  ];
  for (const b of boulders) b.seed = b.x * 3.7 + b.z * 1.3;

  const mounds = [
    { x: -8.2, z: 10.5, r: 5.5, h: 1.35 },
    { x: -4.6, z: 5.6, r: 2.6, h: 0.5 },
    { x: 8.6, z: 13.5, r: 5.5, h: 1.1 },
    { x: 4.9, z: 5.2, r: 2.4, h: 0.45 },
    { x: 0.6, z: 3.2, r: 2.6, h: 0.32 },
  ];

  // ---------- near field ----------
  function beach(x, z) {
    const zs = shoreDistance(x);
    // wind ripples in the dry sand, fading before they would shimmer
    const ripple = 0.005 * Math.sin(z * 38 + x * 4 + 6 * n2.fbm(x / 1.5, z / 1.5, 2)) * smoothstep(13, 6, z) * smoothstep(zs - 1.2, zs - 3, z);
    // scattered pebbles, fewer toward the water
    let pebbles = 0;
    if (z < 16) {
      const c = n4.cellular(x / 0.16, z / 0.16);
      const size = 0.22 + 0.25 * ((c.id >> 3) % 4) / 3;
      const keep = (c.id & 7) === 0 ? 1 : 0;
      pebbles = keep * 0.05 * size * Math.sqrt(Math.max(0, 1 - (c.f1 / size) ** 2)) * smoothstep(zs - 0.5, zs - 3, z);
    }
    return 0.062 * (zs - z) + 0.03 * n.fbm(x / 1.6, z / 1.6, 3) - 0.05 + ripple + pebbles;
  }
  function mossMound(x, z) {
    let m = 0;
    for (const d of mounds) {
      const q = ((x - d.x) ** 2 + (z - d.z) ** 2) / (d.r * d.r);
      if (q < 4) m = Math.max(m, d.h * Math.exp(-q * 1.6));
    }
    // irregular edge of the moss carpet
    return m * (1 + 0.5 * n2.fbm(x / 2.2, z / 2.2, 3)) - 0.08;
  }
  function hummocks(x, z) {
    const c = n3.cellular(x / 0.5 + n.fbm(x / 2, z / 2, 2) * 0.5, z / 0.5);
    const dome = Math.sqrt(Math.max(0, 1 - (c.f1 / 0.75) ** 2));
    return 0.13 * dome + 0.016 * n2.fbm(x / 0.09, z / 0.09, 2) + 0.01 * n.fbm(x / 0.035, z / 0.035, 2);
  }
  function boulderAt(x, z) {
    let best = -1e9;
    let which = null;
    for (const b of boulders) {
      const dx = x - b.x;
      const dz = z - b.z;
      if (Math.abs(dx) > b.r * 1.6 || Math.abs(dz) > b.r * 1.6) continue;
      const th = Math.atan2(dx, dz);
      const wob = 1 + 0.16 * n4.fbm(Math.cos(th) * 1.4 + b.seed, Math.sin(th) * 1.4, 3);
      const d = Math.hypot(dx, dz) / (b.r * wob);
      if (d >= 1) continue;
      const lumpy = n4.fbm(dx / (0.7 * b.r) + b.seed, dz / (0.7 * b.r), 3);
      const body = Math.pow(1 - d * d, 0.5);
      const h = b.r * b.k * body * (0.85 + 0.3 * lumpy) + 0.05 * b.r * body * n4.fbm(dx / 0.08, dz / 0.08, 3) - 0.05;
      if (h > best) {
        best = h;
        which = b;
      }
    }
    return { h: best, boulder: which };
  }

  function near(x, z) {
    const sand = beach(x, z);
    const mound = mossMound(x, z);
    let h = sand;
    let kind = 'sand';
    if (mound > 0) {
      const hm = sand + mound + hummocks(x, z) * smoothstep(0.0, 0.2, mound);
      if (hm > h) {
        h = hm;
        kind = 'moss';
      }
    }
    const b = boulderAt(x, z);
    if (b.boulder && sand + b.h > h) {
      h = sand + b.h;
      kind = 'rock';
    }
    return { h, kind, mound };
  }

  // ---------- far field ----------
  function plain(x, z, zf) {
    const rise = Math.min(12, (z - zf) * 0.002);
    return 2.1 + rise + 1.2 * n.fbm(x / 400, z / 400, 3) + 0.4 * n2.fbm(x / 40, z / 40, 2);
  }

  function hills(x, z, fine) {
    if (z < 900 || z > 10000) return -1e9;
    const band = smoothstep(900, 2600, z) * smoothstep(10000, 7000, z);
    const b = 0.5 + 0.5 * n.fbm(x / 2100 + 3, z / 2100, fine ? 5 : 3);
    // low in the middle of the view, rising toward its sides
    const sides = 0.45 + 0.55 * smoothstep(0.08, 0.4, Math.abs(x / z - 0.02));
    let h = band * sides * (25 + 150 * b * b);
    // old moraines: low ridges lying across the view
    h += band * 22 * n2.ridged(x / 1300 + n.fbm(x / 3000, z / 3000, 2) * 0.6, z / 700, fine ? 4 : 2);
    const knoll = (cx, cz, r, kh) => kh * Math.exp(-(((x - cx) ** 2 + (z - cz) ** 2) / (r * r)));
    h += knoll(-2600, 3300, 900, 120) + knoll(5000, 3600, 1200, 140);
    if (fine) h += 14 * n3.fbm(x / 260, z / 260, 4) * band;
    return h;
  }

  function massif(x, z, fine) {
    const dx = x - MASSIF.x;
    const dz = z - MASSIF.z;
    if (Math.abs(dx) > 8000 || Math.abs(dz) > 8000) return { h: -1e9, ice: 0 };
    const wx = dx + 420 * n.fbm(dx / 2600, dz / 2600, 3);
    const wz = dz + 420 * n.fbm(dx / 2600 + 5.2, dz / 2600 + 1.3, 3);
    const rw = Math.hypot(wx, wz);
    let form = 1800 * Math.exp(-Math.pow(rw / 2500, 1.9));
    const bump = (cx, cz, r, kh) => kh * Math.exp(-(((dx - cx) ** 2 + (dz - cz) ** 2) / (r * r)));
    form = Math.max(form, bump(-2350, 300, 1500, 1000), bump(2600, -300, 1650, 880));
    // radial spurs and valleys; the angle seam sits behind the mountain
    const th = Math.atan2(wx, -wz);
    const flank = smoothstep(300, 1400, rw) * smoothstep(7500, 3200, rw);
    const spur = n2.ridged(th * 3.6 + 11, rw / 1000, fine ? 5 : 3);
    let h = form + (spur - 0.6) * 360 * flank;
    // finer gullies, also running downhill
    const gully = n3.ridged(th * 12 + 3 + 0.3 * n.fbm(x / 700, z / 700, 2), rw / 420, fine ? 3 : 2);
    h += (gully - 0.6) * 70 * flank;
    h += 22 * n3.fbm(x / 420, z / 420, fine ? 4 : 2) * flank;
    if (fine) h += 7 * n3.fbm(x / 110, z / 110, 3) * flank;
    // the ice cap follows the large form, fills the hollows and thins out
    // downhill, so outlet tongues reach lowest in the valleys
    const ice =
      form + 95 - 320 * smoothstep(1100, 2600, rw) + 28 * n4.fbm(x / 520, z / 520, 3) + (fine ? 7 * n4.fbm(x / 140, z / 140, 2) : 0);
    if (ice > h) return { h: ice, ice: ice - h };
    return { h, ice: 0 };
  }

  function table(x, z, fine) {
    const dx = x - TABLE.x;
    const dz = z - TABLE.z;
    const r = Math.hypot(dx, dz);
    if (r > TABLE.radius * 3) return { h: -1e9, t: 9 };
    const th = Math.atan2(dx, -dz);
    const R =
      TABLE.radius *
      (1 + 0.1 * n.fbm(Math.cos(th) * 1.2 + 3, Math.sin(th) * 1.2, 3) + 0.04 * n2.fbm(Math.cos(th) * 4, Math.sin(th) * 4, 2));
    const t = r / R;
    let p;
    if (t < 1) p = 1 - 0.44 * Math.pow(smoothstep(0.76, 1.0, t), 1.25) + 0.015 * (1 - t * t);
    else p = 0.56 * Math.pow(1 - smoothstep(1.0, 2.8, t), 1.5);
    let h = TABLE.height * p;
    // ledges of stacked lava in the cliffs
    const cliff = smoothstep(0.68, 0.8, t) * smoothstep(1.05, 0.95, t);
    h += 14 * Math.sin(h / 30) * cliff;
    // gullies cut the cliffs and the scree skirt
    const mask = smoothstep(0.72, 0.9, t) * smoothstep(2.7, 1.4, t);
    const g = n3.ridged(th * 13 + 2, r / 300, fine ? 3 : 2);
    h -= 85 * (1 - g) * mask;
    if (fine) h += 10 * n2.fbm(x / 110, z / 110, 3) * mask;
    // a thin ice dome on the summit plateau
    return { h, t };
  }

  function leftPeak(x, z, fine) {
    const dx = x - LEFT_PEAK.x;
    const dz = z - LEFT_PEAK.z;
    if (Math.abs(dx) > 9000 || Math.abs(dz) > 7000) return -1e9;
    const r = Math.hypot(dx, dz);
    let h = 1720 * Math.exp(-Math.pow(r / 2000, 1.25));
    h = Math.max(h, 1050 * Math.exp(-(((dx - 3200) ** 2 + dz * dz) / 2400 ** 2)));
    h += 300 * (n.ridged(x / 1400, z / 1400, fine ? 5 : 3) - 0.5) * smoothstep(200, 1300, r);
    return h;
  }

  function farRange(x, z, fine) {
    if (z < 17000) return -1e9;
    const band = Math.exp(-(((z - 29000) / 5000) ** 2));
    const a = 520 + 560 * n2.ridged(x / 5200 + 2, z / 9000, fine ? 5 : 3);
    return band * a - 40;
  }

  function far(x, z, fine = true) {
    const zf = farShore(x);
    // the lake shelves up to a low gravel strand, then the plain
    let h = Math.min(plain(x, z, zf), 0.08 * (z - zf));
    let kind = h > 0 ? 'plain' : 'water';
    if (h < -2) h = -2;
    const hh = hills(x, z, fine);
    if (hh > h) {
      h = hh;
      kind = 'hill';
    }
    const m = massif(x, z, fine);
    let ice = 0;
    if (m.h > h) {
      h = m.h;
      kind = 'massif';
      ice = m.ice;
    }
    const tb = table(x, z, fine);
    if (tb.h > h) {
      h = tb.h;
      kind = 'table';
    }
    const lp = leftPeak(x, z, fine);
    if (lp > h) {
      h = lp;
      kind = 'peak';
    }
    const fr = farRange(x, z, fine);
    if (fr > h) {
      h = fr;
      kind = 'range';
    }
    return { h, kind, ice, tableT: tb.t };
  }

  // Height only, for marching; coarse drops the finest detail (shadow rays).
  function height(x, z, coarse = false) {
    let h;
    if (z < 40) h = near(x, z).h;
    else h = far(x, z, !coarse).h;
    // the earth falls away over the far range
    return h - (z * z) / (2 * EARTH_RADIUS);
  }

  function sample(x, z) {
    if (z < 40) return { ...near(x, z), ice: 0 };
    return far(x, z);
  }

  // the pebble a point of sand belongs to, for its colour
  function pebble(x, z) {
    return n4.cellular(x / 0.16, z / 0.16);
  }
  // the moss cushion a point belongs to, for its colour
  function cushion(x, z) {
    return n3.cellular(x / 0.5 + n.fbm(x / 2, z / 2, 2) * 0.5, z / 0.5);
  }

  return { height, sample, cushion, pebble, shoreDistance, farShore, noise: { n, n2, n3, n4 } };
}
