// Reads what a WebP file's RIFF chunks say about it: size, lossy or lossless, alpha.

export function inspectWebp(bytes) {
  if (bytes.length < 20 || bytes.toString('ascii', 0, 4) !== 'RIFF' || bytes.toString('ascii', 8, 12) !== 'WEBP') {
    throw new Error('not a RIFF WEBP file');
  }
  const riffSize = bytes.readUInt32LE(4);
  if (riffSize + 8 !== bytes.length) throw new Error(`RIFF size ${riffSize + 8} does not match file size ${bytes.length}`);
  const chunks = [];
  let offset = 12;
  while (offset + 8 <= bytes.length) {
    const id = bytes.toString('ascii', offset, offset + 4);
    const size = bytes.readUInt32LE(offset + 4);
    const start = offset + 8;
    if (start + size > bytes.length) throw new Error(`chunk ${id} runs past the end of the file`);
    chunks.push({ id, start, size });
    offset = start + size + (size & 1);
  }
  const find = (id) => chunks.find((c) => c.id === id);
  const info = { chunks: chunks.map((c) => c.id), width: 0, height: 0, encoding: null, alpha: false };

  const vp8x = find('VP8X');
  if (vp8x) {
    if (vp8x.size < 10) throw new Error('short VP8X chunk');
    const flags = bytes[vp8x.start];
    info.alpha = (flags & 0x10) !== 0;
    info.width = 1 + bytes.readUIntLE(vp8x.start + 4, 3);
    info.height = 1 + bytes.readUIntLE(vp8x.start + 7, 3);
  }
  const vp8 = find('VP8 ');
  const vp8l = find('VP8L');
  if (vp8 && vp8l) throw new Error('both VP8 and VP8L chunks');
  if (vp8) {
    const s = vp8.start;
    if (vp8.size < 10 || bytes[s + 3] !== 0x9d || bytes[s + 4] !== 0x01 || bytes[s + 5] !== 0x2a) {
      throw new Error('VP8 chunk without a key-frame start code');
    }
    info.encoding = 'lossy';
    const w = bytes.readUInt16LE(s + 6) & 0x3fff;
    const h = bytes.readUInt16LE(s + 8) & 0x3fff;
    if (vp8x && (w !== info.width || h !== info.height)) throw new Error('VP8X canvas differs from the VP8 frame');
    info.width = w;
    info.height = h;
    // lossy alpha lives in its own chunk; the flag alone is not enough
    if (info.alpha && !find('ALPH')) throw new Error('alpha flag set but no ALPH chunk');
    if (!info.alpha && find('ALPH')) throw new Error('ALPH chunk without the alpha flag');
  } else if (vp8l) {
    const s = vp8l.start;
    if (vp8l.size < 5 || bytes[s] !== 0x2f) throw new Error('VP8L chunk without its signature');
    info.encoding = 'lossless';
    const bits = bytes.readUInt32LE(s + 1);
    const w = (bits & 0x3fff) + 1;
    const h = ((bits >>> 14) & 0x3fff) + 1;
    const alphaUsed = ((bits >>> 28) & 1) === 1;
    if (vp8x && (w !== info.width || h !== info.height)) throw new Error('VP8X canvas differs from the VP8L image');
    info.width = w;
    info.height = h;
    info.alpha = vp8x ? info.alpha && alphaUsed : alphaUsed;
  } else {
    throw new Error('no VP8 or VP8L image chunk');
  }
  return info;
}
