// The IMO list of active CAP alerts and the readers of its records. The list is
// always fetched by the page itself, on every path, under the page's request time-out. It is outside
// input and read as JSON only: no XML or HTML parser ever sees the body.
import { serviceAddresses } from '../foundation/build-settings';
import { fetchWithTimeout } from '../foundation/request-timeout';

export const capAlertsPath = '/cap/capbroker/active/detailed/all';
export const capApiVersion = '2026-04-14';

/** One element of the list, passed on unchecked; any key may be missing or of another type. */
export interface CapAlert {
  identifier?: unknown;
  category?: unknown;
  severity?: unknown;
  urgency?: unknown;
  certainty?: unknown;
  msgtype?: unknown;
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

export const noCategoryMessage = 'IMO CAP response is invalid: no element carries a readable category.';

export type FetchFunction = (input: string, init?: RequestInit) => Promise<Response>;

export function capAlertsUrl(): string {
  return `${serviceAddresses.imoApi}${capAlertsPath}`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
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

/** A date of the feed, or null when missing, empty or not a date. */
export function parseOptionalDate(text: unknown): Date | null {
  if (typeof text !== 'string' || text.trim() === '') return null;
  const time = Date.parse(text);
  return Number.isFinite(time) ? new Date(time) : null;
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
