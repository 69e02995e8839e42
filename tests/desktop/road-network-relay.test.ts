// The road-network source in the desktop window: its transport goes through the
// relay command `fetch_vegagerdin_json` with resource "road-geometry", and the
// pages it gets are the fixture road network's own answers to the same queries.
import { beforeEach, describe, expect, it } from 'vitest';
import { ArcGisRoadSegmentSource, buildEnvelopeQuery, type RoadSegmentQueryResult } from '../../web/src/route-matching/network-source/road-network-source';
import { answerQuery, ROAD_NETWORK_PATH } from '../../tools/fixture-services/payloads/road-network.mjs';
import { routeMatchingBundle } from '../support/route-matching-bundle';
import { desktop, fixture, shareProgram } from './webdriver';

const BOX = { minLongitude: -21.8, minLatitude: 64.05, maxLongitude: -21.6, maxLatitude: 64.12 };
const PAGE_SIZE = 40;

const program = shareProgram();

beforeEach(async () => {
  await fixture.reset();
});

describe.skipIf(desktop().skip !== '')('road-network source through the relay command', () => {
  it('answers the same pages as the service, the query unchanged', async () => {
    const session = await program();
    await session.execute(`${await routeMatchingBundle(desktop().fixtureOrigin)}; return true;`);
    const inWindow = await session.executeAsync<RoadSegmentQueryResult | { rejected: string }>(
      `const [box, size, done] = arguments;
       const { ArcGisRoadSegmentSource, RoadGeometryTransport } = globalThis.__frerinRouteMatching;
       new ArcGisRoadSegmentSource(new RoadGeometryTransport(), size).getRoadSegments(box).then(done, (error) => done({ rejected: String(error) }));`,
      BOX,
      PAGE_SIZE,
    );
    if ('rejected' in inWindow) throw new Error(`road-network source rejected: ${inWindow.rejected}`);
    const expected = await new ArcGisRoadSegmentSource(
      {
        async getJson(parameters) {
          const answer = answerQuery(parameters) as { status: number; body: string };
          return { status: answer.status, body: answer.body };
        },
      },
      PAGE_SIZE,
    ).getRoadSegments(BOX);
    expect(inWindow.status).toBe('complete');
    expect(inWindow.segments.length).toBeGreaterThan(PAGE_SIZE);
    expect({ ...inWindow, fetchedAt: '' }).toEqual({ ...expected, fetchedAt: '' });
    const requests = (await fixture.requests()).filter((request) => request.path === ROAD_NETWORK_PATH);
    expect(requests.map((request) => request.query)).toEqual(requests.map((_, page) => buildEnvelopeQuery(BOX, page * PAGE_SIZE, PAGE_SIZE).toString()));
    // The relay command's own request: no page origin.
    expect(requests[0]!.headers.origin).toBeUndefined();
  });
});
