import { afterEach, describe, expect, it, vi } from 'vitest';
import { serviceAddresses } from '../../foundation/build-settings';
import shellContract from '../../foundation/shell-contract.json';
import { buildImoXmlUrl, createImoXmlTransport, imoForecastQuery, maxImoXmlBodyBytes } from './imo-xml-transport';

const query = 'op_w=xml&type=forec&lang=is&view=xml&ids=1475';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('IMO XML transport', () => {
  it('builds the proxy and direct addresses', () => {
    expect(buildImoXmlUrl(query, 'proxy')).toBe(`/api/imo/?${query}`);
    expect(buildImoXmlUrl(query, 'direct')).toBe(`${serviceAddresses.imoXml}/?${query}`);
  });

  it('inside the shell invokes fetch_imo_xml with the query alone', async () => {
    vi.stubGlobal('window', globalThis);
    vi.stubGlobal(shellContract.shellFlag, true);
    const invoke = vi.fn(async () => ({ status: 200, content_type: 'text/xml;charset=utf-8', body: '<forecasts/>' }));
    vi.stubGlobal(shellContract.bridgeObject, { invoke });
    const answer = await createImoXmlTransport().getXml(imoForecastQuery('1475'));
    expect(invoke).toHaveBeenCalledWith('fetch_imo_xml', { query });
    expect(answer).toEqual({ status: 200, contentType: 'text/xml;charset=utf-8', body: '<forecasts/>' });
  });

  it('in a browser page fetches the proxy path with the XML Accept header', async () => {
    vi.stubGlobal('window', globalThis);
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response('<forecasts/>', { status: 200, headers: { 'content-type': 'text/xml' } }));
    vi.stubGlobal('fetch', fetchMock);
    const signal = new AbortController().signal;
    const answer = await createImoXmlTransport().getXml(imoForecastQuery('1475'), signal);
    expect(fetchMock).toHaveBeenCalledWith(`/api/imo/?${query}`, { headers: { Accept: 'application/xml,text/xml' }, signal: expect.any(AbortSignal) });
    expect(answer).toEqual({ status: 200, contentType: 'text/xml', body: '<forecasts/>' });
  });
});

describe('IMO XML transport bounds', () => {
  it('refuses a relay answer past 256 KiB, naming the service', async () => {
    vi.stubGlobal('window', globalThis);
    vi.stubGlobal(shellContract.shellFlag, true);
    vi.stubGlobal(shellContract.bridgeObject, { invoke: async () => ({ status: 200, content_type: 'text/xml', body: ' '.repeat(maxImoXmlBodyBytes + 1) }) });
    expect(maxImoXmlBodyBytes).toBe(256 * 1024);
    await expect(createImoXmlTransport().getXml(imoForecastQuery('1475'))).rejects.toThrow('IMO XML response is larger than the 256 KiB limit.');
  });
});
