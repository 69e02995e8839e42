// Seeded 2D gradient noise with fbm, ridged fbm and domain warping.
// Everything is driven from integer seeds so a run is reproducible bit for bit.

export function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function makeNoise(seed) {
  const rnd = mulberry32(seed);
  const perm = new Uint8Array(512);
  const order = new Uint8Array(256);
  for (let i = 0; i < 256; i++) order[i] = i;
  for (let i = 255; i > 0; i--) {
    const j = Math.floor(rnd() * (i + 1));
    const t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
  for (let i = 0; i < 512; i++) perm[i] = order[i & 255];
  const gx = new Float64Array(256);
  const gy = new Float64Array(256);
  for (let i = 0; i < 256; i++) {
    const a = rnd() * Math.PI * 2;
    gx[i] = Math.cos(a);
    gy[i] = Math.sin(a);
  }

  // Perlin-style gradient noise, roughly in -1..1.
  function noise(x, y) {
    const xf0 = Math.floor(x);
    const yf0 = Math.floor(y);
    const xf = x - xf0;
    const yf = y - yf0;
    const X = xf0 & 255;
    const Y = yf0 & 255;
    const u = xf * xf * xf * (xf * (xf * 6 - 15) + 10);
    const v = yf * yf * yf * (yf * (yf * 6 - 15) + 10);
    const a = perm[X] + Y;
    const b = perm[X + 1] + Y;
    const h00 = perm[a];
    const h01 = perm[a + 1];
    const h10 = perm[b];
    const h11 = perm[b + 1];
    const n00 = gx[h00] * xf + gy[h00] * yf;
    const n10 = gx[h10] * (xf - 1) + gy[h10] * yf;
    const n01 = gx[h01] * xf + gy[h01] * (yf - 1);
    const n11 = gx[h11] * (xf - 1) + gy[h11] * (yf - 1);
    const nx0 = n00 + (n10 - n00) * u;
    const nx1 = n01 + (n11 - n01) * u;
    return (nx0 + (nx1 - nx0) * v) * 1.41;
  }

  // Octaves are rotated against each other so the lattice never lines up.
  const COS = Math.cos(0.61);
  const SIN = Math.sin(0.61);

  function fbm(x, y, octaves = 5, gain = 0.5, lacunarity = 2.03) {
    let sum = 0;
    let amp = 1;
    let norm = 0;
    for (let o = 0; o < octaves; o++) {
      sum += amp * noise(x, y);
      norm += amp;
      const nx = (x * COS - y * SIN) * lacunarity + 17.3;
      y = (x * SIN + y * COS) * lacunarity + 9.1;
      x = nx;
      amp *= gain;
    }
    return sum / norm;
  }

  // Sharp crests, soft troughs: good for mountain gullies and fibrous cirrus.
  function ridged(x, y, octaves = 5, gain = 0.5, lacunarity = 2.03) {
    let sum = 0;
    let amp = 1;
    let norm = 0;
    for (let o = 0; o < octaves; o++) {
      const n = 1 - Math.abs(noise(x, y));
      sum += amp * n * n;
      norm += amp;
      const nx = (x * COS - y * SIN) * lacunarity + 5.7;
      y = (x * SIN + y * COS) * lacunarity + 31.4;
      x = nx;
      amp *= gain;
    }
    return sum / norm;
  }

  // Worley noise: distances to the nearest and second nearest feature point.
  const jitter = new Float64Array(512);
  for (let i = 0; i < 512; i++) jitter[i] = 0.1 + 0.8 * rnd();
  const cell = { f1: 0, f2: 0, id: 0 };
  function cellular(x, y) {
    const xi = Math.floor(x);
    const yi = Math.floor(y);
    let f1 = 9;
    let f2 = 9;
    let id = 0;
    for (let j = -1; j <= 1; j++) {
      for (let i = -1; i <= 1; i++) {
        const h = perm[(perm[(xi + i) & 255] + ((yi + j) & 255)) & 511];
        const px = xi + i + jitter[h];
        const py = yi + j + jitter[h + 256];
        const dx = px - x;
        const dy = py - y;
        const d = dx * dx + dy * dy;
        if (d < f1) {
          f2 = f1;
          f1 = d;
          id = h;
        } else if (d < f2) f2 = d;
      }
    }
    cell.f1 = Math.sqrt(f1);
    cell.f2 = Math.sqrt(f2);
    cell.id = id;
    return cell;
  }

  return { noise, fbm, ridged, cellular };
}

export const clamp01 = (x) => (x < 0 ? 0 : x > 1 ? 1 : x);
export const clamp = (x, a, b) => (x < a ? a : x > b ? b : x);
export const lerp = (a, b, t) => a + (b - a) * t;
export function smoothstep(e0, e1, x) {
  const t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
export function mix3(a, b, t) {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
}
export const hex = (s) => [
  parseInt(s.slice(1, 3), 16) / 255,
  parseInt(s.slice(3, 5), 16) / 255,
  parseInt(s.slice(5, 7), 16) / 255,
];
