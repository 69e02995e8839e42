// The developer panel's tab switcher and the status fields of its Rendering and
// Debug tabs. Fields are refreshed on tab changes, on the aurora card's transport
// attributes and on every quality-profile change.
import { defineAttribute, textFormat } from '../foundation/attribute-key';
import type { AnyAttributeKey } from '../foundation/attribute-key';
import { observeAttributes } from '../foundation/attribute-observer';
import { buildIdentity as defaultBuildIdentity, type BuildIdentity } from '../foundation/build-identity';
import { Disposables } from '../foundation/disposables';
import { graphicsProfileAttribute, providerIdAttribute, providerModeAttribute, providerStatusAttribute } from '../foundation/scene-attributes';
import {
  auroraFallbackAttribute,
  auroraLastErrorAttribute,
  auroraProviderAttribute,
  auroraStatusAttribute,
  auroraTransportAttribute,
} from '../hazards/aurora/aurora-controller';
import { qualityProfileChangeEvent } from '../scene/quality-profiles';

/** The HUD panel's active tab and build identity; each tab button's id. */
export const developerHudAttributes = {
  hudTab: defineAttribute('data-hud-tab', textFormat),
  activeHudTab: defineAttribute('data-active-hud-tab', textFormat),
  buildCommit: defineAttribute('data-build-commit', textFormat),
  buildBranch: defineAttribute('data-build-branch', textFormat),
  buildNumber: defineAttribute('data-build-number', textFormat),
  buildProfile: defineAttribute('data-build-profile', textFormat),
} as const;
const hudKeys = developerHudAttributes;

export const hudTabIds = Object.freeze(['scene', 'weather', 'rendering', 'performance', 'debug'] as const);
export type HudTabId = (typeof hudTabIds)[number];
const defaultHudTab: HudTabId = 'weather';

const observedSceneAttributes = [auroraTransportAttribute, auroraProviderAttribute, auroraFallbackAttribute, auroraLastErrorAttribute, auroraStatusAttribute];

const auroraRows: ReadonlyArray<{ label: string; id: string; attribute: AnyAttributeKey }> = [
  { label: 'Aurora transport', id: 'hud-v2-aurora-transport', attribute: auroraTransportAttribute },
  { label: 'Aurora provider', id: 'hud-v2-aurora-provider', attribute: auroraProviderAttribute },
  { label: 'Aurora fallback', id: 'hud-v2-aurora-fallback', attribute: auroraFallbackAttribute },
  { label: 'Aurora error', id: 'hud-v2-aurora-error', attribute: auroraLastErrorAttribute },
];

const none = '—';

interface TabPair {
  id: HudTabId;
  button: HTMLElement;
  section: HTMLElement;
}

export interface DeveloperHudOptions {
  document?: Document;
  buildIdentity?: BuildIdentity;
}

export class DeveloperHud {
  private readonly doc: Document;
  private readonly identity: BuildIdentity;
  private readonly panel: HTMLElement | null;
  private readonly scene: HTMLElement | null;
  private readonly pairs: TabPair[];
  private readonly disposables = new Disposables();
  private activeTab: HudTabId = defaultHudTab;
  private started = false;

  constructor(options: DeveloperHudOptions = {}) {
    this.doc = options.document ?? document;
    this.identity = options.buildIdentity ?? defaultBuildIdentity;
    this.panel = this.doc.getElementById('developer-panel');
    this.scene = this.doc.getElementById('scene');
    this.pairs = [];
    for (const id of hudTabIds) {
      const button = this.doc.getElementById(`developer-tab-${id}`);
      const section = this.doc.getElementById(`developer-panel-${id}`);
      if (button && section) this.pairs.push({ id, button, section });
    }
  }

  get active(): HudTabId {
    return this.activeTab;
  }

