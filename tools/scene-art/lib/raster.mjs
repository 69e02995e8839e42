// Float buffers, blurs and the PAM writer that feeds cwebp.

export function createBuffer(width, height, channels) {
  return { width, height, channels, data: new Float32Array(width * height * channels) };
}

// Separable box blur of one channel plane (repeated passes approach a gaussian).
export function boxBlurPlane(plane, width, height, rx, ry, passes = 2) {
  let src = Float32Array.from(plane);
  let dst = new Float32Array(plane.length);
  for (let p = 0; p < passes; p++) {
    if (rx > 0) {
      const w = 2 * rx + 1;
      for (let y = 0; y < height; y++) {
        const row = y * width;
        let acc = 0;
        for (let i = -rx; i <= rx; i++) acc += src[row + Math.min(width - 1, Math.max(0, i))];
        for (let x = 0; x < width; x++) {
          dst[row + x] = acc / w;
          acc += src[row + Math.min(width - 1, x + rx + 1)] - src[row + Math.max(0, x - rx)];
        }
      }
      [src, dst] = [dst, src];
    }
    if (ry > 0) {
      const h = 2 * ry + 1;
      for (let x = 0; x < width; x++) {
        let acc = 0;
        for (let i = -ry; i <= ry; i++) acc += src[Math.min(height - 1, Math.max(0, i)) * width + x];
        for (let y = 0; y < height; y++) {
          dst[y * width + x] = acc / h;
          acc += src[Math.min(height - 1, y + ry + 1) * width + x] - src[Math.max(0, y - ry) * width + x];
        }
      }
      [src, dst] = [dst, src];
    }
  }
  return src;
}

export function bilinear(plane, width, height, x, y) {
  if (x < 0) x = 0;
  else if (x > width - 1) x = width - 1;
  if (y < 0) y = 0;
  else if (y > height - 1) y = height - 1;
  const x0 = Math.floor(x);
  const y0 = Math.floor(y);
  const x1 = x0 + 1 < width ? x0 + 1 : x0;
  const y1 = y0 + 1 < height ? y0 + 1 : y0;
  const fx = x - x0;
  const fy = y - y0;
  const a = plane[y0 * width + x0];
  const b = plane[y0 * width + x1];
  const c = plane[y1 * width + x0];
  const d = plane[y1 * width + x1];
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

const to8 = (v) => {
  const q = Math.round(v * 255);
  return q < 0 ? 0 : q > 255 ? 255 : q;
};

// Interleaved float RGB(A) in 0..1 to a PAM file image (P7), which cwebp reads directly.
export function encodePam(buffer) {
  const { width, height, channels, data } = buffer;
  const tuple = channels === 4 ? 'RGB_ALPHA' : 'RGB';
  const header = Buffer.from(
    `P7\nWIDTH ${width}\nHEIGHT ${height}\nDEPTH ${channels}\nMAXVAL 255\nTUPLTYPE ${tuple}\nENDHDR\n`,
    'ascii',
  );
  const body = Buffer.alloc(width * height * channels);
  for (let i = 0; i < body.length; i++) body[i] = to8(data[i]);
  return Buffer.concat([header, body]);
}

// Reads a PAM as written by dwebp -pam (always RGBA, 8 bit).
export function decodePam(bytes) {
  let offset = 0;
  const fields = {};
  for (;;) {
    const end = bytes.indexOf(0x0a, offset);
    if (end < 0) throw new Error('truncated PAM header');
    const line = bytes.subarray(offset, end).toString('ascii').trim();
    offset = end + 1;
    if (line === 'ENDHDR') break;
    if (line === '' || line.startsWith('#') || line === 'P7') continue;
    const [key, ...rest] = line.split(/\s+/);
    fields[key] = rest.join(' ');
  }
  const width = Number(fields.WIDTH);
  const height = Number(fields.HEIGHT);
  const depth = Number(fields.DEPTH);
  if (!(width > 0 && height > 0 && depth > 0) || Number(fields.MAXVAL) !== 255) {
    throw new Error('unsupported PAM header');
  }
  const pixels = bytes.subarray(offset, offset + width * height * depth);
  if (pixels.length !== width * height * depth) throw new Error('truncated PAM body');
  return { width, height, depth, pixels };
}
