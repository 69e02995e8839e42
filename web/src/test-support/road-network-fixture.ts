// The seeded fixture road network answered from memory, for route-matching tests.
import { createNetworkIndex, generateRoadNetwork } from '../../../tools/fixture-services/road-network/generator.mjs';
import type { RoadNetworkTransport } from '../route-matching/road-network-source';

export interface MemoryNetwork {
  network: ReturnType<typeof generateRoadNetwork>;
  transport: RoadNetworkTransport & { queries: URLSearchParams[] };
}

export function memoryRoadNetwork(seed: number, lengthKm: number): MemoryNetwork {
  const network = generateRoadNetwork({ seed, lengthKm });
  const index = createNetworkIndex(network);
  const queries: URLSearchParams[] = [];
  const transport = {
    queries,
    async getJson(parameters: URLSearchParams) {
      queries.push(parameters);
      const [minLongitude, minLatitude, maxLongitude, maxLatitude] = (parameters.get('geometry') ?? '').split(',').map(Number) as [number, number, number, number];
      const page = index.query({ minLongitude, minLatitude, maxLongitude, maxLatitude }, Number(parameters.get('resultOffset')), Number(parameters.get('resultRecordCount')));
      return { status: 200, body: JSON.stringify(page) };
    },
  };
  return { network, transport };
}
