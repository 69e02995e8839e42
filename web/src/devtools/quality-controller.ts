// The "Afköst" section of the developer panel: chooses the rendering quality
// profile (automatically or by hand), the only sender of the quality event, and a
// performance and camera readout refreshed every 500 ms.
import { Disposables } from '../foundation/disposables';
import { formatAttributeNumber } from '../foundation/number-format';
import { getQualityProfile, qualityProfileChangeEvent, qualityProfileOrder, qualityProfiles, type QualityProfileChangeDetail, type QualityProfileId } from '../scene/quality-profiles';
import { hudRefreshMs, noValue, setCellText } from './hud-section';
import { booleanFormat, defineAttribute, fixedNumberFormat, oneOf, shortestNumberFormat, textFormat, type AnyAttributeKey } from '../foundation/attribute-key';
import { graphicsProfileAttribute, measuredMotionFpsAttribute } from '../foundation/scene-attributes';
import { artworkSceneAttribute, motionProfileAttribute, viewportProfileAttribute } from '../scene/artwork-manager';
import { cameraAttributes } from '../scene/camera-controller';
import { diagnosticsAttributes } from './diagnostics-attributes';

/** The chosen profile on #scene (with its budgets) and on the developer panel. */
export const qualityAttributes = {
  selection: defineAttribute('data-quality-selection', textFormat),
  profile: defineAttribute('data-quality-profile', oneOf<QualityProfileId>(qualityProfileOrder)),
  targetFps: defineAttribute('data-quality-target-fps', shortestNumberFormat),
  cloudMasses: defineAttribute('data-quality-cloud-masses', shortestNumberFormat),
  volumeLayers: defineAttribute('data-quality-volume-layers', shortestNumberFormat),
} as const;

/** The performance readout's figures on the developer panel. */
export const qualityHudAttributes = {
  ready: defineAttribute('data-quality-hud-ready', booleanFormat),
  profile: defineAttribute('data-quality-hud-profile', oneOf<QualityProfileId>(qualityProfileOrder)),
  averageFps: defineAttribute('data-quality-hud-average-fps', fixedNumberFormat(1)),
  minimumFps: defineAttribute('data-quality-hud-minimum-fps', shortestNumberFormat),
  maximumFps: defineAttribute('data-quality-hud-maximum-fps', shortestNumberFormat),
} as const;

const qualityHistoryLimit = 120;
const warmingUp = 'Mælingar hitna upp…';

const cells: ReadonlyArray<readonly [label: string, id: string, initial: string]> = [
  ['FPS núna', 'quality-hud-fps', noValue],
  ['Frame time', 'quality-hud-frame-time', noValue],
  ['Meðaltal', 'quality-hud-average', noValue],
  ['Lágmark / hámark', 'quality-hud-range', noValue],
  ['Markmið', 'quality-hud-target', '45'],
  ['Artwork motion', 'quality-hud-motion', noValue],
  ['Viewport', 'quality-hud-viewport', noValue],
  ['Sena', 'quality-hud-scene', noValue],
  ['Camera', 'quality-hud-camera', noValue],
  ['Staða X / Y', 'quality-hud-camera-position', noValue],
  ['Zoom', 'quality-hud-camera-zoom', noValue],
  ['Drift phase', 'quality-hud-camera-phase', noValue],
  ['Cycle', 'quality-hud-camera-cycle', noValue],
  ['Amplitude X / Y', 'quality-hud-camera-amplitude', noValue],
  ['Legacy override', 'quality-hud-camera-override', noValue],
];

const profileOptionText = (id: QualityProfileId): string => `${qualityProfiles[id].label} · ${qualityProfiles[id].targetFramesPerSecond} FPS`;

function numberOf(element: Element | null, key: AnyAttributeKey): number {
  const value = Number((element ? key.text(element) : null) ?? '');
  return Number.isFinite(value) ? value : 0;
}

export interface QualityControllerOptions {
  document?: Document;
}

export class QualityController {
  private readonly doc: Document;
  private readonly disposables = new Disposables();
  private section: HTMLElement | null = null;
  private select: HTMLSelectElement | null = null;
  private autoOption: HTMLOptionElement | null = null;
  private activeLabel: HTMLElement | null = null;
  private reason: HTMLElement | null = null;
  private readonly values = new Map<string, HTMLElement>();
  private history: number[] = [];
  private selectionValue = 'auto';
  private profile: QualityProfileId = 'balanced';

  // Looks nothing up: the boot builds it with developer tools off too.
  constructor(options: QualityControllerOptions = {}) {
    this.doc = options.document ?? document;
  }

