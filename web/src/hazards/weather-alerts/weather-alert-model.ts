// The national weather-warning snapshot: every meteorological CAP alert in force
// condensed into one level, title, description and validity period, and the
// snapshot shown when the list could not be had. No DOM here.
import { isRecord, readText } from '../../foundation/readings';
import { capAreaNames, fetchImoCapAlerts, isMeteorologicalAlert, parseOptionalDate, standingMeteorologicalAlerts, type CapAlert, type FetchFunction } from './weather-alert-cap';
import {
  alertSource,
  allIcelandName,
  areasLabel,
  defaultAlertDescription,
  defaultAlertTitle,
  noAlertsDescription,
  noAlertsTitle,
  severalAlertsSuffix,
  typesLabel,
  unavailableDescription,
  unavailableTitle,
} from './weather-alert-texts';

export type AlertLevel = 'green' | 'yellow' | 'orange' | 'red';
/** What the snapshot can say: a level, or "unknown" when the list could not be read. */
export type SnapshotLevel = AlertLevel | 'unknown';

export interface AlertLocation {
  latitude: number;
  longitude: number;
  locationId: string;
  locationName: string;
}

export const nationalAlertLocation: AlertLocation = Object.freeze({ latitude: 64.9631, longitude: -19.0208, locationId: 'iceland', locationName: allIcelandName });

export interface WeatherAlertSnapshot {
  providerId: string;
  source: string;
  level: SnapshotLevel;
  title: string;
  /** The single alert's English headline, when the list gave one. */
  titleEn?: string;
  description: string;
  locationName: string;
  validFrom: Date | null;
  validTo: Date | null;
  generatedAt: Date;
}

export interface WeatherAlertProvider {
  readonly id: string;
  getAlerts(location?: AlertLocation): Promise<WeatherAlertSnapshot>;
}

const ranks: Readonly<Record<AlertLevel, number>> = { green: 0, yellow: 1, orange: 2, red: 3 };

export function alertLevelRank(level: AlertLevel): number {
  return ranks[level];
}

/** The level of an alert in force; a severity outside the table says nothing, so it is "unknown", never green. */
export function alertLevelForSeverity(severity: unknown): AlertLevel | 'unknown' {
  const text = typeof severity === 'string' ? severity.trim().toLowerCase() : '';
  if (text === 'extreme') return 'red';
  if (text === 'severe') return 'orange';
  if (text === 'moderate') return 'yellow';
  return 'unknown';
}

/** Order of alerts in force: an alert of unknown severity yields to every known level. */
function alertOrder(level: AlertLevel | 'unknown'): number {
  return level === 'unknown' ? 0 : alertLevelRank(level);
}

const maxAreas = 8;
const maxTypes = 6;

const nonEmptyText = readText;

/** "Svæði: …." and "Tegundir: …." of the alerts, or the default description. */
export function describeAlerts(alerts: readonly CapAlert[]): string {
  const areas = new Set<string>();
  const types = new Set<string>();
  for (const alert of alerts) {
    for (const area of capAreaNames(alert)) areas.add(area);
    const type = isRecord(alert) ? nonEmptyText(alert.event_is) : null;
    if (type !== null) types.add(type);
  }
  const sentences: string[] = [];
  if (areas.size > 0) {
    const names = [...areas];
    const more = names.length > maxAreas ? ` og ${names.length - maxAreas} til viðbótar` : '';
    sentences.push(`${areasLabel}: ${names.slice(0, maxAreas).join(', ')}${more}.`);
  }
  if (types.size > 0) sentences.push(`${typesLabel}: ${[...types].slice(0, maxTypes).join(', ')}.`);
  return sentences.length > 0 ? sentences.join(' ') : defaultAlertDescription;
}

function alertTitle(alerts: readonly CapAlert[]): string {
  if (alerts.length > 1) return `${alerts.length}${severalAlertsSuffix}`;
  const only = alerts[0]!;
  return nonEmptyText(only.headline_is) ?? nonEmptyText(only.event_is) ?? defaultAlertTitle;
}

function alertTitleEn(alerts: readonly CapAlert[]): string | null {
  return alerts.length === 1 ? nonEmptyText(alerts[0]!.headline_en) : null;
}

function period(alerts: readonly CapAlert[], readDate: (text: unknown) => Date | null): { validFrom: Date | null; validTo: Date | null } {
  let from: number | null = null;
  let to: number | null = null;
  for (const alert of alerts) {
    const onset = readDate(alert.onset)?.getTime();
    const expires = readDate(alert.expires)?.getTime();
    if (onset !== undefined && (from === null || onset < from)) from = onset;
    if (expires !== undefined && (to === null || expires > to)) to = expires;
  }
  return { validFrom: from === null ? null : new Date(from), validTo: to === null ? null : new Date(to) };
}

/**
 * One national snapshot of a list that was read: the meteorological alerts standing at
 * `now` (each once, none cancelled or ended), as the journey's warning source takes them.
 */
export function condenseAlerts(list: readonly unknown[], now: Date): WeatherAlertSnapshot {
  const base = { providerId: 'imo-cap-weather-alerts', source: alertSource, locationName: allIcelandName, generatedAt: now };
  // Each time text is read once, for the phase and for the period alike.
  const times = new Map<unknown, Date | null>();
  const readDate = (text: unknown): Date | null => {
    let date = times.get(text);
    if (date === undefined) times.set(text, (date = parseOptionalDate(text)));
    return date;
  };
  const met = standingMeteorologicalAlerts(list, now, { isMeteorologicalAlert, parseOptionalDate: readDate }) as CapAlert[];
  if (met.length === 0) return { ...base, level: 'green', title: noAlertsTitle, description: noAlertsDescription, validFrom: null, validTo: null };
  const levelOf = (alert: CapAlert) => alertLevelForSeverity(alert.severity);
  // A stable sort: alerts of one level keep their feed order.
  const sorted = met.map((alert) => ({ alert, rank: alertOrder(levelOf(alert)) })).sort((a, b) => b.rank - a.rank);
  const topRank = sorted[0]!.rank;
  const topGroup = sorted.filter((entry) => entry.rank === topRank).map((entry) => entry.alert);
  const titleEn = alertTitleEn(met);
  return {
    ...base,
    level: levelOf(topGroup[0]!),
    title: alertTitle(met),
    ...(titleEn === null ? {} : { titleEn }),
    description: describeAlerts(topGroup),
    ...period(met, readDate),
  };
}

export class ImoCapWeatherAlertProvider implements WeatherAlertProvider {
  readonly id = 'imo-cap-weather-alerts';

  constructor(
    private readonly fetchImpl?: FetchFunction,
    private readonly now: () => Date = () => new Date(),
  ) {}

  /** The whole country: the location is accepted and not used. */
  async getAlerts(_location?: AlertLocation): Promise<WeatherAlertSnapshot> {
    const list = await fetchImoCapAlerts(this.fetchImpl);
    return condenseAlerts(list, this.now());
  }
}

/** Shown when the list could not be had: nothing is known, so nothing is claimed. */
export class DeterministicWeatherAlertProvider implements WeatherAlertProvider {
  readonly id = 'weather-alerts-deterministic';

  getAlerts(_location?: AlertLocation): Promise<WeatherAlertSnapshot> {
    return Promise.resolve({
      providerId: this.id,
      source: alertSource,
      level: 'unknown',
      title: unavailableTitle,
      description: unavailableDescription,
      locationName: allIcelandName,
      validFrom: null,
      validTo: null,
      generatedAt: new Date(Date.UTC(2026, 7, 2, 12, 0, 0)),
    });
  }
}
