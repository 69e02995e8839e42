// The pipeline the scene runtime draws: valley fog, then solar lighting.
import { FogLayer } from './fog-layer';
import { LightingLayer } from './lighting-layer';
import { AtmosphereLayerManager, type SceneLayer } from './render-pipeline';

export class DefaultScenePipeline extends AtmosphereLayerManager {
  constructor() {
    super();
    this.register('fog', new FogLayer(), 0).register('lighting', new LightingLayer(), 0);
  }

  createLayers(): SceneLayer[] {
    return this.createPipeline();
  }
}
