// The IMO list of active CAP alerts and the readers of its records. The list is
// always fetched by the page itself, on every path, under the page's request time-out. It is outside
// input and read as JSON only: no XML or HTML parser ever sees the body.
import { serviceAddresses } from '../../foundation/build-settings';
import { isRecord, readText, readTime } from '../../foundation/readings';
import { fetchWithTimeout } from '../../foundation/request-timeout';

const capAlertsPath = '/cap/capbroker/active/detailed/all';
const capApiVersion = '2026-04-14';

/** One element of the list, passed on unchecked; any key may be missing or of another type. */
export interface CapAlert {
  identifier?: unknown;
  category?: unknown;
  severity?: unknown;
  urgency?: unknown;
  certainty?: unknown;
  msgtype?: unknown;
  references?: unknown;
  headline_is?: unknown;
  headline_en?: unknown;
  event_is?: unknown;
  event_en?: unknown;
  description_is?: unknown;
  description_en?: unknown;
  geocode_is?: unknown;
  sent?: unknown;
  onset?: unknown;
  expires?: unknown;
}

const noCategoryMessage = 'IMO CAP response is invalid: no element carries a readable category.';

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

function capAlertsUrl(): string {
  return `${serviceAddresses.imoApi}${capAlertsPath}`;
}

/** The active alerts in the service's order; 204 is "none active". */
export async function fetchImoCapAlerts(fetchImpl: FetchFunction = (input, init) => fetch(input, init)): Promise<CapAlert[]> {
  const response = await fetchWithTimeout('IMO CAP', capAlertsUrl(), {
    method: 'GET',
    headers: { Accept: 'application/json', 'x-vi-api-version': capApiVersion },
    // Past the HTTP cache: a browser holds a second request for a URL still in flight
    // (for 20 s in Chromium), so one hung fetch would stall the next one.
    cache: 'no-store',
  }, { fetch: fetchImpl });
  if (response.status === 204) return [];
  if (response.status < 200 || response.status > 299) throw new Error(`IMO CAP request failed (${response.status}).`);
  const text = await response.text();
  if (text.trim() === '') throw new Error(`IMO CAP response body is empty (HTTP ${response.status}).`);
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (failure) {
    throw new Error(`IMO CAP response is not valid JSON: ${failure instanceof Error ? failure.message : String(failure)}`, { cause: failure });
  }
  if (!Array.isArray(value)) throw new Error('IMO CAP response is invalid: expected an array.');
  // A list in which no element has a category that can be read was not understood:
  // reading it as "no warnings" would report calm exactly when nobody knows.
  if (value.length > 0 && !value.some((element) => capCategories(element).length > 0)) throw new Error(noCategoryMessage);
  return value as CapAlert[];
}

/** A date of the feed, or null when missing, empty or not a date; a time without a zone is Iceland time. */
export function parseOptionalDate(text: unknown): Date | null {
  return typeof text === 'string' ? readTime(text) : null;
}

/** A list field: an array as it is, a lone text as one item, anything else as none. */
function listOf(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  if (typeof value === 'string') return [value];
  return [];
}

/** The texts of a list field, trimmed, empty ones and repeats dropped, first occurrence kept. */
function distinctTexts(values: Iterable<unknown>): string[] {
  const seen = new Set<string>();
  for (const value of values) {
    if (typeof value !== 'string') continue;
    const text = value.trim();
    if (text !== '') seen.add(text);
  }
  return [...seen];
}

/** The alert's CAP categories. */
export function capCategories(alert: unknown): string[] {
  return isRecord(alert) ? distinctTexts(listOf(alert.category)) : [];
}

/** Every Icelandic area name of the alert, in the object's key order. */
export function capAreaNames(alert: unknown): string[] {
  if (!isRecord(alert)) return [];
  const geocode = alert.geocode_is;
  const groups = isRecord(geocode) ? Object.values(geocode) : [geocode];
  return distinctTexts(groups.flatMap(listOf));
}

export function isMeteorologicalAlert(alert: unknown): boolean {
  return capCategories(alert).some((category) => category.toLowerCase() === 'met');
}

/**
 * Where an alert stands at an instant. "in-force": begun and not ended; "upcoming": it
 * begins later; "expired": it has ended; "cancelled": its issuer withdrew it; "unknown-time":
 * its start cannot be read and it is not known to have ended, so nobody can say it is not in force.
 */
