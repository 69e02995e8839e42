// The wiring the rain and snow layers share: attach to the master scene, observe
// their inputs on #scene, re-evaluate on the scene event and a quality change,
// and one crossfade on their own opacity property.
import { observeAttributeNames, writeAttribute } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { Crossfade } from './crossfade';
import { qualityProfileChangeEvent } from './quality-profiles';
import { writeStyle } from './style-writer';

export abstract class PrecipitationLayer {
  protected scene: HTMLElement | null = null;
  protected readonly crossfade: Crossfade;
  private attached = false;
  private readonly disposables = new Disposables();

  protected constructor(
    readonly root: HTMLDivElement,
    /** "rain" or "snow": the prefix of its attributes and custom properties. */
    private readonly prefix: string,
    private readonly observed: readonly string[],
    crossfadeMs: number,
  ) {
    root.setAttribute('aria-hidden', 'true');
    this.crossfade = new Crossfade(crossfadeMs, {
      setPhase: (phase) => writeAttribute(root, `data-${prefix}-transition-phase`, phase),
      setOpacity: (opacity) => writeStyle(root, `--${prefix}-crossfade-opacity`, opacity),
      // Style only, no layout: enough for the opacity transition to start from 0.
      flush: () => void getComputedStyle(root).opacity,
    });
  }

  start(scene: HTMLElement): void {
    if (this.attached) return;
    this.scene = scene;
    const master = scene.querySelector(':scope > .master-scene');
    if (!master) return;
    this.attached = true;
    master.append(this.root);
    const d = this.disposables;
    d.observe(observeAttributeNames(scene, this.observed, () => this.update()));
    d.listen(scene, sceneWeatherChangeEvent, () => this.update());
    d.listen(window, qualityProfileChangeEvent, () => this.update());
    this.update();
  }

  stop(): void {
    this.disposables.dispose();
    this.crossfade.cancel();
    this.root.remove();
    writeAttribute(this.root, `data-${this.prefix}-state`, 'idle');
    this.attached = false;
    this.scene = null;
  }

  update(): void {
    if (this.scene && this.attached) this.render(this.scene);
  }

  protected abstract render(scene: HTMLElement): void;
}
