// The road-network source and the candidate corridor in a browser page, through
// the same-origin proxy path to the fixture road network: the pages a box gets,
// a service error on a later page, and a corridor whose every chunk fails.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ArcGisRoadSegmentSource, buildEnvelopeQuery, type RoadGeometryTransport, type RoadNetworkTransport, type RoadSegmentQueryResult } from '../../web/src/route-matching/network-source/road-network-source';
import type { CandidateCorridorBuilder, CandidateCorridorResult } from '../../web/src/route-matching/corridor/candidate-corridor';
import { answerQuery, DEFAULT_NETWORK, ROAD_NETWORK_PATH } from '../../tools/fixture-services/payloads/road-network.mjs';
import { generateRoadNetwork } from '../../tools/fixture-services/road-network/generator.mjs';
import { routeMatchingBundle } from '../support/route-matching-bundle';
import { fixture, fixtureOrigin, openApp, type OpenedApp } from './harness';

/** What the bundle puts on the page's global object. */
export interface RouteMatchingBundle {
  ArcGisRoadSegmentSource: typeof ArcGisRoadSegmentSource;
  RoadGeometryTransport: typeof RoadGeometryTransport;
  CandidateCorridorBuilder: typeof CandidateCorridorBuilder;
}

const BOX = { minLongitude: -21.8, minLatitude: 64.05, maxLongitude: -21.6, maxLatitude: 64.12 };
const PAGE_SIZE = 40;

/** The fixture's own answers, without the page or the proxy. */
const inMemory: RoadNetworkTransport = {
  async getJson(parameters) {
    const answer = answerQuery(parameters) as { status: number; body: string };
    return { status: answer.status, body: answer.body };
  },
};

// One page for the file: each case builds its own source in it and keeps no state there.
let app: OpenedApp;
beforeAll(async () => {
  app = await openWithBundle();
});
beforeEach(async () => {
  await fixture.reset();
});
afterAll(async () => {
  await app.close();
});

async function openWithBundle(): Promise<OpenedApp> {
  const opened = await openApp({ waitForBoot: 'none' });
  await opened.page.evaluate(await routeMatchingBundle(fixtureOrigin()));
  return opened;
}

function sourceInPage(opened: OpenedApp, bounds: typeof BOX, pageSize: number): Promise<RoadSegmentQueryResult> {
  return opened.page.evaluate(
    ([box, size]) => {
      const { ArcGisRoadSegmentSource, RoadGeometryTransport } = (globalThis as unknown as { __frerinRouteMatching: RouteMatchingBundle }).__frerinRouteMatching;
      return new ArcGisRoadSegmentSource(new RoadGeometryTransport(), size).getRoadSegments(box);
    },
    [bounds, pageSize] as const,
  );
}

const withoutTime = (result: RoadSegmentQueryResult) => ({ ...result, fetchedAt: '' });
const layerRequests = async () => (await fixture.requests()).filter((request) => request.path === ROAD_NETWORK_PATH);

describe('road-network source through the proxy path', () => {
  it("gets a box's pages with the query unchanged, the same segments as the service's own answers", async () => {
    const inPage = await sourceInPage(app, BOX, PAGE_SIZE);
    const expected = await new ArcGisRoadSegmentSource(inMemory, PAGE_SIZE).getRoadSegments(BOX);
    expect(inPage.status).toBe('complete');
    expect(inPage.segments.length).toBeGreaterThan(PAGE_SIZE);
    expect(withoutTime(inPage)).toEqual(withoutTime(expected));
    const requests = await layerRequests();
    expect(requests.map((request) => request.query)).toEqual(requests.map((_, page) => buildEnvelopeQuery(BOX, page * PAGE_SIZE, PAGE_SIZE).toString()));
    expect(requests.length).toBeGreaterThan(1);
    expect(requests[0]!.headers.accept).toBe('application/json');
    expect(app.errors).toEqual([]);
  });

  it('keeps page 1 when page 2 answers HTTP 200 with an error object', async () => {
    await fixture.script({
      path: ROAD_NETWORK_PATH,
      query: buildEnvelopeQuery(BOX, PAGE_SIZE, PAGE_SIZE).toString(),
      status: 200,
      headers: { 'content-type': 'text/plain;charset=utf-8' },
      body: JSON.stringify({ error: { code: 500, message: 'Error performing query operation', details: [] } }),
    });
    const inPage = await sourceInPage(app, BOX, PAGE_SIZE);
    const firstPage = await new ArcGisRoadSegmentSource(inMemory, PAGE_SIZE, 1).getRoadSegments(BOX);
    expect(inPage.status).toBe('partial');
    expect(inPage.segments).toEqual(firstPage.segments);
    expect(inPage.issues.filter((issue) => issue.severity === 'error')).toEqual([{ code: 'page-response-error', severity: 'error', message: 'Error performing query operation' }]);
  });
});

describe('candidate corridor through the proxy path', () => {
  it('resolves "failed" with one issue per chunk when the service fails every way, nothing uncaught', async () => {
    const route = generateRoadNetwork(DEFAULT_NETWORK).route.points;
    const failures = [
      { fail: 'reset' as const },
      { fail: 'hang' as const },
      { status: 500, body: 'Internal Server Error' },
      { status: 200, body: JSON.stringify({ error: { code: 400, message: 'Unable to complete operation.', details: [] } }) },
    ];
    for (const failure of failures) await fixture.script({ path: ROAD_NETWORK_PATH, times: 1, ...failure });
    const result: CandidateCorridorResult = await app.page.evaluate(async (points) => {
      const { ArcGisRoadSegmentSource, RoadGeometryTransport, CandidateCorridorBuilder } = (globalThis as unknown as { __frerinRouteMatching: RouteMatchingBundle })
        .__frerinRouteMatching;
      const builder = new CandidateCorridorBuilder({
        source: new ArcGisRoadSegmentSource(new RoadGeometryTransport()),
        config: { chunkLengthMeters: 20000, chunkOverlapMeters: 4000, corridorMarginMeters: 300 },
        // The caller bounds the wait: the hanging request ends with the abort.
        signal: AbortSignal.timeout(3000),
      });
      return builder.computeCorridor(points);
    }, route);
    expect(result.chunks).toHaveLength(4);
    expect(result.status).toBe('failed');
    expect(result.candidates).toEqual([]);
    expect(result.diagnostics.chunkOutcomes.map((outcome) => outcome.status)).toEqual(['failed', 'failed', 'failed', 'failed']);
    expect(result.diagnostics.issues).toHaveLength(4);
    expect(result.diagnostics.issues.every((issue) => issue.code === 'page-request-failed' || issue.code === 'page-response-error')).toBe(true);
    expect(result.diagnostics.issues.map((issue) => issue.chunkIndex)).toEqual([0, 1, 2, 3]);
    expect(result.diagnostics.issues.map((issue) => issue.message).sort()).toEqual(
      expect.arrayContaining([expect.stringMatching(/^ArcGIS request failed with HTTP 500 at offset 0\.$/), 'Unable to complete operation.']),
    );
    expect(app.errors.filter((error) => error.startsWith('uncaught'))).toEqual([]);
  });
});
