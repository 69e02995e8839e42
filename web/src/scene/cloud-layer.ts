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
import { writeAttribute } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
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

export class CloudLayer {
  readonly root: HTMLDivElement;
  readonly clouds: Readonly<Record<CloudType, readonly HTMLImageElement[]>>;
  private scene: HTMLElement | null = null;
  private readonly disposables = new Disposables();
  private hideTimer: ReturnType<typeof setTimeout> | null = null;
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
    for (const [name, value] of [
      ['data-cloud-state', 'loading'],
      ['data-cloud-cover', '0'],
      ['data-cloud-masses', '0'],
      ['data-cloud-masses-mid', '0'],
      ['data-cloud-masses-low', '0'],
      ['data-cloud-architecture', 'layered-sky'],
      ['data-cloud-field-seed', cirrusFieldSeed],
      ['data-cloud-motion', 'static'],
      ['data-cloud-motion-profile', 'runtime'],
      ['data-cloud-visibility', 'normal'],
      ['data-cloud-plan', 'active'],
      ['data-cloud-transition', 'instant'],
      ['data-cloud-transition-phase', 'idle'],
      ['data-cloud-source', 'scene'],
      ['data-cloud-wind-speed', '0.00'],
      ['data-cloud-wind-direction', '0.0'],
      ['data-cloud-runtime', 'ready'],
    ] as const) {
      root.setAttribute(name, value);
    }

    const clouds: Record<CloudType, HTMLImageElement[]> = { cirrus: [], stratocumulus: [], stratus: [] };
    let position = 0;
    for (const family of families) {
      const band = doc.createElement('div');
      band.className = `frerin-cloud-sky-layer frerin-cloud-sky-layer--${family.skyLayer}`;
      band.setAttribute('data-sky-layer', family.skyLayer);
      band.setAttribute('data-cloud-layer-state', 'populated');
      family.layouts.forEach((layout, index) => {
        const image = doc.createElement('img');
        image.className = `frerin-cloud frerin-cloud--${family.type}`;
        image.alt = '';
        image.decoding = 'async';
        image.draggable = false;
        image.setAttribute('data-cloud-index', String(index));
        image.setAttribute('data-cloud-type', family.type);
        image.setAttribute('data-cloud-sky-layer', family.skyLayer);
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
    writeAttribute(this.root, 'data-cloud-runtime', 'ready');
    this.applyPolicy();
  }

  stop(): void {
    this.cancelHide();
    this.disposables.dispose();
    this.scene = null;
    this.root.remove();
    writeAttribute(this.root, 'data-cloud-runtime', 'stopped');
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
    writeAttribute(root, 'data-cloud-cover', formatAttributeNumber(clamped, 2));
    writeAttribute(root, 'data-cloud-masses', String(visibleCirrus));
    writeAttribute(root, 'data-cloud-masses-mid', String(visibleMid));
    writeAttribute(root, 'data-cloud-masses-low', String(visibleLow));
    this.writeState();
  }

  private applyWind(): void {
    const simulation = (this.scene ? developerModeAttribute.read(this.scene) : undefined) === 'simulation';
    const drift = cloudWindDrift(this.windSpeed, this.windDirection, simulation);
    const root = this.root;
    writeStyles(root, cloudDriftProperties(drift));
    writeAttribute(root, 'data-cloud-wind-speed', formatAttributeNumber(this.windSpeed, 2));
    writeAttribute(root, 'data-cloud-wind-direction', formatAttributeNumber(this.windDirection, 1));
    writeAttribute(root, 'data-cloud-motion', drift.moving ? 'drift' : 'static');
    writeAttribute(root, 'data-cloud-motion-profile', simulation ? 'simulation-boost' : 'runtime');
  }

  private applyPolicy(): void {
    const scene = this.scene;
    if (!scene) return;
    const root = this.root;
    const active = scene.getAttribute('data-scene-plan-clouds') !== 'inactive';
    const planned = scene.getAttribute('data-scene-transition-clouds');
    const still = prefersReducedMotion(scene.ownerDocument.defaultView) || graphicsProfileAttribute.read(scene) === 'legacy';
    const transition = !still && (planned === 'fade-in' || planned === 'fade-out') ? planned : 'instant';
    const visibility = scene.getAttribute('data-scene-cloud-visibility');

    this.cancelHide();
    writeAttribute(root, 'data-cloud-visibility', visibility === 'reduced' || visibility === 'obscured' ? visibility : 'normal');
    writeAttribute(root, 'data-cloud-source', scene.hasAttribute(scenePublication.cloudCover.name) ? 'scene' : 'weather');
    writeAttribute(root, 'data-cloud-plan', active ? 'active' : 'inactive');
    writeAttribute(root, 'data-cloud-transition', transition);

    const phase = (value: 'idle' | 'start' | 'running') => writeAttribute(root, 'data-cloud-transition-phase', value);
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
      this.hideTimer = setTimeout(() => {
        this.hideTimer = null;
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
    if (this.hideTimer !== null) clearTimeout(this.hideTimer);
    this.hideTimer = null;
  }

  private onCirrusLoaded(): void {
    this.loadedCirrus += 1;
    if (this.loadedCirrus >= 6) {
      writeAttribute(this.root, 'data-cloud-asset', 'cirrus-01');
      this.writeState();
    }
  }

  private onCirrusFailed(): void {
    this.failed = true;
    writeAttribute(this.root, 'data-cloud-asset', 'cirrus-01');
    this.writeState();
  }

  private writeState(): void {
    writeAttribute(this.root, 'data-cloud-state', resolveCloudState(this.loadedCirrus, 6, this.visibleCirrus, this.failed));
  }
}
