import { describe, expect, it, vi } from 'vitest';
import { locationCatalogue } from '../../foundation/location-catalogue';
import type { JourneyCheckpointCandidate, JourneyPlace, JourneyRoute } from '../journey-types';
import { haversineDistanceMeters } from '../route-geometry';
import { LiveLocationPlaceSearchProvider } from './live-place-search';
import { liveCatalogueEntry, winsSpacingConflict, type RoutedCandidateEntry, liveCheckpointCandidates, liveCheckpointCatalogue, selectLiveCheckpointCandidates, selectLiveCheckpointCandidatesInSlices } from './live-checkpoint-catalogue';
import { runToEnd } from '../../foundation/event-loop-slices';
import { decodePolyline6, decodePolyline6Steps } from './polyline6';
import { ValhallaRoutingProvider, type FetchFunction } from './valhalla-routing-provider';

describe('decodePolyline6', () => {
  it.each([
    ['', []],
    ['oiejyBnsgzh@g`|V_~i@', [[64.1466, -21.9426], [64.5383, -21.9206]]],
    ['wjbbzBnt|xh@oneeA_}qfF', [[64.5383, -21.9206], [65.6885, -18.1262]]],
    // A shape holding a backslash, as JSON carries it escaped.
    [JSON.parse('"_ijgyB~ltwh@\\\\]"') as string, [[64.1, -21.9], [64.099985, -21.899985]]],
    // A cut-off tail ends the line instead of inventing a point.
    ['oiejyBnsgzh@g`|V', [[64.1466, -21.9426]]],
  ])('%j', (encoded, expected) => {
    const points = decodePolyline6(encoded);
    expect(points).toHaveLength(expected.length);
    points.forEach(([latitude, longitude], index) => {
      expect(latitude).toBeCloseTo(expected[index]![0]!, 6);
      expect(longitude).toBeCloseTo(expected[index]![1]!, 6);
    });
  });
});

describe('decodePolyline6Steps', () => {
  it('decodes a long shape as the plain decoder does, handing back control every 2048 points', () => {
    // A first point at 0, 0, then 4999 steps of +0.000001 in each ("A" is +1).
    const encoded = '?'.repeat(2) + 'AA'.repeat(4999);
    const plain = decodePolyline6(encoded);
    expect(plain).toHaveLength(5000);
    const steps = decodePolyline6Steps(encoded);
    let yields = 0;
    for (let next = steps.next(); !next.done; next = steps.next()) yields += 1;
    expect(yields).toBe(2);
    expect(runToEnd(decodePolyline6Steps(encoded))).toEqual(plain);
  });
});

const place = (id: string): JourneyPlace => {
  const location = locationCatalogue.find((entry) => entry.locationId === id)!;
  return { id, name: location.name, latitude: location.latitude, longitude: location.longitude };
};

interface Call {
  url: string;
  init: RequestInit | undefined;
}

function fakeFetch(answer: () => Promise<Response> | Response): { fetch: FetchFunction; calls: Call[] } {
  const calls: Call[] = [];
  return {
    calls,
    fetch: async (url, init) => {
      calls.push({ url, init });
      return answer();
    },
  };
}

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
const twoLegs = {
  trip: {
    summary: { length: 386.2, time: 16920 },
    legs: [{ shape: 'oiejyBnsgzh@g`|V_~i@' }, { shape: 'wjbbzBnt|xh@oneeA_}qfF' }],
  },
};

