// The nine live layer sections of the developer panel's Weather tab, as one table
// over the `HudSection` family. Texts are the developer tools' fixed literals; the
// cells read the attributes each layer declares.
import type { AnyAttributeKey } from '../foundation/attribute-key';
import { graphicsProfileAttribute } from '../foundation/scene-attributes';
import { atmosphereAttributes } from '../scene/atmosphere-layer';
import { auroraVisualAttributes } from '../scene/aurora-visual-layer';
import { cloudAttributes } from '../scene/cloud-layer';
import { fogBankAttributes } from '../scene/fog-bank-layer';
import { parallaxAttributes, parallaxLayers } from '../scene/parallax-controller';
import { rainAttributes } from '../scene/rain-layer';
import { snowAttributes } from '../scene/snow-layer';
import { auroraPreviewAttribute, fogPreviewAttribute, rainPreviewRateAttribute, scenePublication, snowPreviewAttribute } from '../scene/scene-weather-plan';
import { lightingAttributes, lightingPhaseOverrideAttribute } from '../scene/sky-phase-lighting';
import { HudSection, type HudCell, type HudSectionOptions, type HudSectionSpec } from './hud-section';

type CellExtras = Pick<HudCell, 'fallback' | 'suffix' | 'initial'>;

/** A section's cells, each id "<family>-hud-<the attribute's name after data-<family>->". */
function cellsOf(family: string) {
  const prefix = `data-${family}-`;
  return (label: string, key: AnyAttributeKey, extras: CellExtras = {}): HudCell => ({ label, id: `${family}-hud-${key.name.slice(prefix.length)}`, read: key, ...extras });
}
const legacyOverride = (family: string, key: AnyAttributeKey): HudCell => ({ label: 'Legacy override', id: `${family}-hud-legacy`, read: key });
const first = (selector: string) => (doc: Document) => doc.querySelector(selector);
const sceneAttribute = (key: AnyAttributeKey) => (context: { scene: HTMLElement | null }) => (context.scene ? key.text(context.scene) : null);
const masterProperty = (name: string) => (context: { master: HTMLElement | null }) => context.master?.style.getPropertyValue(name).trim() || '0%';

const parallax = cellsOf('parallax');
const atmosphere = cellsOf('atmosphere');
const cloud = cellsOf('cloud');
const lighting = cellsOf('lighting');
const auroraVisual = cellsOf('aurora-visual');
const fog = cellsOf('fog');
const rain = cellsOf('rain');
const snow = cellsOf('snow');

const parallaxHudSpec: HudSectionSpec = {
  key: 'parallax',
  title: 'Parallax',
  ariaLabel: 'Parallax telemetry',
  layer: first('.master-scene'),
  state: parallax('State', parallaxAttributes.state),
  cells: [
    ...parallaxLayers.map(({ id, label }): HudCell => ({
      label,
      id: `parallax-hud-${id}`,
      read: (context) => {
        const depth = context.layer ? parallaxAttributes.depth[id].text(context.layer) : null;
        return depth ? `${depth}×` : null;
      },
    })),
    legacyOverride('parallax', parallaxAttributes.legacyOverride),
  ],
  reason: {
    id: 'parallax-hud-reason',
    initial: 'Parallax telemetry ræsist…',
    read: ({ layer }) => {
      if (layer && parallaxAttributes.legacyOverride.read(layer) === 'active') return 'Legacy graphics halda öllum sjónrænum lögum kyrrum; UI er alltaf 0.00×.';
      if (layer && parallaxAttributes.state.read(layer) === 'active') return 'Camera state er dreift yfir lögin samkvæmt skráðum dýptargildum.';
      return 'Parallax bíður eftir virkri camera motion.';
    },
  },
  refreshWhen: (context) => context.master !== null,
};

const atmosphereHudSpec: HudSectionSpec = {
  key: 'atmosphere',
  title: 'Atmosphere',
  ariaLabel: 'Atmosphere telemetry',
  layer: first('.atmosphere-layer'),
  state: atmosphere('State', atmosphereAttributes.state),
  cells: [
    atmosphere('Motion', atmosphereAttributes.motion),
    legacyOverride('atmosphere', atmosphereAttributes.legacyOverride),
    { label: 'Parallax X', id: 'atmosphere-hud-x', read: masterProperty('--parallax-atmosphere-x') },
    { label: 'Parallax Y', id: 'atmosphere-hud-y', read: masterProperty('--parallax-atmosphere-y') },
  ],
};

