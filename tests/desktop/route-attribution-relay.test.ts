// A journey route's road-section attributions in the desktop window: the source
// reaches the fixture road network through the relay command, and the answer is
// the same as the same run in node against the service's own pages.
import { beforeEach, describe, expect, it } from 'vitest';
import { LiveRoadSectionAttributionResolver, type RoadSectionAttributionResult } from '../../web/src/route-matching/attribution/attribution-resolver';
import { ArcGisRoadSegmentSource } from '../../web/src/route-matching/network-source/road-network-source';
import { answerQuery, ROAD_NETWORK_PATH } from '../../tools/fixture-services/payloads/road-network.mjs';
import { fixtureJourneyRoute } from '../support/fixture-journey-route';
import { routeMatchingBundle } from '../support/route-matching-bundle';
import { desktop, fixture, shareProgram } from './webdriver';

const route = fixtureJourneyRoute;

const program = shareProgram();

beforeEach(async () => {
  await fixture.reset();
});

describe.skipIf(desktop().skip !== '')('road-section attribution through the relay command', () => {
  it("gives the node run's attributions", async () => {
    const session = await program();
    await session.execute(`${await routeMatchingBundle(desktop().fixtureOrigin)}; return true;`);
    const inWindow = await session.executeAsync<RoadSectionAttributionResult | { rejected: string }>(
      `const [journey, done] = arguments;
       const { CachedRoadSectionAttributionResolver } = globalThis.__frerinRouteMatching;
       new CachedRoadSectionAttributionResolver().resolve(journey).then(done, (error) => done({ rejected: String(error) }));`,
      route,
    );
    if ('rejected' in inWindow) throw new Error(`attribution rejected: ${inWindow.rejected}`);
    const inNode = await new LiveRoadSectionAttributionResolver({
      geometrySource: new ArcGisRoadSegmentSource({
        async getJson(parameters) {
          const answer = answerQuery(parameters) as { status: number; body: string };
          return { status: answer.status, body: answer.body };
        },
      }),
    }).resolve(route);
    expect(inWindow.status).toBe('complete');
    expect(inWindow).toEqual(inNode);
    const requests = (await fixture.requests()).filter((request) => request.path === ROAD_NETWORK_PATH);
    expect(requests).toHaveLength(4);
    expect(requests[0]!.headers.origin).toBeUndefined();
  });
});
