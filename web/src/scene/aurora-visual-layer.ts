// Northern lights over the upper sky: six soft ribbons shown when the lighting
// phase is night and the published aurora score is high enough, or on preview.
import '../../styles/scene-aurora.css';
import { activityFormat, attributeNames, defineAttribute, fixedNumberFormat, oneOf, shortestNumberFormat, textFormat } from '../foundation/attribute-key';
import { formatAttributeNumber } from '../foundation/number-format';
import { auroraScoreAttribute, graphicsProfileAttribute } from '../foundation/scene-attributes';
import { isLegacyProfile, OverlayMount, overlayElement, reducedMotion } from './overlay-support';
import { qualityProfileChangeEvent } from './quality-profiles';
import { auroraPreviewAttribute } from './scene-weather-plan';
import { lightingPhaseAttribute } from './sky-phase-lighting';
import { writeStyle } from './style-writer';

export type AuroraVisualReason = 'visible' | 'daylight' | 'score-below-threshold' | 'hidden';

const auroraRibbonCount = 6;
const auroraLegacyRibbonCount = 3;
const auroraVisibleScore = 3;
const auroraPreviewScore = 6;

/** What the aurora layer says about itself; the developer tools read it. */
export const auroraVisualAttributes = {
  state: defineAttribute('data-aurora-visual-state', oneOf(['idle', 'visible', 'hidden'])),
  reason: defineAttribute('data-aurora-visual-reason', oneOf<AuroraVisualReason>(['visible', 'daylight', 'score-below-threshold', 'hidden'])),
  motion: defineAttribute('data-aurora-visual-motion', oneOf(['drift', 'static'])),
  legacyOverride: defineAttribute('data-aurora-visual-legacy-override', activityFormat),
  phase: defineAttribute('data-aurora-visual-phase', textFormat),
  lightingPhase: defineAttribute('data-aurora-visual-lighting-phase', textFormat),
  score: defineAttribute('data-aurora-visual-score', fixedNumberFormat(1)),
  liveScore: defineAttribute('data-aurora-visual-live-score', fixedNumberFormat(1)),
  intensity: defineAttribute('data-aurora-visual-intensity', fixedNumberFormat(2)),
  preview: defineAttribute('data-aurora-visual-preview', activityFormat),
  ribbonCount: defineAttribute('data-aurora-visual-ribbon-count', shortestNumberFormat),
} as const;

export interface AuroraVisualInputs {
  /** `data-aurora-score` as written, null when absent. */
  readonly scoreText: string | null;
  readonly preview: boolean;
  /** `.master-scene`'s `data-lighting-phase`, null when absent. */
  readonly lightingPhase: string | null;
  readonly legacy: boolean;
  readonly reducedMotion: boolean;
}

export interface AuroraVisualState {
  readonly visible: boolean;
  readonly reason: AuroraVisualReason;
  readonly motion: 'drift' | 'static';
  readonly phase: string;
  readonly lightingPhase: string;
  readonly score: number;
  readonly liveScore: number;
  readonly intensity: number;
  readonly preview: boolean;
  readonly ribbonCount: number;
  readonly legacy: boolean;
}

export function auroraVisualState(inputs: AuroraVisualInputs): AuroraVisualState {
  const lightingPhase = inputs.lightingPhase ?? 'day';
  const liveScore = inputs.scoreText === null ? 0 : Number(inputs.scoreText);
  // A score that is not a number stays NaN, so it never reaches the threshold.
  const score = inputs.preview ? Math.max(auroraPreviewScore, liveScore) : liveScore;
  const dark = inputs.preview || lightingPhase === 'night';
  const visible = dark && score >= auroraVisibleScore;
  const intensity = visible ? Math.min(1, Math.max(0.18, score / 10)) : 0;
  let reason: AuroraVisualReason;
  if (visible) reason = 'visible';
  else if (dark) reason = score < auroraVisibleScore ? 'score-below-threshold' : 'hidden';
  else reason = 'daylight';
  return {
    visible,
    reason,
    motion: visible && !inputs.legacy && !inputs.reducedMotion ? 'drift' : 'static',
    phase: inputs.preview ? 'preview-night' : lightingPhase,
    lightingPhase,
    score,
    liveScore,
    intensity,
    preview: inputs.preview,
    ribbonCount: inputs.legacy ? auroraLegacyRibbonCount : auroraRibbonCount,
    legacy: inputs.legacy,
  };
}

const sceneAttributes = [auroraScoreAttribute, auroraPreviewAttribute, graphicsProfileAttribute];

export class AuroraVisualLayer {
  readonly element: HTMLDivElement;
  private readonly mount: OverlayMount;

  constructor(doc: Document = document) {
    const ribbons = Array.from({ length: auroraRibbonCount }, (_, index) => `aurora-ribbon aurora-ribbon-${index + 1}`);
    this.element = overlayElement(doc, 'aurora-visual-layer', ribbons);
    auroraVisualAttributes.state.write(this.element, 'idle');
    this.mount = new OverlayMount(this.element);
  }

  start(scene: HTMLElement): void {
    const master = this.mount.attach(scene);
    if (!master) return;
    const observer = new MutationObserver(() => this.update());
    observer.observe(scene, { attributes: true, attributeFilter: attributeNames(sceneAttributes) });
    observer.observe(master, { attributes: true, attributeFilter: attributeNames([lightingPhaseAttribute]) });
    this.mount.lifetime.observe(observer);
    this.mount.lifetime.listen(scene.ownerDocument.defaultView ?? window, qualityProfileChangeEvent, () => this.update());
    this.update();
  }

  stop(): void {
    this.mount.detach();
    auroraVisualAttributes.state.write(this.element, 'idle');
  }

  private update(): void {
    const { scene, master } = this.mount;
    if (!scene || !master?.isConnected) return;
    const state = auroraVisualState({
      scoreText: auroraScoreAttribute.text(scene),
      preview: auroraPreviewAttribute.read(scene) === 'active',
      lightingPhase: lightingPhaseAttribute.text(master),
      legacy: isLegacyProfile(scene),
      reducedMotion: reducedMotion(scene),
    });
    const element = this.element;
    const keys = auroraVisualAttributes;
    keys.state.write(element, state.visible ? 'visible' : 'hidden');
    keys.reason.write(element, state.reason);
    keys.motion.write(element, state.motion);
    keys.legacyOverride.write(element, state.legacy ? 'active' : 'inactive');
    keys.phase.write(element, state.phase);
    keys.lightingPhase.write(element, state.lightingPhase);
    keys.score.write(element, state.score);
    keys.liveScore.write(element, state.liveScore);
    keys.intensity.write(element, state.intensity);
    keys.preview.write(element, state.preview ? 'active' : 'inactive');
    keys.ribbonCount.write(element, state.ribbonCount);
    writeStyle(element, '--aurora-intensity', formatAttributeNumber(state.intensity, 2));
  }
}