const cloudHudSpec: HudSectionSpec = {
  key: 'cloud',
  title: 'Cloud Runtime',
  ariaLabel: 'Cloud runtime telemetry',
  layer: first('.frerin-cloud-layer'),
  state: cloud('Runtime', cloudAttributes.runtime),
  cells: [
    cloud('State', cloudAttributes.state),
    { label: 'Graphics', id: 'cloud-hud-graphics', read: sceneAttribute(graphicsProfileAttribute) },
    {
      label: 'Motion',
      id: 'cloud-hud-motion',
      read: ({ scene, reducedMotion }) => ((scene ? graphicsProfileAttribute.read(scene) : undefined) === 'legacy' || reducedMotion ? 'static' : 'ready'),
    },
    { label: 'DOM owner', id: 'cloud-hud-owner', read: () => 'controller' },
  ],
};

const lightingHudSpec: HudSectionSpec = {
  key: 'lighting',
  title: 'Lighting',
  requiresPanel: true,
  layer: first('.lighting-layer'),
  state: lighting('State', lightingAttributes.state),
  cells: [
    lighting('Phase', lightingAttributes.phase),
    lighting('Source', lightingAttributes.source),
    lighting('Transition', lightingAttributes.transition),
    lighting('Brightness', lightingAttributes.brightness),
    lighting('Contrast', lightingAttributes.contrast),
    lighting('Saturation', lightingAttributes.saturation),
    legacyOverride('lighting', lightingAttributes.legacyOverride),
  ],
  preview: {
    kind: 'select',
    id: 'lighting-phase-preview',
    caption: 'Prófa birtufasa',
    options: [
      ['auto', 'Auto'],
      ['dawn', 'Dawn'],
      ['day', 'Day'],
      ['sunset', 'Sunset'],
      ['night', 'Night'],
    ],
    attribute: lightingPhaseOverrideAttribute,
    removeOn: 'auto',
    initial: 'auto',
    sendsWeatherEvent: false,
  },
};

const auroraVisualHudSpec: HudSectionSpec = {
  key: 'aurora-visual',
  title: 'Aurora Visual',
  layer: first('.aurora-visual-layer'),
  state: auroraVisual('State', auroraVisualAttributes.state),
  cells: [
    auroraVisual('Reason', auroraVisualAttributes.reason),
    auroraVisual('Phase', auroraVisualAttributes.phase),
    { label: 'Lighting', id: 'aurora-visual-hud-lighting', read: auroraVisualAttributes.lightingPhase },
    auroraVisual('Motion', auroraVisualAttributes.motion),
    auroraVisual('Score', auroraVisualAttributes.score),
    auroraVisual('Live score', auroraVisualAttributes.liveScore),
    auroraVisual('Intensity', auroraVisualAttributes.intensity),
    legacyOverride('aurora-visual', auroraVisualAttributes.legacyOverride),
    { label: 'Preview', id: 'aurora-visual-hud-preview', read: sceneAttribute(auroraPreviewAttribute), fallback: 'inactive', initial: 'off' },
  ],
  preview: { kind: 'checkbox', id: 'aurora-visual-preview', caption: 'Þvinga fram næturpróf', attribute: auroraPreviewAttribute, checked: 'active', unchecked: 'inactive' },
};

const fogHudSpec: HudSectionSpec = {
  key: 'fog',
  title: 'Fog',
  layer: first('.fog-layer'),
  state: fog('State', fogBankAttributes.state),
  cells: [
    fog('Level', fogBankAttributes.level),
    fog('Density', fogBankAttributes.density),
    fog('Height', fogBankAttributes.height),
    fog('Motion', fogBankAttributes.motion),
    fog('Source', fogBankAttributes.source),
    legacyOverride('fog', fogBankAttributes.legacyOverride),
  ],
  preview: {
    kind: 'select',
    id: 'fog-preview-level',
    caption: 'Fog preview',
    options: [
      ['none', 'Off'],
      ['light', 'Light'],
      ['moderate', 'Moderate'],
      ['dense', 'Dense'],
    ],
    attribute: fogPreviewAttribute,
    initial: 'none',
    sendsWeatherEvent: false,
  },
};

const rateSuffix = ' mm/klst.';

