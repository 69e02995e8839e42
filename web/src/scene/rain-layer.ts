// Falling rain over the master scene: two sheets of slanted streaks drawn and moved
// by the style sheet. The script picks the intensity class, the slant and speed
// from the wind, and crossfades when precipitation turns between rain and snow.
import '../../styles/scene-rain.css';
import { attributeNames, type AnyAttributeKey } from '../foundation/attribute-key';
import { formatAttributeNumber } from '../foundation/number-format';
import { graphicsProfileAttribute, providerModeAttribute } from '../foundation/scene-attributes';
import { weatherPublication } from '../weather/weather-attributes';
import { clamp } from './clamp';
import { PrecipitationLayer, precipitationLayerAttributes } from './precipitation-layer';
import {
  classForMode,
  precipitationIntensityFor,
  precipitationSource,
  precipitationTransition,
  radians,
  rainShareForTemperature,
  readNumber,
  readPrecipitationInputs,
  temperatureText,
  windText,
  type IntensityClass,
  type PrecipitationInputs,
} from './precipitation-inputs';
import { rainPreviewRateAttribute, scenePublication } from './scene-weather-plan';
import { writeStyle } from './style-writer';

export const rainCrossfadeMs = 700;

export const rainIntensityOpacity: Readonly<Record<IntensityClass, number>> = Object.freeze({ off: 0, light: 0.34, moderate: 0.48, heavy: 0.78 });

/** What the rain layer's root says about it; the developer tools and the tests read it. */
export const rainAttributes = precipitationLayerAttributes.rain;

export const rainObservedAttributes: readonly AnyAttributeKey[] = Object.freeze([
  rainPreviewRateAttribute,
  graphicsProfileAttribute,
  providerModeAttribute,
  scenePublication.precipitationMode,
  scenePublication.planRain,
  scenePublication.transitionRain,
  scenePublication.precipitation,
  scenePublication.temperature,
  weatherPublication.precipitation,
  weatherPublication.temperature,
  weatherPublication.windSpeed,
  weatherPublication.windDirection,
]);

/** The gradient angle of the streaks; 108° is calm, the wind leans it up to 14° either way. */
export function rainAngleDegrees(directionDegrees: number, speed: number): number {
  return 108 + Math.sin(radians(directionDegrees)) * Math.min(speed / 18, 1) * 14;
}

/** Slants and fall periods of the two sheets as custom properties. */
export function rainMotionProperties(directionDegrees: number, speed: number): Record<string, string> {
  const angle = rainAngleDegrees(directionDegrees, speed);
  const deg = (offset: number) => `${formatAttributeNumber(angle + offset, 1)}deg`;
  const factor = clamp(speed / 8, 0.75, 1.65);
  return {
    '--rain-angle-near-a': deg(-2),
    '--rain-angle-near-b': deg(3),
    '--rain-angle-near-c': deg(-6),
    '--rain-angle-far-a': deg(-1),
    '--rain-angle-far-b': deg(4),
    '--rain-angle-far-c': deg(-5),
    '--rain-speed-near': `${formatAttributeNumber(0.9 / factor, 2)}s`,
    '--rain-speed-far': `${formatAttributeNumber(1.42 / factor, 2)}s`,
  };
}

/** The rain preview rate: a number (negative taken as 0), or null for no preview. */
/** The rain the scene asks for at `rate`: a preview shows its own rate, else the plan and the scene's mode decide. */
function rainTarget(previewing: boolean, rate: number, inputs: PrecipitationInputs): IntensityClass {
  if (previewing) return precipitationIntensityFor(rate);
  const mode = inputs.mode;
  if (!inputs.planActive || mode === 'snow' || mode === 'none') return 'off';
  return classForMode(precipitationIntensityFor(rate), mode, 'rain');
}

function readRainPreview(scene: Element): number | null {
  const value = readNumber(scene, rainPreviewRateAttribute.name);
  return value === null ? null : Math.max(0, value);
}

export class RainLayer extends PrecipitationLayer {
  private lastVisible: IntensityClass = 'off';

  constructor(doc: Document = document) {
    const root = doc.createElement('div');
    root.className = 'rain-layer';
    const far = doc.createElement('div');
    far.className = 'rain-sheet rain-sheet-far';
    const near = doc.createElement('div');
    near.className = 'rain-sheet rain-sheet-near';
    root.append(far, near);
    super(root, 'rain', attributeNames(rainObservedAttributes), rainCrossfadeMs);
    rainAttributes.state.write(root, 'idle');
    rainAttributes.plan.write(root, 'active');
    rainAttributes.transition.write(root, 'instant');
    rainAttributes.transitionPhase.write(root, 'idle');
  }

  protected render(scene: HTMLElement): void {
    const inputs = readPrecipitationInputs(scene, scenePublication.planRain.name);
    const preview = readRainPreview(scene);
    const previewing = preview !== null;
    const rawRate = preview ?? inputs.rate;
    const share = rainShareForTemperature(inputs.temperatureCelsius);
    const rate = rawRate * share;
    const mode = inputs.mode;
    const target = rainTarget(previewing, rate, inputs);
    const transition = precipitationTransition(previewing, inputs, scenePublication.transitionRain.text(scene));

    this.crossfade.cancel();
    const shown = transition === 'crossfade-out' ? this.lastVisible : target;
    if (shown !== 'off' && transition !== 'crossfade-out') this.lastVisible = shown;

    const root = this.root;
    const moving = shown !== 'off' && !inputs.legacy && !inputs.reducedMotion;
    const keys = rainAttributes;
    keys.state.write(root, shown === 'off' ? 'off' : transition === 'crossfade-out' ? 'transitioning' : 'visible');
    keys.intensity.write(root, shown);
    keys.source.write(root, precipitationSource(previewing, inputs));
    keys.plan.write(root, inputs.planActive ? 'active' : 'inactive');
    keys.transition.write(root, transition);
    keys.motion.write(root, moving ? 'drift' : 'static');
    keys.legacyOverride.write(root, inputs.legacy ? 'active' : 'inactive');
    keys.preview.write(root, previewing ? 'active' : 'inactive');
    keys.rate.write(root, rate);
    keys.rawRate.write(root, rawRate);
    keys.share.write(root, share);
    keys.sceneMode.write(root, mode ?? 'legacy-auto');
    keys.temperature.write(root, temperatureText(inputs.temperatureCelsius));
    keys.wind.write(root, windText(inputs.windSpeed, inputs.windDirection));
    writeStyle(root, '--rain-intensity', formatAttributeNumber(rainIntensityOpacity[shown], 2));
    for (const [name, value] of Object.entries(rainMotionProperties(inputs.windDirection, inputs.windSpeed))) writeStyle(root, name, value);

    this.crossfade.run(transition, shown !== 'off', () => this.endFadeOut());
    if (transition !== 'crossfade-out' && shown === 'off') this.lastVisible = 'off';
  }

  private endFadeOut(): void {
    const root = this.root;
    rainAttributes.state.write(root, 'off');
    rainAttributes.intensity.write(root, 'off');
    rainAttributes.transitionPhase.write(root, 'idle');
    writeStyle(root, '--rain-intensity', '0');
    writeStyle(root, '--rain-crossfade-opacity', '1');
    this.lastVisible = 'off';
  }
}
