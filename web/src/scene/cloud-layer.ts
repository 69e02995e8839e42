// The sky's clouds over the horizon: six cirrus sheets, three stratocumulus masses
// and three stratus bands at fixed seeded places. The weather decides how many
// show, how they drift and whether the layer shows, following the scene plan that
// the orchestrator published for the same event.
import { isFiniteNumber } from '../foundation/readings';
import '../../styles/scene-clouds.css';
import cirrus01 from '../../assets/cirrus-01.webp';
import stratocumulus01 from '../../assets/stratocumulus-01.webp';
import stratocumulus02 from '../../assets/stratocumulus-02.webp';
import stratocumulus03 from '../../assets/stratocumulus-03.webp';
import stratus01 from '../../assets/stratus-01.webp';
import stratus02 from '../../assets/stratus-02.webp';
import stratus03 from '../../assets/stratus-03.webp';
import { activityFormat, defineAttribute, fixedNumberFormat, oneOf, shortestNumberFormat, textFormat } from '../foundation/attribute-key';
import { writeAttribute } from '../foundation/attribute-observer';
import { Disposables, TimerSlot } from '../foundation/disposables';
import { formatAttributeNumber } from '../foundation/number-format';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { prefersReducedMotion } from './artwork-manager';
import {
  cirrusFieldSeed,
  cloudCoverage,
  cloudDriftProperties,
  cloudElementStyle,
  cloudWindDrift,
  generateCirrusField,
  generateStratocumulusField,
  generateStratusField,
  resolveCloudState,
  type CloudState,
  stratusBandsFor,
  type CloudMassLayout,
  type CloudSkyLayer,
  type CloudType,
} from './cloud-field';
import { readNumber } from './precipitation-inputs';
import { qualityProfileChangeEvent } from './quality-profiles';
import { scenePublication, wrapDegrees } from './scene-weather-plan';
import { writeStyle, writeStyles } from './style-writer';
import { developerModeAttribute, graphicsProfileAttribute } from '../foundation/scene-attributes';

export const cloudFadeOutMs = 500;

// Made once when the script loads: the same sky on every run.
const cirrusLayouts = generateCirrusField(cirrusFieldSeed, 6);
const stratocumulusLayouts = generateStratocumulusField(undefined, 3);
const stratusLayouts = generateStratusField(undefined, 3);

interface Family {
  type: CloudType;
  skyLayer: CloudSkyLayer;
  layouts: readonly CloudMassLayout[];
  pictures: readonly string[];
}

const families: readonly Family[] = [
  { type: 'cirrus', skyLayer: 'high', layouts: cirrusLayouts, pictures: [cirrus01] },
  { type: 'stratocumulus', skyLayer: 'mid', layouts: stratocumulusLayouts, pictures: [stratocumulus01, stratocumulus02, stratocumulus03] },
  { type: 'stratus', skyLayer: 'low', layouts: stratusLayouts, pictures: [stratus01, stratus02, stratus03] },
];

const finiteOrZero = (value: unknown): number => (isFiniteNumber(value) ? value : 0);

/** What the cloud layer's root says about it; the developer tools and the tests read it. */
export const cloudAttributes = {
  state: defineAttribute('data-cloud-state', oneOf<CloudState>(['loading', 'cirrus', 'clear', 'error'])),
  cover: defineAttribute('data-cloud-cover', fixedNumberFormat(2)),
  masses: defineAttribute('data-cloud-masses', shortestNumberFormat),
  massesMid: defineAttribute('data-cloud-masses-mid', shortestNumberFormat),
  massesLow: defineAttribute('data-cloud-masses-low', shortestNumberFormat),
  architecture: defineAttribute('data-cloud-architecture', textFormat),
  fieldSeed: defineAttribute('data-cloud-field-seed', textFormat),
  motion: defineAttribute('data-cloud-motion', oneOf(['drift', 'static'])),
  motionProfile: defineAttribute('data-cloud-motion-profile', oneOf(['runtime', 'simulation-boost'])),
  visibility: defineAttribute('data-cloud-visibility', oneOf(['normal', 'reduced', 'obscured'])),
  plan: defineAttribute('data-cloud-plan', activityFormat),
  transition: defineAttribute('data-cloud-transition', oneOf(['instant', 'fade-in', 'fade-out'])),
  transitionPhase: defineAttribute('data-cloud-transition-phase', oneOf(['idle', 'start', 'running'])),
  source: defineAttribute('data-cloud-source', oneOf(['scene', 'weather'])),
  windSpeed: defineAttribute('data-cloud-wind-speed', fixedNumberFormat(2)),
  windDirection: defineAttribute('data-cloud-wind-direction', fixedNumberFormat(1)),
  runtime: defineAttribute('data-cloud-runtime', oneOf(['ready', 'stopped'])),
  asset: defineAttribute('data-cloud-asset', textFormat),
} as const;

