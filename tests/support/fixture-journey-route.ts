// The journey the route-matching page runs drive: Reykjavík to Borgarnes along the
// fixture road network's own route, a little longer than it as a router's would be.
import type { JourneyRoute } from '../../web/src/journey/journey-types';
import { DEFAULT_NETWORK } from '../../tools/fixture-services/payloads/road-network.mjs';
import { generateRoadNetwork } from '../../tools/fixture-services/road-network/generator.mjs';

const network = generateRoadNetwork(DEFAULT_NETWORK);

export const fixtureJourneyRoute: JourneyRoute = {
  id: 'journey-route:reykjavik->borgarnes',
  origin: { id: 'reykjavik', name: 'Reykjavík', ...network.route.points[0]! },
  destination: { id: 'borgarnes', name: 'Borgarnes', ...network.route.points.at(-1)! },
  geometry: { points: network.route.points },
  totalDistanceMeters: Math.round((network.route.routeDistanceMeters ?? 0) * 1.02),
  estimatedDurationSeconds: 3000,
};
