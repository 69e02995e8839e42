// Two broad banks of fog over the water and up the slopes, at one of four levels
// from the orchestrator's plan or a developer preview, drifting slowly sideways.
import { isRecord } from '../foundation/readings';
import '../../styles/scene-fog-banks.css';
import { activityFormat, defineAttribute, fixedNumberFormat, oneOf, textFormat } from '../foundation/attribute-key';
import { observeAttributes } from '../foundation/attribute-observer';
import { formatAttributeNumber } from '../foundation/number-format';
import { graphicsProfileAttribute } from '../foundation/scene-attributes';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { isLegacyProfile, motionHeld, OverlayMount, overlayElement } from './overlay-support';
import { qualityProfileChangeEvent } from './quality-profiles';
import { fogLevelFor, fogPreviewAttribute, normalizeSceneWeather, scenePublication, type FogLevel, type LayerTransition } from './scene-weather-plan';
import { writeStyle } from './style-writer';

export type FogHeight = 'sea' | 'valleys' | 'mountains';
export type FogSource = 'preview' | 'scene' | 'weather' | 'scene-plan';

export const fogLevels: Readonly<Record<FogLevel, { readonly density: number; readonly height: FogHeight }>> = Object.freeze({
  none: Object.freeze({ density: 0, height: 'sea' }),
  light: Object.freeze({ density: 0.2, height: 'sea' }),
  moderate: Object.freeze({ density: 0.48, height: 'valleys' }),
  dense: Object.freeze({ density: 0.92, height: 'mountains' }),
});

type WeatherRecord = Readonly<Record<string, unknown>>;

function readLevel(scene: Element, name: string): FogLevel | null {
  const value = scene.getAttribute(name);
  return value !== null && Object.hasOwn(fogLevels, value) ? (value as FogLevel) : null;
}

/** The developer preview; "none" is a real preview and forces no fog. */
export function readFogPreview(scene: Element): FogLevel | null {
  return readLevel(scene, fogPreviewAttribute.name);
}

export function readSceneFogLevel(scene: Element): FogLevel | null {
  return readLevel(scene, scenePublication.fogLevel.name);
}

export function readFogTransition(scene: Element): LayerTransition {
  const value = scenePublication.transitionFog.text(scene);
  return value === 'fade-in' || value === 'fade-out' || value === 'crossfade' ? value : 'instant';
}

/** The orchestrator's fog rules on a raw record, with its defaults for missing fields. */
export function fogLevelFromWeather(record: WeatherRecord): FogLevel {
  return fogLevelFor(normalizeSceneWeather(record));
}

export interface FogBankInputs {
  readonly preview: FogLevel | null;
  readonly sceneLevel: FogLevel | null;
  readonly planActive: boolean;
  readonly publishedTransition: LayerTransition;
  readonly lastRecord: WeatherRecord | null;
  readonly motionHeld: boolean;
}

export interface FogBankState {
  readonly level: FogLevel;
  readonly source: FogSource;
  readonly transition: LayerTransition;
  readonly density: number;
  readonly height: FogHeight;
  readonly visible: boolean;
  readonly motion: 'drift' | 'static';
}

export function fogBankState(inputs: FogBankInputs): FogBankState {
  const weatherLevel = inputs.sceneLevel ?? fogLevelFromWeather(inputs.lastRecord ?? {});
  let level: FogLevel;
  let source: FogSource;
  if (inputs.preview) {
    level = inputs.preview;
    source = 'preview';
  } else if (inputs.planActive) {
    level = weatherLevel;
    source = inputs.sceneLevel ? 'scene' : 'weather';
  } else {
    level = 'none';
    source = 'scene-plan';
  }
  const { density, height } = fogLevels[level];
  const visible = density > 0;
  return {
    level,
    source,
    transition: inputs.preview || inputs.motionHeld ? 'instant' : inputs.publishedTransition,
    density,
    height,
    visible,
    motion: visible && !inputs.motionHeld ? 'drift' : 'static',
  };
}

