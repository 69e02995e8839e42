// A journey route's road-section attributions in a browser page, through the
// proxy path to the fixture road network: the same answer as the same run in
// node; with the service failing, "failed" and both verdicts "unknown"; and a
// new submission of the same journey succeeds once the service answers again.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { LiveRoadSectionAttributionResolver, type RoadSectionAttributionResult } from '../../web/src/route-matching/attribution/attribution-resolver';
import { ArcGisRoadSegmentSource, type RoadNetworkTransport } from '../../web/src/route-matching/network-source/road-network-source';
import type { RouteQualityVerdict, VegagerdinRouteValidation } from '../../web/src/route-matching/verdicts/route-verdicts';
import { answerQuery, ROAD_NETWORK_PATH } from '../../tools/fixture-services/payloads/road-network.mjs';
import { fixtureJourneyRoute } from '../support/fixture-journey-route';
import { routeMatchingBundle } from '../support/route-matching-bundle';
import { fixture, fixtureOrigin, openApp, type OpenedApp } from './harness';
import type { RouteMatchingBundle } from './route-matching-network.test';

const route = fixtureJourneyRoute;

const inMemory: RoadNetworkTransport = {
  async getJson(parameters) {
    const answer = answerQuery(parameters) as { status: number; body: string };
    return { status: answer.status, body: answer.body };
  },
};

let app: OpenedApp | null = null;
beforeEach(async () => {
  await fixture.reset();
});
afterEach(async () => {
  await app?.close();
  app = null;
});

interface Submission {
  attribution: RoadSectionAttributionResult;
  quality: RouteQualityVerdict;
  validation: VegagerdinRouteValidation;
}

/** One journey submission in the page: a fresh route object through the page's one cached resolver. */
function submit(opened: OpenedApp): Promise<Submission> {
  return opened.page.evaluate(async (journey) => {
    const global = globalThis as unknown as { __frerinRouteMatching: RouteMatchingBundle & Record<string, never>; __cache?: unknown };
    const bundle = global.__frerinRouteMatching as unknown as {
      CachedRoadSectionAttributionResolver: new () => { resolve(route: unknown): Promise<RoadSectionAttributionResult> };
      LiveRouteQualityProvider: new (resolver: unknown) => { getRouteQuality(route: unknown): Promise<RouteQualityVerdict> };
      LiveVegagerdinRouteValidationProvider: new (resolver: unknown) => { getVegagerdinValidation(route: unknown): Promise<VegagerdinRouteValidation> };
    };
    global.__cache ??= new bundle.CachedRoadSectionAttributionResolver();
    const cache = global.__cache as InstanceType<typeof bundle.CachedRoadSectionAttributionResolver>;
    const submitted = structuredClone(journey);
    const attribution = await cache.resolve(submitted);
    const quality = await new bundle.LiveRouteQualityProvider(cache).getRouteQuality(submitted);
    const validation = await new bundle.LiveVegagerdinRouteValidationProvider(cache).getVegagerdinValidation(submitted);
    return { attribution, quality, validation };
  }, route);
}

async function openWithBundle(): Promise<OpenedApp> {
  const opened = await openApp({ waitForBoot: 'none' });
  await opened.page.evaluate(await routeMatchingBundle(fixtureOrigin()));
  return opened;
}

describe('road-section attribution through the proxy path', () => {
  it("gives the node run's attributions, one network run shared by both verdicts", async () => {
    app = await openWithBundle();
    const inPage = await submit(app);
    const inNode = await new LiveRoadSectionAttributionResolver({ geometrySource: new ArcGisRoadSegmentSource(inMemory) }).resolve(route);
    expect(inPage.attribution.status).toBe('complete');
    expect(inPage.attribution).toEqual(inNode);
    expect(inPage.attribution.attributions.at(-1)?.routeEndMeters).toBe(route.totalDistanceMeters);
    expect(inPage.quality.status).toBe('ok');
    expect(inPage.validation.status).toBe('pass');
    const requests = (await fixture.requests()).filter((request) => request.path === ROAD_NETWORK_PATH);
    // Four chunks of one page each, asked once for the attribution and both verdicts together.
    expect(new Set(requests.map((request) => new URLSearchParams(request.query).get('geometry'))).size).toBe(4);
    expect(requests).toHaveLength(4);
    expect(app.errors.filter((error) => error.startsWith('uncaught'))).toEqual([]);
  });

  it('answers "failed" with both verdicts unknown while the service fails, and succeeds on the next submission once it answers', async () => {
    await fixture.script({ path: ROAD_NETWORK_PATH, status: 503, body: 'Service Unavailable', times: 4 });
    app = await openWithBundle();
    const failing = await submit(app);
    expect(failing.attribution).toEqual({ status: 'failed', attributions: [] });
    expect(failing.quality.status).toBe('unknown');
    expect(failing.quality.reasons.map((reason) => reason.code)).toEqual(['attribution-unavailable']);
    expect(failing.validation.status).toBe('unknown');
    expect(failing.validation.reasons.map((reason) => reason.code)).toEqual(['no-attribution-data']);
    const again = await submit(app);
    expect(again.attribution.status).toBe('complete');
    expect(again.quality.status).toBe('ok');
    expect(app.errors.filter((error) => error.startsWith('uncaught'))).toEqual([]);
  });
});