  get selection(): string {
    return this.selectionValue;
  }

  get profileId(): QualityProfileId {
    return this.profile;
  }

  /** Frame-rate samples, oldest first. */
  get samples(): readonly number[] {
    return this.history;
  }

  start(): void {
    if (this.section) return;
    const doc = this.doc;
    const controls = doc.querySelector('.developer-controls');
    if (!doc.getElementById('developer-panel') || !controls) return;
    this.section = this.build();
    this.select!.value = 'auto';
    this.disposables.listen(this.select!, 'change', () => this.applySelection(this.select!.value));
    controls.before(this.section);
    this.applySelection('auto');
    this.refreshHud();
    this.disposables.interval(() => this.refreshHud(), hudRefreshMs);
  }

  stop(): void {
    this.disposables.dispose();
    this.history = [];
    this.section?.remove();
    this.section = null;
    this.select = null;
    this.autoOption = null;
    this.activeLabel = null;
    this.reason = null;
    this.values.clear();
  }

  applySelection(selection: string): void {
    const chosen = getQualityProfile(selection);
    this.selectionValue = chosen ? chosen.id : 'auto';
    this.applyProfile(this.selectionValue, chosen ? chosen.id : this.resolveAutomaticProfile());
  }

  resolveAutomaticProfile(): QualityProfileId {
    return graphicsProfileOf(this.doc.getElementById('scene')) === 'legacy' ? 'low' : 'balanced';
  }

  applyProfile(selection: string, profileId: QualityProfileId): void {
    this.profile = profileId;
    const profile = qualityProfiles[profileId];
    if (this.activeLabel) setCellText(this.activeLabel, selection === 'auto' ? `Auto · ${profile.label}` : profile.label);
    this.refreshAutoOption();
    const scene = this.doc.getElementById('scene');
    if (scene) {
      const keys = qualityAttributes;
      keys.selection.write(scene, selection);
      keys.profile.write(scene, profileId);
      keys.targetFps.write(scene, profile.targetFramesPerSecond);
      keys.cloudMasses.write(scene, profile.maximumCloudMasses);
      keys.volumeLayers.write(scene, profile.skyVolumeLayers);
    }
    const panel = this.doc.getElementById('developer-panel');
    if (panel) {
      qualityAttributes.selection.write(panel, selection);
      qualityAttributes.profile.write(panel, profileId);
    }
    const view = this.doc.defaultView ?? window;
    view.dispatchEvent(new CustomEvent<QualityProfileChangeDetail>(qualityProfileChangeEvent, { detail: { selection, profileId } }));
  }

  // The auto option names what Auto would pick, also while a profile is chosen by hand.
  private refreshAutoOption(): void {
    if (this.autoOption) setCellText(this.autoOption, `Auto (${qualityProfiles[this.resolveAutomaticProfile()].label} núna)`);
  }

  refreshHud(): void {
    if (!this.section) return;
    const doc = this.doc;
    if (this.selectionValue === 'auto') {
      const resolved = this.resolveAutomaticProfile();
      if (resolved !== this.profile) {
        this.history = [];
        this.applyProfile('auto', resolved);
      }
    } else {
      this.refreshAutoOption();
    }
    const panel = doc.getElementById('developer-panel');
    const scene = doc.getElementById('scene');
    const master = doc.querySelector('#scene > .master-scene');
    const fps = numberOf(panel, diagnosticsAttributes.fps);
    const frameTime = numberOf(panel, diagnosticsAttributes.frameTime);
    if (fps > 0) {
      this.history.push(fps);
      if (this.history.length > qualityHistoryLimit) this.history.shift();
    }
    const count = this.history.length;
    const average = count === 0 ? 0 : this.history.reduce((sum, value) => sum + value, 0) / count;
    const minimum = count === 0 ? 0 : Math.min(...this.history);
    const maximum = count === 0 ? 0 : Math.max(...this.history);
    const profile = qualityProfiles[this.profile];
    const read = (element: Element | null, key: AnyAttributeKey): string => (element ? key.text(element) : null) ?? noValue;
    const motion = read(master, motionProfileAttribute);
    const measured = (master ? measuredMotionFpsAttribute.text(master) : null) ?? '';
    const camera = (key: keyof typeof cameraAttributes) => read(scene, cameraAttributes[key]);

    const texts: Record<string, string> = {
      'quality-hud-fps': fps > 0 ? String(fps) : noValue,
      'quality-hud-frame-time': fps > 0 ? `${formatAttributeNumber(frameTime, 1)} ms` : noValue,
      'quality-hud-average': average > 0 ? `${formatAttributeNumber(average, 1)} FPS` : noValue,
      'quality-hud-range': minimum > 0 ? `${minimum} / ${maximum}` : noValue,
      'quality-hud-target': String(profile.targetFramesPerSecond),
      'quality-hud-motion': measured ? `${motion} · ${measured} FPS` : motion,
      'quality-hud-viewport': read(master, viewportProfileAttribute),
      'quality-hud-scene': read(master, artworkSceneAttribute),
      'quality-hud-camera': `${camera('state')} · ${camera('motion')}`,
      'quality-hud-camera-position': `${camera('positionX')}% / ${camera('positionY')}%`,
      'quality-hud-camera-zoom': camera('zoom'),
      'quality-hud-camera-phase': camera('phase'),
      'quality-hud-camera-cycle': `${camera('cycleSeconds')} s`,
      'quality-hud-camera-amplitude': `${camera('amplitudeX')}% / ${camera('amplitudeY')}%`,
      'quality-hud-camera-override': camera('legacyOverride'),
    };
    for (const [id, text] of Object.entries(texts)) {
      const element = this.values.get(id);
      if (element) setCellText(element, text);
    }
    if (this.reason) setCellText(this.reason, this.reasonLine(fps, frameTime, motion, scene));
    if (panel) {
      const keys = qualityHudAttributes;
      keys.ready.write(panel, true);
      keys.profile.write(panel, this.profile);
      keys.averageFps.write(panel, average);
      keys.minimumFps.write(panel, minimum);
      keys.maximumFps.write(panel, maximum);
    }
  }