/** What the fog banks' element says about them; the developer tools read it. */
export const fogBankAttributes = {
  state: defineAttribute('data-fog-state', oneOf(['idle', 'visible', 'hidden'])),
  level: defineAttribute('data-fog-level', oneOf(['none', 'light', 'moderate', 'dense'])),
  height: defineAttribute('data-fog-height', oneOf(['sea', 'valleys', 'mountains'])),
  motion: defineAttribute('data-fog-motion', oneOf(['drift', 'static'])),
  legacyOverride: defineAttribute('data-fog-legacy-override', activityFormat),
  source: defineAttribute('data-fog-source', oneOf(['preview', 'scene', 'weather', 'scene-plan'])),
  plan: defineAttribute('data-fog-plan', activityFormat),
  transition: defineAttribute('data-fog-transition', oneOf(['instant', 'fade-in', 'fade-out', 'crossfade'])),
  density: defineAttribute('data-fog-density', fixedNumberFormat(2)),
  /** The published visibility as it stands, else the record's in whole metres. */
  visibility: defineAttribute('data-fog-visibility', textFormat),
  humidity: defineAttribute('data-fog-humidity', textFormat),
} as const;

const observedAttributes = [fogPreviewAttribute, scenePublication.fogLevel, scenePublication.planFog, scenePublication.transitionFog, graphicsProfileAttribute];

function isRecordWithFields(detail: unknown): detail is WeatherRecord {
  return isRecord(detail) && Object.keys(detail).length > 0;
}

export class FogBankLayer {
  readonly element: HTMLDivElement;
  private readonly mount: OverlayMount;
  private lastRecord: WeatherRecord | null = null;

  constructor(doc: Document = document) {
    this.element = overlayElement(doc, 'fog-layer', ['fog-bank fog-bank-low', 'fog-bank fog-bank-high']);
    this.mount = new OverlayMount(this.element);
    this.writeIdle();
  }

  start(scene: HTMLElement): void {
    if (!this.mount.attach(scene)) return;
    this.mount.lifetime.observe(observeAttributes(scene, observedAttributes, () => this.update()));
    // The orchestrator listens first and publishes its plan inside the same event.
    this.mount.lifetime.listen(scene, sceneWeatherChangeEvent, (event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (isRecordWithFields(detail)) this.lastRecord = { ...detail };
      this.update();
    });
    this.mount.lifetime.listen(scene.ownerDocument.defaultView ?? window, qualityProfileChangeEvent, () => this.update());
    this.update();
  }

  stop(): void {
    this.mount.detach();
    fogBankAttributes.state.write(this.element, 'idle');
    fogBankAttributes.transition.write(this.element, 'instant');
  }

  private writeIdle(): void {
    fogBankAttributes.state.write(this.element, 'idle');
    fogBankAttributes.plan.write(this.element, 'inactive');
    fogBankAttributes.transition.write(this.element, 'instant');
  }

  private update(): void {
    const scene = this.mount.scene;
    if (!scene) return;
    const planActive = scenePublication.planFog.read(scene) === 'active';
    const state = fogBankState({
      preview: readFogPreview(scene),
      sceneLevel: readSceneFogLevel(scene),
      planActive,
      publishedTransition: readFogTransition(scene),
      lastRecord: this.lastRecord,
      motionHeld: motionHeld(scene),
    });
    const fallback = normalizeSceneWeather(this.lastRecord ?? {});
    const element = this.element;
    const keys = fogBankAttributes;
    keys.state.write(element, state.visible ? 'visible' : 'hidden');
    keys.level.write(element, state.level);
    keys.height.write(element, state.height);
    keys.motion.write(element, state.motion);
    keys.legacyOverride.write(element, isLegacyProfile(scene) ? 'active' : 'inactive');
    keys.source.write(element, state.source);
    keys.plan.write(element, planActive ? 'active' : 'inactive');
    keys.transition.write(element, state.transition);
    keys.density.write(element, state.density);
    keys.visibility.write(element, scenePublication.visibility.text(scene) ?? formatAttributeNumber(fallback.visibilityMeters, 0));
    keys.humidity.write(element, scenePublication.humidity.text(scene) ?? formatAttributeNumber(fallback.humidity, 2));
    writeStyle(this.element, '--fog-density', formatAttributeNumber(state.density, 2));
  }
}
