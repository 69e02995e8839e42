// Cut-out cloud pictures: a density field shaped per cloud family, lit by
// marching toward a light in the upper right, written as colour plus alpha.
//
// The page shows them over the horizon: cirrus high up (rotated and scaled a
// little), stratocumulus in a clipped middle band (so their lower part must be
// empty), stratus squashed to 22 % of their height (so their features are drawn
// tall and read as long flat sheets once squashed). Alpha reaches zero well
// inside every border, so no rotation, scale or clip can show an edge.
//
// Detail is kept soft on purpose: the lossless pictures stay small that way.

import { makeNoise, mulberry32, clamp01, smoothstep, lerp } from './noise.mjs';
import { createBuffer, bilinear, boxBlurPlane } from './raster.mjs';

const LIGHT = normalize2([0.5, -1]);
const LIT = [1.0, 0.988, 0.962];
const SHADE = [0.63, 0.68, 0.765];
const BASE = [0.5, 0.55, 0.63];

function normalize2(v) {
  const l = Math.hypot(v[0], v[1]);
  return [v[0] / l, v[1] / l];
}

// Zero in a frame along every border, rising smoothly inside it.
function borderWindow(xn, yn, mx, my) {
  const f = (t, m) => smoothstep(m * 0.35, m, t) * smoothstep(m * 0.35, m, 1 - t);
  return f(xn, mx) * f(yn, my);
}

function lightDensity(D, W, H, { steps, reach, sigma, dir = LIGHT }) {
  const out = new Float32Array(W * H);
  const ds = (reach * H) / steps;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = y * W + x;
      if (D[i] <= 0.0005) {
        out[i] = 1;
        continue;
      }
      let tau = 0;
      for (let k = 1; k <= steps; k++) {
        const sx = x + dir[0] * ds * k;
        const sy = y + dir[1] * ds * k;
        if (sx < 0 || sy < 0 || sx > W - 1 || sy > H - 1) break;
        tau += bilinear(D, W, H, sx, sy);
      }
      out[i] = Math.exp(-tau * (ds / H) * sigma);
    }
  }
  return out;
}

function finish(W, H, D, colourAt, alphaScale) {
  const buf = createBuffer(W, H, 4);
  const d = buf.data;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = y * W + x;
      const a = 1 - Math.exp(-D[i] * alphaScale);
      const c = colourAt(x, y, i);
      d[i * 4] = c[0];
      d[i * 4 + 1] = c[1];
      d[i * 4 + 2] = c[2];
      d[i * 4 + 3] = a < 0.5 / 255 ? 0 : a;
    }
  }
  return buf;
}

// ---------- stratocumulus: heaped masses on a flat base ----------
export function renderStratocumulus({ width: W, height: H, seed }) {
  const n = makeNoise(seed);
  const n2 = makeNoise(seed + 1);
  const rnd = mulberry32(seed ^ 0x5bd1e995);
  const aspect = W / H;
  // flat underside, as a fraction of the height; the page clips the middle band
  // so the top quarter and the part below the base stay empty
  const baseY = 0.72;
  // puffs along the base, larger toward the middle
  const puffs = [];
  const count = 9 + Math.floor(rnd() * 3);
  const peak = 0.4 + 0.2 * rnd(); // where the mass heaps highest
  for (let i = 0; i < count; i++) {
    const t = (i + 0.5 + (rnd() - 0.5) * 0.7) / count;
    const cx = (0.12 + 0.76 * t) * aspect;
    const mid = Math.max(0, 1 - Math.abs(t - peak) * 1.9);
    const r = 0.1 + 0.17 * mid + 0.04 * rnd();
    const cy = baseY - r * (0.42 + 0.25 * rnd());
    puffs.push({ cx, cy, r });
  }
  // smaller turrets heaped on the larger cells give the cauliflower tops
  for (const p of puffs.slice()) {
    if (p.r < 0.17) continue;
    const turrets = 1 + Math.floor(rnd() * 3);
    for (let k = 0; k < turrets; k++) {
      const a = -Math.PI / 2 + (rnd() - 0.5) * 1.8;
      const rr = p.r * (0.38 + 0.2 * rnd());
      puffs.push({ cx: p.cx + Math.cos(a) * p.r * 0.62, cy: p.cy + Math.sin(a) * p.r * 0.62, r: rr });
    }
  }
  const D = new Float32Array(W * H);
  for (let y = 0; y < H; y++) {
    const py = y / H;
    for (let x = 0; x < W; x++) {
      const px = x / H;
      // warp the field so puff outlines curl and merge
      const wx = px + 0.05 * n.fbm(px * 3.2, py * 3.2, 3);
      const wy = py + 0.05 * n.fbm(px * 3.2 + 7.1, py * 3.2 + 2.3, 3);
      let f = 0;
      for (const p of puffs) {
        const dx = wx - p.cx;
        const dy = (wy - p.cy) * 1.08;
        f += Math.exp(-(dx * dx + dy * dy) / (p.r * p.r * 0.55));
      }
      // billows on the surface
      const billow = 1 - Math.abs(n2.fbm(wx * 8, wy * 8, 4));
      let dens = f * (0.7 + 0.5 * billow) + 0.22 * n.fbm(wx * 12, wy * 12, 3) - 0.6;
      // the flat, slightly lumpy base
      const base = baseY + 0.01 * n2.fbm(px * 9, 3.3, 3);
      dens *= smoothstep(base + 0.018, base - 0.03, py);
      dens = Math.max(0, dens) * borderWindow(x / W, y / H, 0.07, 0.16) * smoothstep(0.13, 0.26, py);
      D[y * W + x] = dens;
    }
  }
  const Ds = boxBlurPlane(D, W, H, 1, 1, 1);
  const light = lightDensity(Ds, W, H, { steps: 16, reach: 0.34, sigma: 9 });
  const up = lightDensity(Ds, W, H, { steps: 8, reach: 0.25, sigma: 3.5, dir: [0, -1] });
  return finish(
    W,
    H,
    Ds,
    (x, y, i) => {
      const l = light[i];
      const u = up[i];
      const py = y / H;
      let c = [lerp(SHADE[0], LIT[0], l), lerp(SHADE[1], LIT[1], l), lerp(SHADE[2], LIT[2], l)];
      // the underside darkens toward the base
      const under = smoothstep(baseY - 0.22, baseY, py) * (1 - u) * 0.8;
      c = [lerp(c[0], BASE[0], under), lerp(c[1], BASE[1], under), lerp(c[2], BASE[2], under)];
      // silver edges where the cloud is thin and lit
      const rim = smoothstep(0.25, 0.0, Ds[i]) * l * 0.06;
      return [clamp01(c[0] + rim), clamp01(c[1] + rim), clamp01(c[2] + rim)];
    },
    3.2,
  );
}