  private reasonLine(fps: number, frameTime: number, motion: string, scene: HTMLElement | null): string {
    const frame = formatAttributeNumber(frameTime, 1);
    const profile = qualityProfiles[this.profile];
    if (!(fps > 0)) return warmingUp;
    if (this.selectionValue === 'auto' && graphicsProfileOf(scene) === 'legacy') {
      return `Auto valdi Low vegna legacy graphics. Núverandi mæling er ${fps} FPS (${frame} ms á ramma).`;
    }
    if (motion === 'static') return `Artwork motion er óvirkt. Núverandi mæling er ${fps} FPS (${frame} ms á ramma).`;
    if (fps < profile.targetFramesPerSecond - 8) return `FPS er undir ${profile.targetFramesPerSecond}. Næsta skref er að einangra CSS og compositor-kostnað.`;
    return `${profile.label} heldur ${fps} FPS. HUD safnar afkasta- og camera-mælingum.`;
  }

  private build(): HTMLElement {
    const doc = this.doc;
    const section = doc.createElement('section');
    section.className = 'developer-quality-section';
    section.setAttribute('aria-labelledby', 'developer-quality-heading');

    const heading = doc.createElement('div');
    heading.className = 'developer-quality-heading';
    const title = doc.createElement('span');
    title.id = 'developer-quality-heading';
    title.textContent = 'Afköst';
    const active = doc.createElement('strong');
    active.id = 'developer-quality-active';
    active.textContent = 'Balanced';
    heading.append(title, active);

    const select = doc.createElement('select');
    select.id = 'developer-quality-profile';
    select.setAttribute('aria-label', 'Velja gæðastig rendering-vélar');
    const autoOption = new Option('Auto (Balanced núna)', 'auto');
    select.append(autoOption, ...qualityProfileOrder.map((id) => new Option(profileOptionText(id), id)));

    const hud = doc.createElement('div');
    hud.className = 'quality-performance-hud';
    hud.setAttribute('aria-label', 'Performance and Camera Telemetry HUD');
    const grid = doc.createElement('div');
    grid.className = 'quality-hud-grid';
    for (const [labelText, id, initial] of cells) {
      const box = doc.createElement('div');
      const label = doc.createElement('span');
      label.textContent = labelText;
      const value = doc.createElement('strong');
      value.id = id;
      value.textContent = initial;
      this.values.set(id, value);
      box.append(label, value);
      grid.append(box);
    }
    const reason = doc.createElement('p');
    reason.id = 'quality-hud-reason';
    reason.className = 'quality-hud-reason';
    reason.textContent = warmingUp;
    hud.append(grid, reason);
    section.append(heading, select, hud);

    this.select = select;
    this.autoOption = autoOption;
    this.activeLabel = active;
    this.reason = reason;
    return section;
  }
}

function graphicsProfileOf(scene: Element | null | undefined): string | undefined {
  return scene ? graphicsProfileAttribute.read(scene) : undefined;
}