describe('ValhallaRoutingProvider', () => {
  it('posts the exact body with the caller\'s signal and appends the legs, the joint point twice', async () => {
    const { fetch, calls } = fakeFetch(() => json(twoLegs));
    const signal = new AbortController().signal;
    const result = await new ValhallaRoutingProvider(fetch, 'https://routing.test').route(place('reykjavik'), place('akureyri'), signal, [place('borgarnes')]);
    expect(calls).toHaveLength(1);
    expect(calls[0]!.url).toBe('https://routing.test/route');
    expect(calls[0]!.init?.method).toBe('POST');
    expect(calls[0]!.init?.headers).toEqual({ 'Content-Type': 'application/json' });
    // The request's own signal, which follows the caller's and the page's time-out.
    expect(calls[0]!.init?.signal).toBeInstanceOf(AbortSignal);
    expect(calls[0]!.init?.body).toBe(
      '{"locations":[{"lat":64.1466,"lon":-21.9426},{"lat":64.5383,"lon":-21.9206},{"lat":65.6885,"lon":-18.1262}],"costing":"auto"}',
    );
    expect(result.status).toBe('success');
    if (result.status !== 'success') return;
    expect(result.result.totalDistanceMeters).toBe(386200);
    expect(result.result.estimatedDurationSeconds).toBe(16920);
    expect(result.result.points.map((point) => [Number(point.latitude.toFixed(4)), Number(point.longitude.toFixed(4))])).toEqual([
      [64.1466, -21.9426],
      [64.5383, -21.9206],
      [64.5383, -21.9206],
      [65.6885, -18.1262],
    ]);
  });

  it('reads a long answer on slices into every point of every leg, in order, as the plain reader does', async () => {
    // Legs of 4097 and 6000 points ("A" is +0.000001): past the slicing threshold, across step boundaries.
    const leg = (count: number) => '?'.repeat(2) + 'AA'.repeat(count - 1);
    const body = { trip: { summary: { length: 12, time: 600 }, legs: [{ shape: leg(4097) }, { shape: leg(6000) }] } };
    const result = await new ValhallaRoutingProvider(fakeFetch(() => json(body)).fetch, 'https://routing.test').route(place('reykjavik'), place('akureyri'));
    expect(result.status).toBe('success');
    if (result.status !== 'success') return;
    const expected = [...decodePolyline6(leg(4097)), ...decodePolyline6(leg(6000))].map(([latitude, longitude]) => ({ latitude, longitude }));
    expect(result.result.points).toEqual(expected);
  });

  const abortError = () => Object.assign(new Error('The operation was aborted.'), { name: 'AbortError' });
  it.each<[string, () => Promise<Response> | Response, string, string]>([
    ['an abort', () => Promise.reject(abortError()), 'aborted', 'Live Valhalla route request was aborted.'],
    ['a network error', () => Promise.reject(new TypeError('Failed to fetch')), 'provider-failure', 'Failed to fetch'],
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors -- a fetch stand-in may reject with anything
    ['a thrown non-error', () => Promise.reject('socket closed'), 'provider-failure', 'socket closed'],
    [
      '400 with no path between the places (442)',
      () => json({ error_code: 442, error: 'No path could be found for input', status_code: 400, status: 'Bad Request' }, 400),
      'route-not-found',
      'Live Valhalla found no route (error 442: No path could be found for input).',
    ],
    [
      '400 with no road near a place (171)',
      () => json({ error_code: 171, error: 'No suitable edges near location', status_code: 400, status: 'Bad Request' }, 400),
      'route-not-found',
      'Live Valhalla found no route (error 171: No suitable edges near location).',
    ],
    ['400 with unconnected regions (170), no text', () => json({ error_code: 170, status_code: 400 }, 400), 'route-not-found', 'Live Valhalla found no route (error 170).'],
    [
      'another 400 stays a failure',
      () => json({ error_code: 154, error: 'Insufficient number of locations provided', status_code: 400 }, 400),
      'provider-failure',
      'Live Valhalla routing request failed with HTTP 400.',
    ],
    ['a no-route code as text stays a failure', () => json({ error_code: '442' }, 400), 'provider-failure', 'Live Valhalla routing request failed with HTTP 400.'],
    ['a no-route code with another 4xx stays a failure', () => json({ error_code: 442 }, 404), 'provider-failure', 'Live Valhalla routing request failed with HTTP 404.'],
    ['400 HTML', () => new Response('<html>Bad request</html>', { status: 400 }), 'provider-failure', 'Live Valhalla routing request failed with HTTP 400.'],
    ['500 HTML', () => new Response('<html>Bad gateway</html>', { status: 500 }), 'provider-failure', 'Live Valhalla routing request failed with HTTP 500.'],
    ['200 that is not JSON', () => new Response('<html></html>', { status: 200 }), 'provider-failure', 'Live Valhalla routing response was not valid JSON.'],
    ['200 with an error text', () => json({ error: 'No path could be found for input' }), 'route-not-found', 'No path could be found for input'],
    ['200 with a truthy error that is not text', () => json({ error: { code: 442 } }), 'route-not-found', 'Live Valhalla reported no route.'],
    ['200 with an empty trip', () => json({ trip: {} }), 'route-not-found', 'Live Valhalla route response contained no usable distance/duration/legs.'],
    ['200 without a trip', () => json({}), 'route-not-found', 'Live Valhalla reported no route.'],
    ['200 with null', () => json(null), 'route-not-found', 'Live Valhalla reported no route.'],
    [
      'a length given as text',
      () => json({ trip: { summary: { length: '386,2', time: 1 }, legs: [{ shape: 'oiejyBnsgzh@g`|V_~i@' }] } }),
      'route-not-found',
      'Live Valhalla route response contained no usable distance/duration/legs.',
    ],
    [
      'no legs',
      () => json({ trip: { summary: { length: 1, time: 1 }, legs: [] } }),
      'route-not-found',
      'Live Valhalla route response contained no usable distance/duration/legs.',
    ],
    [
      'an empty shape in the second leg',
      () => json({ trip: { summary: { length: 1, time: 1 }, legs: [{ shape: 'oiejyBnsgzh@g`|V_~i@' }, { shape: '' }] } }),
      'route-not-found',
      'Live Valhalla route response contained no usable geometry.',
    ],
    [
      'a single decoded point',
      () => json({ trip: { summary: { length: 1, time: 1 }, legs: [{ shape: 'oiejyBnsgzh@' }] } }),
      'route-not-found',
      'Live Valhalla route response contained no usable geometry.',
    ],
  ])('%s', async (_name, answer, reason, message) => {
    const { fetch } = fakeFetch(answer);
    const result = await new ValhallaRoutingProvider(fetch, 'https://routing.test').route(place('reykjavik'), place('selfoss'));
    expect(result).toEqual({ status: 'failure', failure: { reason, message } });
  });

  it('without a base address, a browser page goes through its proxy path', async () => {
    vi.stubGlobal('window', globalThis);
    try {
      const { fetch, calls } = fakeFetch(() => json(twoLegs));
      await new ValhallaRoutingProvider(fetch).route(place('reykjavik'), place('selfoss'));
      expect(calls[0]!.url).toBe('/api/valhalla/route');
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('LiveLocationPlaceSearchProvider', () => {
  const provider = new LiveLocationPlaceSearchProvider();
  it('searches the catalogue trimmed and echoes the query untrimmed', async () => {
    const result = await provider.search('  reykj ');
    expect(result.query).toBe('  reykj ');
    expect(result.providerId).toBe('live-iceland-locations');
    expect(result.suggestions).toContainEqual({
      place: { id: 'reykjavik', name: 'Reykjavík', latitude: 64.1466, longitude: -21.9426 },
      label: 'Reykjavík',
      provenance: { providerId: 'live-iceland-locations', providerPlaceId: 'reykjavik' },
    });
  });
  it.each([[''], ['   ']])('an empty query %j has no suggestions', async (query) => {
    expect((await provider.search(query)).suggestions).toEqual([]);
  });
  it('keeps the catalogue limit of eight', async () => {
    expect((await provider.search('a')).suggestions.length).toBeLessThanOrEqual(8);
  });
  it('refuses an already aborted signal', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(provider.search('reyk', controller.signal)).rejects.toThrow('Journey live place search was aborted.');
  });
});

describe('live checkpoint catalogue', () => {
  it('holds the places, three stations and the landmarks in order, ids unique', () => {
    expect(liveCheckpointCandidates).toHaveLength(126);
    expect(liveCheckpointCandidates[0]!.id).toBe('live-reykjavik');
    const kinds = liveCheckpointCatalogue.map((entry) => entry.kind);
    expect(kinds.filter((kind) => kind === 'place')).toHaveLength(78);
    expect(liveCheckpointCatalogue.filter((entry) => entry.kind === 'imo-station').map((entry) => entry.candidate.id).sort()).toEqual([
      'live-imo-34326',
      'live-imo-3471',
      'live-imo-4300',
    ]);
    expect(kinds.slice(81).every((kind) => kind === 'road-landmark')).toBe(true);
    expect(liveCheckpointCandidates[81]!.id).toBe('live-road-landmark-hvammstangi-afleggjari');
    expect(liveCheckpointCandidates[125]!.id).toBe('live-road-landmark-botn-sugandafirdi');
    expect(new Set(liveCheckpointCandidates.map((candidate) => candidate.id)).size).toBe(126);
    expect(liveCatalogueEntry('live-road-landmark-modrudalsoeraefi')).toMatchObject({ spacingPriority: 100 });
    expect(liveCatalogueEntry('live-road-landmark-modrudalsoeraefi')?.preserveWithinSpacing).toBeUndefined();
    expect(liveCatalogueEntry('live-road-landmark-kambar')).toMatchObject({ spacingPriority: 100, preserveWithinSpacing: true });
    expect(liveCatalogueEntry('live-road-landmark-hvammstangi-afleggjari')?.spacingPriority).toBeUndefined();
  });
});

describe('selectLiveCheckpointCandidates on a straight synthetic route', () => {
  // Due north along 20° W, 22 km.
  const START = 63.9;
  const LONGITUDE = -20;
  const degreesNorth = (meters: number) => (meters / 6371000) * (180 / Math.PI);
  const degreesEast = (meters: number, latitude: number) => degreesNorth(meters) / Math.cos((latitude * Math.PI) / 180);
  const origin = { latitude: START, longitude: LONGITUDE };
  const destination = { latitude: START + degreesNorth(22000), longitude: LONGITUDE };
  const route: JourneyRoute = {
    id: 'journey-route:a->b',
    origin: { id: 'a', name: 'A', ...origin },
    destination: { id: 'b', name: 'B', ...destination },
    geometry: { points: [origin, destination] },
    totalDistanceMeters: haversineDistanceMeters(origin, destination),
    estimatedDurationSeconds: 1200,
  };
  const at = (id: string, along: number, offset = 0, type = 'place'): JourneyCheckpointCandidate => {
    const latitude = START + degreesNorth(along);
    return { id, type, name: id, latitude, longitude: LONGITUDE + degreesEast(offset, latitude) };
  };
  const ids = (candidates: JourneyCheckpointCandidate[]) => selectLiveCheckpointCandidates(route, candidates).map((candidate) => candidate.id);

  it.each<[string, JourneyCheckpointCandidate[], string[]]>([
    ['2.5 km from the route is kept, 2.6 km is not', [at('near', 8000, 2495), at('far', 16000, 2600)], ['near']],
    ['900 m from either end never, 1.1 km is fine', [at('by-start', 900), at('by-end', 21100), at('inside', 20900)], ['inside']],
    ['outside the box is left out', [at('away', 10000, 40000)], []],
    ['route order, not list order', [at('second', 15000), at('first', 6000)], ['first', 'second']],
    ['a non-finite coordinate is skipped', [{ ...at('broken', 9000), latitude: Number.NaN }, at('fine', 15000)], ['fine']],
    ['of two places 400 m apart the nearer replaces the first', [at('off', 10000, 800), at('on', 10000, 400), at('later', 17000)], ['on', 'later']],
    ['a duplicate farther away does not replace', [at('on', 10000, 100), at('off', 10000, 500)], ['on']],
    ['a duplicate equally near does not replace', [at('one', 10000, 200), at('two', 10000, -200)], ['one']],
    [
      'two preserved landmarks 3 km apart both stay',
      [at('live-road-landmark-hellisheidi', 6000, 0, 'road-landmark'), at('live-road-landmark-kambar', 9000, 0, 'road-landmark')],
      ['live-road-landmark-hellisheidi', 'live-road-landmark-kambar'],
    ],
    [
      'a preserved landmark 3 km after a place replaces it',
      [at('live-selfoss', 6000, 10), at('live-road-landmark-kambar', 9000, 900, 'road-landmark')],
      ['live-road-landmark-kambar'],
    ],
    ['two places 3 km apart keep the nearer', [at('p1', 6000, 700), at('p2', 9000, 300)], ['p2']],
    ['the 0/3/6 km chain: the third is compared with the second', [at('x', 5000, 1000), at('y', 8000, 100), at('z', 11000, 500)], ['y']],
    ['the 0/3/6 km chain: the third then wins over the second', [at('x', 5000, 1000), at('y', 8000, 100), at('z', 11000, 50)], ['z']],
    ['5 km apart is no conflict', [at('p1', 6000, 700), at('p2', 11001, 300)], ['p1', 'p2']],
  ])('%s (at once and on slices)', async (_name, candidates, expected) => {
    expect(ids(candidates)).toEqual(expected);
    expect((await selectLiveCheckpointCandidatesInSlices(route, candidates)).map((candidate) => candidate.id)).toEqual(expected);
  });

  it('measures the end rule from the origin and destination places, not from the line ends', () => {
    // The places lie 1.5 km off the line's ends, as a town centre lies off its road.
    const offRoad = { ...route, origin: { ...route.origin, ...at('a', 0, 1500) }, destination: { ...route.destination, ...at('b', 22000, 1500) } };
    const candidates = [at('live-a', 0, 1500), at('near-a', 500, 1200), at('live-b', 22000, 1500), at('inside', 11000)];
    expect(selectLiveCheckpointCandidates(offRoad, candidates).map((candidate) => candidate.id)).toEqual(['inside']);
  });

  it('an unusable route gives no candidates', () => {
    expect(selectLiveCheckpointCandidates({ ...route, geometry: { points: [origin] } }, [at('a', 9000)])).toEqual([]);
    expect(selectLiveCheckpointCandidates({ ...route, geometry: { points: [origin, { latitude: Number.NaN, longitude: 0 }] } }, [at('a', 9000)])).toEqual([]);
  });
});

describe('winsSpacingConflict', () => {
  const entry = (id: string, type: string, routeProximityMeters: number): RoutedCandidateEntry => ({
    candidate: { id, type, name: id, latitude: 64, longitude: -20 },
    routePositionMeters: 0,
    routeProximityMeters,
  });
  it.each<[string, RoutedCandidateEntry, RoutedCandidateEntry, boolean]>([
    ['higher priority first', entry('live-road-landmark-kambar', 'road-landmark', 900), entry('live-selfoss', 'place', 10), true],
    ['then nearer to the route', entry('live-selfoss', 'place', 10), entry('live-hveragerdi', 'place', 20), true],
    ['a place over an unranked landmark', entry('live-hveragerdi', 'place', 50), entry('live-road-landmark-hvammstangi-afleggjari', 'road-landmark', 50), true],
    ['an unranked landmark never over a place', entry('live-road-landmark-hvammstangi-afleggjari', 'road-landmark', 50), entry('live-hveragerdi', 'place', 50), false],
    ['a station never over a landmark', entry('live-imo-3471', 'place', 50), entry('live-road-landmark-hvammstangi-afleggjari', 'road-landmark', 50), false],
    ['a landmark never over a station', entry('live-road-landmark-hvammstangi-afleggjari', 'road-landmark', 50), entry('live-imo-3471', 'place', 50), false],
    ['same kind: the id that sorts first', entry('live-akureyri', 'place', 50), entry('live-borgarnes', 'place', 50), true],
  ])('%s', (_name, a, b, expected) => {
    expect(winsSpacingConflict(a, b)).toBe(expected);
  });
});
