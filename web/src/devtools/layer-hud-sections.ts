// The nine live layer sections of the developer panel's Weather tab, as one table
// over the `HudSection` family. Texts are the developer tools' fixed literals.
import type { AnyAttributeKey } from '../foundation/attribute-key';
import { graphicsProfileAttribute } from '../foundation/scene-attributes';
import { parallaxLayers } from '../scene/parallax-controller';
import { auroraPreviewAttribute, fogPreviewAttribute, rainPreviewRateAttribute, scenePublication, snowPreviewAttribute } from '../scene/scene-weather-plan';
import { lightingPhaseOverrideAttribute } from '../scene/sky-phase-lighting';
import { HudSection, type HudCell, type HudSectionOptions, type HudSectionSpec } from './hud-section';

const legacyOverride = (id: string, attribute: string): HudCell => ({ label: 'Legacy override', id, read: attribute });
const first = (selector: string) => (doc: Document) => doc.querySelector(selector);
const sceneAttribute = (key: AnyAttributeKey) => (context: { scene: HTMLElement | null }) => (context.scene ? key.text(context.scene) : null);
const masterProperty = (name: string) => (context: { master: HTMLElement | null }) => context.master?.style.getPropertyValue(name).trim() || '0%';

export const parallaxHudSpec: HudSectionSpec = {
  key: 'parallax',
  title: 'Parallax',
  ariaLabel: 'Parallax telemetry',
  layer: first('.master-scene'),
  state: { label: 'State', id: 'parallax-hud-state', read: 'data-parallax-state' },
  cells: [
    ...parallaxLayers.map(({ id, label }): HudCell => ({
      label,
      id: `parallax-hud-${id}`,
      read: (context) => {
        const depth = context.layer?.getAttribute(`data-parallax-depth-${id}`);
        return depth ? `${depth}×` : null;
      },
    })),
    legacyOverride('parallax-hud-legacy', 'data-parallax-legacy-override'),
  ],
  reason: {
    id: 'parallax-hud-reason',
    initial: 'Parallax telemetry ræsist…',
    read: ({ layer }) => {
      if (layer?.getAttribute('data-parallax-legacy-override') === 'active') return 'Legacy graphics halda öllum sjónrænum lögum kyrrum; UI er alltaf 0.00×.';
      if (layer?.getAttribute('data-parallax-state') === 'active') return 'Camera state er dreift yfir lögin samkvæmt skráðum dýptargildum.';
      return 'Parallax bíður eftir virkri camera motion.';
    },
  },
  refreshWhen: (context) => context.master !== null,
};

export const atmosphereHudSpec: HudSectionSpec = {
  key: 'atmosphere',
  title: 'Atmosphere',
  ariaLabel: 'Atmosphere telemetry',
  layer: first('.atmosphere-layer'),
  state: { label: 'State', id: 'atmosphere-hud-state', read: 'data-atmosphere-state' },
  cells: [
    { label: 'Motion', id: 'atmosphere-hud-motion', read: 'data-atmosphere-motion' },
    legacyOverride('atmosphere-hud-legacy', 'data-atmosphere-legacy-override'),
    { label: 'Parallax X', id: 'atmosphere-hud-x', read: masterProperty('--parallax-atmosphere-x') },
    { label: 'Parallax Y', id: 'atmosphere-hud-y', read: masterProperty('--parallax-atmosphere-y') },
  ],
};

export const cloudHudSpec: HudSectionSpec = {
  key: 'cloud',
  title: 'Cloud Runtime',
  ariaLabel: 'Cloud runtime telemetry',
  layer: first('.frerin-cloud-layer'),
  state: { label: 'Runtime', id: 'cloud-hud-runtime', read: 'data-cloud-runtime' },
  cells: [
    { label: 'State', id: 'cloud-hud-state', read: 'data-cloud-state' },
    { label: 'Graphics', id: 'cloud-hud-graphics', read: sceneAttribute(graphicsProfileAttribute) },
    {
      label: 'Motion',
      id: 'cloud-hud-motion',
      read: ({ scene, reducedMotion }) => ((scene ? graphicsProfileAttribute.read(scene) : undefined) === 'legacy' || reducedMotion ? 'static' : 'ready'),
    },
    { label: 'DOM owner', id: 'cloud-hud-owner', read: () => 'controller' },
  ],
};

