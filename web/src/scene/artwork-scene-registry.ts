// Artwork scenes the master scene can show, and the registry that names the default.
export type ViewportProfile = 'compact' | 'standard' | 'wide' | 'ultrawide';

export interface ArtworkSafeArea {
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
  readonly left: number;
}

export interface ArtworkCapabilities {
  readonly parallax: boolean;
  readonly weatherEffects: boolean;
  readonly aurora: boolean;
  readonly rain: boolean;
  readonly snow: boolean;
}

export interface ArtworkScene {
  readonly id: string;
  readonly title: string;
  readonly artworkSource: string;
  readonly defaultViewport: ViewportProfile;
  /** Fractions of the view kept free of important artwork detail. */
  readonly safeArea: ArtworkSafeArea;
  readonly capabilities: ArtworkCapabilities;
}

export class ArtworkSceneRegistry {
  private readonly scenes = new Map<string, ArtworkScene>();
  private readonly defaultId: string;

  constructor(scenes: readonly ArtworkScene[], defaultId: string) {
    for (const scene of scenes) this.register(scene);
    if (!this.scenes.has(defaultId)) throw new Error(`Default artwork scene is not registered: ${defaultId}`);
    this.defaultId = defaultId;
  }

  register(scene: ArtworkScene): void {
    if (this.scenes.has(scene.id)) throw new Error(`Artwork scene already registered: ${scene.id}`);
    this.scenes.set(scene.id, scene);
  }

  get(id: string): ArtworkScene {
    const scene = this.scenes.get(id);
    if (!scene) throw new Error(`Unknown artwork scene: ${id}`);
    return scene;
  }

  getDefault(): ArtworkScene {
    return this.get(this.defaultId);
  }
}
