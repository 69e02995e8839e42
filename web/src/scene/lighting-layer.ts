// Solar lighting of the render pipeline: a multiply-blended darkening with a
// golden glow and a blue wash, from the sun of the scene time and the lighting levels.
import { defineAttribute, textFormat } from '../foundation/attribute-key';
import '../../styles/scene-pipeline.css';
import { formatAttributeNumber } from '../foundation/number-format';
import { clamp, clamp01 } from './clamp';
import type { FrameContext, SceneLayer } from './render-pipeline';
import type { PerformanceLevel, SceneState } from './scene-state';
import { solarPosition, solarPositionOfSun } from './lighting-sun';
import { forgetStyles, writeStyle, writeStyles } from './style-writer';

/** On the lighting layer: the daylight factor it draws, 0 to 1 with three decimals. */
export const solarLightingAttributes = {
  lighting: defineAttribute('data-solar-lighting', textFormat),
} as const;
const lightingKeys = solarLightingAttributes;

const lightingTransition = 'opacity 700ms ease-in-out, background-image 1100ms ease-in-out';

export interface SolarLighting {
  readonly daylightFactor: number;
  readonly darkness: number;
  readonly goldenAlpha: number;
  readonly blueAlpha: number;
  /** Horizontal position of the golden glow, percent. */
  readonly glowX: number;
  readonly backgroundImage: string;
}

function finiteOr(value: number, fallback: number): number {
  return Number.isFinite(value) ? value : fallback;
}

export function composeSolarLighting(state: SceneState): SolarLighting {
  const real = state.time.sun;
  const sun = real ? solarPositionOfSun(real.elevation, real.azimuth) : solarPosition(state.time.dayProgress);
  const ambient = clamp01(finiteOr(state.lighting.ambientLight, 1));
  const foreground = clamp01(finiteOr(state.lighting.foregroundBrightness, 1));
  const nearHorizon = clamp(1 - Math.abs(sun.altitude) / 18, 0, 1);
  const glowX = 50 + Math.sin(((sun.azimuth - 180) * Math.PI) / 180) * 50;
  const goldenAlpha = sun.goldenHour ? 0.12 * nearHorizon : 0;
  const blueAlpha = sun.blueHour ? 0.1 * nearHorizon : 0;
  const darkness = clamp(1 - (0.55 * ambient + 0.2 * foreground + 0.25 * sun.daylightFactor), 0, 0.82);
  const backgroundImage = [
    `radial-gradient(ellipse 72% 62% at ${formatAttributeNumber(glowX, 1)}% 82%, rgba(255, 166, 96, ${goldenAlpha}) 0%, rgba(255, 166, 96, 0) 72%)`,
    `linear-gradient(to bottom, rgba(76, 112, 176, ${blueAlpha}) 0%, rgba(18, 34, 72, 0) 64%)`,
    'linear-gradient(rgb(2 8 18), rgb(2 8 18))',
  ].join(', ');
  return { daylightFactor: sun.daylightFactor, darkness, goldenAlpha, blueAlpha, glowX, backgroundImage };
}

export class LightingLayer implements SceneLayer {
  readonly id = 'lighting';
  private root: HTMLDivElement | null = null;

  initialize(container: HTMLElement): void {
    if (this.root) return;
    const root = container.ownerDocument.createElement('div');
    root.className = 'scene-layer lighting-layer';
    root.setAttribute('aria-hidden', 'true');
    writeStyles(root, {
      // The window's box, as the artwork it lights.
      position: 'fixed',
      inset: '0',
      'pointer-events': 'none',
      'z-index': '120',
      'mix-blend-mode': 'multiply',
    });
    container.append(root);
    this.root = root;
  }

  isEnabled(state: SceneState): boolean {
    return state.layers.lighting;
  }

  update(_frame: FrameContext, _state: SceneState): void {}

  render(state: SceneState, _frame: FrameContext): void {
    if (!this.root) throw new Error('LightingLayer must be initialized before rendering.');
    const lighting = composeSolarLighting(state);
    lightingKeys.lighting.write(this.root, formatAttributeNumber(lighting.daylightFactor, 3));
    writeStyle(this.root, 'background-image', lighting.backgroundImage);
    writeStyle(this.root, 'opacity', String(lighting.darkness));
  }

  resize(_width: number, _height: number): void {}

  setPerformanceLevel(level: PerformanceLevel): void {
    if (!this.root) return;
    writeStyle(this.root, 'transition', level === 'low' ? 'none' : lightingTransition);
  }

  setVisible(visible: boolean): void {
    if (this.root) writeStyle(this.root, 'display', visible ? 'block' : 'none');
  }

  dispose(): void {
    if (this.root) {
      forgetStyles(this.root);
      this.root.remove();
    }
    this.root = null;
  }

  get element(): HTMLElement | null {
    return this.root;
  }
}