export const lightingHudSpec: HudSectionSpec = {
  key: 'lighting',
  title: 'Lighting',
  requiresPanel: true,
  layer: first('.lighting-layer'),
  state: { label: 'State', id: 'lighting-hud-state', read: 'data-lighting-state' },
  cells: [
    { label: 'Phase', id: 'lighting-hud-phase', read: 'data-lighting-phase' },
    { label: 'Source', id: 'lighting-hud-source', read: 'data-lighting-source' },
    { label: 'Transition', id: 'lighting-hud-transition', read: 'data-lighting-transition' },
    { label: 'Brightness', id: 'lighting-hud-brightness', read: 'data-lighting-brightness' },
    { label: 'Contrast', id: 'lighting-hud-contrast', read: 'data-lighting-contrast' },
    { label: 'Saturation', id: 'lighting-hud-saturation', read: 'data-lighting-saturation' },
    legacyOverride('lighting-hud-legacy', 'data-lighting-legacy-override'),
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

export const auroraVisualHudSpec: HudSectionSpec = {
  key: 'aurora-visual',
  title: 'Aurora Visual',
  layer: first('.aurora-visual-layer'),
  state: { label: 'State', id: 'aurora-visual-hud-state', read: 'data-aurora-visual-state' },
  cells: [
    { label: 'Reason', id: 'aurora-visual-hud-reason', read: 'data-aurora-visual-reason' },
    { label: 'Phase', id: 'aurora-visual-hud-phase', read: 'data-aurora-visual-phase' },
    { label: 'Lighting', id: 'aurora-visual-hud-lighting', read: 'data-aurora-visual-lighting-phase' },
    { label: 'Motion', id: 'aurora-visual-hud-motion', read: 'data-aurora-visual-motion' },
    { label: 'Score', id: 'aurora-visual-hud-score', read: 'data-aurora-visual-score' },
    { label: 'Live score', id: 'aurora-visual-hud-live-score', read: 'data-aurora-visual-live-score' },
    { label: 'Intensity', id: 'aurora-visual-hud-intensity', read: 'data-aurora-visual-intensity' },
    legacyOverride('aurora-visual-hud-legacy', 'data-aurora-visual-legacy-override'),
    { label: 'Preview', id: 'aurora-visual-hud-preview', read: sceneAttribute(auroraPreviewAttribute), fallback: 'inactive', initial: 'off' },
  ],
  preview: { kind: 'checkbox', id: 'aurora-visual-preview', caption: 'Þvinga fram næturpróf', attribute: auroraPreviewAttribute, checked: 'active', unchecked: 'inactive' },
};

export const fogHudSpec: HudSectionSpec = {
  key: 'fog',
  title: 'Fog',
  layer: first('.fog-layer'),
  state: { label: 'State', id: 'fog-hud-state', read: 'data-fog-state' },
  cells: [
    { label: 'Level', id: 'fog-hud-level', read: 'data-fog-level' },
    { label: 'Density', id: 'fog-hud-density', read: 'data-fog-density' },
    { label: 'Height', id: 'fog-hud-height', read: 'data-fog-height' },
    { label: 'Motion', id: 'fog-hud-motion', read: 'data-fog-motion' },
    { label: 'Source', id: 'fog-hud-source', read: 'data-fog-source' },
    legacyOverride('fog-hud-legacy', 'data-fog-legacy-override'),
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

export const rainHudSpec: HudSectionSpec = {
  key: 'rain',
  title: 'Rain',
  layer: first('.rain-layer'),
  state: { label: 'State', id: 'rain-hud-state', read: 'data-rain-state' },
  cells: [
    { label: 'Intensity', id: 'rain-hud-intensity', read: 'data-rain-intensity' },
    { label: 'Source', id: 'rain-hud-source', read: 'data-rain-source' },
    { label: 'Rate', id: 'rain-hud-rate', read: 'data-rain-rate', fallback: '0.00', suffix: rateSuffix },
    { label: 'Wind', id: 'rain-hud-wind', read: 'data-rain-wind' },
    { label: 'Motion', id: 'rain-hud-motion', read: 'data-rain-motion' },
    legacyOverride('rain-hud-legacy', 'data-rain-legacy-override'),
    { label: 'Preview', id: 'rain-hud-preview', read: 'data-rain-preview' },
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

export const snowHudSpec: HudSectionSpec = {
  key: 'snow',
  title: 'Snow',
  layer: first('.snow-layer'),
  state: { label: 'State', id: 'snow-hud-state', read: 'data-snow-state' },
  cells: [
    { label: 'Intensity', id: 'snow-hud-intensity', read: 'data-snow-intensity' },
    { label: 'Source', id: 'snow-hud-source', read: 'data-snow-source' },
    { label: 'Motion', id: 'snow-hud-motion', read: 'data-snow-motion' },
    { label: 'Flakes', id: 'snow-hud-flakes', read: 'data-snow-flake-count' },
    { label: 'Rate', id: 'snow-hud-rate', read: 'data-snow-rate', suffix: rateSuffix },
    { label: 'Temperature', id: 'snow-hud-temperature', read: 'data-snow-temperature' },
    { label: 'Wind', id: 'snow-hud-wind', read: 'data-snow-wind' },
    legacyOverride('snow-hud-legacy', 'data-snow-legacy-override'),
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

const sceneCell = (label: string, key: AnyAttributeKey, suffix?: string): HudCell => ({
  label,
  id: `scene-hud-${key.name.slice('data-scene-'.length)}`,
  read: key.name,
  ...(suffix ? { suffix } : {}),
});

export const sceneStateHudSpec: HudSectionSpec = {
  key: 'scene',
  title: 'Scene State',
  layer: (doc) => doc.getElementById('scene'),
  state: { label: 'Engine', id: 'scene-hud-engine', read: scenePublication.engine.name },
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

export class ParallaxHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(parallaxHudSpec, options);
  }
}

export class AtmosphereHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(atmosphereHudSpec, options);
  }
}

export class CloudHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(cloudHudSpec, options);
  }
}

export class LightingHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(lightingHudSpec, options);
  }
}

export class AuroraVisualHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(auroraVisualHudSpec, options);
  }
}

export class FogHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(fogHudSpec, options);
  }
}

export class RainHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(rainHudSpec, options);
  }
}

export class SnowHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(snowHudSpec, options);
  }
}

export class SceneStateHudSection extends HudSection {
  constructor(options: HudSectionOptions = {}) {
    super(sceneStateHudSpec, options);
  }
}
