// The horizon picture: the world of terrain.mjs seen from the beach.
//
// Rendering is a column ray-march over the height field (every picture column
// walks away from the viewer and fills rows from the bottom up), then per-pixel
// shading with sun, sky light, soft shadows and aerial perspective. The lake
// reflection is the same march from a viewer mirrored below the water.
//
// Layout: the page shows the picture with object-fit cover. Wide windows crop
// the top and bottom (an ultrawide window keeps about rows 0.18..0.81), tall
// windows crop the sides (a phone-shaped window keeps about columns
// 0.39..0.71). The massif, the water line and the beach sit in that common
// region; the sky's light comes from the upper right, where the page puts its
// own glow.

import { makeNoise, mulberry32, clamp01, smoothstep, lerp, hex } from './noise.mjs';
import { makeTerrain, CAMERA_HEIGHT, TABLE } from './terrain.mjs';
import { createBuffer, boxBlurPlane, bilinear } from './raster.mjs';

const FOCAL = 1.3; // in picture heights
const EYE = 0.6; // the eye line, as a fraction of the height
const Z_NEAR = 2.5;
const Z_FAR = 42000;
const MAX_HEIGHT = 1950;
const Z_REFLECT = 120;

const toLinear = (c) => (c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4));
const toSrgb = (c) => (c <= 0.0031308 ? c * 12.92 : 1.055 * Math.pow(c, 1 / 2.4) - 0.055);
const lin = (s) => hex(s).map(toLinear);
const mixL = (a, b, t) => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];

function normalize(v) {
  const l = Math.hypot(v[0], v[1], v[2]) || 1;
  return [v[0] / l, v[1] / l, v[2] / l];
}

// sun from the upper right, a little behind the viewer: faces toward us get light
const SUN_DIR = normalize([0.72, 0.5, -0.42]);
const SUN = [2.3, 2.12, 1.84];
const SKY_AMBIENT = [0.3, 0.37, 0.5];

