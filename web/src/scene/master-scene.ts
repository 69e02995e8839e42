// The illustrated backdrop of the window; the first component the boot starts
// and the last it stops.
import { ArtworkManager } from './artwork-manager';
import { artworkSceneRegistry } from './artwork-scenes';

export class MasterScene {
  readonly artworkManager = new ArtworkManager(artworkSceneRegistry);

  /** Attaches the scene to #scene; without #scene it stays detached. */
  start(): void {
    const scene = document.querySelector<HTMLElement>('#scene');
    if (!scene) return;
    this.artworkManager.initialize(scene);
  }

  stop(): void {
    this.artworkManager.dispose();
  }
}
