// Two broad banks of fog over the water and up the slopes, at one of four levels
// from the orchestrator's plan or a developer preview, drifting slowly sideways.
import { isRecord } from '../foundation/readings';
import '../../styles/scene-fog-banks.css';
import { observeAttributes, writeAttribute } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
import { formatAttributeNumber } from '../foundation/number-format';
import { graphicsProfileAttribute } from '../foundation/scene-attributes';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { findMasterScene, isLegacyProfile, motionHeld } from './overlay-support';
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

const observedAttributes = [fogPreviewAttribute, scenePublication.fogLevel, scenePublication.planFog, scenePublication.transitionFog, graphicsProfileAttribute];

function isRecordWithFields(detail: unknown): detail is WeatherRecord {
  return isRecord(detail) && Object.keys(detail).length > 0;
}

export class FogBankLayer {
  readonly element: HTMLDivElement;
  private scene: HTMLElement | null = null;
  private lastRecord: WeatherRecord | null = null;
  private readonly disposables = new Disposables();

  constructor(doc: Document = document) {
    const element = doc.createElement('div');
    element.className = 'fog-layer';
    element.setAttribute('aria-hidden', 'true');
    const low = doc.createElement('div');
    low.className = 'fog-bank fog-bank-low';
    const high = doc.createElement('div');
    high.className = 'fog-bank fog-bank-high';
    element.append(low, high);
    this.element = element;
    this.writeIdle();
  }

  start(scene: HTMLElement): void {
    if (this.scene) return;
    const master = findMasterScene(scene);
    if (!master) return;
    this.scene = scene;
    master.append(this.element);
    this.disposables.observe(observeAttributes(scene, observedAttributes, () => this.update()));
    // The orchestrator listens first and publishes its plan inside the same event.
    this.disposables.listen(scene, sceneWeatherChangeEvent, (event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (isRecordWithFields(detail)) this.lastRecord = { ...detail };
      this.update();
    });
    this.disposables.listen(scene.ownerDocument.defaultView ?? window, qualityProfileChangeEvent, () => this.update());
    this.update();
  }

  stop(): void {
    this.disposables.dispose();
    this.element.remove();
    writeAttribute(this.element, 'data-fog-state', 'idle');
    writeAttribute(this.element, 'data-fog-transition', 'instant');
    this.scene = null;
  }

  private writeIdle(): void {
    this.element.setAttribute('data-fog-state', 'idle');
    this.element.setAttribute('data-fog-plan', 'inactive');
    this.element.setAttribute('data-fog-transition', 'instant');
  }

  private update(): void {
    const scene = this.scene;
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
    const write = (name: string, value: string): void => writeAttribute(this.element, `data-fog-${name}`, value);
    write('state', state.visible ? 'visible' : 'hidden');
    write('level', state.level);
    write('height', state.height);
    write('motion', state.motion);
    write('legacy-override', isLegacyProfile(scene) ? 'active' : 'inactive');
    write('source', state.source);
    write('plan', planActive ? 'active' : 'inactive');
    write('transition', state.transition);
    write('density', formatAttributeNumber(state.density, 2));
    write('visibility', scenePublication.visibility.text(scene) ?? formatAttributeNumber(fallback.visibilityMeters, 0));
    write('humidity', scenePublication.humidity.text(scene) ?? formatAttributeNumber(fallback.humidity, 2));
    writeStyle(this.element, '--fog-density', formatAttributeNumber(state.density, 2));
  }
}