/** What each sky band and each cloud picture says about itself. */
export const cloudPartAttributes = {
  layerState: defineAttribute('data-cloud-layer-state', textFormat),
  index: defineAttribute('data-cloud-index', shortestNumberFormat),
  type: defineAttribute('data-cloud-type', textFormat),
  skyLayer: defineAttribute('data-cloud-sky-layer', textFormat),
  /** On each band: the sky layer its clouds belong to. */
  bandSkyLayer: defineAttribute('data-sky-layer', textFormat),
} as const;

export class CloudLayer {
  readonly root: HTMLDivElement;
  readonly clouds: Readonly<Record<CloudType, readonly HTMLImageElement[]>>;
  private scene: HTMLElement | null = null;
  private readonly disposables = new Disposables();
  private readonly pendingHide = new TimerSlot();
  private windSpeed = 0;
  private windDirection = 0;
  private visibleCirrus = 0;
  private loadedCirrus = 0;
  private failed = false;

  constructor(doc: Document = document) {
    const root = doc.createElement('div');
    root.className = 'frerin-cloud-layer';
    root.setAttribute('aria-hidden', 'true');
    root.hidden = true;
    const c = cloudAttributes;
    // The first texts as the layer has always started, before any weather is read.
    for (const [key, text] of [
      [c.state, 'loading'],
      [c.cover, '0'],
      [c.masses, '0'],
      [c.massesMid, '0'],
      [c.massesLow, '0'],
      [c.architecture, 'layered-sky'],
      [c.fieldSeed, cirrusFieldSeed],
      [c.motion, 'static'],
      [c.motionProfile, 'runtime'],
      [c.visibility, 'normal'],
      [c.plan, 'active'],
      [c.transition, 'instant'],
      [c.transitionPhase, 'idle'],
      [c.source, 'scene'],
      [c.windSpeed, '0.00'],
      [c.windDirection, '0.0'],
      [c.runtime, 'ready'],
    ] as const) {
      writeAttribute(root, key.name, text);
    }

    const clouds: Record<CloudType, HTMLImageElement[]> = { cirrus: [], stratocumulus: [], stratus: [] };
    let position = 0;
    for (const family of families) {
      const band = doc.createElement('div');
      band.className = `frerin-cloud-sky-layer frerin-cloud-sky-layer--${family.skyLayer}`;
      cloudPartAttributes.bandSkyLayer.write(band, family.skyLayer);
      cloudPartAttributes.layerState.write(band, 'populated');
      family.layouts.forEach((layout, index) => {
        const image = doc.createElement('img');
        image.className = `frerin-cloud frerin-cloud--${family.type}`;
        image.alt = '';
        image.decoding = 'async';
        image.draggable = false;
        cloudPartAttributes.index.write(image, index);
        cloudPartAttributes.type.write(image, family.type);
        cloudPartAttributes.skyLayer.write(image, family.skyLayer);
        writeStyles(image, cloudElementStyle(layout, family.type, index, position));
        if (family.type === 'cirrus') {
          // Listeners first: a cached picture may load as soon as its source is set.
          image.addEventListener('load', () => this.onCirrusLoaded());
          image.addEventListener('error', () => this.onCirrusFailed());
        }
        image.src = family.pictures[index] ?? family.pictures[0]!;
        clouds[family.type].push(image);
        band.append(image);
        position += 1;
      });
      root.append(band);
    }
    this.root = root;
    this.clouds = clouds;
    this.applyCover(0);
    this.applyWind();
  }

  start(scene: HTMLElement): void {
    if (this.scene) return;
    const master = scene.querySelector(':scope > .master-scene');
    if (!master) return;
    this.scene = scene;
    const d = this.disposables;
    d.listen(scene, sceneWeatherChangeEvent, (event) => this.onWeatherChange(event));
    d.listen(window, qualityProfileChangeEvent, () => this.onWeatherChange(null));
    master.append(this.root);
    cloudAttributes.runtime.write(this.root, 'ready');
    this.applyPolicy();
  }

  stop(): void {
    this.cancelHide();
    this.disposables.dispose();
    this.scene = null;
    this.root.remove();
    cloudAttributes.runtime.write(this.root, 'stopped');
  }