const rainHudSpec: HudSectionSpec = {
  key: 'rain',
  title: 'Rain',
  layer: first('.rain-layer'),
  state: rain('State', rainAttributes.state),
  cells: [
    rain('Intensity', rainAttributes.intensity),
    rain('Source', rainAttributes.source),
    rain('Rate', rainAttributes.rate, { fallback: '0.00', suffix: rateSuffix }),
    rain('Wind', rainAttributes.wind),
    rain('Motion', rainAttributes.motion),
    legacyOverride('rain', rainAttributes.legacyOverride),
    rain('Preview', rainAttributes.preview),
  ],
  preview: {
    kind: 'select',
    id: 'rain-preview-select',
    caption: 'Rain source / preview',
    options: [
      ['auto', 'Auto (live weather)'],
      ['0', 'Force off · 0 mm/klst.'],
      ['0.3', 'Light · 0.3 mm/klst.'],
      ['2', 'Moderate · 2 mm/klst.'],
      ['5', 'Heavy · 5 mm/klst.'],
    ],
    attribute: rainPreviewRateAttribute,
    removeOn: 'auto',
    initial: 'auto',
    sendsWeatherEvent: true,
  },
};

const snowHudSpec: HudSectionSpec = {
  key: 'snow',
  title: 'Snow',
  layer: first('.snow-layer'),
  state: snow('State', snowAttributes.state),
  cells: [
    snow('Intensity', snowAttributes.intensity),
    snow('Source', snowAttributes.source),
    snow('Motion', snowAttributes.motion),
    { label: 'Flakes', id: 'snow-hud-flakes', read: snowAttributes.flakeCount },
    snow('Rate', snowAttributes.rate, { suffix: rateSuffix }),
    snow('Temperature', snowAttributes.temperature),
    snow('Wind', snowAttributes.wind),
    legacyOverride('snow', snowAttributes.legacyOverride),
  ],
  preview: {
    kind: 'select',
    id: 'snow-preview-select',
    caption: 'Snow preview',
    options: [
      ['auto', 'Auto (weather/simulation)'],
      ['off', 'Off'],
      ['light', 'Light'],
      ['moderate', 'Moderate'],
      ['heavy', 'Heavy'],
    ],
    attribute: snowPreviewAttribute,
    removeOn: 'auto',
    initial: 'auto',
    sendsWeatherEvent: true,
  },
};

const sceneCells = cellsOf('scene');
const sceneCell = (label: string, key: AnyAttributeKey, suffix?: string): HudCell => sceneCells(label, key, suffix ? { suffix } : {});

const sceneStateHudSpec: HudSectionSpec = {
  key: 'scene',
  title: 'Scene State',
  layer: (doc) => doc.getElementById('scene'),
  state: sceneCells('Engine', scenePublication.engine),
  cells: [
    sceneCell('Temperature', scenePublication.temperature, ' °C'),
    sceneCell('Precipitation', scenePublication.precipitation, ' mm/h'),
    sceneCell('Wind speed', scenePublication.windSpeed, ' m/s'),
    sceneCell('Wind direction', scenePublication.windDirection, '°'),
    sceneCell('Cloud cover', scenePublication.cloudCover),
    sceneCell('Humidity', scenePublication.humidity),
    sceneCell('Visibility', scenePublication.visibility, ' m'),
    sceneCell('Dew point', scenePublication.dewPoint, ' °C'),
    sceneCell('Condition', scenePublication.condition),
  ],
};

/** The section class for one spec: the boot builds each with its options. */
function sectionFor(spec: HudSectionSpec) {
  return class extends HudSection {
    constructor(options: HudSectionOptions = {}) {
      super(spec, options);
    }
  };
}

export const ParallaxHudSection = sectionFor(parallaxHudSpec);
export type ParallaxHudSection = HudSection;
export const AtmosphereHudSection = sectionFor(atmosphereHudSpec);
export type AtmosphereHudSection = HudSection;
export const CloudHudSection = sectionFor(cloudHudSpec);
export type CloudHudSection = HudSection;
export const LightingHudSection = sectionFor(lightingHudSpec);
export type LightingHudSection = HudSection;
export const AuroraVisualHudSection = sectionFor(auroraVisualHudSpec);
export type AuroraVisualHudSection = HudSection;
export const FogHudSection = sectionFor(fogHudSpec);
export type FogHudSection = HudSection;
export const RainHudSection = sectionFor(rainHudSpec);
export type RainHudSection = HudSection;
export const SnowHudSection = sectionFor(snowHudSpec);
export type SnowHudSection = HudSection;
export const SceneStateHudSection = sectionFor(sceneStateHudSpec);
export type SceneStateHudSection = HudSection;
