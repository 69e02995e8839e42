// The horizon artwork, the one scene of the application.
import horizonArtworkUrl from '../../assets/frerin-horizon-v1.webp';
import { ArtworkSceneRegistry, type ArtworkScene } from './artwork-scene-registry';

export const horizonV1Scene: ArtworkScene = Object.freeze({
  id: 'horizon-v1',
  title: 'Frerin Horizon',
  artworkSource: horizonArtworkUrl,
  defaultViewport: 'standard',
  safeArea: Object.freeze({ top: 0.08, right: 0.06, bottom: 0.1, left: 0.06 }),
  capabilities: Object.freeze({ parallax: true, weatherEffects: true, aurora: true, rain: true, snow: true }),
});

export const artworkSceneRegistry = new ArtworkSceneRegistry([horizonV1Scene], horizonV1Scene.id);
