// The viewport profile from the shape of the window the master scene fills.
import type { ViewportProfile } from './artwork-scene-registry';

export function viewportProfileFor(width: number, height: number, defaultProfile: ViewportProfile = 'standard'): ViewportProfile {
  const w = Number.isFinite(width) ? width : 0;
  const h = Number.isFinite(height) ? height : 0;
  const aspect = h === 0 ? 16 / 9 : w / h;
  if (w < 760 || aspect < 1.15) return 'compact';
  if (aspect >= 2.05) return 'ultrawide';
  if (aspect >= 1.55) return 'wide';
  return defaultProfile;
}
