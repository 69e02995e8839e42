// The earthquake card: the last 24 hours' count, the largest magnitude, an
// activity level and the five newest events. Regions and messages are set as text.
import '../../../styles/hazard-cards.css';
import { defineAttribute, textFormat } from '../../foundation/attribute-key';
import { formatDisplayNumber } from '../../foundation/number-format';
import { HazardCardPanel, imoWebLink, make, metricBox, type HazardPanelOptions } from '../hazard-card-frame';
import { earthquakeLevelKeys, earthquakeTimeoutMessage, type EarthquakeSnapshot } from './earthquake-provider';
import { cardProviderHealthyAttribute, cardProviderQualityAttribute } from '../../foundation/provider-status';

/** The card's root: the level, the count, the largest magnitude and the rows that could not be read. */
export const earthquakePanelAttributes = {
  level: defineAttribute('data-level', textFormat),
  count: defineAttribute('data-count', textFormat),
  largestMagnitude: defineAttribute('data-largest-magnitude', textFormat),
  unreadableCount: defineAttribute('data-unreadable-count', textFormat),
} as const;
const rootKeys = earthquakePanelAttributes;

const earthquakeWebPath = '/skjalftar-og-eldgos/jardskjalftar';

export class EarthPanel extends HazardCardPanel<EarthquakeSnapshot> {
  private readonly count: HTMLElement;
  private readonly largest: HTMLElement;
  private readonly level: HTMLSpanElement;
  private readonly region: HTMLParagraphElement;
  private readonly recent: HTMLUListElement;

  constructor(options: HazardPanelOptions = {}) {
    super(options, { prefix: 'earth', timeoutMessage: earthquakeTimeoutMessage });
    const doc = this.doc;

    this.count = make(doc, 'strong', 'earthquake-count');
    this.largest = make(doc, 'strong', 'earthquake-largest');
    const metrics = make(doc, 'div', 'earthquake-metrics');
    metrics.append(metricBox(doc, 'earthquake-metric', 'earth.metric.count', this.count), metricBox(doc, 'earthquake-metric', 'earth.metric.largest', this.largest));

    const summary = make(doc, 'div', 'earthquake-summary');
    this.level = make(doc, 'span', 'earthquake-level');
    this.region = make(doc, 'p', 'earthquake-region');
    summary.append(this.level, this.region);

    this.recent = make(doc, 'ul', 'earthquake-recent');
    this.recent.hidden = true;

    const link = imoWebLink(doc, 'earthquake-link', 'earth.link', earthquakeWebPath);

    this.mount(metrics, summary, this.recent, link);
  }

  protected renderBody(snapshot: EarthquakeSnapshot): void {
    const root = this.root;
    cardProviderQualityAttribute.write(root, 'primary');
    cardProviderHealthyAttribute.write(root, true);
    rootKeys.level.write(root, snapshot.level);
    rootKeys.count.write(root, String(snapshot.count));
    rootKeys.largestMagnitude.write(root, snapshot.largestMagnitude === null ? '' : String(snapshot.largestMagnitude));
    rootKeys.unreadableCount.write(root, String(snapshot.unreadable));

    this.count.textContent = String(snapshot.count);
    this.largest.textContent = this.formatMagnitude(snapshot.largestMagnitude);
    this.level.textContent = this.t(earthquakeLevelKeys[snapshot.level]);
    let region: string;
    if (snapshot.largestRegion !== null) region = `${this.t('earth.summary.largestPrefix')} ${snapshot.largestRegion}`;
    else region = this.t(snapshot.count === 0 ? 'earth.summary.none24h' : 'earth.summary.locationUnknown');
    // Why there is no all-clear: events that may be large were not read.
    this.region.textContent = snapshot.unreadable > 0 ? `${region} · ${this.t('earth.summary.unreadable')} ${snapshot.unreadable}` : region;

    this.recent.replaceChildren(
      ...snapshot.recent.map((event) => {
        const row = make(this.doc, 'li');
        const magnitude = make(this.doc, 'strong');
        magnitude.textContent = this.formatMagnitude(event.magnitude);
        const place = make(this.doc, 'span');
        place.textContent = event.region ?? this.t('earth.region.unknown');
        const time = make(this.doc, 'time');
        time.dateTime = event.occurredAt.toISOString();
        time.textContent = this.formatHour(event.occurredAt);
        row.append(magnitude, place, time);
        return row;
      }),
    );
    this.recent.hidden = snapshot.recent.length === 0;
  }

  protected renderErrorBody(): void {
    const root = this.root;
    cardProviderHealthyAttribute.write(root, false);
    // The pill says "unknown status"; an earlier level must not colour it.
    rootKeys.level.write(root, null);
    rootKeys.unreadableCount.write(root, null);
    this.count.textContent = '—';
    this.largest.textContent = '—';
    this.level.textContent = this.t('earth.error.unknownStatus');
    this.region.textContent = this.t('earth.error.retry');
    this.recent.replaceChildren();
    this.recent.hidden = true;
  }

  formatMagnitude(magnitude: number | null): string {
    return magnitude === null ? '—' : `M${this.formatDecimal(magnitude)}`;
  }

  formatDecimal(value: number): string {
    // Never "-0,0": a value that rounds to zero is written without a sign.
    return formatDisplayNumber(value, 1, this.language.getLanguage());
  }
}
