// Live official warnings: the national list of active CAP alerts, the
// meteorological ones that stand now (as the weather-alert card holds them);
// correlation places them by area name.
import { standingMeteorologicalAlerts } from '../../hazards/weather-alerts/weather-alert-cap';
import type { OfficialWarningRecord, OfficialWarningRecordSource } from '../condition-types';
import type { JourneyCheckpoint, JourneyRoute } from '../journey-types';
import type { FetchFunction } from './valhalla-routing-provider';

/** The fields of one CAP alert this source reads; outside input, any may be of another type. */
export interface CapAlertFields {
  identifier?: unknown;
  headline_is?: unknown;
  headline_en?: unknown;
  event_is?: unknown;
  description_is?: unknown;
  severity?: unknown;
  sent?: unknown;
  onset?: unknown;
  expires?: unknown;
}

/** The CAP client and its readers, shared with the weather-alert card. */
export interface CapAlertClient<Alert extends CapAlertFields = CapAlertFields> {
  fetchImoCapAlerts(fetchImpl?: FetchFunction): Promise<Alert[]>;
  isMeteorologicalAlert(alert: Alert): boolean;
  capAreaNames(alert: Alert): string[];
  parseOptionalDate(text: unknown): Date | null;
}

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const nonEmpty = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

const englishTitle = (value: unknown): { titleEn?: string } => {
  const text = nonEmpty(value);
  return text === null ? {} : { titleEn: text };
};

function toOfficialWarningRecord<Alert extends CapAlertFields>(client: CapAlertClient<Alert>, alert: Alert, index: number): OfficialWarningRecord {
  return {
    sourceId: textOrNull(alert.identifier) ?? `imo-cap-${index}`,
    title: nonEmpty(alert.headline_is) ?? nonEmpty(alert.event_is) ?? 'Veðurviðvörun',
    ...englishTitle(alert.headline_en),
    description: textOrNull(alert.description_is),
    category: textOrNull(alert.event_is),
    officialSeverity: textOrNull(alert.severity) ?? 'unknown',
    issuedAt: client.parseOptionalDate(alert.sent),
    validFrom: client.parseOptionalDate(alert.onset),
    validTo: client.parseOptionalDate(alert.expires),
    areaNames: client.capAreaNames(alert),
    location: null,
    source: 'Veðurstofa Íslands',
  };
}

export class ImoCapOfficialWarningSource<Alert extends CapAlertFields = CapAlertFields> implements OfficialWarningRecordSource {
  private readonly fetchFunction: FetchFunction;

  constructor(
    private readonly client: CapAlertClient<Alert>,
    fetchFunction?: FetchFunction,
    private readonly now: () => Date = () => new Date(),
  ) {
    this.fetchFunction = fetchFunction ?? ((input, init) => fetch(input, init));
  }

  async getOfficialWarningRecords(_route: JourneyRoute, _checkpoints: JourneyCheckpoint[], signal?: AbortSignal): Promise<OfficialWarningRecord[]> {
    const fetchFunction: FetchFunction = signal ? (input, init) => this.fetchFunction(input, { ...init, signal }) : this.fetchFunction;
    const alerts = await this.client.fetchImoCapAlerts(fetchFunction);
    // Cancelled and ended alerts are no warnings, and an alert listed twice is one.
    return standingMeteorologicalAlerts(alerts, this.now(), this.client).map((alert, index) => toOfficialWarningRecord(this.client, alert, index));
  }
}
