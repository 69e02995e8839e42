// One family for the developer panel's live layer sections: a heading with the
// layer's state, a grid of cells read from the layer's attributes every 500 ms,
// and for five of them a preview control that writes a #scene attribute.
import type { AnyAttributeKey } from '../foundation/attribute-key';
import { writeAttribute } from '../foundation/attribute-observer';
import { Disposables } from '../foundation/disposables';
import { sceneWeatherChangeEvent } from '../foundation/scene-events';
import { prefersReducedMotion } from '../scene/artwork-manager';

export const hudRefreshMs = 500;
export const noValue = '—';

/** What a cell may read at one refresh; every element is looked up anew. */
export interface HudReadContext {
  layer: Element | null;
  scene: HTMLElement | null;
  master: HTMLElement | null;
  reducedMotion: boolean;
}

export interface HudCell {
  label: string;
  id: string;
  /** An attribute of the layer element, or a value worked out from the context. */
  read: AnyAttributeKey | ((context: HudReadContext) => string | null);
  /** Shown when nothing is read; "—" unless given. */
  fallback?: string;
  /** Appended to whatever is shown, the fallback included. */
  suffix?: string;
  initial?: string;
}

export interface HudSelectPreview {
  kind: 'select';
  id: string;
  caption: string;
  options: ReadonlyArray<readonly [value: string, text: string]>;
  /** The attribute written on #scene. */
  attribute: AnyAttributeKey;
  /** The value that removes the attribute; without one every value is written. */
  removeOn?: string;
  /** Chosen at start without writing anything. */
  initial: string;
  /** Whether a change also sends the scene weather event. */
  sendsWeatherEvent: boolean;
}

export interface HudCheckboxPreview {
  kind: 'checkbox';
  id: string;
  caption: string;
  attribute: AnyAttributeKey;
  checked: string;
  unchecked: string;
}

export type HudPreview = HudSelectPreview | HudCheckboxPreview;

export interface HudReason {
  id: string;
  initial: string;
  read(context: HudReadContext, cellValues: ReadonlyMap<string, string>): string;
}

export interface HudSectionSpec {
  key: string;
  title: string;
  /** The element whose attributes the cells read; the first match in the document. */
  layer(doc: Document): Element | null;
  state: HudCell;
  cells: readonly HudCell[];
  ariaLabel?: string;
  preview?: HudPreview;
  reason?: HudReason;
  /** Start also needs `#developer-panel`. */
  requiresPanel?: boolean;
  /** Nothing is updated while this is false. */
  refreshWhen?(context: HudReadContext): boolean;
}

export interface HudSectionOptions {
  document?: Document;
}

/** Text set only when it changed, so a quiet poll writes nothing. */
export function setCellText(element: Element, text: string): void {
  if (element.textContent !== text) element.textContent = text;
}

function readCell(cell: HudCell, context: HudReadContext): string {
  const read = cell.read;
  const value = typeof read === 'function' ? read(context) : context.layer ? read.text(context.layer) : null;
  return `${value ?? cell.fallback ?? noValue}${cell.suffix ?? ''}`;
}

export class HudSection {
  private readonly doc: Document;
  private readonly disposables = new Disposables();
  private section: HTMLElement | null = null;
  private readonly values = new Map<string, HTMLElement>();
  private reasonElement: HTMLElement | null = null;
  private control: HTMLSelectElement | HTMLInputElement | null = null;

  // Looks nothing up: the boot builds every section, developer tools on or off.
  constructor(
    readonly spec: HudSectionSpec,
    options: HudSectionOptions = {},
  ) {
    this.doc = options.document ?? document;
  }

  get element(): HTMLElement | null {
    return this.section;
  }

  start(): void {
    if (this.section) return;
    const doc = this.doc;
    const controls = doc.querySelector('.developer-controls');
    if (!controls || (this.spec.requiresPanel && !doc.getElementById('developer-panel'))) return;
    const section = this.build();
    this.section = section;
    controls.before(section);
    const control = this.control;
    if (control) this.disposables.listen(control as HTMLElement, 'change', () => this.onPreviewChange());
    this.refresh();
    this.disposables.interval(() => this.refresh(), hudRefreshMs);
  }