  private onWeatherChange(event: Event | null): void {
    const scene = this.scene;
    if (!scene) return;
    const detail: unknown = event ? (event as CustomEvent<unknown>).detail : null;
    const record = typeof detail === 'object' && detail !== null && Object.keys(detail).length > 0 ? (detail as Record<string, unknown>) : null;
    const cover = readNumber(scene, scenePublication.cloudCover.name) ?? (record ? finiteOrZero(record['cloudCover']) : 0);
    if (record) {
      this.windSpeed = Math.max(0, finiteOrZero(record['windSpeedMetersPerSecond']));
      this.windDirection = wrapDegrees(finiteOrZero(record['windDirectionDegrees']));
    }
    this.applyCover(cover);
    this.applyWind();
    this.applyPolicy();
  }

  private applyCover(cover: number): void {
    const root = this.root;
    const visibleCirrus = cloudCoverage(cover, 6);
    const visibleMid = cloudCoverage(cover, 3);
    const visibleLow = stratusBandsFor(cover);
    const show = (images: readonly HTMLImageElement[], visible: number) => images.forEach((image, index) => (image.hidden = index >= visible));
    show(this.clouds.cirrus, visibleCirrus);
    show(this.clouds.stratocumulus, visibleMid);
    show(this.clouds.stratus, visibleLow);
    this.visibleCirrus = visibleCirrus;
    const clamped = Math.min(1, Math.max(0, cover));
    writeStyle(root, '--cloud-cover', formatAttributeNumber(clamped, 3));
    cloudAttributes.cover.write(root, clamped);
    cloudAttributes.masses.write(root, visibleCirrus);
    cloudAttributes.massesMid.write(root, visibleMid);
    cloudAttributes.massesLow.write(root, visibleLow);
    this.writeState();
  }

  private applyWind(): void {
    const simulation = (this.scene ? developerModeAttribute.read(this.scene) : undefined) === 'simulation';
    const drift = cloudWindDrift(this.windSpeed, this.windDirection, simulation);
    const root = this.root;
    writeStyles(root, cloudDriftProperties(drift));
    cloudAttributes.windSpeed.write(root, this.windSpeed);
    cloudAttributes.windDirection.write(root, this.windDirection);
    cloudAttributes.motion.write(root, drift.moving ? 'drift' : 'static');
    cloudAttributes.motionProfile.write(root, simulation ? 'simulation-boost' : 'runtime');
  }

  private applyPolicy(): void {
    const scene = this.scene;
    if (!scene) return;
    const root = this.root;
    const active = scenePublication.planClouds.text(scene) !== 'inactive';
    const planned = scenePublication.transitionClouds.text(scene);
    const still = prefersReducedMotion(scene.ownerDocument.defaultView) || graphicsProfileAttribute.read(scene) === 'legacy';
    const transition = !still && (planned === 'fade-in' || planned === 'fade-out') ? planned : 'instant';
    const visibility = scenePublication.cloudVisibility.text(scene);

    this.cancelHide();
    cloudAttributes.visibility.write(root, visibility === 'reduced' || visibility === 'obscured' ? visibility : 'normal');
    cloudAttributes.source.write(root, scene.hasAttribute(scenePublication.cloudCover.name) ? 'scene' : 'weather');
    cloudAttributes.plan.write(root, active ? 'active' : 'inactive');
    cloudAttributes.transition.write(root, transition);

    const phase = (value: 'idle' | 'start' | 'running') => cloudAttributes.transitionPhase.write(root, value);
    if (active) {
      if (transition === 'fade-in' && root.hidden) {
        phase('start');
        root.style.opacity = '0';
        root.hidden = false;
        // Style only, no layout: enough for the opacity transition to start from 0.
        void getComputedStyle(root).opacity;
        phase('running');
        root.style.removeProperty('opacity');
      } else {
        root.style.removeProperty('opacity');
        root.hidden = false;
        phase(transition === 'instant' ? 'idle' : 'running');
      }
    } else if (transition === 'fade-out' && !root.hidden) {
      phase('running');
      root.style.opacity = '0';
      this.pendingHide.set(() => {
        root.hidden = true;
        root.style.removeProperty('opacity');
        phase('idle');
      }, cloudFadeOutMs);
    } else {
      root.style.removeProperty('opacity');
      root.hidden = true;
      phase('idle');
    }
  }

  private cancelHide(): void {
    this.pendingHide.clear();
  }

  private onCirrusLoaded(): void {
    this.loadedCirrus += 1;
    if (this.loadedCirrus >= 6) {
      cloudAttributes.asset.write(this.root, 'cirrus-01');
      this.writeState();
    }
  }

  private onCirrusFailed(): void {
    this.failed = true;
    cloudAttributes.asset.write(this.root, 'cirrus-01');
    this.writeState();
  }

  private writeState(): void {
    cloudAttributes.state.write(this.root, resolveCloudState(this.loadedCirrus, 6, this.visibleCirrus, this.failed));
  }
}
