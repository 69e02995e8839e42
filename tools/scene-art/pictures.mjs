// The scene's pictures: stem, size, encoding and the constant seed each is drawn from.
// Shared by the generator and the check.

export const pictures = [
  { stem: 'frerin-horizon-v1', width: 1536, height: 1024, kind: 'horizon', seed: 20240611, encoding: 'lossy', alpha: false },
  { stem: 'cirrus-01', width: 1600, height: 533, kind: 'cirrus', seed: 3101, encoding: 'lossy', alpha: true },
  { stem: 'stratocumulus-01', width: 2048, height: 753, kind: 'stratocumulus', seed: 5201, encoding: 'lossy', alpha: true },
  { stem: 'stratocumulus-02', width: 1966, height: 753, kind: 'stratocumulus', seed: 5202, encoding: 'lossless', alpha: true },
  { stem: 'stratocumulus-03', width: 1925, height: 783, kind: 'stratocumulus', seed: 5203, encoding: 'lossless', alpha: true },
  { stem: 'stratus-01', width: 2172, height: 724, kind: 'stratus', seed: 7301, encoding: 'lossless', alpha: true },
  { stem: 'stratus-02', width: 2085, height: 724, kind: 'stratus', seed: 7302, encoding: 'lossless', alpha: true },
  { stem: 'stratus-03', width: 1998, height: 753, kind: 'stratus', seed: 7303, encoding: 'lossless', alpha: true },
];

// cwebp arguments per encoding
export function cwebpArgs(picture) {
  if (picture.encoding === 'lossless') return ['-lossless', '-z', '8'];
  if (picture.alpha) return ['-q', '84', '-m', '6', '-alpha_q', '100', '-alpha_filter', 'best', '-sharp_yuv'];
  return ['-q', '90', '-m', '6', '-sharp_yuv', '-noalpha'];
}
