// Clears the developer previews whenever the developer data mode changes, so the
// new data source shows without a forced rain, snow, fog or aurora.
import { defineAttribute, textFormat } from '../foundation/attribute-key';
import { writeAttribute } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { weatherPreviewKeys } from './scene-weather-plan';

/** On #scene: which preview the reset cleared last. */
export const weatherPreviewResetAttributes = {
  lifecycle: defineAttribute('data-weather-preview-lifecycle', textFormat),
} as const;
const previewKeys = weatherPreviewResetAttributes;

const dataModes: ReadonlySet<string> = new Set(['mock', 'simulation', 'live']);

function setSelectValue(root: ParentNode, selector: string, value: string): void {
  const element = root.querySelector(selector);
  if (element && 'value' in element) (element as HTMLSelectElement | HTMLInputElement).value = value;
}

export function clearWeatherPreviews(scene: HTMLElement, root: ParentNode = document): void {
  for (const key of weatherPreviewKeys) writeAttribute(scene, key.name, null);
  setSelectValue(root, '#rain-preview-select', 'auto');
  setSelectValue(root, '#snow-preview-select', 'auto');
  setSelectValue(root, '#fog-preview-level', 'none');
  const aurora = root.querySelector('#aurora-visual-preview');
  if (aurora && 'checked' in aurora) (aurora as HTMLInputElement).checked = false;
}

export class WeatherPreviewReset {
  private readonly disposables = new Disposables();
  private started = false;

  constructor(
    private readonly scene: HTMLElement,
    private readonly root: Document = document,
  ) {}

  start(): void {
    if (this.started) return;
    this.started = true;
    this.disposables.listen(this.root, 'change', (event) => this.onChange(event), { capture: true });
  }

  stop(): void {
    this.started = false;
    this.disposables.dispose();
  }

  private onChange(event: Event): void {
    const target = event.target;
    const view = this.root.defaultView;
    if (!view || !(target instanceof view.HTMLInputElement)) return;
    if (target.name !== 'developer-data-mode' || !target.checked || !dataModes.has(target.value)) return;
    clearWeatherPreviews(this.scene, this.root);
    previewKeys.lifecycle.write(this.scene, `cleared-for-${target.value}`);
    this.scene.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { bubbles: false }));
  }
}