  stop(): void {
    this.disposables.dispose();
    const preview = this.spec.preview;
    const scene = this.doc.getElementById('scene');
    if (this.section && preview && scene) writeAttribute(scene, preview.attribute.name, null);
    this.section?.remove();
    this.section = null;
    this.values.clear();
    this.reasonElement = null;
    this.control = null;
  }

  refresh(): void {
    if (!this.section) return;
    const doc = this.doc;
    const context: HudReadContext = {
      layer: this.spec.layer(doc),
      scene: doc.getElementById('scene'),
      master: doc.querySelector<HTMLElement>('#scene > .master-scene'),
      reducedMotion: prefersReducedMotion(doc.defaultView),
    };
    if (this.spec.refreshWhen && !this.spec.refreshWhen(context)) return;
    const shown = new Map<string, string>();
    for (const cell of [this.spec.state, ...this.spec.cells]) {
      const element = this.values.get(cell.id);
      if (!element) continue;
      const text = readCell(cell, context);
      shown.set(cell.id, text);
      setCellText(element, text);
    }
    if (this.reasonElement && this.spec.reason) setCellText(this.reasonElement, this.spec.reason.read(context, shown));
  }

  private onPreviewChange(): void {
    const preview = this.spec.preview;
    const control = this.control;
    const scene = this.doc.getElementById('scene');
    if (!preview || !control || !scene) return;
    if (preview.kind === 'checkbox') {
      writeAttribute(scene, preview.attribute.name, (control as HTMLInputElement).checked ? preview.checked : preview.unchecked);
      return;
    }
    const value = control.value;
    writeAttribute(scene, preview.attribute.name, value === preview.removeOn ? null : value);
    if (preview.sendsWeatherEvent) scene.dispatchEvent(new CustomEvent(sceneWeatherChangeEvent, { bubbles: false }));
  }

  private build(): HTMLElement {
    const doc = this.doc;
    const spec = this.spec;
    const headingId = `developer-${spec.key}-heading`;
    const section = doc.createElement('section');
    section.className = 'developer-quality-section';
    section.setAttribute('aria-labelledby', headingId);

    const heading = doc.createElement('div');
    heading.className = 'developer-quality-heading';
    const title = doc.createElement('span');
    title.id = headingId;
    title.textContent = spec.title;
    const state = doc.createElement('strong');
    state.id = spec.state.id;
    state.textContent = spec.state.initial ?? noValue;
    this.values.set(spec.state.id, state);
    heading.append(title, state);

    const hud = doc.createElement('div');
    hud.className = 'quality-performance-hud';
    if (spec.ariaLabel) hud.setAttribute('aria-label', spec.ariaLabel);
    const grid = doc.createElement('div');
    grid.className = 'quality-hud-grid';
    for (const cell of spec.cells) {
      const box = doc.createElement('div');
      const label = doc.createElement('span');
      label.textContent = cell.label;
      const value = doc.createElement('strong');
      value.id = cell.id;
      value.textContent = cell.initial ?? noValue;
      this.values.set(cell.id, value);
      box.append(label, value);
      grid.append(box);
    }
    hud.append(grid);
    if (spec.reason) {
      const reason = doc.createElement('p');
      reason.id = spec.reason.id;
      reason.className = 'quality-hud-reason';
      reason.textContent = spec.reason.initial;
      this.reasonElement = reason;
      hud.append(reason);
    }
    if (spec.preview) hud.append(this.buildPreview(spec.preview));
    section.append(heading, hud);
    return section;
  }

  private buildPreview(preview: HudPreview): HTMLElement {
    const doc = this.doc;
    const label = doc.createElement('label');
    label.className = 'quality-hud-reason';
    const caption = doc.createElement('span');
    caption.textContent = preview.caption;
    if (preview.kind === 'checkbox') {
      const box = doc.createElement('input');
      box.type = 'checkbox';
      box.id = preview.id;
      this.control = box;
      // The caption follows the box.
      label.append(box, caption);
      return label;
    }
    const select = doc.createElement('select');
    select.id = preview.id;
    for (const [value, text] of preview.options) select.append(new Option(text, value));
    select.value = preview.initial;
    this.control = select;
    label.append(caption, select);
    return label;
  }
}
