// The IMO XML forecast through the relay command `fetch_imo_xml` in the desktop
// window: the body the page receives parses into the same forecast points as the
// service's own answer to the same query (what the proxy path hands on).
import { beforeEach, describe, expect, it } from 'vitest';
import { ImoForecastXmlParser } from '../../web/src/weather/imo/imo-forecast-xml-parser';
import { desktop, fixture, shareProgram, type DesktopSession } from './webdriver';

// Korpa, a station of the location catalogue.
const query = 'op_w=xml&type=forec&lang=is&view=xml&ids=1475';

interface BridgeAnswer {
  keys: string[];
  value: { status: number; content_type: string | null; body: string };
}

const program = shareProgram();

beforeEach(async () => {
  await fixture.reset();
});

function invokeFromPage(session: DesktopSession, name: string, args: unknown): Promise<BridgeAnswer | { rejected: string }> {
  return session.executeAsync(
    `const [name, args, done] = arguments;
     window.__frerinShell.invoke(name, args).then(
       (value) => done({ keys: Object.keys(value), value }),
       (error) => done({ rejected: String(error) }));`,
    name,
    args,
  );
}

async function fetchDirectly(): Promise<{ status: number; contentType: string | null; body: string }> {
  const answer = await fetch(`${desktop().fixtureOrigin}/?${query}`, { headers: { Accept: 'application/xml,text/xml' } });
  return { status: answer.status, contentType: answer.headers.get('content-type'), body: await answer.text() };
}

/** The requests for this station: the page's own cards ask for other ones now and then. */
const forecastRequests = async () => (await fixture.requests()).filter((request) => request.path === '/' && request.query === query);

const wholeHour = (at: string) => Math.floor(Date.parse(at) / 3_600_000);

describe.skipIf(desktop().skip !== '')('IMO XML forecast through the relay command', () => {
  it('answers status, content type and body in that order, parsing into the same points as the service answer', async () => {
    const session = await program();
    // The service's points start at the request's whole hour: both requests must fall in the same one.
    let relayed: BridgeAnswer | null = null;
    let direct: Awaited<ReturnType<typeof fetchDirectly>> | null = null;
    for (let attempt = 0; attempt < 2; attempt += 1) {
      await fixture.reset();
      const answer = await invokeFromPage(session, 'fetch_imo_xml', { query });
      if ('rejected' in answer) throw new Error(`fetch_imo_xml rejected: ${answer.rejected}`);
      relayed = answer;
      direct = await fetchDirectly();
      const [fromRelay, fromTest] = await forecastRequests();
      if (wholeHour(fromRelay!.at) === wholeHour(fromTest!.at)) break;
    }

    const requests = await forecastRequests();
    expect(requests).toHaveLength(2);
    // The first one is the command's: the query unchanged, its Accept, no page origin.
    expect(requests[0]!.method).toBe('GET');
    expect(requests[0]!.headers.accept).toBe('application/xml,text/xml');
    expect(requests[0]!.headers.origin).toBeUndefined();

    expect(relayed!.keys).toEqual(['status', 'content_type', 'body']);
    expect(relayed!.value).toEqual({ status: direct!.status, content_type: direct!.contentType, body: direct!.body });

    const parser = new ImoForecastXmlParser();
    const fromRelay = parser.parse(relayed!.value.body);
    const fromService = parser.parse(direct!.body);
    expect(fromRelay.stationName).toBe('Korpa');
    expect(fromRelay.points).toHaveLength(73);
    expect(fromRelay).toEqual(fromService);
  });

  it('passes a failing service answer through unjudged', async () => {
    const session = await program();
    await fixture.script({ path: '/', query, status: 503, headers: { 'content-type': 'text/html' }, body: '<h1>Þjónusta ekki tiltæk</h1>' });
    const answer = await invokeFromPage(session, 'fetch_imo_xml', { query });
    expect(answer).toEqual({ keys: ['status', 'content_type', 'body'], value: { status: 503, content_type: 'text/html', body: '<h1>Þjónusta ekki tiltæk</h1>' } });
  });
});