  start(): void {
    if (this.started || !this.panel || this.pairs.length === 0) return;
    this.started = true;
    const d = this.disposables;
    for (const pair of this.pairs) {
      hudKeys.hudTab.write(pair.button, pair.id);
      d.listen(pair.button, 'click', () => this.activate(pair.id, false));
      d.listen(pair.button, 'keydown', (event) => this.onTabKey(event, pair.id));
    }
    this.addAuroraRows();
    if (this.scene) d.observe(observeAttributes(this.scene, observedSceneAttributes, () => this.refresh()));
    this.activate(this.activeTab, false);
    d.listen(window, qualityProfileChangeEvent, () => this.refresh());
  }

  stop(): void {
    if (!this.started) return;
    this.started = false;
    this.disposables.dispose();
  }

  activate(id: HudTabId, focus: boolean): void {
    if (!this.panel) return;
    this.activeTab = id;
    for (const pair of this.pairs) {
      const selected = pair.id === id;
      pair.button.setAttribute('aria-selected', selected ? 'true' : 'false');
      pair.button.tabIndex = selected ? 0 : -1;
      pair.section.hidden = !selected;
    }
    hudKeys.activeHudTab.write(this.panel, id);
    if (focus) this.pairs.find((pair) => pair.id === id)?.button.focus();
    this.refresh();
  }

  private onTabKey(event: KeyboardEvent, current: HudTabId): void {
    const index = this.pairs.findIndex((pair) => pair.id === current);
    const count = this.pairs.length;
    let target: number;
    switch (event.key) {
      case 'ArrowRight':
        target = (index + 1) % count;
        break;
      case 'ArrowLeft':
        target = (index - 1 + count) % count;
        break;
      case 'Home':
        target = 0;
        break;
      case 'End':
        target = count - 1;
        break;
      default:
        return;
    }
    event.preventDefault();
    const pair = this.pairs[target];
    if (pair) this.activate(pair.id, true);
  }

  private addAuroraRows(): void {
    if (this.doc.getElementById('hud-v2-aurora-transport')) return;
    const grid = this.doc.querySelector('#developer-panel-debug .developer-debug-grid');
    if (!grid) return;
    for (const row of auroraRows) {
      const cell = this.doc.createElement('div');
      const label = this.doc.createElement('span');
      label.textContent = row.label;
      const value = this.doc.createElement('strong');
      value.id = row.id;
      value.textContent = none;
      cell.append(label, value);
      grid.append(cell);
    }
  }

  private refresh(): void {
    const scene = this.scene;
    if (!scene || !this.panel) return;
    const read = (key: AnyAttributeKey): string | null => key.text(scene);
    const profile = read(graphicsProfileAttribute) || 'adaptive';
    this.setText('hud-v2-render-profile', profile);
    this.setText('hud-v2-compositor', profile === 'legacy' ? 'Legacy safe' : 'Accelerated');
    this.setText('hud-v2-provider', read(providerIdAttribute) || read(providerModeAttribute) || none);
    this.setText('hud-v2-provider-status', read(providerStatusAttribute) || none);
    const identity = this.identity;
    this.setText('hud-v2-build-version', identity.version);
    this.setText('hud-v2-build-commit', identity.commit);
    this.setText('hud-v2-build-branch', identity.branch);
    this.setText('hud-v2-build-number', identity.buildNumber);
    this.setText('hud-v2-build-profile', identity.profile);
    this.setText('hud-v2-build-runtime', `${identity.runtime} · ${identity.platform}`);
    for (const row of auroraRows) this.setText(row.id, read(row.attribute) ?? none);
    hudKeys.buildCommit.write(this.panel, identity.commit);
    hudKeys.buildBranch.write(this.panel, identity.branch);
    hudKeys.buildNumber.write(this.panel, identity.buildNumber);
    hudKeys.buildProfile.write(this.panel, identity.profile);
  }

  private setText(id: string, text: string): void {
    const element = this.doc.getElementById(id);
    if (element && element.textContent !== text) element.textContent = text;
  }
}
