// Fetches one station forecast of the IMO XML service by the transport rule.
import { serviceAddresses } from '../../foundation/build-settings';
import { bodyLimit } from '../../foundation/request-timeout';
import { currentTransportMode, sendTransportRequest, serializeQuery, type QueryParameters, type TransportMode, type TransportResponse } from '../../foundation/transport';

const imoXmlProxyPrefix = '/api/imo';
const imoXmlAccept = 'application/xml,text/xml';

/**
 * One station's forecast is about 20 kB (some 80 points of up to ten elements); ten times
 * that still parses in a fraction of a second on the page's thread.
 */
export const maxImoXmlBodyBytes = bodyLimit(256 * 1024);

/** "/?" and the query after the service's own address ("direct") or the proxy prefix. */
export function buildImoXmlUrl(query: string, mode: TransportMode): string {
  const base = mode === 'direct' ? serviceAddresses.imoXml : imoXmlProxyPrefix;
  return `${base}/?${query}`;
}

export class ImoXmlTransport {
  /** The answer unjudged: status and body are the caller's to check. */
  getXml(parameters: QueryParameters, signal?: AbortSignal | null): Promise<TransportResponse> {
    const query = serializeQuery(parameters);
    const mode = currentTransportMode();
    return sendTransportRequest(
      {
        command: 'fetch_imo_xml',
        query,
        proxyUrl: buildImoXmlUrl(query, 'proxy'),
        directUrl: buildImoXmlUrl(query, 'direct'),
        headers: { Accept: imoXmlAccept },
        signal: signal ?? undefined,
        service: 'IMO XML',
        maxBodyBytes: maxImoXmlBodyBytes,
      },
      mode,
    );
  }
}

export function createImoXmlTransport(): ImoXmlTransport {
  return new ImoXmlTransport();
}

/** The forecast query of one station, in the service's parameter order. */
export function imoForecastQuery(stationId: string): [string, string][] {
  return [
    ['op_w', 'xml'],
    ['type', 'forec'],
    ['lang', 'is'],
    ['view', 'xml'],
    ['ids', stationId],
  ];
}