// ---------- stratus: wide sheets, drawn tall so they read flat once squashed ----------
export function renderStratus({ width: W, height: H, seed }) {
  const n = makeNoise(seed);
  const n2 = makeNoise(seed + 3);
  const D = new Float32Array(W * H);
  // features 0.66 as wide as tall here become about three times as wide as tall on screen
  const kx = 1 / 0.66;
  for (let y = 0; y < H; y++) {
    const py = y / H;
    for (let x = 0; x < W; x++) {
      const xn = x / W;
      const px = x / H;
      const wx = px + 0.08 * n.fbm(px * 1.5, py * 1.5, 3);
      const wy = py + 0.06 * n.fbm(px * 1.5 + 4.4, py * 1.5 + 1.7, 3);
      // thickest a little above the middle, thin ragged top and bottom
      const profile = smoothstep(0.14, 0.4, wy) * smoothstep(0.9, 0.6, wy);
      const body = 0.58 + 0.6 * n2.fbm(wx * 3.2 * kx, wy * 3.2, 5) + 0.25 * n.fbm(wx * 1.1 * kx + 5, wy * 0.9, 3);
      // ends thin out raggedly over a long way
      const ragged = 0.1 * n.fbm(py * 3, xn * 3 + 9, 3);
      const ends = Math.pow(smoothstep(0.03, 0.42, xn + ragged) * smoothstep(0.03, 0.42, 1 - xn + ragged), 1.3);
      let dens = profile * body * ends - 0.14;
      dens = Math.max(0, dens) * borderWindow(xn, py, 0.05, 0.12);
      D[y * W + x] = dens;
    }
  }
  const Ds = boxBlurPlane(D, W, H, 1, 1, 1);
  const up = lightDensity(Ds, W, H, { steps: 10, reach: 0.45, sigma: 2.2, dir: normalize2([0.15, -1]) });
  return finish(
    W,
    H,
    Ds,
    (x, y, i) => {
      const l = up[i];
      const top = [0.95, 0.955, 0.96];
      const low = [0.62, 0.66, 0.72];
      return [lerp(low[0], top[0], l), lerp(low[1], top[1], l), lerp(low[2], top[2], l)];
    },
    2.6,
  );
}

// ---------- cirrus: thin bright wisps in the upper part ----------
export function renderCirrus({ width: W, height: H, seed }) {
  const n = makeNoise(seed);
  const n2 = makeNoise(seed + 5);
  const n3 = makeNoise(seed + 9);
  const D = new Float32Array(W * H);
  for (let y = 0; y < H; y++) {
    const py = y / H;
    for (let x = 0; x < W; x++) {
      const xn = x / W;
      const px = x / H;
      // the strands bend and hook a little
      const wy = py + 0.1 * n.fbm(px * 1.1, py * 1.5, 3) + 0.05 * Math.sin(px * 1.9 + 2 * n.fbm(px * 0.6, py, 2));
      const wx = px + 0.12 * n3.fbm(px * 0.7, py * 2, 2);
      // a few long strands, each made of fine fibres
      const strand = Math.pow(clamp01(1 - Math.abs(n2.fbm(wx * 0.55 + 4, wy * 4.2, 3)) * 2.2), 3);
      const fib = Math.pow(clamp01(1 - Math.abs(n2.fbm(wx * 1.3, wy * 34, 3))), 4);
      // patches where the wisps gather, thinning toward the lower part
      const patch = smoothstep(-0.2, 0.35, n3.fbm(wx * 1.2 + 3, wy * 3, 4));
      const band = smoothstep(0.06, 0.2, py) * smoothstep(0.64, 0.32, py);
      const ends = smoothstep(0.04, 0.24, xn) * smoothstep(0.04, 0.24, 1 - xn);
      // tails: strands fade along their length
      const tail = 0.45 + 0.55 * smoothstep(-0.3, 0.5, n.fbm(wx * 0.9 + 8, wy * 1.5, 3));
      let dens = strand * (0.35 + 0.65 * fib) * patch * band * ends * tail * 1.5 + fib * patch * band * ends * 0.12;
      dens *= borderWindow(xn, py, 0.05, 0.1);
      D[y * W + x] = dens;
    }
  }
  const Ds = boxBlurPlane(D, W, H, 1, 1, 1);
  return finish(
    W,
    H,
    Ds,
    (x, y, i) => {
      const t = smoothstep(0, 0.6, Ds[i]);
      return [lerp(0.9, 1.0, t), lerp(0.93, 1.0, t), lerp(0.98, 1.0, t)];
    },
    1.6,
  );
}