export type CapAlertPhase = 'in-force' | 'upcoming' | 'expired' | 'cancelled' | 'unknown-time';

/** The phase of a validity period at `now`; the end instant itself still counts as in force. */
function validityPhaseAt(validFrom: Date | null, validTo: Date | null, now: Date): Exclude<CapAlertPhase, 'cancelled'> {
  const at = now.getTime();
  if (validTo !== null && at > validTo.getTime()) return 'expired';
  if (validFrom === null) return 'unknown-time';
  return at < validFrom.getTime() ? 'upcoming' : 'in-force';
}

/** A CAP "Cancel" message withdraws the alert it names: it is no warning. */
function isCancelledAlert(alert: unknown): boolean {
  return isRecord(alert) && readText(alert.msgtype)?.toLowerCase() === 'cancel';
}

/** How the list's elements are read; the page's own readers unless a caller brings its own. */
export interface CapAlertReaders<Alert> {
  isMeteorologicalAlert(alert: Alert): boolean;
  parseOptionalDate(text: unknown): Date | null;
}

const pageReaders: CapAlertReaders<unknown> = { isMeteorologicalAlert, parseOptionalDate };

/** The phase of one alert of the list at `now`, read the same way by every user of the list. */
export function capAlertPhase(alert: unknown, now: Date, readDate: (text: unknown) => Date | null = parseOptionalDate): CapAlertPhase {
  if (!isRecord(alert)) return 'unknown-time';
  if (isCancelledAlert(alert)) return 'cancelled';
  return validityPhaseAt(readDate(alert.onset), readDate(alert.expires), now);
}

/** The alert's identifier as the feed gives it, trimmed; null when it has none. */
function capIdentifier(alert: unknown): string | null {
  return isRecord(alert) ? readText(alert.identifier) : null;
}

/**
 * One alert once: of the elements sharing an identifier the newest by `sent` stays (the
 * first of equals), in the place of the first. Elements without an identifier all stay.
 */
export function distinctCapAlerts<Alert>(alerts: readonly Alert[], readDate: (text: unknown) => Date | null = parseOptionalDate): Alert[] {
  const chosen = new Map<string, number>();
  const kept: Alert[] = [];
  const sentOf = (alert: Alert) => (isRecord(alert) ? readDate(alert.sent)?.getTime() : undefined) ?? -Infinity;
  for (const alert of alerts) {
    const id = capIdentifier(alert);
    const earlier = id === null ? undefined : chosen.get(id);
    if (id === null || earlier === undefined) {
      if (id !== null) chosen.set(id, kept.length);
      kept.push(alert);
    } else if (sentOf(alert) > sentOf(kept[earlier]!)) {
      // Times are read only for an identifier listed more than once.
      kept[earlier] = alert;
    }
  }
  return kept;
}

/**
 * The meteorological alerts that stand at `now`: each once, none cancelled, none ended.
 * The weather-alert card and the journey's warning source both take their alerts from here,
 * so both hold the same alerts in force, upcoming or of unknown time.
 */
export function standingMeteorologicalAlerts<Alert>(alerts: readonly Alert[], now: Date, readers: CapAlertReaders<Alert> = pageReaders): Alert[] {
  const read = (text: unknown) => readers.parseOptionalDate(text);
  const withdrawn = withdrawnIdentifiers(alerts);
  return distinctCapAlerts(
    alerts.filter((alert) => readers.isMeteorologicalAlert(alert)),
    read,
  ).filter((alert) => {
    const id = capIdentifier(alert);
    if (id !== null && withdrawn.has(id)) return false;
    const phase = capAlertPhase(alert, now, read);
    return phase !== 'cancelled' && phase !== 'expired';
  });
}

/**
 * The identifiers a "Cancel" message withdraws: its own (a feed may list the alert and its
 * cancellation under one identifier) and those its `references` name ("sender,identifier,sent" …).
 */
function withdrawnIdentifiers(alerts: readonly unknown[]): Set<string> {
  const withdrawn = new Set<string>();
  for (const alert of alerts) {
    if (!isCancelledAlert(alert) || !isRecord(alert)) continue;
    const own = capIdentifier(alert);
    if (own !== null) withdrawn.add(own);
    const references = readText(alert.references);
    for (const reference of references === null ? [] : references.split(/\s+/)) {
      const id = readText(reference.split(',')[1]);
      if (id !== null) withdrawn.add(id);
    }
  }
  return withdrawn;
}