export function renderHorizon({ width, height, seed, supersample = 1 }) {
  const S = supersample;
  const W = width * S;
  const H = height * S;
  const aspect = width / height;
  const terrain = makeTerrain(seed);
  const { n, n2, n3, n4 } = terrain.noise;
  const sn = makeNoise(seed + 404);

  // ---------- sky (linear light) ----------
  const skyStops = [
    [0.0, lin('#2d5f90')],
    [0.2, lin('#4980b0')],
    [0.42, lin('#86b1cb')],
    [0.56, lin('#c0d5de')],
    [0.62, lin('#dfe4dd')],
  ];
  function skyBase(v) {
    if (v <= skyStops[0][0]) return skyStops[0][1];
    for (let i = 1; i < skyStops.length; i++) {
      if (v <= skyStops[i][0]) {
        const [v0, c0] = skyStops[i - 1];
        const [v1, c1] = skyStops[i];
        const t = (v - v0) / (v1 - v0);
        return mixL(c0, c1, t * t * (3 - 2 * t));
      }
    }
    return skyStops[skyStops.length - 1][1];
  }
  const warm = lin('#fcedd2');
  function sky(u, v) {
    let c = skyBase(Math.min(v, 0.62));
    const dx = (u - 0.7) * aspect;
    const dy = v - 0.17;
    const d2 = dx * dx + dy * dy;
    // a broad glow and no sun disc: the picture is also shown at night
    const glow = 0.22 * Math.exp(-d2 / 0.1) + 0.2 * Math.exp(-d2 / 0.012);
    c = [c[0] + warm[0] * glow, c[1] + warm[1] * glow * 0.97, c[2] + warm[2] * glow * 0.9];
    c = mixL(c, lin('#f0dcc2'), Math.exp(-((v - 0.55) ** 2) / 0.006) * smoothstep(0.15, 0.95, u) * 0.16);
    const X = u * aspect;
    const streak =
      smoothstep(0.5, 0.85, sn.fbm(X * 1.1 + 3 + sn.fbm(X * 2, v * 3, 2) * 0.4, v * 15, 4)) *
      smoothstep(0.1, 0.28, v) *
      smoothstep(0.5, 0.34, v);
    return mixL(c, lin('#f4f4f2'), streak * 0.14);
  }
  // the colour the air takes on over distance
  function hazeColour(u, v) {
    const base = mixL(lin('#b7cdd8'), lin('#d8d8cd'), smoothstep(0.3, 0.95, u));
    return mixL(base, skyBase(Math.min(0.6, v)), 0.3);
  }

  // ---------- marching ----------
  const hitZ = new Float32Array(W * H); // 0: sky
  const topCov = new Float32Array(W); // coverage of the last filled row of each column
  const topRow = new Int32Array(W);
  const reflZ = new Float32Array(W * H);
  const isWater = new Uint8Array(W * H);
  const project = (h, z, camH) => (EYE - ((h - camH) / z) * FOCAL) * H;
  const stepFor = (z) => (z < 60 ? Math.max(0.008, z * 0.0022) : z < 2000 ? z * 0.0035 : z * 0.0055);

  for (let x = 0; x < W; x++) {
    const dir = (((x + 0.5) / W - 0.5) * aspect) / FOCAL;
    let ymin = H;
    let z = Z_NEAR;
    let yPrev = project(Math.max(0, terrain.height(dir * z, z)), z, CAMERA_HEIGHT);
    let zPrev = z;
    while (z < Z_FAR && ymin > 0 && ymin > project(MAX_HEIGHT, z, CAMERA_HEIGHT)) {
      z += stepFor(z);
      const raw = terrain.height(dir * z, z);
      const h = Math.max(0, raw);
      const ys = project(h, z, CAMERA_HEIGHT);
      if (ys < ymin) {
        const top = Math.max(0, Math.ceil(ys - 0.5));
        for (let r = Math.ceil(ymin - 0.5) - 1; r >= top; r--) {
          const t = ys === yPrev ? 1 : clamp01((r + 0.5 - yPrev) / (ys - yPrev));
          hitZ[r * W + x] = zPrev + (z - zPrev) * t;
          isWater[r * W + x] = raw <= 0 ? 1 : 0;
        }
        ymin = ys;
      }
      yPrev = ys;
      zPrev = z;
    }
    topRow[x] = Math.max(0, Math.ceil(ymin - 0.5));
    // the row just above the silhouette is partly land
    topCov[x] = ymin > 0 ? clamp01(Math.ceil(ymin - 0.5) - (ymin - 0.5)) : 0;

    // mirrored viewer under the water; only what lies beyond the near lake can show
    let ymax = EYE * H;
    z = Z_REFLECT;
    while (z < Z_FAR && ymax < H && ymax < 2 * EYE * H - project(MAX_HEIGHT, z, -CAMERA_HEIGHT)) {
      z += stepFor(z);
      const h = Math.max(0, terrain.height(dir * z, z));
      const ys = 2 * EYE * H - project(h, z, -CAMERA_HEIGHT);
      if (ys > ymax) {
        const bottom = Math.min(H, Math.ceil(ys - 0.5));
        for (let r = Math.max(0, Math.ceil(ymax - 0.5)); r < bottom; r++) reflZ[r * W + x] = z;
        ymax = ys;
      }
    }
  }

  // ---------- shading ----------
  function normalAt(px, pz, eps) {
    const hx1 = terrain.height(px + eps, pz);
    const hx0 = terrain.height(px - eps, pz);
    const hz1 = terrain.height(px, pz + eps);
    const hz0 = terrain.height(px, pz - eps);
    return normalize([-(hx1 - hx0) / (2 * eps), 1, -(hz1 - hz0) / (2 * eps)]);
  }
  // soft shadow toward the sun
  function shadow(px, py, pz, zView) {
    let t = Math.max(0.03, zView * 0.004);
    let res = 1;
    const tMax = zView < 40 ? 6 : 5000;
    for (let i = 0; i < 14 && t < tMax; i++) {
      const qx = px + SUN_DIR[0] * t;
      const qy = py + SUN_DIR[1] * t;
      const qz = pz + SUN_DIR[2] * t;
      const hq = qz < 40 && pz >= 40 ? -1e9 : terrain.height(qx, qz, true);
      const d = qy - hq;
      if (d < 0) return 0;
      res = Math.min(res, ((zView < 40 ? 10 : 3) * d) / t);
      t *= 1.7;
    }
    return clamp01(res);
  }

  function light(albedo, nrm, sh, ao = 1) {
    const dif = Math.max(0, nrm[0] * SUN_DIR[0] + nrm[1] * SUN_DIR[1] + nrm[2] * SUN_DIR[2]) * sh;
    const amb = (0.6 + 0.4 * nrm[1]) * ao;
    const bounce = 0.15 * clamp01(-nrm[1] * 0.5 + 0.5) * ao;
    return [
      albedo[0] * (SUN[0] * dif + SKY_AMBIENT[0] * amb + 0.35 * bounce),
      albedo[1] * (SUN[1] * dif + SKY_AMBIENT[1] * amb + 0.3 * bounce),
      albedo[2] * (SUN[2] * dif + SKY_AMBIENT[2] * amb + 0.22 * bounce),
    ];
  }

  const A = {
    sand: lin('#2f2d2b'),
    sandLight: lin('#4a4744'),
    moss: lin('#434b2e'),
    mossYellow: lin('#5b5c37'),
    mossGrey: lin('#5d6056'),
    mossDark: lin('#242b1b'),
    basalt: lin('#2c2b2d'),
    basaltWarm: lin('#4a3f37'),
    lichen: lin('#8e927c'),
    scree: lin('#6a5e52'),
    tuff: lin('#544b40'),
    tuffDark: lin('#3b3631'),
    screeDark: lin('#4a4541'),
    snow: lin('#dde3ea'),
    ice: lin('#d0dce6'),
    grass: lin('#4f5a36'),
    heath: lin('#5f5443'),
    gravel: lin('#8a877c'),
    pebbleGrey: lin('#3e3d3c'),
    pebblePale: lin('#5c5a55'),
    pebbleRust: lin('#4d3b31'),
    far: lin('#6f7f92'),
  };

  function material(s, px, py, pz, nrm) {
    const slope = 1 - nrm[1];
    switch (s.kind) {
      case 'sand': {
        const g = 0.5 + 0.5 * n.fbm(px / 0.05, pz / 0.05, 2);
        let a = mixL(A.sand, A.sandLight, g * 0.5 + 0.25 * (0.5 + 0.5 * n2.fbm(px / 0.8, pz / 0.8, 3)));
        const pb = terrain.pebble(px, pz);
        const size = 0.22 + 0.25 * ((pb.id >> 3) % 4) / 3;
        if ((pb.id & 7) === 0 && pb.f1 < size) {
          // pebbles: dark grey, a few paler or rusty ones
          const tone = (pb.id >> 5) % 6;
          const pc = [A.pebbleGrey, A.pebbleGrey, A.sandLight, A.pebblePale, A.pebbleRust, A.pebbleGrey][tone];
          a = mixL(a, pc, smoothstep(size, size * 0.75, pb.f1) * 0.8 * smoothstep(0.5, 3, terrain.shoreDistance(px) - pz));
        }
        // wet strand: darker, and a mirror for the sky (added by the caller)
        const wet = smoothstep(0.14, 0.0, py);
        a = mixL(a, [a[0] * 0.45, a[1] * 0.45, a[2] * 0.5], wet);
        return { a, wet };
      }
      case 'moss': {
        const cu = terrain.cushion(px, pz);
        const tone = (cu.id % 11) / 10;
        let a = mixL(A.moss, A.mossYellow, clamp01(tone * 0.8 + 0.3 * n2.fbm(px / 1.3, pz / 1.3, 3)));
        a = mixL(a, A.mossGrey, smoothstep(0.0, 0.6, n3.fbm(px / 2.6 + 4, pz / 2.6, 3)) * 0.6);
        // woolly tips catch the light, the gaps between cushions stay dark
        const fuzz = n.fbm(px / 0.025, pz / 0.025, 2);
        a = [a[0] * (1 + fuzz * 0.35), a[1] * (1 + fuzz * 0.35), a[2] * (1 + fuzz * 0.3)];
        a = mixL(a, A.mossDark, clamp01(smoothstep(0.45, 0.85, cu.f1) * 0.85 + smoothstep(0.3, 0.7, slope) * 0.3));
        return { a, wet: 0 };
      }
      case 'rock': {
        const t = 0.5 + 0.5 * n4.fbm(px / 0.25, pz / 0.25 + py * 3, 3);
        let a = mixL(A.basalt, A.basaltWarm, t * 0.5);
        a = mixL(a, A.lichen, smoothstep(0.35, 0.75, n.fbm(px / 0.12, pz / 0.12 + py * 4, 3) + 0.3 * nrm[1]) * 0.6);
        a = mixL(a, A.moss, smoothstep(0.75, 0.95, nrm[1]) * 0.5);
        return { a, wet: smoothstep(0.12, 0.0, py) };
      }
      case 'water': // the strand between two march samples
        return { a: mixL(A.gravel, A.sand, 0.5), wet: 1 };
      case 'plain': {
        const t = 0.5 + 0.5 * n.fbm(px / 90, pz / 90, 3);
        let a = mixL(A.grass, A.heath, t * 0.8);
        // braided gravel beds of meltwater streams
        const bed = smoothstep(0.72, 0.9, n2.ridged(px / 900 + n.fbm(px / 400, pz / 400, 2) * 0.5, pz / 5000, 3));
        a = mixL(a, A.gravel, bed * 0.7);
        return { a, wet: 0 };
      }
      case 'hill': {
        let a = mixL(A.grass, A.heath, clamp01(0.5 + n2.fbm(px / 700, pz / 700, 3)));
        a = mixL(a, A.scree, smoothstep(0.25, 0.5, slope) * 0.7);
        return { a, wet: 0 };
      }
      case 'massif': {
        let a = mixL(A.basalt, A.basaltWarm, clamp01(0.5 + n3.fbm(px / 500, pz / 500, 3)));
        a = mixL(a, A.scree, smoothstep(0.5, 0.3, slope) * 0.5);
        a = mixL(a, mixL(A.grass, A.heath, 0.4), smoothstep(620, 300, py) * smoothstep(0.55, 0.3, slope));
        // snow patches below the ice, held in gentler hollows
        const snowLine = 1120 + 160 * n4.fbm(px / 900, pz / 900, 3);
        let snow = smoothstep(snowLine - 40, snowLine + 60, py) * smoothstep(0.55, 0.35, slope);
        let iceA = A.ice;
        if (s.ice > 0) {
          snow = 1;
          // wind-packed streaks and faint crevasse bands
          const streak = n2.fbm(px / 120, pz / 600 + py / 80, 3);
          const k = 1 - 0.08 * smoothstep(0.1, 0.7, streak) - 0.1 * smoothstep(0.55, 0.9, n.ridged(px / 60, py / 25, 2)) * smoothstep(1500, 1300, py);
          iceA = [iceA[0] * k, iceA[1] * k, iceA[2] * (0.02 + k * 0.98)];
        }
        a = mixL(a, s.ice > 0 ? iceA : A.snow, snow);
        return { a, wet: 0, snow };
      }
      case 'table': {
        // a cap of stacked dark lava over brown palagonite tuff, scree below
        const th = Math.atan2(px - TABLE.x, -(pz - TABLE.z));
        const strata = 0.5 + 0.5 * Math.sin((py + 5 * n3.fbm(px / 200, pz / 200, 3)) / 9);
        const cap = smoothstep(TABLE.height * 0.76, TABLE.height * 0.8, py + 25 * n.fbm(th * 8, 1, 3));
        let a = mixL(A.tuff, A.tuffDark, clamp01(0.5 + n.fbm(th * 20, py / 120, 3)));
        a = mixL(a, mixL(A.basalt, A.basaltWarm, strata * 0.6), cap);
        const apron = smoothstep(0.95, 1.1, s.tableT);
        a = mixL(a, mixL(A.screeDark, A.scree, 0.5 + 0.5 * n.fbm(px / 80, pz / 80, 3)), apron);
        a = mixL(a, mixL(A.grass, A.heath, 0.5), smoothstep(470, 300, py) * smoothstep(0.5, 0.3, slope));
        // snow along the rim of the summit plateau
        let snow = smoothstep(0.79, 0.74, s.tableT + 0.02 * n2.fbm(th * 30, 2, 3));
        // and lying in patches on the ledges of the upper cliff
        const patches = smoothstep(0.25, 0.5, n2.fbm(th * 7 + 5, py / 260, 3)) * smoothstep(820, 960, py) * smoothstep(1.0, 0.9, s.tableT);
        snow = Math.max(snow, patches * 0.9);
        a = mixL(a, A.snow, snow);
        return { a, wet: 0, snow };
      }
      case 'peak': {
        let a = mixL(A.basalt, A.basaltWarm, clamp01(0.5 + n2.fbm(px / 600, pz / 600, 3)));
        a = mixL(a, mixL(A.grass, A.heath, 0.5), smoothstep(500, 250, py));
        const streaks = n.ridged(Math.atan2(px + 6600, pz - 12500) * 30, py / 400, 3);
        const snow = smoothstep(1000, 1250, py + 260 * n.fbm(px / 500, pz / 500, 3)) * smoothstep(0.5, 0.3, slope) * smoothstep(0.35, 0.65, streaks + (py - 1300) / 800);
        a = mixL(a, A.snow, snow);
        return { a, wet: 0, snow };
      }
      default: {
        let a = A.far;
        const snow = smoothstep(560, 700, py + 120 * n.fbm(px / 2000, pz / 2000, 3)) * smoothstep(0.6, 0.4, slope);
        a = mixL(a, A.snow, snow);
        return { a, wet: 0, snow };
      }
    }
  }

  // aerial perspective: density thins with height
  function aerial(c, z, py, u, v) {
    const k = (z / 21000) * Math.exp(-Math.max(0, py) / 1900);
    const tr = Math.exp(-k * 1.6);
    const hz = hazeColour(u, v);
    return [c[0] * tr + hz[0] * (1 - tr), c[1] * tr + hz[1] * (1 - tr), c[2] * tr + hz[2] * (1 - tr)];
  }

  function shadeLand(u, v, z) {
    const dir = ((u - 0.5) * aspect) / FOCAL;
    const px = dir * z;
    const s = terrain.sample(px, z);
    const py = Math.max(0, s.h);
    const eps = Math.max(0.004, (z / (FOCAL * H)) * 1.2);
    const nrm = normalAt(px, z, eps);
    const m = material(s, px, py, z, nrm);
    // lowland relief is too gentle for cast shadows to read at this angle
    const casts = z < 40 || (s.kind !== 'plain' && s.kind !== 'hill' && s.kind !== 'water');
    const sh = casts ? lerp(shadow(px, py + eps, z, z), 1, 0.3 * smoothstep(300, 3000, z)) : 1;
    let c = light(m.a, nrm, sh);
    if (m.wet > 0) {
      // wet stones and sand mirror the bright sky at this low angle
      c = mixL(c, sky(u, 0.5), m.wet * 0.32);
    }
    return aerial(c, z, py, u, v);
  }

  function shadeReflected(u, v, z) {
    // the point seen in the mirror, lit as seen from above
    const vm = 2 * EYE - v;
    return shadeLand(u, vm, z);
  }

  // ---------- compose ----------
  const buf = createBuffer(W, H, 3);
  const d = buf.data;
  for (let y = 0; y < H; y++) {
    const v = (y + 0.5) / H;
    for (let x = 0; x < W; x++) {
      const u = (x + 0.5) / W;
      const z = hitZ[y * W + x];
      let c;
      if (z > 0 && isWater[y * W + x] && y >= Math.floor(EYE * H)) c = [0, 0, 0];
      else if (z > 0) {
        c = shadeLand(u, v, z);
        if (y === topRow[x] && topCov[x] < 1) c = mixL(sky(u, v), c, topCov[x]);
      } else c = sky(u, v);
      const i3 = (y * W + x) * 3;
      d[i3] = c[0];
      d[i3 + 1] = c[1];
      d[i3 + 2] = c[2];
    }
  }

  // reflection image (already flipped into picture rows)
  const refl = [new Float32Array(W * H), new Float32Array(W * H), new Float32Array(W * H)];
  const waterTop = Math.floor(EYE * H);
  for (let y = waterTop; y < H; y++) {
    const v = (y + 0.5) / H;
    for (let x = 0; x < W; x++) {
      const u = (x + 0.5) / W;
      const z = reflZ[y * W + x];
      const c = z > 0 ? shadeReflected(u, v, z) : sky(u, 2 * EYE - v);
      refl[0][y * W + x] = c[0];
      refl[1][y * W + x] = c[1];
      refl[2][y * W + x] = c[2];
    }
  }
  const soft = refl.map((p) => boxBlurPlane(p, W, H, 1 * S, 3 * S, 2));

  // the water surface wherever the direct view met the lake
  const deep = lin('#1e3a4c');
  for (let y = waterTop; y < H; y++) {
    const v = (y + 0.5) / H;
    for (let x = 0; x < W; x++) {
      const z = hitZ[y * W + x];
      if (!(z > 0) || !isWater[y * W + x]) continue;
      const u = (x + 0.5) / W;
      const dir = ((u - 0.5) * aspect) / FOCAL;
      const px = dir * z;
      // wind ripples tilt the mirror a little
      const rip = n.fbm(px / 3.5, z / 1.1, 3);
      const rip2 = n2.fbm(px / 0.9, z / 0.35, 2);
      const tilt = (rip * 0.7 + rip2 * 0.3) * (2.5 + 0.08 * Math.min(z, 120)) * S;
      const ry = y + tilt;
      const rx = x + rip2 * 0.6 * S;
      const rc = [0, 1, 2].map((ch) => bilinear(soft[ch], W, H, rx, ry));
      const grazing = clamp01(((v - EYE) * FOCAL) / 0.5);
      const fres = 0.9 - 0.55 * Math.pow(grazing, 0.8);
      let c = mixL(deep, rc, fres);
      // darker wind lanes and bright glints
      c = mixL(c, deep, smoothstep(0.1, 0.6, n3.fbm(px / 40, z / 16, 3)) * 0.18);
      const glint = smoothstep(0.45, 0.8, rip2) * 0.12;
      c = mixL(c, sky(u, 0.45), glint);
      // a thin surf line where the lake meets our beach
      const zs = terrain.shoreDistance(px);
      const surf = Math.exp(-(((z - zs + 0.5) / 0.45) ** 2)) * (0.55 + 0.45 * n.fbm(px / 0.6, 1, 2)) * 0.55;
      c = mixL(c, lin('#d9e2e2'), surf);
      // a pale line at the far shore
      const zf = terrain.farShore(px);
      c = mixL(c, lin('#dfe6e4'), Math.exp(-(((z - zf) / (zf * 0.04)) ** 2)) * 0.35);
      const i3 = (y * W + x) * 3;
      const out = aerial(c, z, 0, u, v);
      d[i3] = out[0];
      d[i3 + 1] = out[1];
      d[i3 + 2] = out[2];
    }
  }

  // low mist on the far shore and the feet of the hills
  for (let y = 0; y < H; y++) {
    const v = (y + 0.5) / H;
    const m0 = Math.exp(-(((v - 0.592) / 0.022) ** 2)) * 0.3;
    if (m0 < 0.003) continue;
    for (let x = 0; x < W; x++) {
      const u = (x + 0.5) / W;
      const m = m0 * (0.6 + 0.4 * sn.fbm(u * aspect * 2.5, 5, 3));
      const hz = hazeColour(u, 0.56);
      const i3 = (y * W + x) * 3;
      d[i3] = lerp(d[i3], hz[0], m);
      d[i3 + 1] = lerp(d[i3 + 1], hz[1], m);
      d[i3 + 2] = lerp(d[i3 + 2], hz[2], m);
    }
  }

  // ---------- to display values: filmic shoulder, sRGB, grain ----------
  const out = createBuffer(width, height, 3);
  const od = out.data;
  const grain = mulberry32(seed ^ 0x9e3779b9);
  const tone = (x) => {
    const e = x * 1.05;
    return e < 0.6 ? e : 0.6 + 0.4 * (1 - Math.exp(-(e - 0.6) / 0.4));
  };
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let r = 0;
      let g = 0;
      let b = 0;
      for (let sy = 0; sy < S; sy++) {
        for (let sx = 0; sx < S; sx++) {
          const i3 = ((y * S + sy) * W + x * S + sx) * 3;
          r += d[i3];
          g += d[i3 + 1];
          b += d[i3 + 2];
        }
      }
      const k = 1 / (S * S);
      const u = (x + 0.5) / width;
      const v = (y + 0.5) / height;
      const vig = 1 - 0.08 * Math.pow(Math.abs(u - 0.5) * 2, 2.5) - 0.06 * smoothstep(0.84, 1.0, v);
      const dn = (grain() - 0.5) / 255;
      const o = (y * width + x) * 3;
      od[o] = toSrgb(tone(r * k)) * vig + dn;
      od[o + 1] = toSrgb(tone(g * k)) * vig + dn;
      od[o + 2] = toSrgb(tone(b * k)) * vig + dn;
    }
  }
  return out;
}
