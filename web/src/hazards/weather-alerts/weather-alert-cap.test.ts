import { describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../../foundation/build-settings';
import { capAlertPhase, capAreaNames, capCategories, distinctCapAlerts, fetchImoCapAlerts, isMeteorologicalAlert, parseOptionalDate, standingMeteorologicalAlerts } from './weather-alert-cap';

function answering(status: number, body: string | null, headers: Record<string, string> = { 'content-type': 'application/json' }) {
  const text = vi.fn(async () => body ?? '');
  const response = { status, text, headers: new Headers(headers) } as unknown as Response;
  const fetchImpl = vi.fn(async (_input: string, _init?: RequestInit) => response);
  return { fetchImpl, text };
}

async function failureOf(promise: Promise<unknown>): Promise<string> {
  return promise.then(
    () => 'resolved',
    (error: unknown) => (error instanceof Error ? error.message : String(error)),
  );
}

describe('fetchImoCapAlerts', () => {
  it('asks the IMO API itself, with both headers, under the page\'s time-out', async () => {
    const { fetchImpl } = answering(200, '[]');
    await fetchImoCapAlerts(fetchImpl);
    expect(fetchImpl).toHaveBeenCalledTimes(1);
    const [url, init] = fetchImpl.mock.calls[0]!;
    expect(url).toBe(`${serviceAddresses.imoApi}/cap/capbroker/active/detailed/all`);
    expect(init).toEqual({ method: 'GET', headers: { Accept: 'application/json', 'x-vi-api-version': '2026-04-14' }, cache: 'no-store', signal: expect.any(AbortSignal) });
  });

  it('reads 204 as none active without reading the body', async () => {
    const { fetchImpl, text } = answering(204, null);
    await expect(fetchImoCapAlerts(fetchImpl)).resolves.toEqual([]);
    expect(text).not.toHaveBeenCalled();
  });

  it.each([
    ['500', 500, '{"alerts":[]}', 'IMO CAP request failed (500).'],
    ['an empty body', 200, '', 'IMO CAP response body is empty (HTTP 200).'],
    ['white space only', 200, ' \n\t', 'IMO CAP response body is empty (HTTP 200).'],
    ['broken JSON', 200, '{', /^IMO CAP response is not valid JSON: .+/],
    ['an object', 200, '{}', 'IMO CAP response is invalid: expected an array.'],
  ])('fails on %s', async (_name, status, body, message) => {
    const { fetchImpl } = answering(status, body);
    const failure = await failureOf(fetchImoCapAlerts(fetchImpl));
    if (typeof message === 'string') expect(failure).toBe(message);
    else expect(failure).toMatch(message);
  });

  it.each([
    ['missing', '[{"identifier":"x"},{"severity":"Severe"}]'],
    ['null', '[{"category":null,"severity":"Severe"}]'],
    ['a number', '[{"category":3}]'],
    ['an object', '[{"category":{"value":"Met"}}]'],
    ['a list of no texts', '[{"category":[null,4,{}]}]'],
    ['blank texts', '[{"category":["  "]},{"category":""}]'],
  ])('fails when no element has a category that can be read: %s', async (_name, body) => {
    const { fetchImpl } = answering(200, body);
    await expect(failureOf(fetchImoCapAlerts(fetchImpl))).resolves.toBe('IMO CAP response is invalid: no element carries a readable category.');
  });

  it.each([
    ['an empty list', '[]', 0],
    ['a list of only non-weather alerts', '[{"category":["Geo"]}]', 1],
    ['a list with one element carrying a category among others', '[5,{"category":"Met"},null]', 3],
  ])('passes %s on in its order, unchecked', async (_name, body, length) => {
    const { fetchImpl } = answering(200, body, {});
    await expect(fetchImoCapAlerts(fetchImpl)).resolves.toHaveLength(length);
  });

  it('rejects with the fetch function’s own network failure', async () => {
    const failure = new TypeError('Failed to fetch');
    await expect(fetchImoCapAlerts(() => Promise.reject(failure))).rejects.toBe(failure);
  });
});

describe('parseOptionalDate', () => {
  it.each([
    ['a "-00:00" offset', '2026-02-15T12:00:00-00:00', '2026-02-15T12:00:00.000Z'],
    ['a "+00:00" offset', '2026-02-15T12:00:00+00:00', '2026-02-15T12:00:00.000Z'],
    ['an offset of its own', '2026-02-15T12:00:00-01:00', '2026-02-15T13:00:00.000Z'],
    ['a missing value', undefined, null],
    ['an empty text', '', null],
    ['a text that is no date', 'á morgun', null],
    ['a number', 1700000000000, null],
    ['no zone: Iceland time, never the device zone', '2026-02-15T12:00:00', '2026-02-15T12:00:00.000Z'],
  ])('%s', (_name, text, iso) => {
    expect(parseOptionalDate(text)?.toISOString() ?? null).toBe(iso);
  });
});

describe('capAlertPhase', () => {
  const now = new Date('2026-02-15T12:00:00Z');
  it.each([
    ['begun, not ended', { onset: '2026-02-15T10:00:00-00:00', expires: '2026-02-15T20:00:00-00:00' }, 'in-force'],
    ['zone-less, begun two hours ago', { onset: '2026-02-15T10:00:00', expires: '2026-02-15T20:00:00' }, 'in-force'],
    ['begins at this instant', { onset: '2026-02-15T12:00:00Z' }, 'in-force'],
    ['ends at this instant', { onset: '2026-02-15T10:00:00Z', expires: '2026-02-15T12:00:00Z' }, 'in-force'],
    ['begins later', { onset: '2026-02-15T18:00:00', expires: '2026-02-16T06:00:00' }, 'upcoming'],
    ['ended three hours ago', { onset: '2026-02-15T01:00:00', expires: '2026-02-15T09:00:00' }, 'expired'],
    ['ended, its start unreadable', { onset: 'bráðum', expires: '2026-02-15T09:00:00Z' }, 'expired'],
    ['start unreadable, end later', { onset: 'bráðum', expires: '2026-02-15T20:00:00Z' }, 'unknown-time'],
    ['no times at all', {}, 'unknown-time'],
    ['cancelled, in force by its times', { msgtype: 'Cancel', onset: '2026-02-15T10:00:00Z' }, 'cancelled'],
    ['"cancel" in another case', { msgtype: ' cancel ', onset: '2026-02-15T10:00:00Z' }, 'cancelled'],
    ['an update stays a warning', { msgtype: 'Update', onset: '2026-02-15T10:00:00Z' }, 'in-force'],
    ['no object', 'Cancel', 'unknown-time'],
  ])('%s: %s', (_name, alert, phase) => {
    expect(capAlertPhase(alert, now)).toBe(phase);
  });

  it('one alert once by identifier, in the place of its first listing; alerts without one all stay', () => {
    const list = [{ identifier: 'a', sent: '2026-02-15T06:00:00Z', n: 1 }, { n: 2 }, { identifier: ' a ', sent: '2026-02-15T08:00:00Z', n: 3 }, { identifier: 'b', n: 4 }, { n: 5 }, { identifier: 'a', sent: '2026-02-15T07:00:00Z', n: 6 }];
    expect(distinctCapAlerts(list).map((alert) => alert.n)).toEqual([3, 2, 4, 5]);
  });

  const met = (identifier: string, fields: Record<string, unknown> = {}) => ({ identifier, category: ['Met'], onset: '2026-02-15T10:00:00', ...fields });
  it('what stands: meteorological, once each, none cancelled or ended', () => {
    const list = [met('a'), met('a'), met('b', { msgtype: 'Cancel' }), met('c', { expires: '2026-02-15T09:00:00' }), met('d', { category: ['Geo'] }), met('e', { onset: '2026-02-16T00:00:00' }), met('f', { onset: '' })];
    expect(standingMeteorologicalAlerts(list, now).map((alert) => alert.identifier)).toEqual(['a', 'e', 'f']);
  });

  it.each([
    ['named by its references', [met('a'), met('z', { msgtype: 'Cancel', references: 'vedur@vedur.is,a,2026-02-15T08:00:00-00:00' })]],
    ['listed under its own identifier, without send times', [met('a'), met('a', { msgtype: 'Cancel' })]],
  ])('an alert withdrawn by a cancellation %s is no warning', (_name, list) => {
    expect(standingMeteorologicalAlerts(list, now)).toEqual([]);
  });
});

describe('readers', () => {
  it.each([
    ['areas in key order, trimmed, empty and repeated names dropped', { geocode_is: { region: [' Suðurland ', 'Faxaflói', ''], forecast: ['Faxaflói', 'Miðhálendið'] } }, ['Suðurland', 'Faxaflói', 'Miðhálendið']],
    ['a lone text as one name, never letter by letter', { geocode_is: { region: 'Suðurland' } }, ['Suðurland']],
    ['names that are no texts are left out', { geocode_is: { region: [5, null, 'Austfirðir', { name: 'x' }] } }, ['Austfirðir']],
    ['no geocode', {}, []],
    ['geocode that is no object or list', { geocode_is: 7 }, []],
    ['an element that is no object', 'Suðurland', []],
    ['null', null, []],
  ])('capAreaNames: %s', (_name, alert, names) => {
    expect(capAreaNames(alert)).toEqual(names);
  });

  it.each([
    ['"met" in any letter case', { category: ['Geo', 'MET'] }, true],
    ['a lone "Met" text', { category: 'Met' }, true],
    ['only other categories', { category: ['Safety', 'Geo'] }, false],
    ['a text that merely contains met', { category: 'Meteor' }, false],
    ['no category', {}, false],
    ['an element that is no object', 5, false],
  ])('isMeteorologicalAlert: %s', (_name, alert, expected) => {
    expect(isMeteorologicalAlert(alert)).toBe(expected);
  });

  it('reads a lone category text as one category', () => {
    expect(capCategories({ category: 'Met' })).toEqual(['Met']);
    expect(capCategories({ category: ['Met', 'Met', 'Geo'] })).toEqual(['Met', 'Geo']);
  });
});
