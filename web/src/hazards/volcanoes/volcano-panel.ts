// The volcano card: the system that matters most with its alert level and
// description, and up to four systems above green. Names, labels, descriptions
// and messages are set as text.
import '../../../styles/hazard-cards.css';
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import '../../../styles/volcano.css';
import { HazardCardPanel, imoWebLink, make, metricBox, type HazardPanelOptions } from '../hazard-card-frame';
import {
  volcanoActivityKeys,
  volcanoLevelKeys,
  volcanoLevelLabel,
  volcanoTimeoutMessage,
  type VolcanoRecord,
  type VolcanoStatusSnapshot,
} from './volcano-provider';

/** The card's root: the highest level and the active count; each row's level. */
export const volcanoPanelAttributes = {
  level: defineAttribute('data-level', textFormat),
  activeCount: defineAttribute('data-active-count', textFormat),
} as const;
const rootKeys = volcanoPanelAttributes;

const volcanoWebPath = '/skjalftar-og-eldgos/eldgos/';
const volcanoListedCount = 4;

export class VolcanoPanel extends HazardCardPanel<VolcanoStatusSnapshot> {
  private readonly level: HTMLElement;
  private readonly name: HTMLElement;
  private readonly summary: HTMLParagraphElement;
  private readonly active: HTMLUListElement;

  constructor(options: HazardPanelOptions = {}) {
    super(options, { prefix: 'volcano', timeoutMessage: volcanoTimeoutMessage });
    const doc = this.doc;

    this.level = make(doc, 'strong', 'volcano-level');
    this.name = make(doc, 'strong', 'volcano-name');
    const metrics = make(doc, 'div', 'volcano-metrics');
    metrics.append(metricBox(doc, 'volcano-metric', 'volcano.metric.alertLevel', this.level), metricBox(doc, 'volcano-metric', 'volcano.metric.system', this.name));

    this.summary = make(doc, 'p', 'volcano-summary');
    this.active = make(doc, 'ul', 'volcano-active');
    this.active.hidden = true;

    const link = imoWebLink(doc, 'volcano-link', 'volcano.link', volcanoWebPath);

    this.mount(metrics, this.summary, this.active, link);
  }

  protected renderBody(snapshot: VolcanoStatusSnapshot): void {
    rootKeys.level.write(this.root, snapshot.highestLevel);
    rootKeys.activeCount.write(this.root, String(snapshot.active.length));

    const primary = snapshot.primary;
    this.level.textContent = primary ? this.formatStatusLevelLabel(primary) : this.t('volcano.value.unknown');
    this.name.textContent = primary?.name ?? '—';
    // "None above green" only when every system read is green; one not read is said as such.
    if (snapshot.highestLevel === 'unknown' && snapshot.total > 0) this.summary.textContent = this.t('volcano.summary.someUnknown');
    else if (primary?.description) this.summary.textContent = primary.description;
    else if (snapshot.highestLevel === 'green') this.summary.textContent = this.t('volcano.summary.noneAboveGreen');
    else this.summary.textContent = this.t(volcanoActivityKeys[snapshot.highestLevel]);

    // Systems above green, then those whose level is not known.
    const listed = [...snapshot.active, ...snapshot.unknown].slice(0, volcanoListedCount);
    this.active.replaceChildren(
      ...listed.map((record) => {
        const row = make(this.doc, 'li');
        rootKeys.level.write(row, record.level);
        const name = make(this.doc, 'strong');
        name.textContent = record.name ?? '—';
        const label = make(this.doc, 'span');
        label.textContent = this.formatStatusLevelLabel(record);
        row.append(name, label);
        return row;
      }),
    );
    this.active.hidden = listed.length === 0;
  }

  /** The level's own translated text for a default label; the feed's own label unchanged. */
  formatStatusLevelLabel(record: VolcanoRecord): string {
    return record.levelLabel === volcanoLevelLabel(record.level) ? this.t(volcanoLevelKeys[record.level]) : record.levelLabel;
  }

  protected renderErrorBody(): void {
    rootKeys.level.write(this.root, 'unknown');
    this.level.textContent = this.t('volcano.value.unknown');
    this.name.textContent = '—';
    this.summary.textContent = this.t('volcano.error.retry');
    this.active.replaceChildren();
    this.active.hidden = true;
  }
}
